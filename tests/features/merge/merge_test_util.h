/*
 * Short builders for cells, header lists and tables, and a function that turns a table back into
 * plain strings for comparison. Literals are read as UTF-8.
 */
#pragma once

#include <initializer_list>

#include <QString>
#include <QStringList>

#include "core/models/table_data.h"

namespace vorda::test {

inline CellValue T(const char* text) { return CellValue::text(QString::fromUtf8(text)); }
inline CellValue I(qint64 v) { return CellValue::integer(v); }
inline CellValue R(double v) { return CellValue::real(v); }
inline CellValue E() { return CellValue(); }

inline QStringList H(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names)
        out.append(QString::fromUtf8(n));
    return out;
}

inline TableData table(const char* name, QStringList headers, QList<Row> rows, const char* sourcePath = nullptr)
{
    TableData t(QString::fromUtf8(name), std::move(headers), std::move(rows));
    // Without a path the field stays unset, which tests can tell apart from an empty path.
    if (sourcePath)
        t.sourcePath = QString::fromUtf8(sourcePath);
    return t;
}

// Text forms of every row, for compact comparisons.
inline QList<QStringList> texts(const TableData& t)
{
    QList<QStringList> out;
    for (const Row& row : t.rows) {
        // The kind of a cell is lost here: integer 1 and text "1" both give "1".
        QStringList cells;
        for (const CellValue& c : row)
            cells.append(c.toText());
        out.append(cells);
    }
    return out;
}

} // namespace vorda::test
