#pragma once

#include <string>

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "core/models/process_result.h"
#include "core/models/table_data.h"
#include "core/services/excel_service.h"
#include "features/merge/models/merge_config.h"

namespace vorda {

// The merge engine: stacks many tables (by header name, by position or by a
// custom mapping) or joins two on key columns, and writes the result. Keeps
// no state between calls; every step is linear in the cells it reads.
class MergeService {
public:
    MergeService() = default;

    // The live preview: each stacked source cut to its first 5 rows (5
    // non-blank rows when blank rows are skipped); a join of the full tables.
    // Raises whatever the merge raises.
    TableData generateMergePreview(const MergeConfig& config, const QList<TableData>& tables) const;

    // Merges the full tables and writes the result to the configured
    // destination. Never raises: every failure is a failed result.
    QCoro::Task<ProcessResult> executeMergeTwoSheets(MergeConfig config, QList<TableData> tables) const;

    // ---- steps, exposed for tests ----
    TableData _performMerge(const QList<TableData>& tables, const MergeConfig& config) const;
    TableData _mergeAppend(const QList<TableData>& tables, const MergeConfig& config) const;
    TableData _mergeByHeaderName(const QList<TableData>& tables, const MergeConfig& config) const;
    TableData _mergeByPosition(const QList<TableData>& tables, const MergeConfig& config) const;
    TableData _mergeByCustomMapping(const QList<TableData>& tables, const MergeConfig& config) const;
    // The duplicate identity of a result row: the row itself, or with key
    // columns one lower-cased trimmed text per key.
    static Row _computeRowHash(const Row& row, const QStringList& headers, const QStringList& keyColumns);
    static bool _isRowBlank(const Row& row);

    TableData _mergeHorizontalJoin(const TableData& sheet1, const TableData& sheet2, const MergeConfig& config) const;
    // Key text of a cell; "" means no key. Whole decimal numbers become their
    // canonical digits exactly ("007", "7.0", "+7" give "7"), never through
    // floating point.
    static QString _normalizeKey(const CellValue& cell, const HorizontalJoinConfig& config);
    // The same key as code units into `out`, without a string per call for plain texts.
    static void normalizedKeyInto(const CellValue& cell, const HorizontalJoinConfig& config, std::u16string& out);
    // First header equal to `name` after trimming and lower-casing; -1 when
    // none or when the name is empty.
    static int _findHeaderIndex(const QStringList& headers, const QString& name);

    // The six row colours, by a table's position modulo 6.
    static const QStringList& rowPalette();
    static QString lookupColumnColor() { return QStringLiteral("E8F5E9"); }

private:
    ExcelService m_excel;
};

} // namespace vorda
