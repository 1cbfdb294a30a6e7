// Writes pictures of the shell (light and dark, both languages, expanded and
// collapsed) into the build folder, for looking at the design.
#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/theme/system_color_scheme.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/dashboard/presentation/vorda_app.h"
#include "shell_test_support.h"
#include "support/await.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

// Three nested loops give eight pictures of the shell, such as shell_dark_id_collapsed.png. The
// four expanded runs add two page pictures each, so a full run writes sixteen files.
TEST(DashboardScreenshots, WritesTheShellInBothThemesAndLanguages)
{
    const QString out = QStringLiteral(VORDA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(out));
    for (const bool dark : {false, true}) {
        for (const AppLanguage language : {AppLanguage::id, AppLanguage::en}) {
            for (const bool collapsed : {false, true}) {
                // A new folder and scope for each combination, so a sidebar or theme toggled in
                // one run cannot carry over into the next.
                test::TempDir data;
                ProviderScope scope(ScopeOptions{.dataDirectory = data.path()});
                // The system is fixed as light whatever the host desktop uses. The untouched
                // window is then the light picture, and one toggle gives the dark one.
                SystemColorScheme::setProbe([] { return false; });
                test::installFakeWorkspace(scope);
                VordaApp app(scope);
                app.resize(1280, 800);
                app.show();
                ASSERT_TRUE(test::waitUntil([&] { return app.dashboard()->settingsLoaded(); }));
                if (dark)
                    app._toggleTheme();
                test::await(workspaceFilesProvider(scope).addFiles(
                    {QStringLiteral("/data/penjualan.xlsx"), QStringLiteral("/data/stok.csv"),
                     QStringLiteral("/data/pegawai.xlsx")}));
                test::await(languageProvider(scope).setLanguage(language));
                if (collapsed)
                    app.dashboard()->_toggleSidebar();
                // Waits for both animations one after the other plus 100 ms, so the grab shows the
                // end state and not a half-moved sidebar or a fading theme.
                QTest::qWait(DashboardScreen::sidebarAnimationMs + VordaApp::themeAnimationMs + 100);
                const QString name = QStringLiteral("%1/shell_%2_%3_%4.png")
                                         .arg(out, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                              language == AppLanguage::id ? QStringLiteral("id") : QStringLiteral("en"),
                                              collapsed ? QStringLiteral("collapsed") : QStringLiteral("expanded"));
                EXPECT_TRUE(app.grab().save(name)) << name.toStdString();
                if (!collapsed) {
                    // Done for the expanded run only, because the file name is made by swapping
                    // that word: shell_light_en_expanded.png becomes shell_light_en_page3.png.
                    for (const int page : {3, 4}) {
                        app.dashboard()->_navigateToTab(page);
                        QTest::qWait(50);
                        const QString pageName = QString(name).replace(QStringLiteral("expanded"),
                                                                       QStringLiteral("page%1").arg(page));
                        EXPECT_TRUE(app.grab().save(pageName)) << pageName.toStdString();
                    }
                }
            }
        }
    }
    // The probe is static and outlives the test, so it is emptied for whatever runs next in this
    // process.
    SystemColorScheme::setProbe({});
}

} // namespace
} // namespace vorda
