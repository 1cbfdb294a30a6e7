/*
 * Gathers what the split page needs to draw itself into one value: the chosen source, the parsed
 * file and its table, the detected categories, the settings, the progress flags and the last
 * result. A change is described by a Changes value holding just the fields to replace, and
 * copyWith, being const, answers with a new state and leaves this one as it was.
 */
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/models/parsed_file_model.h"
#include "core/models/process_result.h"
#include "core/models/sheet_source_config.h"
#include "core/models/table_data.h"
#include "features/split/models/split_config.h"

namespace vorda {

// What the split page draws.
struct SplitState {
    std::optional<SheetSourceConfig> selectedSource;
    std::optional<ParsedFileModel> currentFile;
    std::optional<TableData> currentTableData;
    QList<SplitCategorySummary> categories; // largest first
    SplitConfig config;
    bool isLoadingSource = false;
    bool isAnalyzing = false;
    bool isProcessing = false;
    std::optional<QString> statusMessage;
    std::optional<ProcessResult> lastResult;

    struct Changes {
        std::optional<SheetSourceConfig> selectedSource = std::nullopt;
        std::optional<ParsedFileModel> currentFile = std::nullopt;
        std::optional<TableData> currentTableData = std::nullopt;
        std::optional<QList<SplitCategorySummary>> categories = std::nullopt;
        std::optional<SplitConfig> config = std::nullopt;
        std::optional<bool> isLoadingSource = std::nullopt;
        std::optional<bool> isAnalyzing = std::nullopt;
        std::optional<bool> isProcessing = std::nullopt;
        std::optional<QString> statusMessage = std::nullopt; // none keeps the old text
        std::optional<ProcessResult> lastResult = std::nullopt;
        // An unset optional above means keep the field, so it cannot also mean empty it; dropping
        // a value is asked for with its own flag.
        bool clearSource = false;
        bool clearFile = false;
        bool clearTable = false;
        bool clearResult = false;
    };
    SplitState copyWith(Changes changes) const;

    bool canSplit() const;
};

} // namespace vorda
