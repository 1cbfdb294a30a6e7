#pragma once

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
// Fields are untrimmed text cells.
QList<Row> readRecords(const QString& text, qsizetype limit = std::numeric_limits<qsizetype>::max());
// The same from a file's bytes (decoded as decodeCsvBytes does, field by
// field), stopping after `limit` records.
QList<Row> readRecordsFromBytes(const QByteArray& bytes, qsizetype limit = std::numeric_limits<qsizetype>::max());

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

} // namespace vorda::csv
