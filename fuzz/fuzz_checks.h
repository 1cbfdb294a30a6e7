#pragma once

#include <QByteArray>
#include <QString>

namespace vorda::fuzz {

// Each runs one input through a reader and gives what went wrong, or an
// empty text. Shared by the fuzz targets and the regression test that
// replays the inputs the fuzzers once broke on.

// CSV bytes: decoding, records, the table step, header detection and a write.
QString checkCsvInput(const QByteArray& bytes);

// Workbook bytes: an input starting with "PK" is the package itself; anything
// else is made into a package: sheet XML, then shared strings, styles and
// workbook properties, separated by lines "--part--", so mutations reach the
// XML past the archive's checksums. A VordaError is a clean refusal.
QString checkXlsxInput(const QByteArray& bytes);

} // namespace vorda::fuzz
