#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>

#include "core/models/table_data.h"
#include "core/services/excel/sheet_patch.h"
#include "core/utils/vorda_error.h"

namespace vorda::xlsx {

// Edits an existing workbook package: adds or replaces one worksheet and
// copies every other entry as it is. Touched besides the new sheet part: the
// workbook's sheet list, its relationships, the content types, the styles
// the new cells need; calcChain.xml is dropped (the application rebuilds it),
// and so are the replaced sheet's own relationships. Namespace prefixes of
// the edited parts are kept. Raises VordaError for a package it cannot edit.
struct EditedPackage {
    QByteArray bytes;
    QString sheetName; // the name the table's sheet has in the package
};

// The table as a new last sheet: its name (or "Merged_Sheet"), cleaned, made
// unique against the package's sheets ignoring case (Base, Base_1, ...).
EditedPackage appendSheet(const QByteArray& package, const TableData& table);

// The sheet named like the table (or "Sheet1" for an empty name; compared
// ignoring case) replaced in place by the table, or the table added as the
// last sheet when there is none.
EditedPackage replaceSheet(const QByteArray& package, const TableData& table);

// One sheet of an edited workbook, in its final order: `packageName` names
// the package sheet it was read from (none for a new sheet); a null `table`
// keeps that sheet exactly as it is. With a `patch`, a sheet read from the
// package is patched rather than written from its table (which still names it).
struct SheetRewrite {
    std::optional<QString> packageName;
    const TableData* table = nullptr;
    const SheetPatch* patch = nullptr;
};
struct RewrittenPackage {
    QByteArray bytes;
    QStringList sheetNames; // what each rewrite's sheet is called in the package
    // Per rewrite: the sheet rows of a patched sheet's data rows; empty otherwise.
    QList<std::vector<int>> rowPositions;
};

// Removes the sheets named in `removed`; renames a changed sheet in place and
// writes it from its table; appends new sheets. Names are cleaned and made
// unique ignoring case. Sheets of the package named nowhere stay as they are.
RewrittenPackage rewriteSheets(const QByteArray& package, const QList<SheetRewrite>& sheets,
                               const QStringList& removed);

// Writing the package out failed; the target is untouched. Not a fault of the
// package, so a repaired copy of it would fail the same way.
class PackageWriteFailure : public VordaError {
public:
    using VordaError::VordaError;
};

// As rewriteSheets, with the package written to `outputPath` as
// writeFileAtomically writes (a temporary file beside it, synced, then renamed
// over it), straight from the pieces it is made of rather than joined in
// memory first; `bytes` of the result stays empty. Raises PackageWriteFailure
// when the file cannot be written.
RewrittenPackage rewriteSheetsInto(const QString& outputPath, const QByteArray& package,
                                   const QList<SheetRewrite>& sheets, const QStringList& removed);

} // namespace vorda::xlsx
