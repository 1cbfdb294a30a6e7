// Buttons, menu entries, tabs and group titles read a single "&" as a shortcut
// marker. Walks every page of the real shell, in both languages, over a file,
// sheet and column whose names hold "&", and finds no "&" that Qt would eat.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/widgets/mnemonic_text.h"
#include "features/certificate/providers/certificate_provider.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/history/providers/history_provider.h"
#include "features/merge/providers/merge_two_sheets_provider.h"
#include "features/split/providers/split_provider.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vorda {
namespace {

// The outcome of one walk. An empty "lost" alone proves little, since a walk that met no ampersand
// has it too; "escaped" shows that there was something to find.
struct Walk {
    QStringList lost;    // texts that show less than they hold
    int escaped = 0;     // texts that hold a written "&"
};

// Takes out the doubled pairs first, so whatever "&" remains would be read as a shortcut marker.
// "Kas && Bank" counts as escaped, "Kas & Bank" is lost, and "a&&&b" is both, as one "&" is left
// over. The count goes up once for a text, however many pairs it holds.
void check(Walk& walk, const QString& where, const QString& text)
{
    QString rest = text;
    if (rest.contains(QStringLiteral("&&")))
        ++walk.escaped;
    rest.remove(QStringLiteral("&&"));
    if (rest.contains(QLatin1Char('&')))
        walk.lost.append(where + QStringLiteral(": ") + text);
}

// Checks the widget and its descendants, hidden ones included, for the kinds of text in which Qt
// reads "&" as a marker. A closed menu that has a parent under this widget is reached as well,
// through its actions.
void walkWidget(Walk& walk, QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on, so the root is added by hand.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const QString where = QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            check(walk, where, button->text());
        // QLabel treats "&" as a marker only when it has a buddy, so a plain label may show a
        // single one.
        if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
            check(walk, where, label->text());
        if (auto* group = qobject_cast<QGroupBox*>(w))
            check(walk, where, group->title());
        if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                check(walk, where, tabs->tabText(i));
        for (QAction* action : w->actions())
            if (!action->isSeparator())
                check(walk, where + QStringLiteral(" action"), action->text());
    }
}

// Opens the dashboard alone, without the VordaApp window, over data whose file name, first column
// and history entry hold "&".
class MnemonicWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        csv = data.write(QStringLiteral("Kas & Bank.csv"), "Kota & Area,Nama,Email\nBandung,Ani,a@x.id\nMedan,Budi,b@x.id\n");
        scope = std::make_unique<ProviderScope>(ScopeOptions{.dataDirectory = data.path()});
        shell = std::make_unique<DashboardScreen>(*scope, [] {}, false);
        shell->resize(1280, 800);
        shell->show();
        ASSERT_TRUE(test::waitUntil([this] { return shell->settingsLoaded(); }));
        test::await(workspaceFilesProvider(*scope).addFiles({csv}));
        ASSERT_EQ(workspaceFilesProvider(*scope).state().fileCount(), 1);
        const ParsedFileModel& file = workspaceFilesProvider(*scope).state().files.first();
        // The names are taken from the file as it was read, so the source matches the loaded sheet
        // however the reader names it.
        source = SheetSourceConfig{.filePath = csv, .fileName = file.fileName, .sheetName = file.sheets.first().name};
        // The history page would have no entry with "&" unless one were recorded here.
        test::await(historyProvider(*scope).recordActivity(
            ActivityRecord{.title = QStringLiteral("Gabung & Pecah"), .description = QStringLiteral("Kas & Bank")}));
    }
    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != shell.get() && top->isVisible())
                top->close();
        // The shell holds on to the scope it was built with, so it is destroyed first.
        shell.reset();
        scope.reset();
    }

    // Every window on screen, with the shell on the given page.
    Walk walkPage(int page)
    {
        // Switches the stack directly and gives the page a moment to build or refresh its texts
        // before they are read.
        shell->pageStack()->setCurrentIndex(page);
        QTest::qWait(20);
        Walk walk;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() || top == shell.get())
                walkWidget(walk, top);
        return walk;
    }

    test::TempDir data;
    QString csv;
    SheetSourceConfig source;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<DashboardScreen> shell;
};

// The function does not notice text that is already doubled: "a&&b&" has three ampersands and
// comes back with six. It must therefore be applied once to raw text and not again to its own
// result.
TEST(MnemonicSafe, DoublesEveryAmpersandAndNothingElse)
{
    EXPECT_EQ(mnemonicSafe(QStringLiteral("Simpan & Tutup")), QStringLiteral("Simpan && Tutup"));
    EXPECT_EQ(mnemonicSafe(QStringLiteral("a&&b&")), QStringLiteral("a&&&&b&&"));
    EXPECT_EQ(mnemonicSafe(QStringLiteral("Save")), QStringLiteral("Save"));
    EXPECT_EQ(mnemonicSafe(QString()), QString());
}

// The sources are chosen before the loop, so the merge and split pages have file, sheet and column
// names to show in both languages. Each mode and tab is then walked separately, as they can show
// different texts.
TEST_F(MnemonicWalkTest, NoPageLosesAnAmpersandInEitherLanguage)
{
    MergeTwoSheetsNotifier& merge = mergeTwoSheetsProvider(*scope);
    SplitNotifier& split = splitProvider(*scope);
    test::await(merge.addSourceSheet(source));
    test::await(merge.selectSource1(source));
    test::await(split.selectSourceSheet(source));
    for (const AppLanguage language : {AppLanguage::id, AppLanguage::en}) {
        test::await(languageProvider(*scope).setLanguage(language));
        const QString lang = language == AppLanguage::id ? QStringLiteral("id") : QStringLiteral("en");
        // Starts again for each language, so that the check at the end of the round proves doubled
        // texts were met in that language too, and the walk did not pass by finding nothing.
        int escaped = 0;
        const auto expectClean = [&](const Walk& walk, const QString& where) {
            EXPECT_TRUE(walk.lost.isEmpty()) << qPrintable(lang + u' ' + where + u'\n' + walk.lost.join(u'\n'));
            escaped += walk.escaped;
        };
        expectClean(walkPage(0), QStringLiteral("files"));
        for (const MergeMode mode : {MergeMode::append, MergeMode::horizontalJoin, MergeMode::batchConsolidation}) {
            merge.setMergeMode(mode);
            expectClean(walkPage(1), QStringLiteral("merge mode %1").arg(int(mode)));
        }
        for (const SplitMode mode : {SplitMode::byColumnValue, SplitMode::byRowCount, SplitMode::byWorkbookSheets}) {
            split.setSplitMode(mode);
            expectClean(walkPage(2), QStringLiteral("split mode %1").arg(int(mode)));
        }
        for (const int tab : {0, 1}) {
            certificateProvider(*scope).setActiveTab(tab);
            expectClean(walkPage(3), QStringLiteral("certificate tab %1").arg(tab));
        }
        expectClean(walkPage(4), QStringLiteral("email"));
        expectClean(walkPage(5), QStringLiteral("history"));
        // The walk saw the file, sheet, column and strings that hold "&".
        EXPECT_GT(escaped, 3) << qPrintable(lang);
    }
}

} // namespace
} // namespace vorda
