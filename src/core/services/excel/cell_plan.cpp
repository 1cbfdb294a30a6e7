/*
 * Settles how table data becomes workbook cells: the style index, colour, kind and serial number a
 * cell gets, and whether the table fits the limits at all. StyleTable gives equal style keys one
 * shared index, while TableColours parses the colour texts in its constructor so that later
 * lookups are plain array reads. originDate and dateTimeSerial count days from the same epoch.
 * Both checkLimits overloads use the same shape and text checks, which throw VordaError at the
 * first breach and change nothing.
 */
#include "core/services/excel/cell_plan.h"

#include <cmath>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "core/utils/vorda_error.h"

namespace vorda::xlsx {

namespace {

// The fill takes bits 0 to 23, the format bits 24 to 31 and bold bit 32, so different keys stay
// different as long as a fill keeps to 24 bits. Bit 40 says that a fill is present, which tells
// black (0x000000) from no fill. Bold on E8F5E9 in General packs to 0x10100E8F5E9.
std::uint64_t packKey(const StyleKey& key)
{
    return (key.fill ? (std::uint64_t(1) << 40) | *key.fill : 0) | (std::uint64_t(key.bold) << 32)
        | (std::uint64_t(key.format) << 24);
}

// The letters have no zero digit, hence n - 1 at each step. Column 27 starts with n = 28, which
// gives B, then n = 1 puts A in front: "AB".
QString columnName(qsizetype column)
{
    QString name;
    for (qsizetype n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + char16_t((n - 1) % 26)));
    return name;
}

} // namespace

StyleTable::StyleTable()
{
    // Registering the default key before a caller can add another is what gives it index 0.
    indexOf(StyleKey{});
}

int StyleTable::indexOf(const StyleKey& key)
{
    const std::uint64_t packed = packKey(key);
    const auto found = m_index.constFind(packed);
    if (found != m_index.constEnd())
        return found.value();
    // The index is the key's position in m_keys, so the size is read before the append. Keys are
    // not removed or reordered, which keeps indexes handed out earlier valid.
    const int index = int(m_keys.size());
    m_keys.append(key);
    m_index.insert(packed, index);
    return index;
}

QList<std::uint32_t> StyleTable::fills() const
{
    QList<std::uint32_t> fills;
    for (const StyleKey& key : m_keys) {
        if (key.fill && !fills.contains(*key.fill))
            fills.append(*key.fill);
    }
    return fills;
}

bool StyleTable::usesBold() const
{
    for (const StyleKey& key : m_keys) {
        if (key.bold)
            return true;
    }
    return false;
}

std::optional<std::uint32_t> parseColour(const QString& text)
{
    if (text.size() != 6)
        return std::nullopt;
    std::uint32_t value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const int digit = (u >= u'0' && u <= u'9') ? u - u'0'
            : (u >= u'a' && u <= u'f')             ? u - u'a' + 10
            : (u >= u'A' && u <= u'F')             ? u - u'A' + 10
                                                   : -1;
        if (digit < 0)
            return std::nullopt;
        // Each digit moves the earlier ones up four bits. Six digits fill 24 bits at most, so a
        // parsed colour can never equal kNoColour.
        value = value << 4 | std::uint32_t(digit);
    }
    return value;
}

TableColours::TableColours(const TableData& table, bool enabled)
    : m_headerCount(int(table.headers.size()))
{
    if (!enabled)
        return;
    if (table.columnHexColors) {
        for (auto it = table.columnHexColors->cbegin(); it != table.columnHexColors->cend(); ++it) {
            const auto colour = parseColour(it.value());
            if (it.key() < 0 || !colour)
                continue;
            // Grows only as far as the highest coloured column; a lone colour on column 5 makes
            // six entries, the first five empty.
            if (std::size_t(it.key()) >= m_columns.size())
                m_columns.resize(std::size_t(it.key()) + 1);
            m_columns[std::size_t(it.key())] = colour;
            m_any = true;
        }
    }
    if (table.rowHexColors && !table.rowHexColors->isEmpty()) {
        // Only rows the table has are ever asked for.
        m_rows.assign(std::size_t(table.rows.size()), kNoColour);
        // Row colours are mostly a few shared strings: parse each once.
        const QChar* lastText = nullptr;
        // No text has this size, so the first row colour is parsed whatever its address.
        qsizetype lastSize = -1;
        std::optional<std::uint32_t> lastColour;
        for (auto it = table.rowHexColors->cbegin(); it != table.rowHexColors->cend(); ++it) {
            if (it.key() < 0 || it.key() >= table.rows.size())
                continue;
            const QString& text = it.value();
            // The same address and length mean the same shared characters, so the last result is
            // reused, a failed parse included. An equal text stored elsewhere is simply parsed
            // again.
            if (text.constData() != lastText || text.size() != lastSize) {
                lastText = text.constData();
                lastSize = text.size();
                lastColour = parseColour(text);
            }
            if (lastColour) {
                m_rows[std::size_t(it.key())] = *lastColour;
                m_any = true;
            }
        }
    }
}

