#pragma once

#include <cstdint>
#include <limits>

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/models/table_data.h"

namespace vorda::csv {

// Bytes of a CSV file to text: UTF-8 as written (after a UTF-8 mark, bad bytes
// become U+FFFD); a UTF-16 byte-order mark as UTF-16; anything else that is
// not valid UTF-8 as Windows-1252. A byte-order mark is dropped.
QString decodeCsvBytes(const QByteArray& bytes);

// CSV text to records: byte-order mark, "sep=" line, delimiter detection over
// "," ";" tab "|", quoting; records whose every field is empty are dropped.
// Fields are untrimmed text cells. A record of more than 16,384 fields (the
// workbook limit) raises VordaError naming `fileName`; so do the table readers.
QList<Row> readRecords(const QString& text, qsizetype limit = std::numeric_limits<qsizetype>::max(),
                       const QString& fileName = QString());
// The same from a file's bytes (decoded as decodeCsvBytes does, field by
// field), stopping after `limit` records.
QList<Row> readRecordsFromBytes(const QByteArray& bytes, qsizetype limit = std::numeric_limits<qsizetype>::max(),
                                const QString& fileName = QString());

// How many bytes from the start of a file refuseWideFirstRecord looks at.
constexpr qsizetype kHeadBytes = qsizetype(4) << 20;
// Raises what the readers above raise for a record of too many fields when
// the first record within the first bytes of a file (up to kHeadBytes of it)
// already has more whole fields than the limit, so a file of one endless line
// is refused before the rest of it is read. Raises nothing for what only the
// whole file can tell (a UTF-16 or marked file, a "sep=" line, a short record).
void refuseWideFirstRecord(const QByteArray& head, const QString& fileName);

// Records to a table with the given zero-based header record (an index at or
// past the record count is taken as 0): headers trimmed, blank rows dropped.
// `name` is used as the table's name as given (the caller passes the file's
// base name without its extension).
// Raises VordaError naming `sourcePath` when the table would take more than
// the memory budget.
TableData parseCsv(const QString& text, int headerIndex, const QString& name, const QString& sourcePath);
// parseCsv over a file's bytes without holding its decoded text: the table
// is built as the records are read.
TableData parseCsvBytes(const QByteArray& bytes, int headerIndex, const QString& name, const QString& sourcePath);

// A table as CSV: header row then rows, CRLF between records, UTF-8 without BOM.
QByteArray encodeCsv(const TableData& table);

// How a CSV file is written, as far as a reader can tell from its bytes.
struct Dialect {
    enum class Encoding : std::uint8_t { Utf8, Utf8WithMark, Utf16Le, Utf16Be, Windows1252 };
    QString delimiter = QStringLiteral(",");
    bool sepLine = false;                        // a first line "sep=" + delimiter
    QString lineBreak = QStringLiteral("\r\n"); // the first one between records
    bool quoteAll = false;                       // every field of the first records quoted
    bool finalBreak = false;                     // the last record ends with a line break
    Encoding encoding = Encoding::Utf8;
};
// The dialect of a file's bytes, read as the table readers read them. A file
// without any line break keeps CRLF for the breaks a table adds.
Dialect detectDialect(const QByteArray& bytes);

struct EncodedCsv {
    QByteArray bytes;
    // A Windows-1252 dialect whose text no longer fits that encoding: written
    // as UTF-8 with a byte-order mark instead.
    bool reencoded = false;
};
// A table as CSV in `dialect` (the default dialect gives what encodeCsv gives):
// fields quoted where the text needs it (or all, as the file had them).
EncodedCsv encodeCsv(const TableData& table, const Dialect& dialect);

} // namespace vorda::csv
