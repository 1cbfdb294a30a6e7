#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>

#include "core/models/table_data.h"
#include "core/services/excel/sheet_patch.h"

namespace vorda {

// One sheet of a workbook saved back by the sheet editor: the sheet of the
// file it was read from (none for a new one), whether its table changed, and
// for a changed sheet read from the file, what to patch in it.
struct EditedWorkbookSheet {
    std::optional<QString> packageName;
    bool changed = true;
    TableData table;
    std::shared_ptr<const xlsx::SheetPatch> patch = nullptr;
};

struct EditedWorkbookResult {
    QStringList sheetNames; // the name each sheet has in the written file, in order
    // Per sheet: the sheet rows of a patched sheet's data rows; empty otherwise.
    QList<std::vector<int>> rowPositions;
};

// Blocking. Writes the workbook at sourcePath, edited, to outputPath (the
// same path saves in place): unchanged sheets keep their bytes, patched ones
// keep every cell and setting the patch does not name, other changed ones
// are written from their tables, new ones appended, `removed` ones dropped;
// sheets named nowhere stay. No workbook at sourcePath: written anew from
// the tables. Raises VordaError; the output is written atomically.
EditedWorkbookResult writeEditedWorkbook(const QString& sourcePath, const QString& outputPath,
                                         const QList<EditedWorkbookSheet>& sheets, const QStringList& removed);

} // namespace vorda
