/*
 * Converts merge settings to and from JSON and makes changed copies of them. Enums are stored by
 * name through the tables below, which both directions share. Reading starts from a default config
 * and fills it key by key: a missing key gives its default, while certain structural errors abort
 * the whole read with an exception. A new setting has to be added to copyWith, toJson and fromJson
 * alike, or it is lost on a copy or on a save and reload.
 */
#include "features/merge/models/merge_config.h"

#include "core/services/config_json.h"

namespace vorda {

using config_json::replace;

namespace {

// Each table is indexed by the enum's integer value, so its order must match the declaration in
// the header: MergeMode::horizontalJoin is 1 and picks "horizontalJoin". These texts are what
// saved files contain, so renaming one changes how existing files are read.
const char* const kModeNames[] = {"append", "horizontalJoin", "batchConsolidation"};
const char* const kStrategyNames[] = {"byHeaderName", "byPosition", "customMapping"};
const char* const kJoinNames[] = {"leftJoin", "innerJoin", "fullOuterJoin", "antiJoin"};
const char* const kDestinationNames[] = {"newExcelFile", "existingExcelFile", "csvFile"};

// Reads the two-level object into ordered lists of pairs. {"Name": {"a": "Full name"}} becomes one
// pair, "Name" with a source map holding the single pair "a" and "Full name". Unlike most keys, a
// wrong type at any level is an error rather than a reason to use the default.
CustomColumnMappings readMappings(const Json& json)
{
    // One message serves all three checks below, as it describes the whole expected shape.
    const char* what = "\"customColumnMappings\" bukan objek berisi objek teks.";
    const Json* v = config_json::find(json, "customColumnMappings");
    if (!v)
        return {};
    if (!v->is_object())
        config_json::invalid(what);
    CustomColumnMappings mappings;
    for (const auto& [column, inner] : v->items()) {
        if (!inner.is_object())
            config_json::invalid(what);
        ColumnSourceMap sourceMap;
        for (const auto& [sourceKey, sourceColumn] : inner.items()) {
            if (!sourceColumn.is_string())
                config_json::invalid(what);
            // Appending keeps the order in which the JSON object yields its keys, which matters
            // because that order decides the output columns.
            sourceMap.append({QString::fromStdString(sourceKey), config_json::textForm(sourceColumn)});
        }
        mappings.append({QString::fromStdString(column), std::move(sourceMap)});
    }
    return mappings;
}

} // namespace

// The value must be a declared enumerator; a number cast from elsewhere would index past the
// table.
QString name(MergeMode value) { return QString::fromLatin1(kModeNames[int(value)]); }
QString name(MergeStrategy value) { return QString::fromLatin1(kStrategyNames[int(value)]); }
QString name(JoinType value) { return QString::fromLatin1(kJoinNames[int(value)]); }
QString name(MergeDestinationType value) { return QString::fromLatin1(kDestinationNames[int(value)]); }
QString toString(MergeMode value) { return QStringLiteral("MergeMode.") + name(value); }
QString toString(MergeStrategy value) { return QStringLiteral("MergeStrategy.") + name(value); }
QString toString(JoinType value) { return QStringLiteral("JoinType.") + name(value); }
QString toString(MergeDestinationType value) { return QStringLiteral("MergeDestinationType.") + name(value); }

// Starts from a full copy, so fields without a change keep their value. To empty a text or list,
// pass an empty value, not an absent one.
HorizontalJoinConfig HorizontalJoinConfig::copyWith(Changes c) const
{
    HorizontalJoinConfig r = *this;
    replace(r.primaryKey1, c.primaryKey1);
    replace(r.primaryKey2, c.primaryKey2);
    replace(r.joinType, c.joinType);
    replace(r.selectedColumnsFromSheet2, c.selectedColumnsFromSheet2);
    replace(r.matchCaseInsensitive, c.matchCaseInsensitive);
    replace(r.trimWhitespace, c.trimWhitespace);
    replace(r.duplicateKeyHandling, c.duplicateKeyHandling);
    replace(r.prefixForDuplicateColumns, c.prefixForDuplicateColumns);
    return r;
}

// The key texts must stay the same as those in fromJson, since nothing else ties the two together.
Json HorizontalJoinConfig::toJson() const
{
    using config_json::utf8;
    Json j = Json::object();
    j["primaryKey1"] = utf8(primaryKey1);
    j["primaryKey2"] = utf8(primaryKey2);
    j["joinType"] = kJoinNames[int(joinType)];
    j["selectedColumnsFromSheet2"] = config_json::toJson(selectedColumnsFromSheet2);
    j["matchCaseInsensitive"] = matchCaseInsensitive;
    j["trimWhitespace"] = trimWhitespace;
    j["duplicateKeyHandling"] = utf8(duplicateKeyHandling);
    j["prefixForDuplicateColumns"] = utf8(prefixForDuplicateColumns);
    return j;
}

// The fallback texts "first" and "_Lookup" repeat the member initialisers in the header; change
// both together, or a missing key will give a different value from a newly made config.
HorizontalJoinConfig HorizontalJoinConfig::fromJson(const Json& json)
{
    using namespace config_json;
    HorizontalJoinConfig c;
    c.primaryKey1 = text(json, "primaryKey1", {});
    c.primaryKey2 = text(json, "primaryKey2", {});
    c.joinType = enumByName<JoinType>(json, "joinType", kJoinNames);
    c.selectedColumnsFromSheet2 = textList(json, "selectedColumnsFromSheet2", "\"selectedColumnsFromSheet2\" bukan daftar.");
    c.matchCaseInsensitive = falseOnlyWhenFalse(json, "matchCaseInsensitive");
    c.trimWhitespace = falseOnlyWhenFalse(json, "trimWhitespace");
    c.duplicateKeyHandling = text(json, "duplicateKeyHandling", QStringLiteral("first"));
    c.prefixForDuplicateColumns = text(json, "prefixForDuplicateColumns", QStringLiteral("_Lookup"));
    return c;
}

// joinConfig is replaced as a whole. To change one join field, first call copyWith on the current
// joinConfig and pass the result here.
MergeConfig MergeConfig::copyWith(Changes c) const
{
    MergeConfig r = *this;
    replace(r.mode, c.mode);
    replace(r.sources, c.sources);
    replace(r.strategy, c.strategy);
    replace(r.customColumnMappings, c.customColumnMappings);
    replace(r.joinConfig, c.joinConfig);
    replace(r.addSourceFileColumn, c.addSourceFileColumn);
    replace(r.sourceFileColumnName, c.sourceFileColumnName);
    replace(r.addSourceSheetColumn, c.addSourceSheetColumn);
    replace(r.sourceSheetColumnName, c.sourceSheetColumnName);
    replace(r.removeDuplicates, c.removeDuplicates);
    replace(r.duplicateKeyColumns, c.duplicateKeyColumns);
    replace(r.keepDuplicateRule, c.keepDuplicateRule);
    replace(r.skipEmptyRows, c.skipEmptyRows);
    replace(r.destinationType, c.destinationType);
    replace(r.targetExistingFilePath, c.targetExistingFilePath);
    replace(r.outputDirectory, c.outputDirectory);
    replace(r.outputFileName, c.outputFileName);
    replace(r.targetSheetName, c.targetSheetName);
    return r;
}

Json MergeConfig::toJson() const
{
    using config_json::utf8;
    Json j = Json::object();
    j["mode"] = kModeNames[int(mode)];
    // Array order is the source order, which a horizontal join relies on to tell its first sheet
    // from its second.
    Json sourceArray = Json::array();
    for (const SheetSourceConfig& s : sources)
        sourceArray.push_back(s.toJson());
    j["sources"] = std::move(sourceArray);
    j["strategy"] = kStrategyNames[int(strategy)];
    Json mappings = Json::object();
    // The list of pairs may hold a column twice but a JSON object cannot: of two entries for
    // "Name", the later one replaces the earlier. The same goes for source keys inside a mapping.
    for (const auto& [column, sourceMap] : customColumnMappings) {
        Json inner = Json::object();
        for (const auto& [sourceKey, sourceColumn] : sourceMap)
            inner[utf8(sourceKey)] = utf8(sourceColumn);
        mappings[utf8(column)] = std::move(inner);
    }
    j["customColumnMappings"] = std::move(mappings);
    j["joinConfig"] = joinConfig.toJson();
    j["addSourceFileColumn"] = addSourceFileColumn;
    j["sourceFileColumnName"] = utf8(sourceFileColumnName);
    j["addSourceSheetColumn"] = addSourceSheetColumn;
    j["sourceSheetColumnName"] = utf8(sourceSheetColumnName);
    j["removeDuplicates"] = removeDuplicates;
    j["duplicateKeyColumns"] = config_json::toJson(duplicateKeyColumns);
    j["keepDuplicateRule"] = utf8(keepDuplicateRule);
    j["skipEmptyRows"] = skipEmptyRows;
    j["destinationType"] = kDestinationNames[int(destinationType)];
    j["targetExistingFilePath"] = utf8(targetExistingFilePath);
    j["outputDirectory"] = utf8(outputDirectory);
    j["outputFileName"] = utf8(outputFileName);
    j["targetSheetName"] = utf8(targetSheetName);
    return j;
}

// Keys are read in a fixed order, so when several are malformed the first bad one in that order
// decides the error raised.
MergeConfig MergeConfig::fromJson(const Json& json)
{
    using namespace config_json;
    MergeConfig c;
    c.mode = enumByName<MergeMode>(json, "mode", kModeNames);
    // A missing key leaves the list empty, which is valid.
    if (const Json* v = find(json, "sources")) {
        if (!v->is_array())
            invalid("\"sources\" bukan daftar.");
        for (const Json& element : *v) {
            // A bad element stops the read instead of being skipped, since leaving it out would
            // move later sources up and could turn the third source into the second sheet of a
            // join.
            if (!element.is_object())
                invalid("\"sources\" berisi nilai yang bukan objek.");
            c.sources.append(SheetSourceConfig::fromJson(element));
        }
    }
    c.strategy = enumByName<MergeStrategy>(json, "strategy", kStrategyNames);
    c.customColumnMappings = readMappings(json);
    // A joinConfig that is not an object is ignored and the defaults stay. Once it is an object,
    // errors inside it do pass through to the caller.
    if (const Json* v = find(json, "joinConfig"); v && v->is_object())
        c.joinConfig = HorizontalJoinConfig::fromJson(*v);
    const Json* fileColumn = find(json, "addSourceFileColumn");
    // Absent means true, but a value that is present counts only if it is the boolean true: {}
    // gives true, while 1, "true" or null gives false unless find treats it as absent. The type
    // test must come first because get<bool> throws on other types.
    c.addSourceFileColumn = !fileColumn || (fileColumn->is_boolean() && fileColumn->get<bool>());
    c.sourceFileColumnName = text(json, "sourceFileColumnName", QStringLiteral("Source_File"));
    const Json* sheetColumn = find(json, "addSourceSheetColumn");
    // Same rule as for the file column, decided independently of it.
    c.addSourceSheetColumn = !sheetColumn || (sheetColumn->is_boolean() && sheetColumn->get<bool>());
    c.sourceSheetColumnName = text(json, "sourceSheetColumnName", QStringLiteral("Source_Sheet"));
    c.removeDuplicates = trueOnlyWhenTrue(json, "removeDuplicates");
    c.duplicateKeyColumns = textList(json, "duplicateKeyColumns", "\"duplicateKeyColumns\" bukan daftar.");
    c.keepDuplicateRule = text(json, "keepDuplicateRule", QStringLiteral("first"));
    c.skipEmptyRows = falseOnlyWhenFalse(json, "skipEmptyRows");
    c.destinationType = enumByName<MergeDestinationType>(json, "destinationType", kDestinationNames);
    c.targetExistingFilePath = text(json, "targetExistingFilePath", {});
    c.outputDirectory = text(json, "outputDirectory", {});
    // These last two fallbacks also repeat the header's initialisers and have to change with them.
    c.outputFileName = text(json, "outputFileName", QStringLiteral("Merged_Master_Data"));
    c.targetSheetName = text(json, "targetSheetName", QStringLiteral("Merged_Result"));
    return c;
}

} // namespace vorda
