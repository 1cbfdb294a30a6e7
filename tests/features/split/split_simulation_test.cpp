/*
 * Checks the figures and colours a split can be previewed with: percentage shares, whole numbers
 * read from text, the estimated file count and the row colours of a simulated table. The number
 * functions depend on their arguments alone and run through short lists of cases. The colour tests
 * fill a SplitState, by hand or through stateWith, which lets SplitService form the categories,
 * then pass it to generateSplitSimulationTableData and compare rows with paletteColor.
 */
#include <gtest/gtest.h>

#include <limits>

#include "../merge/merge_test_util.h"
#include "features/split/models/split_simulation.h"
#include "features/split/services/split_service.h"

namespace vorda {
namespace {

using namespace vorda::test;
using namespace vorda::split_view;

struct ShareCase {
    const char* name;
    qsizetype rows;
    qsizetype total;
    const char* expected;
};

class CategoryShare : public testing::TestWithParam<ShareCase> {};

TEST_P(CategoryShare, OneDecimalHalfUp)
{
    EXPECT_EQ(categoryShare(GetParam().rows, GetParam().total), QString::fromLatin1(GetParam().expected));
}

// 1 of 16 is exactly 6.25 percent, which rounding ties to even would turn into 6.2. A total of
// zero gives 0.0 and no division by zero. The large case exceeds 32 bits and shows that 100.0 can
// appear although one row is missing.
INSTANTIATE_TEST_SUITE_P(Table, CategoryShare,
                         testing::Values(ShareCase{"OneOfThree", 1, 3, "33.3"}, ShareCase{"TwoOfThree", 2, 3, "66.7"},
                                         ShareCase{"All", 3, 3, "100.0"}, ShareCase{"TieRoundsUp", 1, 16, "6.3"},
                                         ShareCase{"Tiny", 1, 100000, "0.0"}, ShareCase{"NoRows", 0, 0, "0.0"},
                                         ShareCase{"Large", 2999999999, 3000000000, "100.0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty expected value means the text is no whole number, which is kept apart from a number too
// large to hold.
struct NumberCase {
    const char* name;
    const char* text;
    std::optional<qint64> expected;
};

class WholeNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumber, Reads)
{
    EXPECT_EQ(wholeNumber(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// Outer blanks and a sign are accepted, but a sign alone is not a number, and digits of another
// script are refused. A value beyond 64 bits is held at the largest one instead of being refused.
INSTANTIATE_TEST_SUITE_P(Table, WholeNumber,
                         testing::Values(NumberCase{"Plain", "12", 12}, NumberCase{"Blanks", " 7 ", 7},
                                         NumberCase{"Negative", "-3", -3}, NumberCase{"Plus", "+4", 4},
                                         NumberCase{"Empty", "", std::nullopt}, NumberCase{"Letters", "1a", std::nullopt},
                                         NumberCase{"Decimal", "2.5", std::nullopt}, NumberCase{"SignOnly", "-", std::nullopt},
                                         NumberCase{"ArabicIndicDigits", "١٢", std::nullopt},
                                         NumberCase{"Huge", "99999999999999999999999", std::numeric_limits<qint64>::max()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Estimate, FilesAndPreviewChunk)
{
    // A remainder needs its own file: 1001 rows are 1000 + 1, hence two, while exactly 1000 rows
    // must not add an empty second one.
    EXPECT_EQ(estimatedFiles(1001, 1000), 2);
    EXPECT_EQ(estimatedFiles(1000, 1000), 1);
    EXPECT_EQ(estimatedFiles(0, 1000), 0);
    EXPECT_EQ(estimatedFiles(2500, 0), 3); // the engine's 1000 below 1
    // The second argument is the fallback for text that is no number or is below 1.
    EXPECT_EQ(previewChunkSize(QStringLiteral("5"), 1000), 5);
    EXPECT_EQ(previewChunkSize(QStringLiteral("0"), 700), 700);
    EXPECT_EQ(previewChunkSize(QStringLiteral("abc"), 700), 700);
    // The value fits 64 bits but not an int, so it is held at the int maximum instead of wrapping
    // when narrowed.
    EXPECT_EQ(previewChunkSize(QStringLiteral("99999999999"), 700), std::numeric_limits<int>::max());
}

// The categories are computed first because the table and config are then moved into the state;
// the other way round, the analysis would read moved-from objects.
SplitState stateWith(TableData table, SplitConfig config)
{
    SplitState s;
    s.categories = SplitService().analyzeColumnValues(table, config.splitColumnName, config.secondarySplitColumnName,
                                                      config.handleEmptyAsGroup, config.emptyGroupLabel);
    s.currentTableData = std::move(table);
    s.config = std::move(config);
    return s;
}

TEST(Simulation, RowBlocksOfTheChunkSizeAndNothingAfterTwenty)
{
    QList<Row> rows;
    for (int i = 0; i < 30; ++i)
        rows.append({I(i)});
    SplitState s;
    s.currentTableData = table("T", H({"N"}), rows);
    s.config.mode = SplitMode::byRowCount;
    // Rows 20 to 29 get no colour. In blocks of 5, rows 0 to 4 take colour 0 and row 19 takes 19 /
    // 5 = 3.
    const HexColorMap colours = *generateSplitSimulationTableData(s, 5)->rowHexColors;
    ASSERT_EQ(colours.size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(colours.value(i), paletteColor(i / 5)) << i;
    EXPECT_EQ(paletteColor(0), QStringLiteral("E8F4FD"));
    // Below 1 colours as 1000.
    EXPECT_EQ(*generateSplitSimulationTableData(s, 0)->rowHexColors, *generateSplitSimulationTableData(s, 1000)->rowHexColors);
}

TEST(Simulation, RowsTakeTheirCategoryColourAndCompositeKeys)
{
    // Eleven categories: the eleventh shares the first one's colour; a secondary
    // column forms "A_X"; an empty key takes the empty group's colour.
    QList<Row> rows;
    // Every key in this table occurs once, so the categories keep their order of appearance: C0 to
    // C10 at positions 0 to 10, then C1_X at 11 and the empty group at 12.
    for (int i = 0; i < 11; ++i)
        rows.append({CellValue::text(QStringLiteral("C%1").arg(i)), E()});
    rows.append({T("C1"), T("X")});
    rows.append({T(""), T("")});
    SplitConfig config;
    config.splitColumnName = QStringLiteral("K");
    config.secondarySplitColumnName = QStringLiteral("S");
    SplitState s = stateWith(table("T", H({"K", "S"}), rows), config);
    const HexColorMap colours = *generateSplitSimulationTableData(s, 1000)->rowHexColors;
    // A row's colour follows its category's place in s.categories, so the expected index is looked
    // up by name.
    QHash<QString, int> position;
    for (int k = 0; k < s.categories.size(); ++k)
        position.insert(s.categories.at(k).categoryName, k);
    EXPECT_EQ(colours.value(0), paletteColor(position.value(QStringLiteral("C0"))));
    EXPECT_EQ(colours.value(11), paletteColor(position.value(QStringLiteral("C1_X"))));
    EXPECT_EQ(colours.value(12), paletteColor(position.value(QStringLiteral("Unassigned_Empty"))));
    EXPECT_EQ(paletteColor(10), paletteColor(0));

    // Without the empty group, the empty row belongs to no category and takes the next colour.
    s.config.handleEmptyAsGroup = false;
    // Changing the flag does not refresh the list stateWith computed, so the group is removed by
    // hand. Twelve categories remain at positions 0 to 11, and the empty row takes index 12.
    s.categories.removeIf([](const SplitCategorySummary& c) { return c.categoryName == QStringLiteral("Unassigned_Empty"); });
    const HexColorMap again = *generateSplitSimulationTableData(s, 1000)->rowHexColors;
    EXPECT_EQ(again.value(12), paletteColor(s.categories.size()));
}

TEST(Simulation, NoTableOrNoHeadersGivesNothing)
{
    SplitState s;
    EXPECT_FALSE(generateSplitSimulationTableData(s, 10));
    // A table is set this time and even holds a row; missing headers alone are enough to give no
    // result.
    s.currentTableData = table("T", {}, {{I(1)}});
    EXPECT_FALSE(generateSplitSimulationTableData(s, 10));
}

} // namespace
} // namespace vorda
