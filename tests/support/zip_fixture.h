#pragma once

#include <utility>

#include <QByteArray>
#include <QList>
#include <QString>

namespace vorda::test {

using ZipEntries = QList<std::pair<QString, QByteArray>>;

// Builds a ZIP archive in memory from (entry name, bytes), in order; stored
// entries skip the deflater (whose set-up dominates a fuzzer's run).
QByteArray makeZip(const ZipEntries& entries, bool stored = false);
// Reads every entry of an archive in order; empty on failure.
ZipEntries readZip(const QByteArray& archive);

// A minimal workbook package around the given sheet XML parts, for reader
// fixtures: sheets are (name, worksheet XML); optional shared strings and styles.
QByteArray makeWorkbook(const QList<std::pair<QString, QByteArray>>& sheets,
                        const QByteArray& sharedStringsXml = {},
                        const QByteArray& stylesXml = {},
                        const QByteArray& workbookPrXml = {},
                        bool stored = false);

} // namespace vorda::test