std::optional<std::uint32_t> TableColours::header(int column) const
{
    // A negative column passes the first test but becomes a huge unsigned number in the second, so
    // it gives no colour.
    if (column >= m_headerCount || std::size_t(column) >= m_columns.size())
        return std::nullopt;
    return m_columns[std::size_t(column)];
}

CellKind cellKind(const CellValue& value)
{
    switch (value.kind()) {
    case CellValue::Kind::Empty:
        return CellKind::None;
    case CellValue::Kind::Integer:
    case CellValue::Kind::DateTime:
        return CellKind::Number;
    case CellValue::Kind::Real:
        return std::isfinite(value.realValue()) ? CellKind::Number : CellKind::Text;
    case CellValue::Kind::Boolean:
        return CellKind::Boolean;
    case CellValue::Kind::Text:
    case CellValue::Kind::RichText:
        return value.textValue().isEmpty() ? CellKind::None : CellKind::Text;
    }
    return CellKind::None;
}

double dateTimeSerial(const QDateTime& value)
{
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    // Date and clock time are taken separately, so the time zone plays no part: 2024-01-02 18:00
    // gives 45293 + 0.75.
    const qint64 days = value.date().toJulianDay() - epoch;
    return double(days) + double(value.time().msecsSinceStartOfDay()) / 86400000.0;
}

const char* customFormatCode(NumberFormat format)
{
    switch (format) {
    case NumberFormat::IsoDate: return "yyyy-mm-dd";
    case NumberFormat::IsoDateTime: return "yyyy-mm-dd hh:mm:ss";
    default: return nullptr;
    }
}

namespace {

// Reads `count` digits at `at` into `out`.
bool digitsAt(const QString& text, qsizetype at, int count, int& out)
{
    if (at + count > text.size())
        return false;
    // From here on a failure can leave part of a number in `out`, so it means something only after
    // a true result.
    out = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(at + i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        out = out * 10 + (c - u'0');
    }
    return true;
}

// "hh:mm:ss" with optional ".mmm" from `at` to the end, as milliseconds.
std::optional<qint64> timeAt(const QString& text, qsizetype at)
{
    int h = 0;
    int m = 0;
    int sec = 0;
    int ms = 0;
    // Two digits prove only that the text reaches at + 2, so the length is tested before the
    // colons are read; the order of these conditions matters.
    if (!digitsAt(text, at, 2, h) || text.size() < at + 8 || text.at(at + 2) != u':' || !digitsAt(text, at + 3, 2, m)
        || text.at(at + 5) != u':' || !digitsAt(text, at + 6, 2, sec))
        return std::nullopt;
    qsizetype end = at + 8;
    if (end < text.size()) {
        // A fraction needs exactly three digits and must end the text, so "12:00:00.5" is refused.
        if (text.at(end) != u'.' || !digitsAt(text, end + 1, 3, ms) || end + 4 != text.size())
            return std::nullopt;
    }
    if (h > 23 || m > 59 || sec > 59)
        return std::nullopt;
    return ((qint64(h) * 60 + m) * 60 + sec) * 1000 + ms;
}

} // namespace

