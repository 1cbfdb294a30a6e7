// Writes pictures of the Email page, the SMTP dialog and the presets manager
// (light and dark, both languages) into the build folder.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QToolButton>

#include "core/localization/language_notifier.h"
#include "core/theme/app_theme.h"
#include "email_page_support.h"

namespace vorda {
namespace {

// Goes through two themes and two languages with a new page each time and saves four pictures per
// combination, 16 in all. Nothing compares the pictures; the test fails only if a step or a save
// fails.
TEST(EmailPageScreenshots, PageDialogsAndManagerInBothThemesAndLanguages)
{
    const QString out = QStringLiteral(VORDA_SCREENSHOT_DIR);
    // mkpath also succeeds when the folder already exists, so a repeated run overwrites the
    // earlier pictures.
    ASSERT_TRUE(QDir().mkpath(out));
    for (const bool dark : {false, true}) {
        for (const AppLanguage language : {AppLanguage::id, AppLanguage::en}) {
            // Applied before the page is built, so its widgets are created under the theme being
            // pictured.
            AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
            test::EmailPage page;
            test::await(languageProvider(*page.scope).setLanguage(language));
            // The last row has neither name nor address, and the statuses differ, so the pictures
            // show skipped rows beside ready ones once the filter below is set.
            const QString csv = page.data.write(
                QStringLiteral("pelanggan.csv"),
                "Nama,Email,ID,Status\nAni Lestari,ani@contoh.id,17,LUNAS\nBudi,budi@contoh.id,18,BELUM\n,,19,\n");
            test::await(workspaceFilesProvider(*page.scope).addFiles({csv}));
            test::chooseInCombo(page.find<QComboBox>("emailFileCombo"), 0);
            ASSERT_TRUE(test::waitUntil([&] { return !page.state().recipients.isEmpty(); }));
            page.notifier().updateTemplate({.isHtml = true});
            page.screen->_applyStarterTemplate(QStringLiteral("invoice"));
            page.notifier().updateSmtpConfig(page.state().smtpConfig.copyWith(
                {.senderEmail = QStringLiteral("info@lenterakriya.co.id")}));
            page.notifier().setRowFilter({.isEnabled = true, .column = QStringLiteral("Status"),
                                          .targetValue = QStringLiteral("LUNAS")});
            // Gives the presets manager an entry to show instead of its empty state.
            test::await(page.notifier().saveCurrentDraft(QStringLiteral("Tagihan Bulanan")));
            QTest::qWait(100);
            page.screen->refreshNow();
            // For the dark theme in English this is "dark_en", which makes the first file
            // email_preview_dark_en.png.
            const QString tag = QStringLiteral("%1_%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                            language == AppLanguage::id ? QStringLiteral("id")
                                                                                        : QStringLiteral("en"));
            EXPECT_TRUE(page.screen->grab().save(out + QStringLiteral("/email_preview_") + tag + QStringLiteral(".png")));
            QTest::mouseClick(page.find<QPushButton>("emailLogTab"), Qt::LeftButton);
            page.screen->refreshNow();
            QTest::qWait(50); // the list lays its rows out on a timer
            EXPECT_TRUE(page.screen->grab().save(out + QStringLiteral("/email_log_") + tag + QStringLiteral(".png")));

            QTest::mouseClick(page.find<QPushButton>("emailSmtpButton"), Qt::LeftButton);
            auto* smtp = test::openDialog("emailSmtpDialog");
            ASSERT_NE(smtp, nullptr);
            QTest::qWait(50);
            EXPECT_TRUE(smtp->grab().save(out + QStringLiteral("/email_smtp_") + tag + QStringLiteral(".png")));
            smtp->close();

            // Entry 0 of the presets menu opens the manager. The SMTP dialog is closed before
            // this, so the click reaches the page.
            test::chooseInNextMenu(0, [&] { QTest::mouseClick(page.find<QToolButton>("emailPresetsButton"), Qt::LeftButton); });
            auto* manager = test::openDialog("emailDraftsDialog");
            ASSERT_NE(manager, nullptr);
            QTest::qWait(50);
            EXPECT_TRUE(manager->grab().save(out + QStringLiteral("/email_presets_") + tag + QStringLiteral(".png")));
            manager->close();
        }
    }
    // The theme applies to the whole application and the loop ends in dark, so light is put back
    // for tests that run later in the same process.
    AppTheme::apply(AppTheme::light());
}

} // namespace
} // namespace vorda
