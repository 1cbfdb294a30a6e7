#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "core/models/sheet_source_config.h"
#include "core/services/storage_service.h"

namespace vorda {

enum class MergeMode { append, horizontalJoin, batchConsolidation };
enum class MergeStrategy { byHeaderName, byPosition, customMapping };
enum class JoinType { leftJoin, innerJoin, fullOuterJoin, antiJoin };
enum class MergeDestinationType { newExcelFile, existingExcelFile, csvFile };

// Stored names of the values, and the printed form "MergeMode.append".
QString name(MergeMode value);
QString name(MergeStrategy value);
QString name(JoinType value);
QString name(MergeDestinationType value);
QString toString(MergeMode value);
QString toString(MergeStrategy value);
QString toString(JoinType value);
QString toString(MergeDestinationType value);

// An ordered text-to-text map: the stored key order is the output column order.
using ColumnSourceMap = QList<std::pair<QString, QString>>;
using CustomColumnMappings = QList<std::pair<QString, ColumnSourceMap>>;

struct HorizontalJoinConfig {
    QString primaryKey1;
    QString primaryKey2;
    JoinType joinType = JoinType::leftJoin;
    QStringList selectedColumnsFromSheet2; // empty: every Sheet-2 column but its key
    bool matchCaseInsensitive = true;
    bool trimWhitespace = true;
    QString duplicateKeyHandling = QStringLiteral("first");
    QString prefixForDuplicateColumns = QStringLiteral("_Lookup");

    struct Changes {
        std::optional<QString> primaryKey1 = std::nullopt;
        std::optional<QString> primaryKey2 = std::nullopt;
        std::optional<JoinType> joinType = std::nullopt;
        std::optional<QStringList> selectedColumnsFromSheet2 = std::nullopt;
        std::optional<bool> matchCaseInsensitive = std::nullopt;
        std::optional<bool> trimWhitespace = std::nullopt;
        std::optional<QString> duplicateKeyHandling = std::nullopt;
        std::optional<QString> prefixForDuplicateColumns = std::nullopt;
    };
    HorizontalJoinConfig copyWith(Changes changes) const;

    Json toJson() const;
    // Raises VordaError when "selectedColumnsFromSheet2" is present but not an array.
    static HorizontalJoinConfig fromJson(const Json& json);

    bool operator==(const HorizontalJoinConfig&) const = default;
};

struct MergeConfig {
    MergeMode mode = MergeMode::append;
    QList<SheetSourceConfig> sources;
    MergeStrategy strategy = MergeStrategy::byHeaderName;
    CustomColumnMappings customColumnMappings;
    HorizontalJoinConfig joinConfig;
    bool addSourceFileColumn = true;
    QString sourceFileColumnName = QStringLiteral("Source_File");
    bool addSourceSheetColumn = true;
    QString sourceSheetColumnName = QStringLiteral("Source_Sheet");
    bool removeDuplicates = false;
    QStringList duplicateKeyColumns;
    QString keepDuplicateRule = QStringLiteral("first");
    bool skipEmptyRows = true;
    MergeDestinationType destinationType = MergeDestinationType::newExcelFile;
    QString targetExistingFilePath;
    QString outputDirectory;
    QString outputFileName = QStringLiteral("Merged_Master_Data");
    QString targetSheetName = QStringLiteral("Merged_Result");

    struct Changes {
        std::optional<MergeMode> mode = std::nullopt;
        std::optional<QList<SheetSourceConfig>> sources = std::nullopt;
        std::optional<MergeStrategy> strategy = std::nullopt;
        std::optional<CustomColumnMappings> customColumnMappings = std::nullopt;
        std::optional<HorizontalJoinConfig> joinConfig = std::nullopt;
        std::optional<bool> addSourceFileColumn = std::nullopt;
        std::optional<QString> sourceFileColumnName = std::nullopt;
        std::optional<bool> addSourceSheetColumn = std::nullopt;
        std::optional<QString> sourceSheetColumnName = std::nullopt;
        std::optional<bool> removeDuplicates = std::nullopt;
        std::optional<QStringList> duplicateKeyColumns = std::nullopt;
        std::optional<QString> keepDuplicateRule = std::nullopt;
        std::optional<bool> skipEmptyRows = std::nullopt;
        std::optional<MergeDestinationType> destinationType = std::nullopt;
        std::optional<QString> targetExistingFilePath = std::nullopt;
        std::optional<QString> outputDirectory = std::nullopt;
        std::optional<QString> outputFileName = std::nullopt;
        std::optional<QString> targetSheetName = std::nullopt;
    };
    MergeConfig copyWith(Changes changes) const;

    // The object of merge_config.json, keys in their fixed order.
    Json toJson() const;
    // Tolerant key by key; raises VordaError on the structural errors: "sources"
    // not an array of objects, a "headerRow" that is not a number,
    // "customColumnMappings" not an object of objects of texts, and
    // "duplicateKeyColumns" or "selectedColumnsFromSheet2" not an array.
    static MergeConfig fromJson(const Json& json);

    bool operator==(const MergeConfig&) const = default;
};

} // namespace vorda
