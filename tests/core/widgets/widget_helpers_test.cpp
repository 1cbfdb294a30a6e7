/*
 * Pins down small helpers for table colours, durations and dropped files by comparing inputs with
 * expected results. Colour text has to come back as an exact ARGB value or as nothing, durations
 * as seconds with two decimals, and dropped URLs as the local paths whose extension is allowed.
 * The helpers are called directly, with no state shared between cases.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include "core/widgets/widget_helpers.h"

using namespace vorda;
using namespace std::chrono_literals;

namespace {

struct ColorCase {
    const char* label;
    const char* text;
    std::optional<QRgb> argb;
};

class TableColorText : public ::testing::TestWithParam<ColorCase> {};

TEST_P(TableColorText, ReadsAsOneHexNumberAfterFF)
{
    const auto color = parseTableColor(QString::fromUtf8(GetParam().text));
    // Presence is compared first, so the dereference below is reached only when both sides hold a
    // colour.
    ASSERT_EQ(color.has_value(), GetParam().argb.has_value());
    if (color) {
        EXPECT_EQ(color->rgba(), *GetParam().argb);
    }
}

// FF is put in front of the text and the whole is read as hex, keeping the low 32 bits: F00
// becomes FFF00, that is 0x000FFF00 with alpha 0, and 80FF0000 becomes FF80FF0000, whose top byte
// drops out. Fifteen digits plus FF make 17, more than 64 bits hold, so there is no colour.
INSTANTIATE_TEST_SUITE_P(Colors, TableColorText,
    ::testing::Values(
        ColorCase{"six_digits_opaque", "E8F5E9", 0xFFE8F5E9},
        ColorCase{"lower_case", "ff8f00", 0xFFFF8F00},
        ColorCase{"empty_is_none", "", std::nullopt},
        ColorCase{"letters_outside_hex", "GGHHII", std::nullopt},
        ColorCase{"hash_prefix", "#FF0000", std::nullopt},
        ColorCase{"inner_blank", "FF 000", std::nullopt},
        ColorCase{"eight_digits_keep_low_32_bits", "80FF0000", 0x80FF0000},
        ColorCase{"three_digits_are_transparent", "F00", 0x000FFF00},
        ColorCase{"wider_than_64_bits", "000000000000000", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TableColorTheme, DarkFadesLightKeepsOpaque)
{
    const QColor red(0xFF, 0, 0);
    EXPECT_EQ(tableColorForTheme(red, false, kDarkRowOpacity).alpha(), 255);
    // The tolerance is a little over one step of 1/255, so rounding the alpha to eight bits still
    // passes.
    EXPECT_NEAR(tableColorForTheme(red, true, kDarkRowOpacity).alphaF(), 0.2, 0.005);
    EXPECT_NEAR(tableColorForTheme(red, true, kDarkCellOpacity).alphaF(), 0.22, 0.005);
    EXPECT_NEAR(tableColorForTheme(red, true, kDarkHeadingOpacity).alphaF(), 0.25, 0.005);
}

struct SecondsCase {
    const char* label;
    std::chrono::microseconds duration;
    const char* text;
};

class SecondsTextForm : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(SecondsTextForm, UsesWholeMillisecondsOnly)
{
    EXPECT_EQ(secondsText(GetParam().duration).toStdString(), GetParam().text);
}

// Whole milliseconds are taken before formatting: 1234999us counts as 1234 ms and prints 1.23.
// Minutes are not split off, so 61234 ms prints 61.23.
INSTANTIATE_TEST_SUITE_P(Durations, SecondsTextForm,
    ::testing::Values(
        SecondsCase{"one_and_a_half", 1500ms, "1.50"},
        SecondsCase{"below_a_millisecond", 999us, "0.00"},
        SecondsCase{"truncates_micros", 1234999us, "1.23"},
        // 1.005 is stored just below itself, so it rounds down.
        SecondsCase{"binary_tie", 1005ms, "1.00"},
        SecondsCase{"zero", 0us, "0.00"},
        SecondsCase{"minutes", 61234567us, "61.23"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DropAcceptance, ComparesTheLowerCasedExtensionOfTheFileName)
{
    const QStringList allowed{QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("csv")};
    const QList<QUrl> urls{
        QUrl::fromLocalFile(QStringLiteral("/in/report.XLSX")),
        QUrl::fromLocalFile(QStringLiteral("/in/notes.txt")),
        QUrl::fromLocalFile(QStringLiteral("/in/xlsx")),
        QUrl::fromLocalFile(QStringLiteral("/in/folder.csv/data")),
        QUrl(QStringLiteral("https://example.com/remote.csv")),
        QUrl::fromLocalFile(QStringLiteral("/in/a.csv")),
        QUrl::fromLocalFile(QStringLiteral("/in/old.backup.Xls")),
        QUrl::fromLocalFile(QStringLiteral("/in/trailing.xlsx.")),
    };
    // Among the rejected paths, /in/xlsx has no dot, folder.csv/data has its dot in the folder
    // name, trailing.xlsx. ends in an empty extension, and the remote address is not a local file.
    // The paths kept stay in input order with their own letter case.
    EXPECT_EQ(acceptedDropPaths(urls, allowed),
              (QStringList{QStringLiteral("/in/report.XLSX"), QStringLiteral("/in/a.csv"),
                           QStringLiteral("/in/old.backup.Xls")}));
    EXPECT_TRUE(acceptedDropPaths({QUrl::fromLocalFile(QStringLiteral("/in/notes.txt"))}, allowed).isEmpty());
}

} // namespace
