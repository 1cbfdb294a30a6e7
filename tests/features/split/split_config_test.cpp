/*
 * Pins down the split settings and the split state as plain values, with no files or event loop
 * involved. The settings go to JSON and back, then two parameter tables feed hand-written JSON to
 * fromJson: one lists odd input that is read with a fallback, the other input that raises
 * VordaError. The remaining tests cover copyWith, where a value left out means "keep", and the
 * conditions under which canSplit lets a run start in each mode.
 */
#include <gtest/gtest.h>

#include "core/utils/vorda_error.h"
#include "features/split/models/split_state.h"

namespace vorda {
namespace {

// Sets all 16 fields, so one that is dropped or swapped on the way to JSON or back shows up in the
// key list or in the equality check.
TEST(SplitConfigJson, RoundTripInFieldOrder)
{
    SplitConfig c;
    c.mode = SplitMode::byRowCount;
    c.splitColumnName = QStringLiteral("Region");
    c.secondarySplitColumnName = QStringLiteral("City");
    c.selectedCategories = {QStringLiteral("North")};
    c.rowsPerChunk = 250;
    c.selectedSheetNames = {QStringLiteral("S1"), QStringLiteral("S2")};
    c.selectedOutputColumns = {QStringLiteral("A")};
    c.dropSplitColumnFromOutput = true;
    c.removeDuplicates = true;
    c.skipEmptyRows = false;
    c.outputMode = SplitOutputMode::singleWorkbookMultiSheets;
    c.outputDirectory = QStringLiteral("/out");
    c.filePrefix = QStringLiteral("Q3");
    c.outputFileName = QStringLiteral("Parts");
    c.handleEmptyAsGroup = false;
    c.emptyGroupLabel = QStringLiteral("None");
    const Json j = c.toJson();
    // Keys are gathered in iteration order, so the comparison covers their order as well as their
    // presence. A container that sorts its keys would start with dropSplitColumnFromOutput and
    // fail.
    std::vector<std::string> keys;
    for (const auto& item : j.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"mode", "splitColumnName", "secondarySplitColumnName", "selectedCategories",
                                              "rowsPerChunk", "selectedSheetNames", "selectedOutputColumns",
                                              "dropSplitColumnFromOutput", "removeDuplicates", "skipEmptyRows", "outputMode",
                                              "outputDirectory", "filePrefix", "outputFileName", "handleEmptyAsGroup",
                                              "emptyGroupLabel"}));
    // Goes through text rather than handing the Json over directly, so escaping and number
    // formatting are part of the round trip.
    EXPECT_EQ(SplitConfig::fromJson(Json::parse(j.dump())), c);
    EXPECT_TRUE(SplitConfig().toJson()["secondarySplitColumnName"].is_null());
    // The null written for the secondary column has to come back as unset, not as an empty name,
    // or the two would differ.
    EXPECT_EQ(SplitConfig::fromJson(SplitConfig().toJson()), SplitConfig());
    EXPECT_EQ(toString(SplitMode::byRowCount), QStringLiteral("SplitMode.byRowCount"));
    EXPECT_EQ(toString(SplitOutputMode::zipCsv), QStringLiteral("SplitOutputMode.zipCsv"));
}

// One tolerated input. `name` becomes the test's suffix, so it must be unique and made of letters,
// digits or underscores.
struct ReadRow {
    const char* name;
    const char* json;
    std::function<bool(const SplitConfig&)> check;
};

class SplitConfigTolerant : public testing::TestWithParam<ReadRow> {};

TEST_P(SplitConfigTolerant, Reads)
{
    EXPECT_TRUE(GetParam().check(SplitConfig::fromJson(Json::parse(GetParam().json)))) << GetParam().json;
}

// The fallback depends on the field. An unknown enum name or a number gives byColumnValue or
// zipCsv; 250.9 rows become 250, null becomes 1000 and 1e300 the largest int. Text is not taken as
// a flag: "false" leaves skipEmptyRows on, while "true" turns handleEmptyAsGroup off, although
// that flag is on when the key is absent.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitConfigTolerant,
    testing::Values(
        ReadRow{"UnknownEnumsAreFirst", R"({"mode":"byRows","outputMode":3})",
                [](const SplitConfig& c) { return c.mode == SplitMode::byColumnValue && c.outputMode == SplitOutputMode::zipCsv; }},
        ReadRow{"RowsTruncated", R"({"rowsPerChunk":250.9})", [](const SplitConfig& c) { return c.rowsPerChunk == 250; }},
        ReadRow{"RowsMissing", R"({"rowsPerChunk":null})", [](const SplitConfig& c) { return c.rowsPerChunk == 1000; }},
        ReadRow{"RowsHugeClamped", R"({"rowsPerChunk":1e300})",
                [](const SplitConfig& c) { return c.rowsPerChunk == std::numeric_limits<int>::max(); }},
        ReadRow{"SkipEmptyText", R"({"skipEmptyRows":"false"})", [](const SplitConfig& c) { return c.skipEmptyRows; }},
        ReadRow{"EmptyAsGroupText", R"({"handleEmptyAsGroup":"true"})", [](const SplitConfig& c) { return !c.handleEmptyAsGroup; }},
        ReadRow{"EmptyAsGroupMissing", R"({})", [](const SplitConfig& c) { return c.handleEmptyAsGroup; }},
        ReadRow{"TextDefaults", R"({"outputFileName":null,"emptyGroupLabel":null,"secondarySplitColumnName":null})",
                [](const SplitConfig& c) {
                    return c.outputFileName == QStringLiteral("Split_Output") && c.emptyGroupLabel == QStringLiteral("Unassigned_Empty")
                        && !c.secondarySplitColumnName;
                }},
        ReadRow{"FlagsOnlyTrue", R"({"removeDuplicates":1,"dropSplitColumnFromOutput":"true"})",
                [](const SplitConfig& c) { return !c.removeDuplicates && !c.dropSplitColumnFromOutput; }}),
    [](const testing::TestParamInfo<ReadRow>& info) { return std::string(info.param.name); });

