/*
 * Checks that a merge configuration survives being written to JSON and read back, in values and in
 * key order, and pins down how its reader treats odd input. Two tables of small JSON texts go
 * through fromJson: one lists values that must be read leniently, the other shapes that must raise
 * VordaError. A row of the lenient table carries its own predicate over the parsed configuration.
 * The last test covers the id of a source, copying with changes, and the text forms of the enums.
 */
#include <gtest/gtest.h>

#include "core/utils/vorda_error.h"
#include "features/merge/models/merge_config.h"

namespace vorda {
namespace {

// Collects keys in the order the object iterates them. Comparing the result with a vector
// therefore checks order as well as presence, which a lookup by key would not.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

// Input for the round trip. A field that toJson or fromJson dropped would come back as its
// default, so the comparison notices the loss only where the value set here differs from that
// default. A new field needs such a value here too.
MergeConfig everyFieldChanged()
{
    MergeConfig c;
    c.mode = MergeMode::horizontalJoin;
    c.sources = {SheetSourceConfig{QStringLiteral("/d/a.xlsx"), QStringLiteral("a.xlsx"), QStringLiteral("S1"), 3},
                 SheetSourceConfig{QStringLiteral("/d/b.csv"), QStringLiteral("b.csv"), QStringLiteral("b"), 1}};
    c.strategy = MergeStrategy::customMapping;
    // Zeta stands before Alpha on purpose of the order check: a container that sorted its keys
    // would swap them and the round trip would fail. The second inner key has the form that id()
    // gives for the first source, path and sheet joined by "::".
    c.customColumnMappings = {{QStringLiteral("Zeta"), {{QStringLiteral("0"), QStringLiteral("z")}}},
                              {QStringLiteral("Alpha"), {{QStringLiteral("/d/a.xlsx::S1"), QStringLiteral("a")}}}};
    c.joinConfig = HorizontalJoinConfig{QStringLiteral("ID"), QStringLiteral("Kode"), JoinType::antiJoin,
                                        {QStringLiteral("City")}, false, false, QStringLiteral("all"), QStringLiteral("_X")};
    c.addSourceFileColumn = false;
    c.sourceFileColumnName = QStringLiteral("F");
    c.addSourceSheetColumn = false;
    c.sourceSheetColumnName = QStringLiteral("S");
    c.removeDuplicates = true;
    c.duplicateKeyColumns = {QStringLiteral("email")};
    c.keepDuplicateRule = QStringLiteral("last");
    c.skipEmptyRows = false;
    c.destinationType = MergeDestinationType::csvFile;
    c.targetExistingFilePath = QStringLiteral("/d/t.xlsx");
    c.outputDirectory = QStringLiteral("/out");
    c.outputFileName = QStringLiteral("Out");
    c.targetSheetName = QStringLiteral("Sheet");
    return c;
}

TEST(MergeConfigJson, RoundTripKeepsEveryFieldAndTheKeyOrder)
{
    const MergeConfig c = everyFieldChanged();
    const Json j = c.toJson();
    // Both the set of names and their order are fixed, so adding, renaming or moving a field in
    // toJson has to be matched in these lists.
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{
                             "mode", "sources", "strategy", "customColumnMappings", "joinConfig", "addSourceFileColumn",
                             "sourceFileColumnName", "addSourceSheetColumn", "sourceSheetColumnName", "removeDuplicates",
                             "duplicateKeyColumns", "keepDuplicateRule", "skipEmptyRows", "destinationType",
                             "targetExistingFilePath", "outputDirectory", "outputFileName", "targetSheetName"}));
    EXPECT_EQ(keysOf(j["joinConfig"]), (std::vector<std::string>{
                                           "primaryKey1", "primaryKey2", "joinType", "selectedColumnsFromSheet2",
                                           "matchCaseInsensitive", "trimWhitespace", "duplicateKeyHandling",
                                           "prefixForDuplicateColumns"}));
    EXPECT_EQ(keysOf(j["sources"][0]), (std::vector<std::string>{"filePath", "fileName", "sheetName", "headerRow"}));
    EXPECT_EQ(j["mode"], "horizontalJoin");
    // Through text, as the settings file stores it.
    EXPECT_EQ(MergeConfig::fromJson(Json::parse(j.dump())), c);
    // The default configuration has to survive as well, so that untouched settings do not change
    // by being saved and loaded.
    EXPECT_EQ(MergeConfig::fromJson(MergeConfig().toJson()), MergeConfig());
}

