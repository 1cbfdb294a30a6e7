#include "core/services/excel/xlsx_reader.h"

#include "core/utils/vorda_error.h"

namespace vorda::xlsx {

Row SheetGrid::rowAt(int index) const
{
    for (const auto& [rowIndex, cells] : rows) {
        if (rowIndex == index)
            return cells;
    }
    return Row(columnCount);
}

QList<SheetGrid> decodeGrids(const QByteArray&)
{
    throw VordaError(QStringLiteral("File ini bukan workbook .xlsx yang valid."));
}

TableData tableFromGrid(const SheetGrid&, int, const QString& name, const QString& sourcePath)
{
    return TableData(name, {}, {}, sourcePath);
}

QList<TableData> decodeWorkbook(const QByteArray& bytes, const QString&)
{
    decodeGrids(bytes);
    return {};
}

} // namespace vorda::xlsx