class SplitConfigStrict : public testing::TestWithParam<const char*> {};

TEST_P(SplitConfigStrict, Raises)
{
    EXPECT_THROW(SplitConfig::fromJson(Json::parse(GetParam())), VordaError);
}

// Unlike enums and flags, the three lists and the row count refuse a wrong type. "10" as text
// raises even though it holds a number.
INSTANTIATE_TEST_SUITE_P(Rows, SplitConfigStrict,
                         testing::Values(R"({"selectedCategories":"a"})", R"({"selectedSheetNames":{}})",
                                         R"({"selectedOutputColumns":1})", R"({"rowsPerChunk":"10"})"));

TEST(SplitConfig, CopyWithClearsSecondaryColumn)
{
    const SplitConfig c = SplitConfig().copyWith({.secondarySplitColumnName = QStringLiteral("B")});
    EXPECT_EQ(c.secondarySplitColumnName, QStringLiteral("B"));
    // An unset argument means "keep", so clearing needs its own flag, and the flag wins over a
    // value passed in the same call: "C" is ignored.
    EXPECT_FALSE(c.copyWith({.secondarySplitColumnName = QStringLiteral("C"), .clearSecondarySplitColumn = true}).secondarySplitColumnName);
    EXPECT_EQ(c.copyWith({.rowsPerChunk = 5}).secondarySplitColumnName, QStringLiteral("B"));
}

TEST(SplitState, CopyWithFlagsAndStatusText)
{
    SplitState s;
    // Fills the three optional parts first, so that finding them empty after the clear flags
    // proves something.
    s = s.copyWith({.selectedSource = SheetSourceConfig{QStringLiteral("/a.csv"), QStringLiteral("a.csv"), QStringLiteral("a"), 1},
                    .currentTableData = TableData(QStringLiteral("a"), {}, {}),
                    .statusMessage = QStringLiteral("Memproses"),
                    .lastResult = ProcessResult{}});
    EXPECT_TRUE(s.selectedSource && s.currentTableData && s.lastResult);
    const SplitState kept = s.copyWith({.isProcessing = true});
    EXPECT_EQ(kept.statusMessage, QStringLiteral("Memproses"));
    // clearTable wins over the table passed beside it, the same rule as for the secondary column.
    const SplitState cleared = s.copyWith({.currentTableData = TableData(), .clearSource = true, .clearTable = true, .clearResult = true});
    EXPECT_FALSE(cleared.selectedSource || cleared.currentTableData || cleared.lastResult);
}

TEST(SplitState, CanSplitPerMode)
{
    const TableData one(QStringLiteral("a"), {QStringLiteral("h")}, {{CellValue::text(QStringLiteral("x"))}});
    ParsedFileModel twoSheets(QStringLiteral("/b.xlsx"), QStringLiteral("b.xlsx"), 1, {one, one.copyWith({.name = QStringLiteral("b")})});
    SplitState s;
    s.currentTableData = one;
    s.config.splitColumnName = QStringLiteral("h");
    EXPECT_FALSE(s.canSplit()); // no category
    s.categories = {SplitCategorySummary{QStringLiteral("x"), 1, {}, false}};
    // A category that exists but is not ticked does not count; the last field of the summary is
    // isSelected.
    EXPECT_FALSE(s.canSplit());
    s.categories[0].isSelected = true;
    EXPECT_TRUE(s.canSplit());

    s.config.mode = SplitMode::byRowCount;
    EXPECT_TRUE(s.canSplit());
    // Stays 0 for the rest of the test, which shows that the workbook mode below does not look at
    // the chunk size.
    s.config.rowsPerChunk = 0;
    EXPECT_FALSE(s.canSplit());

    s.config.mode = SplitMode::byWorkbookSheets;
    // A loaded table is not enough here: this mode needs the whole file, which is set on the next
    // line.
    EXPECT_FALSE(s.canSplit());
    s.currentFile = twoSheets;
    EXPECT_TRUE(s.canSplit());
    // With no names chosen the two-sheet file could be split; narrowing it to one sheet blocks the
    // run, and so does a file that has just one sheet.
    s.config.selectedSheetNames = {QStringLiteral("a")};
    EXPECT_FALSE(s.canSplit());
    s.currentFile = ParsedFileModel(QStringLiteral("/a.csv"), QStringLiteral("a.csv"), 1, {one});
    s.config.selectedSheetNames.clear();
    EXPECT_FALSE(s.canSplit());
}

} // namespace
} // namespace vorda
