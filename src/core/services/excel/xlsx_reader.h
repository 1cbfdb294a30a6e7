#pragma once

#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include "core/models/table_data.h"

namespace vorda::xlsx {

// One worksheet as a grid anchored at A1. Only rows holding at least one
// value are stored (sorted by index, each ending at its last cell); the grid's
// extent follows the cells that hold a value, so one styled cell far out
// allocates nothing.
struct SheetGrid {
    QString name;
    int rowCount = 0;    // highest row holding a value, counted from row 1
    int columnCount = 0; // right-most column holding a value, counted from A
    QList<Row> rows;             // the rows holding a value, in order
    std::vector<int> rowIndexes; // zero-based grid row of each of them
    bool noBlankRows = false;    // every row holds a cell that is not blank (false: not known)

    // Grid row `index` with one cell per column (empty cells for a row without values).
    Row rowAt(int index) const;
};

// Decodes workbook package bytes into its worksheets in workbook order
// (chart and dialog sheets left out). Raises VordaError with a readable
// Indonesian sentence for anything that is not a readable workbook,
// including a workbook without any sheet.
QList<SheetGrid> decodeGrids(const QByteArray& bytes);
// The same, streaming only the worksheets named in `wanted` (shared strings
// and styles are still read); every other sheet comes back as an empty grid.
QList<SheetGrid> decodeGrids(const QByteArray& bytes, const QSet<QString>& wanted);
// Every worksheet like decodeGrids, reading the workbook's file as its parts
// are read (its bytes are never all in memory).
QList<SheetGrid> decodeGridsFile(const QString& path);

// A grid as a table with the given grid row as header row (an index at or
// past the row count is taken as 0): headers are text forms trimmed, rows
// are the grid rows after it with all-blank rows dropped.
TableData tableFromGrid(const SheetGrid& grid, int headerIndex, const QString& name, const QString& sourcePath);
// The same, taking the grid's rows instead of sharing them.
TableData tableFromGrid(SheetGrid&& grid, int headerIndex, const QString& name, const QString& sourcePath);

// Every sheet holding at least one grid row as a table with row 1 as header.
// Raises like decodeGrids.
QList<TableData> decodeWorkbook(const QByteArray& bytes, const QString& sourcePath);
// The same, reading the workbook's file as its parts are read (its bytes are
// never all in memory); the tables' source path is `path`.
QList<TableData> decodeWorkbookFile(const QString& path);

} // namespace vorda::xlsx
