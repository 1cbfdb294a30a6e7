#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>

#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/dashboard/presentation/sidebar_widgets.h"
#include "features/dashboard/presentation/vorda_app.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

class VordaAppTest : public ::testing::Test {
protected:
    void TearDown() override { SystemColorScheme::setProbe({}); }

    std::unique_ptr<VordaApp> open(bool systemDark)
    {
        SystemColorScheme::setProbe([systemDark] { return systemDark; });
        auto app = std::make_unique<VordaApp>(scope);
        app->show();
        EXPECT_TRUE(test::waitUntil([&] { return app->dashboard()->settingsLoaded(); }));
        return app;
    }

    static bool switchOn(VordaApp& app) { return app.findChild<ToggleSwitch*>(QStringLiteral("themeSwitch"))->isOn(); }

    test::TempDir data;
    ProviderScope scope{ScopeOptions{.dataDirectory = data.path()}};
};

TEST_F(VordaAppTest, FromADarkSystemTheFirstToggleKeepsDarkAndTurnsTheSwitchOn)
{
    auto app = open(true);
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Vorda 2026"));
    EXPECT_EQ(app->themeMode(), ThemeMode::system);
    EXPECT_TRUE(AppTheme::isDarkActive());
    EXPECT_FALSE(app->dashboard()->isDark());
    EXPECT_FALSE(switchOn(*app));

    app->_toggleTheme();
    EXPECT_EQ(app->themeMode(), ThemeMode::dark);
    EXPECT_TRUE(AppTheme::isDarkActive());
    EXPECT_TRUE(app->dashboard()->isDark());
    EXPECT_TRUE(switchOn(*app));

    app->_toggleTheme();
    EXPECT_EQ(app->themeMode(), ThemeMode::light);
    EXPECT_FALSE(AppTheme::isDarkActive());
    EXPECT_FALSE(app->dashboard()->isDark());
    EXPECT_FALSE(switchOn(*app));

    app->_toggleTheme();
    EXPECT_EQ(app->themeMode(), ThemeMode::dark);
    EXPECT_TRUE(AppTheme::isDarkActive());
}

TEST_F(VordaAppTest, EveryStartFollowsTheSystemAgain)
{
    {
        auto app = open(false);
        EXPECT_FALSE(AppTheme::isDarkActive());
        app->_toggleTheme();
        EXPECT_TRUE(AppTheme::isDarkActive());
    }
    auto again = open(false);
    EXPECT_EQ(again->themeMode(), ThemeMode::system);
    EXPECT_FALSE(AppTheme::isDarkActive());
    EXPECT_FALSE(again->dashboard()->isDark());
}

TEST_F(VordaAppTest, AThemeChangeFadesThePreviousLookOut)
{
    auto app = open(false);
    const auto overlays = [&] {
        int n = 0;
        for (QLabel* label : app->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            n += qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect()) != nullptr;
        return n;
    };
    app->_toggleTheme();
    EXPECT_EQ(overlays(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return overlays() == 0; }, VordaApp::themeAnimationMs + 500));
}

} // namespace
} // namespace vorda