TEST(MergeConfigJson, CustomMappingKeepsStoredOrder)
{
    // Alpha has no columns mapped, yet must stay as an entry of its own: the size below is 2, not
    // 1.
    const Json j = Json::parse(R"({"customColumnMappings": {"Zeta": {"0": "z"}, "Alpha": {}}})");
    const MergeConfig c = MergeConfig::fromJson(j);
    ASSERT_EQ(c.customColumnMappings.size(), 2);
    EXPECT_EQ(c.customColumnMappings.at(0).first, QStringLiteral("Zeta"));
    EXPECT_EQ(c.customColumnMappings.at(1).first, QStringLiteral("Alpha"));
    EXPECT_EQ(keysOf(c.toJson()["customColumnMappings"]), (std::vector<std::string>{"Zeta", "Alpha"}));
}

// One lenient reading: the JSON text and a predicate that is true when the result is right. The
// name becomes part of the test's name, so googletest needs it unique and made of letters, digits
// or underscores.
struct TolerantRow {
    const char* name;
    const char* json;
    std::function<bool(const MergeConfig&)> check;
};

class MergeConfigTolerant : public testing::TestWithParam<TolerantRow> {};

TEST_P(MergeConfigTolerant, Reads)
{
    // A predicate yields only true or false, so the JSON text is streamed to show which input
    // failed.
    EXPECT_TRUE(GetParam().check(MergeConfig::fromJson(Json::parse(GetParam().json)))) << GetParam().json;
}

// Wrongly typed flags do not share one rule. The text "false" turns addSourceFileColumn off, but
// leaves skipEmptyRows on, as 0 does trimWhitespace; a real false turns skipEmptyRows off. The
// text "true" does not turn removeDuplicates on. An enum value that is unknown or not a text gives
// the first enumerator: joinType 2 is not taken as an index but read as leftJoin.
INSTANTIATE_TEST_SUITE_P(
    Rows, MergeConfigTolerant,
    testing::Values(
        TolerantRow{"EmptyObjectIsDefaults", "{}", [](const MergeConfig& c) { return c == MergeConfig(); }},
        TolerantRow{"NullsAreMissing", R"({"mode":null,"sources":null,"outputFileName":null,"skipEmptyRows":null,"addSourceFileColumn":null})",
                    [](const MergeConfig& c) { return c == MergeConfig(); }},
        TolerantRow{"ModeOtherCaseIsFirst", R"({"mode":"Append"})", [](const MergeConfig& c) { return c.mode == MergeMode::append; }},
        TolerantRow{"UnknownModeIsFirst", R"({"mode":"join"})", [](const MergeConfig& c) { return c.mode == MergeMode::append; }},
        TolerantRow{"KnownModeByName", R"({"mode":"batchConsolidation"})",
                    [](const MergeConfig& c) { return c.mode == MergeMode::batchConsolidation; }},
        TolerantRow{"JoinTypeNumberIsFirst", R"({"joinConfig":{"joinType":2}})",
                    [](const MergeConfig& c) { return c.joinConfig.joinType == JoinType::leftJoin; }},
        TolerantRow{"JoinConfigNotObjectIsDefaults", R"({"joinConfig":[1]})",
                    [](const MergeConfig& c) { return c.joinConfig == HorizontalJoinConfig(); }},
        TolerantRow{"AuditTextFalseIsFalse", R"({"addSourceFileColumn":"false","addSourceSheetColumn":1})",
                    [](const MergeConfig& c) { return !c.addSourceFileColumn && !c.addSourceSheetColumn; }},
        TolerantRow{"SkipEmptyTextFalseIsTrue", R"({"skipEmptyRows":"false","joinConfig":{"trimWhitespace":0}})",
                    [](const MergeConfig& c) { return c.skipEmptyRows && c.joinConfig.trimWhitespace; }},
        TolerantRow{"SkipEmptyFalseIsFalse", R"({"skipEmptyRows":false,"joinConfig":{"matchCaseInsensitive":false}})",
                    [](const MergeConfig& c) { return !c.skipEmptyRows && !c.joinConfig.matchCaseInsensitive; }},
        TolerantRow{"RemoveDuplicatesOnlyTrue", R"({"removeDuplicates":"true"})", [](const MergeConfig& c) { return !c.removeDuplicates; }},
        TolerantRow{"TextsInTextForm", R"({"outputFileName":12,"targetSheetName":true,"duplicateKeyColumns":[1,"a",2.5]})",
                    [](const MergeConfig& c) {
                        // Scalars are turned into text instead of being refused, and a list is
                        // converted item by item, so 1, "a" and 2.5 become "1", "a" and "2.5".
                        return c.outputFileName == QStringLiteral("12") && c.targetSheetName == QStringLiteral("true")
                            && c.duplicateKeyColumns == QStringList{QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("2.5")};
                    }},
        TolerantRow{"HeaderRowMissingIsOne", R"({"sources":[{"filePath":"p","sheetName":"s"}]})",
                    [](const MergeConfig& c) { return c.sources.at(0).headerRow == 1 && c.sources.at(0).fileName.isEmpty(); }},
        TolerantRow{"HeaderRowRealIsTruncated", R"({"sources":[{"headerRow":3.0},{"headerRow":2.7}]})",
                    [](const MergeConfig& c) { return c.sources.at(0).headerRow == 3 && c.sources.at(1).headerRow == 2; }},
        TolerantRow{"HeaderRowHugeIsClamped", R"({"sources":[{"headerRow":1e300},{"headerRow":-1e300},{"headerRow":99999999999999}]})",
                    [](const MergeConfig& c) {
                        // Out-of-range numbers must be limited before the conversion to int:
                        // casting 1e300 is undefined in C++. The third value is a whole number
                        // that fits 64 bits but not a 32-bit int, so it needs the same limit on
                        // the integer path.
                        return c.sources.at(0).headerRow == std::numeric_limits<int>::max()
                            && c.sources.at(1).headerRow == std::numeric_limits<int>::min()
                            && c.sources.at(2).headerRow == std::numeric_limits<int>::max();
                    }}),
    [](const testing::TestParamInfo<TolerantRow>& info) { return std::string(info.param.name); });

