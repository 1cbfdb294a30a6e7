#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/models/table_data.h"
#include "core/services/excel/cell_plan.h"

namespace vorda::xlsx {

inline constexpr char kMainNamespace[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr char kRelationshipsNamespace[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Deflate level for the large worksheet parts: the fastest level costs a
// few percent of size and saves most of the time.
inline constexpr int kSheetCompression = 1;

// A worksheet part written from a table (`_writeTableDataToSheet`): the header
// row as text cells (an empty header as an empty text cell, so the column
// survives), then the rows, each cell planned by the cell plan. Texts are
// inline strings. Style indexes come from `styles`; a non-default style i is
// written as xf (i + xfOffset).
struct SheetXmlOptions {
    bool colours = true;
    int xfOffset = 0;
    QByteArray mainNamespace = kMainNamespace;
    // Cells that remember their workbook origin (CellOrigin) are written as
    // they were read: only for a sheet written back into its own workbook,
    // whose styles the origins' style indexes name.
    bool keepOrigins = false;
    // Formula cells read from a workbook are written as formulas (with their
    // saved result, if any) in the new style: for a sheet copied whole, whose
    // references still point where they did.
    bool formulas = false;
};
QByteArray sheetXml(const TableData& table, StyleTable& styles, const SheetXmlOptions& options = {});

// The styles part of a new workbook holding every style of `styles`.
QByteArray stylesXml(const StyleTable& styles);

// A new workbook, as bytes: one sheet per entry in order, a null table
// giving an empty sheet. Checks the limits of every table before writing.
struct WorkbookSheet {
    QString name;
    const TableData* table = nullptr;
};
QByteArray encodeWorkbook(const QList<WorkbookSheet>& sheets, bool colours, bool formulas = false);

} // namespace vorda::xlsx
