#pragma once

#include <utility>

#include <QByteArray>
#include <QList>
#include <QString>

namespace vorda::test {

using ZipEntries = QList<std::pair<QString, QByteArray>>;

// Builds a ZIP archive in memory from (entry name, bytes), in order.
QByteArray makeZip(const ZipEntries& entries);
// Reads every entry of an archive in order; empty on failure.
ZipEntries readZip(const QByteArray& archive);

// A minimal workbook package around the given sheet XML parts, for reader
// fixtures: sheets are (name, worksheet XML); optional shared strings and styles.
QByteArray makeWorkbook(const QList<std::pair<QString, QByteArray>>& sheets,
                        const QByteArray& sharedStringsXml = {},
                        const QByteArray& stylesXml = {},
                        const QByteArray& workbookPrXml = {});

} // namespace vorda::test
