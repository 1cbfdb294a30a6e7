#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/models/process_result.h"
#include "core/models/table_data.h"
#include "features/merge/models/merge_config.h"

namespace vorda {

// Everything the Merge page shows; replaced whole on every change.
struct MergeTwoSheetsState {
    MergeConfig config;
    QList<TableData> loadedSheetsData; // source order; unreadable sources have none
    std::optional<TableData> previewTable;
    bool isLoadingPreview = false;
    bool isProcessing = false;
    std::optional<QString> statusMessage;
    std::optional<ProcessResult> lastResult;

    struct Changes {
        std::optional<MergeConfig> config = std::nullopt;
        std::optional<QList<TableData>> loadedSheetsData = std::nullopt;
        std::optional<TableData> previewTable = std::nullopt;
        std::optional<bool> isLoadingPreview = std::nullopt;
        std::optional<bool> isProcessing = std::nullopt;
        // The outer level says whether the message changes at all.
        std::optional<std::optional<QString>> statusMessage = std::nullopt;
        std::optional<ProcessResult> lastResult = std::nullopt;
        bool clearPreview = false; // wins over previewTable
        bool clearResult = false;  // wins over lastResult
    };
    MergeTwoSheetsState copyWith(Changes changes) const;

    // The table loaded for each source, matched in order by path and sheet
    // name, so an unreadable first source leaves Sheet 1 empty instead of
    // shifting Sheet 2 into its place.
    QList<std::optional<TableData>> tablesBySource() const;
    std::optional<TableData> sheet1Data() const;
    std::optional<TableData> sheet2Data() const;
    // What the preview and the run hand to the engine.
    QList<TableData> mergeTables() const;
    bool canMerge() const;
};

} // namespace vorda