// The parameter is the JSON text itself, with no name attached, so these cases are told apart by
// their index and by the text streamed on failure.
class MergeConfigStrict : public testing::TestWithParam<const char*> {};

TEST_P(MergeConfigStrict, Raises)
{
    // The texts are valid JSON, so the exception has to come from reading the structure, not from
    // parsing.
    EXPECT_THROW(MergeConfig::fromJson(Json::parse(GetParam())), VordaError) << GetParam();
}

// Here a wrong shape raises, even where a similar slip is tolerated above. A headerRow of "3" is
// refused although 2.7 is cut to 2; a mapped column given as 1 is refused although
// duplicateKeyColumns turns 1 into text; and a lone text is not wrapped into a list of one.
INSTANTIATE_TEST_SUITE_P(Rows, MergeConfigStrict,
                         testing::Values(R"({"sources":{}})", R"({"sources":[1]})", R"({"sources":[{"headerRow":"3"}]})",
                                         R"({"customColumnMappings":[]})", R"({"customColumnMappings":{"A":"x"}})",
                                         R"({"customColumnMappings":{"A":{"0":1}}})", R"({"duplicateKeyColumns":"a"})",
                                         R"({"joinConfig":{"selectedColumnsFromSheet2":"City"}})"));

TEST(SheetSourceConfig, IdCopyWithAndEnumTexts)
{
    const SheetSourceConfig s{QStringLiteral("C:/x/a b.xlsx"), QStringLiteral("a b.xlsx"), QStringLiteral("Data 1"), 1};
    EXPECT_EQ(s.id(), QStringLiteral("C:/x/a b.xlsx::Data 1"));
    // Only the field named in the initializer changes. The id is built from path and sheet name,
    // so moving the header row from 1 to 4 leaves it the same.
    const SheetSourceConfig moved = s.copyWith({.headerRow = 4});
    EXPECT_EQ(moved.id(), s.id());
    EXPECT_EQ(moved.headerRow, 4);
    EXPECT_EQ(SheetSourceConfig::fromJson(s.toJson()), s);
    // This text carries the enum's type name, while the JSON holds the bare enumerator such as
    // "horizontalJoin", so the two forms cannot stand in for each other.
    EXPECT_EQ(toString(MergeMode::append), QStringLiteral("MergeMode.append"));
    EXPECT_EQ(toString(JoinType::fullOuterJoin), QStringLiteral("JoinType.fullOuterJoin"));
    EXPECT_EQ(toString(MergeDestinationType::csvFile), QStringLiteral("MergeDestinationType.csvFile"));
    const MergeConfig changed = MergeConfig().copyWith({.outputFileName = QStringLiteral("X")});
    EXPECT_EQ(changed.outputFileName, QStringLiteral("X"));
    EXPECT_EQ(changed.targetSheetName, QStringLiteral("Merged_Result"));
}

} // namespace
} // namespace vorda
