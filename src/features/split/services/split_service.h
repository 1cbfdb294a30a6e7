#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "core/models/parsed_file_model.h"
#include "core/models/process_result.h"
#include "core/models/table_data.h"
#include "core/services/excel_service.h"
#include "features/split/models/split_config.h"

namespace vorda {

// Output name to table, in the order names are first entered; written in
// that order.
using SplitOutputMap = TableEntryList;

// The split engine: cuts one table by column value or by row count, or a
// workbook by its sheets, and writes the parts. Keeps no state between calls.
class SplitService {
public:
    SplitService() = default;

    // One summary per split key, largest group first (equal sizes keep their
    // order of first appearance). Raises VordaError
    // "Kolom \"X\" tidak ditemukan dalam tabel." when no header is the column.
    QList<SplitCategorySummary> analyzeColumnValues(const TableData& table, const QString& splitColumnName,
                                                    const std::optional<QString>& secondarySplitColumnName,
                                                    bool handleEmptyAsGroup, const QString& emptyGroupLabel,
                                                    const QStringList& selectedCategories = {}) const;

    // Cuts and writes; never raises: every failure is a failed result.
    QCoro::Task<ProcessResult> executeSplit(SplitConfig config, std::optional<ParsedFileModel> file, TableData table) const;

    // ---- steps, exposed for tests ----
    SplitOutputMap _splitByColumnValue(const TableData& table, const SplitConfig& config) const;
    SplitOutputMap _splitByRowCount(const TableData& table, const SplitConfig& config) const;
    SplitOutputMap _splitByWorkbookSheets(const ParsedFileModel& file, const SplitConfig& config) const;
    // Replaces \ / : * ? " < > | by "_", trims, "Item" when empty, at most 80
    // code points.
    static QString _sanitizeFileName(const QString& name);

private:
    ExcelService m_excel;
};

} // namespace vorda
