#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QString>

#include "core/models/table_data.h"

namespace vorda::xlsx {

// The number formats new cells use, by their ids: built-in ones every
// application knows, and the two ISO date forms, which a workbook's styles
// part has to define (customFormatCode).
enum class NumberFormat : std::uint8_t {
    General = 0,
    Integer = 1,
    Real = 2,
    Time = 21, // h:mm:ss
    DateTime = 22,
    IsoDate = 164,
    IsoDateTime = 165,
};
// The format code of a format a styles part must define; null for built-in ones.
const char* customFormatCode(NumberFormat format);

// What one written cell looks like. One workbook style per distinct key,
// never one per cell.
struct StyleKey {
    std::optional<std::uint32_t> fill; // 0xRRGGBB
    bool bold = false;
    NumberFormat format = NumberFormat::General;
    bool operator==(const StyleKey&) const = default;
    bool isDefault() const { return !fill && !bold && format == NumberFormat::General; }
};

// The styles one sheet (or workbook) needs, in first-use order. Index 0 is
// the default style; `indexOf` adds a key the first time it is seen.
class StyleTable {
public:
    StyleTable();
    int indexOf(const StyleKey& key);
    const QList<StyleKey>& keys() const { return m_keys; }
    // The distinct fill colours, in first-use order.
    QList<std::uint32_t> fills() const;
    bool usesBold() const;

private:
    QList<StyleKey> m_keys;
    QHash<std::uint64_t, int> m_index;
};

// "E8F5E9" -> 0xE8F5E9; anything but six hexadecimal digits is no colour.
std::optional<std::uint32_t> parseColour(const QString& text);

// What a cell holds once written.
enum class CellKind : std::uint8_t { None, Blank, Text, Number, Boolean };

// The colours of one table, parsed once: a column colour beats the row's,
// header cells are coloured (and bold) only below the header count.
class TableColours {
public:
    TableColours(const TableData& table, bool enabled);
    std::optional<std::uint32_t> header(int column) const;
    // A data cell's colour in two steps: the row's once, then each column's
    // (a column colour beats the row's).
    std::optional<std::uint32_t> row(int row) const
    {
        if (row < 0 || std::size_t(row) >= m_rows.size() || m_rows[std::size_t(row)] == kNoColour)
            return std::nullopt;
        return m_rows[std::size_t(row)];
    }
    std::optional<std::uint32_t> cellIn(std::optional<std::uint32_t> rowColour, int column) const
    {
        if (std::size_t(column) < m_columns.size() && m_columns[std::size_t(column)])
            return m_columns[std::size_t(column)];
        return rowColour;
    }
    bool any() const { return m_any; }

private:
    static constexpr std::uint32_t kNoColour = 0xFFFFFFFFu;
    std::vector<std::optional<std::uint32_t>> m_columns;
    std::vector<std::uint32_t> m_rows; // by row, kNoColour where none
    int m_headerCount = 0;
    bool m_any = false;
};

// The kind a value is written as (`_toCellValue`): numbers, booleans and
// date-times as themselves, non-finite reals and every other value as its
// text form, an empty text as no cell at all.
CellKind cellKind(const CellValue& value);

inline StyleKey headerStyle(std::optional<std::uint32_t> fill)
{
    return StyleKey{fill, fill.has_value(), NumberFormat::General};
}

// Serial day number of a wall-clock date-time (days since 1899-12-30).
double dateTimeSerial(const QDateTime& value);

// A cell that was a date, time or date-time in the workbook it was read from
// (its origin says so and its text is the reader's ISO form), as the serial
// and format a new workbook writes it with: a plain date as yyyy-mm-dd, a
// date-time as yyyy-mm-dd hh:mm:ss, a time as h:mm:ss. Nothing for any other
// cell, which is written as it is.
struct DateCell {
    double serial = 0;
    NumberFormat format = NumberFormat::IsoDate;
};
std::optional<DateCell> originDate(const CellValue& value);

// The workbook limits, checked before anything is written: raises VordaError
// naming the sheet and the limit that the table passes.
inline constexpr qsizetype kMaxRows = 1048576;
inline constexpr qsizetype kMaxColumns = 16384;
inline constexpr qsizetype kMaxCellText = 32767;
void checkLimits(const TableData& table, const QString& sheetName);
// The same for a table of which only some cells are written (the others keep
// what the file holds): its size, and the texts of those cells alone. A cell
// is given as its value and the table's row (-1 the header) and column.
struct WrittenCell {
    qsizetype row, column;
    const CellValue* value;
};
void checkLimits(const TableData& table, const QString& sheetName, const QList<WrittenCell>& written);

} // namespace vorda::xlsx
