/*
 * Pins how stored JSON becomes DashboardSettings and how the settings are written back. A table of
 * cases feeds one parameterised test, which parses the text of a case, hands it to fromJson and
 * compares the result with the expected settings, or with nullopt when the load is dropped. A
 * separate test fixes the written text and the round trip.
 */
#include <gtest/gtest.h>

#include "features/dashboard/models/dashboard_settings.h"

namespace vorda {
namespace {

struct SettingsCase {
    const char* name;
    const char* stored; // nullptr: no file
    std::optional<DashboardSettings> expected;
};

// Lets a failing case print its name; without it gtest would dump the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const SettingsCase& c)
{
    return os << c.name;
}

class DashboardSettingsParse : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(DashboardSettingsParse, GivesTheFieldsOrDropsTheLoad)
{
    const SettingsCase& c = GetParam();
    std::optional<Json> stored;
    // A null text leaves the optional empty, which is how fromJson is told that no file exists.
    // That differs from "{}", which gives the defaults.
    if (c.stored)
        stored = Json::parse(c.stored);
    EXPECT_EQ(DashboardSettings::fromJson(stored), c.expected);
}

constexpr DashboardSettings page(int index, bool collapsed = false)
{
    return DashboardSettings{index, collapsed};
}

// The index is truncated towards zero and then held within 0 to 5: 2.9 gives 2, -0.5 gives 0, 9
// and 1e300 give 5. An index of the wrong type drops the whole load, while a wrongly typed
// collapsed flag only reads as false.
INSTANTIATE_TEST_SUITE_P(
    Cases, DashboardSettingsParse,
    ::testing::Values(
        SettingsCase{"NoFile", nullptr, std::nullopt},
        SettingsCase{"EmptyObject", "{}", page(0)},
        SettingsCase{"AboveRangeClampsToHistory", R"({"selectedIndex":9,"isSidebarCollapsed":true})", page(5, true)},
        SettingsCase{"IndexAsTextDropsEverything", R"({"selectedIndex":"2","isSidebarCollapsed":true})", std::nullopt},
        SettingsCase{"IndexAsBooleanDropsEverything", R"({"selectedIndex":true,"isSidebarCollapsed":true})", std::nullopt},
        SettingsCase{"FractionIsTruncated", R"({"selectedIndex":2.9})", page(2)},
        SettingsCase{"NegativeFractionTruncatesToZero", R"({"selectedIndex":-0.5})", page(0)},
        SettingsCase{"BelowRangeClampsToFiles", R"({"selectedIndex":-3,"isSidebarCollapsed":true})", page(0, true)},
        SettingsCase{"HugeNumbersDoNotOverflow", R"({"selectedIndex":1e300})", page(5)},
        SettingsCase{"HugeNegativeNumber", R"({"selectedIndex":-1e300})", page(0)},
        SettingsCase{"NullIndexGivesFiles", R"({"selectedIndex":null,"isSidebarCollapsed":true})", page(0, true)},
        SettingsCase{"CollapsedAsTextIsFalse", R"({"selectedIndex":1,"isSidebarCollapsed":"true"})", page(1)},
        SettingsCase{"CollapsedAsNumberIsFalse", R"({"isSidebarCollapsed":1})", page(0)},
        SettingsCase{"ListIsNotSettings", R"([{"selectedIndex":3}])", std::nullopt},
        SettingsCase{"NumberIsNotSettings", "3", std::nullopt},
        SettingsCase{"UnknownKeysAreIgnored", R"({"theme":"dark","selectedIndex":4})", page(4)}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST(DashboardSettingsJson, WritesTheTwoKeysInOrder)
{
    EXPECT_EQ(page(2, true).toJson().dump(), R"({"selectedIndex":2,"isSidebarCollapsed":true})");
    EXPECT_EQ(DashboardSettings::fromJson(page(3, true).toJson()), page(3, true));
}

} // namespace
} // namespace vorda
