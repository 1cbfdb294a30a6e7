#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/models/table_data.h"

namespace vorda::xlsx {

// Longest sheet name spreadsheet applications accept, in UTF-16 units.
inline constexpr int kMaxSheetNameLength = 31;

// A sheet name every spreadsheet application accepts: \ / ? * : [ ] and
// control characters become "_", so does an apostrophe at either end; cut to
// 31 UTF-16 units without splitting a surrogate pair; empty gives "Sheet1".
QString sanitizeSheetName(const QString& name);

// True when both names would be the same sheet to a spreadsheet application
// (they compare names ignoring case).
bool sameSheetName(const QString& a, const QString& b);

// `base` when no name in `taken` matches it ignoring case, else the first free
// of base_1, base_2, ..., the base shortened so the whole stays within 31 units.
QString uniqueSheetName(const QString& base, const QStringList& taken);

// The sheets of a new workbook, in their final order. A table whose name
// cleans to "Sheet1" takes the place of the initial sheet, first in order;
// names that clean alike are made unique; no table gives one empty "Sheet1".
struct PlannedSheet {
    QString name;
    int tableIndex = -1; // -1: the empty initial sheet
};
QList<PlannedSheet> planSheets(const QList<TableData>& tables);

// ZIP entry name for a key: \ / : * ? < > | " and control characters become
// "_", trimmed, "data" when empty, then `extension` (".xlsx"). A name already
// in `taken` (ignoring case) becomes name_2, name_3, ...; the result is added
// to `taken`.
QString uniqueEntryName(const QString& key, const QString& extension, QStringList& taken);

} // namespace vorda::xlsx
