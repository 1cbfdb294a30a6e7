/*
 * Pairs the configured sources with the tables loaded for them and decides from that whether a
 * merge can run. The sheet accessors, mergeTables and canMerge in join mode all rest on
 * tablesBySource; other modes use the loaded tables directly.
 */
#include "features/merge/models/merge_two_sheets_state.h"

namespace vorda {

MergeTwoSheetsState MergeTwoSheetsState::copyWith(Changes changes) const
{
    MergeTwoSheetsState next;
    next.config = changes.config ? std::move(*changes.config) : config;
    next.loadedSheetsData = changes.loadedSheetsData ? std::move(*changes.loadedSheetsData) : loadedSheetsData;
    next.previewTable = changes.clearPreview ? std::nullopt : (changes.previewTable ? changes.previewTable : previewTable);
    next.isLoadingPreview = changes.isLoadingPreview.value_or(isLoadingPreview);
    next.isProcessing = changes.isProcessing.value_or(isProcessing);
    // An outer value holding an empty inner one removes the message; an absent outer value keeps
    // it.
    next.statusMessage = changes.statusMessage ? *changes.statusMessage : statusMessage;
    next.lastResult = changes.clearResult ? std::nullopt : (changes.lastResult ? changes.lastResult : lastResult);
    return next;
}

QList<std::optional<TableData>> MergeTwoSheetsState::tablesBySource() const
{
    QList<std::optional<TableData>> out;
    qsizetype next = 0;
    for (const SheetSourceConfig& source : config.sources) {
        // next advances only on a match. For sources A, B, C with tables B, C, A gets nothing,
        // then B and C take tables 0 and 1. Tables out of source order would stay unmatched.
        if (next < loadedSheetsData.size()) {
            const TableData& table = loadedSheetsData.at(next);
            if (table.sourcePath.value_or(QString()) == source.filePath && table.name == source.sheetName) {
                out.append(table);
                ++next;
                continue;
            }
        }
        out.append(std::nullopt);
    }
    return out;
}

std::optional<TableData> MergeTwoSheetsState::sheet1Data() const
{
    const auto tables = tablesBySource();
    return tables.isEmpty() ? std::nullopt : tables.at(0);
}

std::optional<TableData> MergeTwoSheetsState::sheet2Data() const
{
    const auto tables = tablesBySource();
    return tables.size() < 2 ? std::nullopt : tables.at(1);
}

QList<TableData> MergeTwoSheetsState::mergeTables() const
{
    if (config.mode != MergeMode::horizontalJoin)
        return loadedSheetsData;
    QList<TableData> tables;
    if (auto s1 = sheet1Data())
        tables.append(*s1);
    if (auto s2 = sheet2Data())
        tables.append(*s2);
    return tables;
}

bool MergeTwoSheetsState::canMerge() const
{
    // A join needs the first two sources themselves; two tables from later sources are not enough.
    if (config.mode == MergeMode::horizontalJoin)
        return sheet1Data() && sheet2Data() && !config.joinConfig.primaryKey1.isEmpty()
               && !config.joinConfig.primaryKey2.isEmpty();
    return loadedSheetsData.size() >= 2;
}

} // namespace vorda
