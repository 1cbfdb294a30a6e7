/*
 * Holds the settings of a split and the summary of one category found in the data. Both are plain
 * values changed by copying: a caller fills a Changes struct and copyWith returns a new object,
 * leaving the old one intact. The settings also convert to and from JSON, and they compare field
 * by field.
 */
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "core/models/cell_value.h"
#include "core/services/storage_service.h"

namespace vorda {

// The integer values index the name tables in split_config.cpp, so a new, removed or moved
// enumerator needs the same change there.
enum class SplitMode { byColumnValue, byRowCount, byWorkbookSheets };
enum class SplitOutputMode { zipCsv, zipXlsx, separateCsv, separateXlsx, singleWorkbookMultiSheets };

QString name(SplitMode value);
QString name(SplitOutputMode value);
// "SplitMode.byRowCount", "SplitOutputMode.zipCsv"
QString toString(SplitMode value);
QString toString(SplitOutputMode value);

// The initial values are also what fromJson falls back on for several keys, where they are written
// out again.
struct SplitConfig {
    SplitMode mode = SplitMode::byColumnValue;
    QString splitColumnName;
    // No value means that the split uses one column; the split simulation treats an empty string
    // the same way.
    std::optional<QString> secondarySplitColumnName;
    QStringList selectedCategories; // empty: every category
    // Must be above 0 for a row-count split to be allowed; the preview and the file estimate use
    // 1000 in place of a smaller value.
    int rowsPerChunk = 1000;
    QStringList selectedSheetNames;    // empty: every sheet
    QStringList selectedOutputColumns; // empty: every column
    bool dropSplitColumnFromOutput = false;
    bool removeDuplicates = false;
    bool skipEmptyRows = true;
    SplitOutputMode outputMode = SplitOutputMode::zipCsv;
    QString outputDirectory;
    QString filePrefix;
    QString outputFileName = QStringLiteral("Split_Output");
    // When true, rows whose key is empty are gathered under emptyGroupLabel; the simulation
    // otherwise keeps the empty key for them.
    bool handleEmptyAsGroup = true;
    QString emptyGroupLabel = QStringLiteral("Unassigned_Empty");

    // An unset member leaves its setting alone, so an empty string or list is a real change: an
    // empty selectedSheetNames goes back to every sheet.
    struct Changes {
        std::optional<SplitMode> mode = std::nullopt;
        std::optional<QString> splitColumnName = std::nullopt;
        std::optional<QString> secondarySplitColumnName = std::nullopt;
        std::optional<QStringList> selectedCategories = std::nullopt;
        std::optional<int> rowsPerChunk = std::nullopt;
        std::optional<QStringList> selectedSheetNames = std::nullopt;
        std::optional<QStringList> selectedOutputColumns = std::nullopt;
        std::optional<bool> dropSplitColumnFromOutput = std::nullopt;
        std::optional<bool> removeDuplicates = std::nullopt;
        std::optional<bool> skipEmptyRows = std::nullopt;
        std::optional<SplitOutputMode> outputMode = std::nullopt;
        std::optional<QString> outputDirectory = std::nullopt;
        std::optional<QString> filePrefix = std::nullopt;
        std::optional<QString> outputFileName = std::nullopt;
        std::optional<bool> handleEmptyAsGroup = std::nullopt;
        std::optional<QString> emptyGroupLabel = std::nullopt;
        // Makes secondarySplitColumnName none whatever value is given.
        bool clearSecondarySplitColumn = false;
    };
    SplitConfig copyWith(Changes changes) const;

    // The sixteen keys in field order; no secondary column is stored as null.
    Json toJson() const;
    // Tolerant; raises VordaError only when a list is not an array or
    // "rowsPerChunk" is not a number.
    static SplitConfig fromJson(const Json& json);

    // Being defaulted, it takes in fields added later without an edit.
    bool operator==(const SplitConfig&) const = default;
};

struct SplitCategorySummary {
    QString categoryName;
    qsizetype rowCount = 0;
    QList<Row> sampleRows; // the group's first five source rows
    // Categories start selected, and a split by column value needs at least one that still is.
    bool isSelected = true;

    struct Changes {
        std::optional<QString> categoryName = std::nullopt;
        std::optional<qsizetype> rowCount = std::nullopt;
        std::optional<QList<Row>> sampleRows = std::nullopt;
        std::optional<bool> isSelected = std::nullopt;
    };
    SplitCategorySummary copyWith(Changes changes) const;
};

} // namespace vorda
