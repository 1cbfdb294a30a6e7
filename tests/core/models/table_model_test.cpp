/*
 * Checks the value layer: the text a cell shows, how real numbers are laid out, and how tables
 * share and count their rows. The table-driven cases go straight to formatReal, while the cell
 * test reaches text through toText, so 3.0 must come out alike by both routes. The table test
 * builds one row list and cuts a second, shorter table from it, and those two then feed the file
 * totals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/models/cell_value.h"
#include "core/models/parsed_file_model.h"
#include "core/models/table_data.h"

using namespace vorda;

struct RealCase {
    const char* label;
    double value;
    const char* text;
};

class RealTextForm : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealTextForm, MatchesTheShortestRoundTripLayout)
{
    EXPECT_EQ(formatReal(GetParam().value).toStdString(), GetParam().text);
}

// Among these values the plain layout reaches from 1e-6 up to 1e20; 1e-7 and 1e21 switch to an
// exponent, with no padding zero in 1e-7 and a plus sign in 1e+21. A whole number ends in .0 in
// the plain layout but not in the exponent one.
INSTANTIATE_TEST_SUITE_P(Cells, RealTextForm,
    ::testing::Values(
        RealCase{"whole", 3.0, "3.0"},
        RealCase{"negative_whole", -3.0, "-3.0"},
        RealCase{"fraction", 1.5, "1.5"},
        RealCase{"tenth_sum", 0.1 + 0.2, "0.30000000000000004"},
        RealCase{"small_plain", 1e-6, "0.000001"},
        RealCase{"below_plain", 1e-7, "1e-7"},
        RealCase{"below_plain_digits", 1.5e-7, "1.5e-7"},
        RealCase{"large_plain", 1e20, "100000000000000000000.0"},
        RealCase{"large_plain_digits", 1.2345678901234568e20, "123456789012345680000.0"},
        RealCase{"exponent_form", 1e21, "1e+21"},
        RealCase{"exponent_digits", 1.25e22, "1.25e+22"},
        RealCase{"zero", 0.0, "0.0"},
        RealCase{"negative_zero", -0.0, "-0.0"},
        RealCase{"nan", std::numeric_limits<double>::quiet_NaN(), "NaN"},
        RealCase{"infinity", std::numeric_limits<double>::infinity(), "Infinity"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CellValue, TextFormsOfEveryKind)
{
    EXPECT_EQ(CellValue().toText(), QString());
    EXPECT_EQ(CellValue::integer(3).toText(), QStringLiteral("3"));
    EXPECT_EQ(CellValue::integer(-42).toText(), QStringLiteral("-42"));
    EXPECT_EQ(CellValue::real(3.0).toText(), QStringLiteral("3.0"));
    EXPECT_EQ(CellValue::boolean(true).toText(), QStringLiteral("true"));
    EXPECT_EQ(CellValue::richText(QStringLiteral("ab")).toText(), QStringLiteral("ab"));
    const QDateTime dt(QDate(2024, 1, 15), QTime(10, 30, 0, 0), Qt::UTC);
    EXPECT_EQ(CellValue::dateTime(dt).toText(), QStringLiteral("2024-01-15 10:30:00.000"));
    EXPECT_TRUE(CellValue::text(QStringLiteral(" \t")).isBlank());
    EXPECT_FALSE(CellValue::integer(0).isBlank());
    // The kind counts in equality: integer 3 and real 3.0 differ although the number is the same.
    EXPECT_NE(CellValue::integer(3), CellValue::real(3.0));
}

TEST(TableData, SampleRowsAndSharing)
{
    QList<Row> rows;
    for (int i = 0; i < 25; ++i)
        rows.append(Row{CellValue::integer(i)});
    const TableData big(QStringLiteral("S"), {QStringLiteral("A")}, rows);
    EXPECT_EQ(big.getSampleRows(10).size(), 10);
    EXPECT_EQ(big.getSampleRows(0).size(), 0);
    const TableData small(QStringLiteral("S"), {QStringLiteral("A")}, rows.first(3));
    EXPECT_EQ(small.getSampleRows(10).size(), 3);

    // A copy with nothing overridden must share the row storage, and a source path that was absent
    // stays absent.
    const TableData copy = big.copyWith({});
    EXPECT_TRUE(copy.rows.isSharedWith(big.rows));
    EXPECT_FALSE(copy.sourcePath.has_value());
    EXPECT_EQ(big.copyWith({.name = QStringLiteral("T")}).name, QStringLiteral("T"));

    EXPECT_EQ(ParsedFileModel(QStringLiteral("p"), QStringLiteral("p"), 0, {}).totalRows(), 0);
    // 25 rows in big plus 3 in small.
    EXPECT_EQ(ParsedFileModel(QStringLiteral("p"), QStringLiteral("p"), 0, {big, small}).totalRows(), 28);
}
