/*
 * Runs raw bytes through the CSV and workbook readers and gives back the first broken rule as
 * text, or an empty QString when none broke. The CSV check goes from bytes to text, records, a
 * table, header detection and a written copy, and compares the byte readers with the text readers
 * on the way. The workbook check takes a ready package or builds one from marked parts, then
 * converts the cells of each table to text. The two checks share no state, so they can be called
 * in either order.
 */
#include "fuzz_checks.h"

#include <algorithm>

#include <QList>

#include "core/services/excel/csv_codec.h"
#include "core/services/excel/xlsx_reader.h"
#include "core/services/excel_service.h"
#include "core/utils/vorda_error.h"
#include "support/zip_fixture.h"

namespace vorda::fuzz {

// Nothing is caught here: an exception from a CSV step leaves the function, while checkXlsxInput
// takes a VordaError as a normal end.
QString checkCsvInput(const QByteArray& bytes)
{
    const QString text = csv::decodeCsvBytes(bytes);
    const QList<Row> records = csv::readRecords(text);
    for (const Row& record : records) {
        // any_of is false for an empty range, so a record without any fields is reported too.
        const bool anyText = std::any_of(record.cbegin(), record.cend(), [](const CellValue& f) { return !f.isEmpty(); });
        if (!anyText)
            return QStringLiteral("an all-empty record was kept");
    }

    // files are read from their bytes: the same records as from the decoded text
    if (csv::readRecordsFromBytes(bytes) != records)
        return QStringLiteral("the byte reader gives other records than the text reader");

    // The first byte picks the header row, so mutated inputs reach indexes 0 to 7: 'a' is 97, and
    // 97 % 8 is 1. The cast matters where char is signed: 0xFF gives 255 % 8 = 7 instead of a
    // negative index.
    const int headerIndex = bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes[0]) % 8;
    const TableData table = csv::parseCsv(text, headerIndex, QStringLiteral("fuzz"), QStringLiteral("fuzz.csv"));
    const TableData fromBytes = csv::parseCsvBytes(bytes, headerIndex, QStringLiteral("fuzz"), QStringLiteral("fuzz.csv"));
    if (fromBytes.headers != table.headers || fromBytes.rows != table.rows)
        return QStringLiteral("the byte reader builds another table than the text reader");
    // all_of is true for an empty range, so a row without cells counts as blank.
    for (const Row& row : table.rows)
        if (std::all_of(row.cbegin(), row.cend(), [](const CellValue& f) { return f.isBlank(); }))
            return QStringLiteral("a blank row reached the table");

    // first() must not be asked for more than the list holds, hence the minimum: 5 records give 5,
    // 300 give 20, none gives an empty list.
    const HeaderDetectionResult detected =
        ExcelService::detectHeaderRowFromRows(records.first(std::min<qsizetype>(records.size(), 20)));
    if (detected.confidence < 0 || detected.confidence > 100 || detected.headerRow < 1)
        return QStringLiteral("header detection out of range");

    // What we write is UTF-8 without a mark, so it decodes back to the same bytes.
    const QByteArray written = csv::encodeCsv(table);
    // Only the text layer is compared; the written bytes are not parsed into a table again.
    if (csv::decodeCsvBytes(written).toUtf8() != written)
        return QStringLiteral("the written CSV does not read back as written");
    return {};
}

namespace {

// Cuts the input at the separators and hands the pieces to makeWorkbook by position, so their
// order decides which part each one becomes.
QByteArray packageFrom(const QByteArray& input)
{
    static const QByteArray separator("\n--part--\n");
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (;;) {
        // With three parts cut off the search stops, so the fourth takes the whole rest, further
        // separators included.
        const qsizetype at = parts.size() < 3 ? input.indexOf(separator, from) : -1;
        if (at < 0) {
            parts.append(input.mid(from));
            break;
        }
        parts.append(input.mid(from, at - from));
        from = at + separator.size();
    }
    // An input with fewer separators still makes a workbook: "A\n--part--\nB" gives "A", "B" and
    // two empty parts.
    auto part = [&](qsizetype i) { return i < parts.size() ? parts[i] : QByteArray(); };
    return test::makeWorkbook({{QStringLiteral("Sheet1"), part(0)}}, part(1), part(2), part(3), true);
}

} // namespace

QString checkXlsxInput(const QByteArray& input)
{
    const QByteArray bytes = input.startsWith("PK") ? input : packageFrom(input);
    try {
        const QList<TableData> tables = xlsx::decodeWorkbook(bytes, QStringLiteral("fuzz.xlsx"));
        // The texts are dropped; the loop is there to make each cell go through its conversion.
        for (const TableData& table : tables)
            for (const Row& row : table.rows)
                for (const CellValue& cell : row)
                    (void)cell.toText();
    } catch (const VordaError&) {
        // A clear refusal is the expected outcome for most inputs.
    }
    return {};
}

} // namespace vorda::fuzz
