/*
 * Copies split settings with changes and converts them to and from JSON. The enum name tables
 * serve both directions and the display strings, so the stored form and the shown form stay in
 * step. A new setting needs a line in copyWith, toJson and fromJson as well as a field in Changes;
 * one left out is lost on saving or cannot be changed.
 */
#include "features/split/models/split_config.h"

#include "core/services/config_json.h"

namespace vorda {

using config_json::replace;

namespace {

// Indexed by the enum's integer value, so the order must match the declaration of SplitMode, and
// kOutputNames that of SplitOutputMode. The strings are also what toJson stores: changing one
// means that configs saved with the old text no longer match it.
const char* const kModeNames[] = {"byColumnValue", "byRowCount", "byWorkbookSheets"};
const char* const kOutputNames[] = {"zipCsv", "zipXlsx", "separateCsv", "separateXlsx", "singleWorkbookMultiSheets"};

} // namespace

QString name(SplitMode value) { return QString::fromLatin1(kModeNames[int(value)]); }
QString name(SplitOutputMode value) { return QString::fromLatin1(kOutputNames[int(value)]); }
QString toString(SplitMode value) { return QStringLiteral("SplitMode.") + name(value); }
QString toString(SplitOutputMode value) { return QStringLiteral("SplitOutputMode.") + name(value); }

// The changes arrive by value, so their contents can be moved into the copy while this object
// stays as it was.
SplitConfig SplitConfig::copyWith(Changes c) const
{
    SplitConfig r = *this;
    replace(r.mode, c.mode);
    replace(r.splitColumnName, c.splitColumnName);
    // The field is itself optional, so an unset change can only mean "keep". The separate flag is
    // what expresses "none", and it wins when a new value is given too.
    if (c.clearSecondarySplitColumn)
        r.secondarySplitColumnName.reset();
    else if (c.secondarySplitColumnName)
        r.secondarySplitColumnName = std::move(*c.secondarySplitColumnName);
    replace(r.selectedCategories, c.selectedCategories);
    replace(r.rowsPerChunk, c.rowsPerChunk);
    replace(r.selectedSheetNames, c.selectedSheetNames);
    replace(r.selectedOutputColumns, c.selectedOutputColumns);
    replace(r.dropSplitColumnFromOutput, c.dropSplitColumnFromOutput);
    replace(r.removeDuplicates, c.removeDuplicates);
    replace(r.skipEmptyRows, c.skipEmptyRows);
    replace(r.outputMode, c.outputMode);
    replace(r.outputDirectory, c.outputDirectory);
    replace(r.filePrefix, c.filePrefix);
    replace(r.outputFileName, c.outputFileName);
    replace(r.handleEmptyAsGroup, c.handleEmptyAsGroup);
    replace(r.emptyGroupLabel, c.emptyGroupLabel);
    return r;
}

Json SplitConfig::toJson() const
{
    using config_json::utf8;
    Json j = Json::object();
    j["mode"] = kModeNames[int(mode)];
    j["splitColumnName"] = utf8(splitColumnName);
    // The key is written even without a secondary column, as null, which keeps an unset column
    // apart from one stored as an empty string.
    j["secondarySplitColumnName"] = secondarySplitColumnName ? Json(utf8(*secondarySplitColumnName)) : Json(nullptr);
    j["selectedCategories"] = config_json::toJson(selectedCategories);
    j["rowsPerChunk"] = rowsPerChunk;
    j["selectedSheetNames"] = config_json::toJson(selectedSheetNames);
    j["selectedOutputColumns"] = config_json::toJson(selectedOutputColumns);
    j["dropSplitColumnFromOutput"] = dropSplitColumnFromOutput;
    j["removeDuplicates"] = removeDuplicates;
    j["skipEmptyRows"] = skipEmptyRows;
    j["outputMode"] = kOutputNames[int(outputMode)];
    j["outputDirectory"] = utf8(outputDirectory);
    j["filePrefix"] = utf8(filePrefix);
    j["outputFileName"] = utf8(outputFileName);
    j["handleEmptyAsGroup"] = handleEmptyAsGroup;
    j["emptyGroupLabel"] = utf8(emptyGroupLabel);
    return j;
}

// Starts from a default config and then assigns each field. The fallbacks given here for the chunk
// size, the file name and the empty group label repeat the defaults in the struct, so the two
// places must be changed together.
SplitConfig SplitConfig::fromJson(const Json& json)
{
    using namespace config_json;
    SplitConfig c;
    c.mode = enumByName<SplitMode>(json, "mode", kModeNames);
    c.splitColumnName = text(json, "splitColumnName", {});
    c.secondarySplitColumnName = optionalText(json, "secondarySplitColumnName");
    c.selectedCategories = textList(json, "selectedCategories", "\"selectedCategories\" bukan daftar.");
    // Only the type is the subject of the message; zero or a negative number is not refused in
    // this function, and SplitState::canSplit later turns such a chunk size down.
    c.rowsPerChunk = integer(json, "rowsPerChunk", 1000, "\"rowsPerChunk\" bukan angka.");
    c.selectedSheetNames = textList(json, "selectedSheetNames", "\"selectedSheetNames\" bukan daftar.");
    c.selectedOutputColumns = textList(json, "selectedOutputColumns", "\"selectedOutputColumns\" bukan daftar.");
    c.dropSplitColumnFromOutput = trueOnlyWhenTrue(json, "dropSplitColumnFromOutput");
    c.removeDuplicates = trueOnlyWhenTrue(json, "removeDuplicates");
    c.skipEmptyRows = falseOnlyWhenFalse(json, "skipEmptyRows");
    c.outputMode = enumByName<SplitOutputMode>(json, "outputMode", kOutputNames);
    c.outputDirectory = text(json, "outputDirectory", {});
    c.filePrefix = text(json, "filePrefix", {});
    c.outputFileName = text(json, "outputFileName", QStringLiteral("Split_Output"));
    const Json* emptyAsGroup = find(json, "handleEmptyAsGroup");
    // A config without this key groups empty values, as the struct's default does. When the key is
    // present only the boolean true turns it on: false, null, 1 and "true" all give false.
    c.handleEmptyAsGroup = !emptyAsGroup || (emptyAsGroup->is_boolean() && emptyAsGroup->get<bool>());
    c.emptyGroupLabel = text(json, "emptyGroupLabel", QStringLiteral("Unassigned_Empty"));
    return c;
}

// The group's name, count, samples and selection are replaced independently; a new rowCount does
// not touch sampleRows, so the caller keeps them consistent.
SplitCategorySummary SplitCategorySummary::copyWith(Changes c) const
{
    SplitCategorySummary r = *this;
    replace(r.categoryName, c.categoryName);
    replace(r.rowCount, c.rowCount);
    replace(r.sampleRows, c.sampleRows);
    replace(r.isSelected, c.isSelected);
    return r;
}

} // namespace vorda
