/*
 * Builds sheet tables, makes changed copies and takes a sample from the top of the rows.
 */
#include "core/models/table_data.h"

namespace vorda {

TableData::TableData(QString name_, QStringList headers_, QList<Row> rows_,
                     std::optional<QString> sourcePath_,
                     std::optional<HexColorMap> rowHexColors_,
                     std::optional<HexColorMap> columnHexColors_)
    : name(std::move(name_))
    , sourcePath(std::move(sourcePath_))
    , headers(std::move(headers_))
    , rows(std::move(rows_))
    , rowHexColors(std::move(rowHexColors_))
    , columnHexColors(std::move(columnHexColors_))
{
}

TableData TableData::copyWith(Changes changes) const
{
    TableData copy = *this;
    if (changes.name)
        copy.name = std::move(*changes.name);
    // The optional is moved whole, and only when it holds a value: an absent change means keep,
    // not clear.
    if (changes.sourcePath)
        copy.sourcePath = std::move(changes.sourcePath);
    if (changes.headers)
        copy.headers = std::move(*changes.headers);
    if (changes.rows)
        copy.rows = std::move(*changes.rows);
    if (changes.rowHexColors)
        copy.rowHexColors = std::move(changes.rowHexColors);
    if (changes.columnHexColors)
        copy.columnHexColors = std::move(changes.columnHexColors);
    return copy;
}

QList<Row> TableData::getSampleRows(qsizetype count) const
{
    // A negative count is treated as 0 and gives an empty list.
    if (count < 0)
        count = 0;
    // With 3 rows, a count of 2 returns two; a count of 3 or more returns the shared list itself.
    if (rows.size() > count)
        return rows.first(count);
    return rows;
}

} // namespace vorda
