/*
 * Checks the top window of the app: which theme it starts in and how the toggle moves on, the fade
 * after a change, and what closing does while a certificate design is unsaved. The tests open a
 * window through the fixture, which fixes what the system colour scheme reports, and then drive it
 * through its own methods and buttons. Windows opened in one test share one scope, so provider
 * state outlives a closed window.
 */
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"
#include "features/certificate/providers/certificate_provider.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/dashboard/presentation/sidebar_widgets.h"
#include "features/dashboard/presentation/vorda_app.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

class VordaAppTest : public ::testing::Test {
protected:
    // The probe is static, so it is emptied here to keep one test's system theme from reaching the
    // next.
    void TearDown() override { SystemColorScheme::setProbe({}); }

    // The probe has to be set before the window is built, since the starting look comes from it.
    // The function returns once the dashboard has its settings, so callers can act on the window
    // at once.
    std::unique_ptr<VordaApp> open(bool systemDark)
    {
        SystemColorScheme::setProbe([systemDark] { return systemDark; });
        auto app = std::make_unique<VordaApp>(scope);
        app->show();
        EXPECT_TRUE(test::waitUntil([&] { return app->dashboard()->settingsLoaded(); }));
        return app;
    }

    static bool switchOn(VordaApp& app) { return app.findChild<ToggleSwitch*>(QStringLiteral("themeSwitch"))->isOn(); }

    // Declared before the scope because the scope's initialiser asks for its path, and members are
    // built in order of declaration.
    test::TempDir data;
    ProviderScope scope{ScopeOptions{.dataDirectory = data.path()}};
};

// In system mode the look may be dark while the dashboard and the switch still say off, because
// those two follow the chosen mode. The toggle goes from system to dark, then light, then dark
// again, so the first press on a dark system changes the switch but not the colours.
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

// The second window uses the same scope and data folder as the first, yet starts in system mode,
// so the chosen theme must not be carried over from one window to the next.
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
    // Counts labels directly under the window that carry an opacity effect, which is the form the
    // fading picture of the old look takes. One must be there right after the toggle and none once
    // the animation is over.
    const auto overlays = [&] {
        int n = 0;
        for (QLabel* label : app->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            n += qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect()) != nullptr;
        return n;
    };
    app->_toggleTheme();
    EXPECT_EQ(overlays(), 1);
    // The 500 ms on top of the animation time leave room for a slow machine.
    EXPECT_TRUE(test::waitUntil([&] { return overlays() == 0; }, VordaApp::themeAnimationMs + 500));
}

TEST_F(VordaAppTest, ClosingWithAnUnsavedDesignAsksToSaveDiscardOrStay)
{
    auto app = open(false);
    CertificateNotifier& certificate = certificateProvider(scope);
    // Looks the dialog up afresh at each call, since the one from an earlier close may be hidden
    // or already deleted.
    const auto prompt = [&] { return app->findChild<QDialog*>(QStringLiteral("certificateClosePrompt")); };
    const auto press = [&](const char* name) {
        QDialog* dialog = prompt();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton*>(QString::fromLatin1(name))->click();
    };

    // Nothing changed: the window closes without a word.
    EXPECT_TRUE(app->close());
    EXPECT_EQ(prompt(), nullptr);
    app->show();

    // An edit: closing asks, and "Batal" keeps the window and the design.
    certificate.addElement(CertificateElementType::text);
    // A copy taken before the window is asked to close, so later changes to the notifier's state
    // cannot slip into the comparison.
    const CertificateTemplate edited = certificate.state().template_;
    // close() answers false straight away and leaves the dialog open. The decision comes later
    // from the button, which closes the window itself if needed.
    EXPECT_FALSE(app->close());
    ASSERT_NE(prompt(), nullptr);
    EXPECT_TRUE(prompt()->isVisible());
    press("closePromptCancel");
    // A deleted dialog and a hidden one both count as gone.
    ASSERT_TRUE(test::waitUntil([&] { return !prompt() || !prompt()->isVisible(); }));
    EXPECT_TRUE(app->isVisible());
    EXPECT_EQ(certificate.state().template_, edited);

    // Saving stores the design (under its own name, never saved before) and closes.
    EXPECT_FALSE(app->close());
    press("closePromptSave");
    // The window is waited for because saving may take a few turns of the event loop. Once it is
    // hidden the stored design must already be in the state.
    ASSERT_TRUE(test::waitUntil([&] { return !app->isVisible(); }));
    ASSERT_EQ(certificate.state().savedTemplates.size(), 1);
    EXPECT_EQ(certificate.state().savedTemplates.first().name, edited.name);
    EXPECT_EQ(certificate.state().savedTemplates.first().elements, edited.elements);
    EXPECT_FALSE(certificate.hasUnsavedDesign());
}

TEST_F(VordaAppTest, DiscardingAnUnsavedDesignClosesWithoutStoringIt)
{
    auto app = open(false);
    CertificateNotifier& certificate = certificateProvider(scope);
    certificate.addElement(CertificateElementType::qrCode);
    EXPECT_FALSE(app->close());
    auto* dialog = app->findChild<QDialog*>(QStringLiteral("certificateClosePrompt"));
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>(QStringLiteral("closePromptDiscard"))->click();
    EXPECT_FALSE(app->isVisible());
    // Gives a save that was started by mistake time to show up before the list is checked for
    // being empty.
    QTest::qWait(50);
    EXPECT_TRUE(certificate.state().savedTemplates.isEmpty());
    // Undoing back to the design as it was opened leaves nothing to ask about.
    app->show();
    certificate.undo();
    EXPECT_FALSE(certificate.hasUnsavedDesign());
}

} // namespace
} // namespace vorda
