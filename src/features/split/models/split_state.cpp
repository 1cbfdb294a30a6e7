/*
 * Copies the split page's state with changes and decides whether a split may start. Optional
 * fields go through a helper with a clear flag, while the rest are replaced only when a new value
 * is given.
 */
#include "features/split/models/split_state.h"

#include <algorithm>

#include "core/services/config_json.h"

namespace vorda {

using config_json::replace;

namespace {

// An unset change means "keep", so emptying a field needs the flag, which also overrides a value
// passed with it.
template <class T>
void apply(std::optional<T>& field, std::optional<T>& change, bool clear)
{
    if (clear)
        field.reset();
    else if (change)
        field = std::move(*change);
}

} // namespace

SplitState SplitState::copyWith(Changes c) const
{
    SplitState r = *this;
    apply(r.selectedSource, c.selectedSource, c.clearSource);
    apply(r.currentFile, c.currentFile, c.clearFile);
    apply(r.currentTableData, c.currentTableData, c.clearTable);
    replace(r.categories, c.categories);
    replace(r.config, c.config);
    replace(r.isLoadingSource, c.isLoadingSource);
    replace(r.isAnalyzing, c.isAnalyzing);
    replace(r.isProcessing, c.isProcessing);
    if (c.statusMessage)
        r.statusMessage = std::move(*c.statusMessage);
    apply(r.lastResult, c.lastResult, c.clearResult);
    return r;
}

bool SplitState::canSplit() const
{
    switch (config.mode) {
    case SplitMode::byColumnValue:
        return currentTableData && !config.splitColumnName.isEmpty()
            && std::any_of(categories.begin(), categories.end(), [](const SplitCategorySummary& c) { return c.isSelected; });
    case SplitMode::byRowCount:
        // A table with headers but no rows cannot be split by row count.
        return currentTableData && currentTableData->rowCount() > 0 && config.rowsPerChunk > 0;
    case SplitMode::byWorkbookSheets: {
        if (!currentFile || currentFile->sheets.size() < 2)
            return false;
        // An empty selection stands for all sheets, so a file with 3 sheets counts as 3. Naming a
        // single sheet gives 1 and refuses the split.
        const qsizetype chosen = config.selectedSheetNames.isEmpty() ? currentFile->sheets.size()
                                                                     : config.selectedSheetNames.size();
        return chosen >= 2;
    }
    }
    return false;
}

} // namespace vorda