// The origin alone is not enough: the text must still parse, or the cell gives nothing. "12:00:00"
// becomes 0.5 with the Time format, and "2024-01-02T18:00:00" becomes 45293.75 with IsoDateTime.
std::optional<DateCell> originDate(const CellValue& value)
{
    const CellOrigin* origin = value.origin();
    if (!origin || !origin->date || value.kind() != CellValue::Kind::Text)
        return std::nullopt;
    const QString& text = value.textValue();
    constexpr double kMsPerDay = 86400000.0;
    if (text.size() >= 8 && text.at(2) == u':') {
        const std::optional<qint64> ms = timeAt(text, 0);
        if (!ms)
            return std::nullopt;
        return DateCell{double(*ms) / kMsPerDay, NumberFormat::Time};
    }
    // the reader writes the year without padding: "2024-01-02", "999-01-02"
    const qsizetype dash = text.indexOf(u'-');
    // Refuses a text without a dash (-1), one that starts with a minus (0) and a year of more than
    // four digits.
    if (dash < 1 || dash > 4)
        return std::nullopt;
    int year = 0;
    int month = 0;
    int day = 0;
    if (!digitsAt(text, 0, int(dash), year) || text.size() < dash + 6 || !digitsAt(text, dash + 1, 2, month)
        || text.at(dash + 3) != u'-' || !digitsAt(text, dash + 4, 2, day))
        return std::nullopt;
    const QDate date(year, month, day);
    // Digits in the right places can still name no day, such as 2024-02-30.
    if (!date.isValid())
        return std::nullopt;
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    const double days = double(date.toJulianDay() - epoch);
    // serials before 1900-03-01 count the day the 1900 system wrongly holds
    if (days < 61)
        return std::nullopt;
    const qsizetype timeFrom = dash + 6;
    if (timeFrom == text.size())
        return DateCell{days, NumberFormat::IsoDate};
    if (text.at(timeFrom) != u'T')
        return std::nullopt;
    const std::optional<qint64> ms = timeAt(text, timeFrom + 1);
    if (!ms)
        return std::nullopt;
    return DateCell{days + double(*ms) / kMsPerDay, NumberFormat::IsoDateTime};
}

namespace {

void checkShape(const TableData& table, const QString& quoted)
{
    // The header takes one sheet row, which leaves room for 1048575 data rows.
    if (table.rows.size() + 1 > kMaxRows) {
        throw VordaError(QStringLiteral("Sheet ") + quoted + QStringLiteral(" memiliki ")
                         + QString::number(table.rows.size() + 1)
                         + QStringLiteral(" baris (termasuk header), melebihi batas workbook ")
                         + QString::number(kMaxRows) + QStringLiteral(" baris per sheet."));
    }
    // Data rows can be wider than the header, so the widest of them all counts.
    qsizetype columns = table.headers.size();
    for (const Row& row : table.rows)
        columns = std::max(columns, row.size());
    if (columns > kMaxColumns) {
        throw VordaError(QStringLiteral("Sheet ") + quoted + QStringLiteral(" memiliki ") + QString::number(columns)
                         + QStringLiteral(" kolom, melebihi batas workbook ") + QString::number(kMaxColumns)
                         + QStringLiteral(" kolom per sheet."));
    }
}

// `row` counts the header as 0.
void checkText(qsizetype length, qsizetype row, qsizetype column, const QString& quoted)
{
    // The column letters and row + 1 name the cell as a sheet shows it: the first data row arrives
    // as 1, so its second cell is reported as B2.
    if (length > kMaxCellText) {
        throw VordaError(QStringLiteral("Sel ") + columnName(column) + QString::number(row + 1)
                         + QStringLiteral(" di sheet ") + quoted + QStringLiteral(" berisi ")
                         + QString::number(length) + QStringLiteral(" karakter, melebihi batas workbook ")
                         + QString::number(kMaxCellText) + QStringLiteral(" karakter per sel."));
    }
}

qsizetype textLength(const CellValue& value)
{
    const auto kind = value.kind();
    // Other kinds count as 0 and so never break the text limit.
    return kind == CellValue::Kind::Text || kind == CellValue::Kind::RichText ? value.textValue().size() : 0;
}

} // namespace

void checkLimits(const TableData& table, const QString& sheetName)
{
    const QString quoted = QStringLiteral("\"") + sheetName + QStringLiteral("\"");
    // The shape comes first, so a table that is too large is refused before its cell texts are
    // walked.
    checkShape(table, quoted);
    for (qsizetype c = 0; c < table.headers.size(); ++c)
        checkText(table.headers.at(c).size(), 0, c, quoted);
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const Row& row = table.rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c)
            checkText(textLength(row.at(c)), r + 1, c, quoted);
    }
}

void checkLimits(const TableData& table, const QString& sheetName, const QList<WrittenCell>& written)
{
    const QString quoted = QStringLiteral("\"") + sheetName + QStringLiteral("\"");
    checkShape(table, quoted);
    // A header cell has row -1 and becomes 0, the numbering checkText expects. The value pointer
    // is read without a test, so it must point to a live cell.
    for (const WrittenCell& cell : written)
        checkText(textLength(*cell.value), cell.row + 1, cell.column, quoted);
}

} // namespace vorda::xlsx
