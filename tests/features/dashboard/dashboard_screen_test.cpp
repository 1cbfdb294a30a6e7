/*
 * Drives the real dashboard shell over a temporary data folder and checks its pages, sidebar,
 * stored settings, language, badges and theme switch. A test may first write a settings file, then
 * calls start(), which builds the scope, installs the fake workspace, builds the shell and waits
 * for the settings read that the first show sets off. The folder outlives the shell, so restart()
 * shows what was really saved. Settings writes and language changes finish later, so tests poll
 * for them, while the sidebar animation is simply waited out.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "features/history/providers/history_provider.h"
#include "features/certificate/presentation/certificate_screen.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/dashboard/presentation/sidebar_widgets.h"
#include "shell_test_support.h"
#include "support/await.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

class ShellTest : public ::testing::Test {
protected:
    void TearDown() override { stop(); }

    // Call it before the shell is shown for the first time; a later write is not picked up, as
    // TheReadRunsOnlyAtTheFirstShow checks.
    void writeSettings(const char* json) { data.write(QString::fromLatin1(kDashboardSettingsFile), json); }

    // A missing file reads as an empty string, so tests can poll this until the first write has
    // landed.
    QString storedSettings() const
    {
        QFile file(data.file(QString::fromLatin1(kDashboardSettingsFile)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A shell over the test's data folder, shown, with the start-up read done.
    DashboardScreen& start(bool show = true)
    {
        // Each start gets a new scope on the same folder, so nothing but the files carries over
        // from one shell to the next.
        scope = std::make_unique<ProviderScope>(ScopeOptions{.dataDirectory = data.path()});
        test::installFakeWorkspace(*scope);
        shell = std::make_unique<DashboardScreen>(*scope, [this] { ++toggles; }, false);
        shell->resize(1100, 720);
        if (show)
            showAndLoad();
        return *shell;
    }

    // Kept apart from start() because ASSERT macros need a function returning void. Tests that act
    // before the settings are read call start(false) and then this.
    void showAndLoad()
    {
        shell->show();
        ASSERT_TRUE(test::waitUntil([this] { return shell->settingsLoaded(); }));
        settle();
    }

    void restart()
    {
        stop();
        start();
    }

    // The shell goes first because it was built on a reference to the scope. A second call does
    // nothing, so a test may stop early and still pass through TearDown.
    void stop()
    {
        shell.reset();
        scope.reset();
    }

    // The 60 ms on top of the animation time leave room for the last frame and layout.
    static void settle() { QTest::qWait(DashboardScreen::sidebarAnimationMs + 60); }

    // Searches the shell's descendants and gives null when no object has both this name and this
    // type.
    template <class T>
    T* find(const char* name) const
    {
        return shell->findChild<T*>(QString::fromLatin1(name));
    }
    NavEntryButton* entry(int i) const { return find<NavEntryButton>(qPrintable(QStringLiteral("navEntry%1").arg(i))); }
    NavEntryButton* iconEntry(int i) const
    {
        return find<NavEntryButton>(qPrintable(QStringLiteral("navEntryCollapsed%1").arg(i)));
    }
    // Accepts visible widgets only, so a button in the panel that is hidden at the moment fails
    // here. A failed ASSERT leaves this helper but not the calling test.
    void click(QWidget* w) const
    {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    }
    int shownPage() const { return shell->pageStack()->currentIndex(); }

    test::TempDir data;
    // Declared after data and before shell: members are destroyed in reverse order, so the shell
    // goes before its scope and the scope before the folder.
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<DashboardScreen> shell;
    // Counts the shell's requests to change the theme. Nothing here changes it in response, so a
    // test can tell the request from the change.
    int toggles = 0;
};

// --- The start-up read, through the real shell ---

struct LoadCase {
    const char* name;
    const char* stored; // nullptr: no file
    // The page and the sidebar state expected after loading, which may differ from the stored
    // values.
    int page;
    bool collapsed;
};

// Lets GoogleTest print a case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const LoadCase& c)
{
    return os << c.name;
}

class ShellLoad : public ShellTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ShellLoad, ShowsTheStoredPageAndSidebar)
{
    const LoadCase& c = GetParam();
    if (c.stored)
        writeSettings(c.stored);
    start();
    EXPECT_EQ(shownPage(), c.page);
    EXPECT_EQ(shell->selectedIndex(), c.page);
    EXPECT_EQ(shell->isSidebarCollapsed(), c.collapsed);
    EXPECT_EQ(shell->sidebar()->width(), c.collapsed ? DashboardScreen::collapsedWidth : DashboardScreen::expandedWidth);
    // Both panels have their own set of entries; the one looked at is the one on display.
    EXPECT_TRUE((c.collapsed ? iconEntry(c.page) : entry(c.page))->isSelected());
    EXPECT_EQ(find<QWidget>("collapsedPanel")->isVisible(), c.collapsed);
    EXPECT_EQ(find<QWidget>("expandedPanel")->isVisible(), !c.collapsed);
}

// Index 9 ends on 5, the last of the six pages, and 2.9 becomes 2. An index stored as text drops
// the whole record, so its collapsed flag is lost too, whereas a flag stored as text costs only
// itself and page 4 is kept. Broken JSON and a missing file both give page 0 with the sidebar
// expanded.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellLoad,
    ::testing::Values(LoadCase{"NoFile", nullptr, 0, false},
                      LoadCase{"IndexNineCollapsed", R"({"selectedIndex":9,"isSidebarCollapsed":true})", 5, true},
                      LoadCase{"IndexAsText", R"({"selectedIndex":"2","isSidebarCollapsed":true})", 0, false},
                      LoadCase{"Fraction", R"({"selectedIndex":2.9})", 2, false},
                      LoadCase{"CollapsedAsText", R"({"selectedIndex":4,"isSidebarCollapsed":"true"})", 4, false},
                      LoadCase{"BrokenJson", R"({"selectedIndex":3,)", 0, false}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// --- What is stored, and when ---

TEST_F(ShellTest, AClickAloneIsForgottenAtRestart)
{
    start();
    click(entry(2));
    EXPECT_EQ(shownPage(), 2);
    // There is no event to wait for when nothing is written, so a stray write gets 50 ms to show
    // up.
    QTest::qWait(50);
    EXPECT_TRUE(storedSettings().isEmpty());

    restart();
    EXPECT_EQ(shownPage(), 0);
    EXPECT_FALSE(shell->isSidebarCollapsed());
}

// Toggling the sidebar writes both values, so the page chosen by the earlier click is saved along
// with it.
TEST_F(ShellTest, AClickThenAToggleAreBothRestored)
{
    start();
    click(entry(2));
    click(find<QToolButton>("hideMenuButton"));
    ASSERT_TRUE(test::waitUntil([this] { return !storedSettings().isEmpty(); }));
    EXPECT_EQ(storedSettings(), QStringLiteral(R"({"selectedIndex":2,"isSidebarCollapsed":true})"));

    restart();
    EXPECT_EQ(shownPage(), 2);
    EXPECT_TRUE(shell->isSidebarCollapsed());
    EXPECT_EQ(shell->sidebar()->width(), DashboardScreen::collapsedWidth);
}

TEST_F(ShellTest, CertificateNoticeOpensTheFileManagerAndStoresIt)
{
    start();
    click(entry(3));
    ASSERT_EQ(shownPage(), 3);
    // The cast also checks that page 3 really is the certificate screen.
    auto* certificate = qobject_cast<CertificateScreen*>(shell->pageStack()->currentWidget());
    ASSERT_NE(certificate, nullptr);
    // The notice belongs to the generator mode.
    click(certificate->findChild<QToolButton*>(QStringLiteral("modeGenerator")));
    auto* notice = certificate->findChild<QWidget*>(QStringLiteral("noSheetNotice"));
    ASSERT_TRUE(notice && notice->isVisible());
    bool noticeText = false;
    // The notice may hold several labels; one with this exact text is enough.
    for (QLabel* label : notice->findChildren<QLabel*>())
        noticeText |= label->text() == QStringLiteral("Belum ada berkas Excel yang dimuat di Workspace.");
    EXPECT_TRUE(noticeText);
    auto* open = certificate->findChild<QPushButton*>(QStringLiteral("openFileMenuButton"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("Buka Menu Berkas"));

    click(open);
    EXPECT_EQ(shownPage(), 0);
    // Opening page 3 wrote nothing, so the first content in the file comes from the notice button.
    // Unlike a click on a sidebar entry, this way of changing the page is saved.
    ASSERT_TRUE(test::waitUntil([this] { return !storedSettings().isEmpty(); }));
    EXPECT_EQ(storedSettings(), QStringLiteral(R"({"selectedIndex":0,"isSidebarCollapsed":false})"));
}

TEST_F(ShellTest, ALateReadNeverUndoesWhatTheUserDid)
{
    // The read starts when the shell is first shown; a click made before it
    // ends must survive it.
    writeSettings(R"({"selectedIndex":4,"isSidebarCollapsed":true})");
    start(false);
    // The shell is not shown yet, so the click helper would refuse this entry; the button's own
    // click() works on a hidden widget.
    entry(1)->click();
    showAndLoad();
    EXPECT_EQ(shownPage(), 1);
    // The user touched only the page, yet the stored collapsed flag is not applied either: the
    // late read is dropped as a whole.
    EXPECT_FALSE(shell->isSidebarCollapsed());

    stop();
    writeSettings(R"({"selectedIndex":4,"isSidebarCollapsed":false})");
    start(false);
    // The reverse case: only the sidebar was changed, and the stored page 4 must not appear.
    shell->_toggleSidebar();
    showAndLoad();
    EXPECT_EQ(shownPage(), 0);
    EXPECT_TRUE(shell->isSidebarCollapsed());
}

TEST_F(ShellTest, TheReadRunsOnlyAtTheFirstShow)
{
    start();
    writeSettings(R"({"selectedIndex":3})");
    shell->hide();
    shell->show();
    // Gives a second read, if one were started, time to finish and move the shell to page 3.
    settle();
    EXPECT_EQ(shownPage(), 0);
}

// --- Driving the sidebar ---

TEST_F(ShellTest, EntriesSwitchPagesThatStayAlive)
{
    start();
    QStackedWidget* stack = shell->pageStack();
    ASSERT_EQ(stack->count(), 6);
    std::vector<QWidget*> pages;
    for (int i = 0; i < stack->count(); ++i)
        pages.push_back(stack->widget(i));
    // A marker on the page object itself; a page rebuilt on switching would come back without it.
    pages[1]->setProperty("halfFilled", QStringLiteral("kept"));

    // Jumps back and forth, reaches all six pages and ends on page 1, which has then been left and
    // entered again.
    for (const int i : {1, 4, 5, 2, 3, 0, 1}) {
        click(entry(i));
        EXPECT_EQ(shownPage(), i);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(entry(j)->isSelected(), i == j) << "entry " << j;
    }
    for (int i = 0; i < stack->count(); ++i)
        EXPECT_EQ(stack->widget(i), pages[size_t(i)]);
    EXPECT_EQ(pages[1]->property("halfFilled").toString(), QStringLiteral("kept"));
}

TEST_F(ShellTest, CollapsingShowsSymbolsChipAndThemeButton)
{
    start();
    click(entry(5));
    click(find<QToolButton>("hideMenuButton"));
    EXPECT_TRUE(shell->isSidebarCollapsed());
    // A third of the way in, the width must lie strictly between the two end widths, which shows
    // that the sidebar slides and does not jump.
    QTest::qWait(DashboardScreen::sidebarAnimationMs / 3);
    const int midway = shell->sidebar()->width();
    EXPECT_LT(midway, DashboardScreen::expandedWidth);
    EXPECT_GT(midway, DashboardScreen::collapsedWidth);
    settle();
    EXPECT_EQ(shell->sidebar()->width(), DashboardScreen::collapsedWidth);
    EXPECT_FALSE(find<QWidget>("expandedPanel")->isVisible());

    auto* chip = find<QToolButton>("languageChip");
    ASSERT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->text(), QStringLiteral("ID"));
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Bahasa"));
    EXPECT_EQ(iconEntry(3)->toolTip(), QStringLiteral("Sertifikat"));
    EXPECT_TRUE(iconEntry(5)->isSelected());
    EXPECT_EQ(find<QToolButton>("showMenuButton")->toolTip(), QStringLiteral("Tampilkan Menu"));
    EXPECT_EQ(find<QToolButton>("themeButton")->toolTip(), QStringLiteral("Mode Gelap"));

    click(iconEntry(2));
    EXPECT_EQ(shownPage(), 2);
    click(find<QToolButton>("themeButton"));
    EXPECT_EQ(toggles, 1);

    click(find<QToolButton>("showMenuButton"));
    settle();
    EXPECT_FALSE(shell->isSidebarCollapsed());
    EXPECT_EQ(shell->sidebar()->width(), DashboardScreen::expandedWidth);
    // The page was picked in the collapsed panel, so this shows that the expanded entries follow
    // the same selection.
    EXPECT_TRUE(entry(2)->isSelected());
}

TEST_F(ShellTest, LanguagePillsAndMenuChangeEveryText)
{
    start();
    click(find<LanguagePill>("languagePillEn"));
    // The new language arrives some time after the click. Once the first label has changed, the
    // other texts are checked without further waiting.
    ASSERT_TRUE(test::waitUntil([this] { return entry(0)->label() == QStringLiteral("Files"); }));
    const QStringList english{QStringLiteral("Files"), QStringLiteral("Merge"), QStringLiteral("Split"),
                              QStringLiteral("Certificate"), QStringLiteral("Send Email"), QStringLiteral("History")};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(entry(i)->label(), english[i]);
        EXPECT_EQ(iconEntry(i)->toolTip(), english[i]);
    }
    EXPECT_TRUE(find<LanguagePill>("languagePillEn")->isActive());
    EXPECT_FALSE(find<LanguagePill>("languagePillId")->isActive());
    EXPECT_EQ(find<QToolButton>("hideMenuButton")->toolTip(), QStringLiteral("Collapse Menu"));
    EXPECT_EQ(find<QLabel>("themeLabel")->text(), QStringLiteral("Light Mode"));
    EXPECT_EQ(find<QToolButton>("languageChip")->text(), QStringLiteral("EN"));
    EXPECT_EQ(find<QToolButton>("languageChip")->toolTip(), QStringLiteral("Language"));
    EXPECT_EQ(find<QToolButton>("themeButton")->toolTip(), QStringLiteral("Dark Mode"));

    // The collapsed chip's menu switches back.
    click(find<QToolButton>("hideMenuButton"));
    settle();
    auto* menu = find<QMenu>("languageMenu");
    ASSERT_NE(menu, nullptr);
    QAction* chooseId = nullptr;
    // Matched by its ending because the menu puts a flag before the language name.
    for (QAction* action : menu->actions())
        if (action->text().endsWith(QStringLiteral("Bahasa Indonesia")))
            chooseId = action;
    ASSERT_NE(chooseId, nullptr);
    EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("🇺🇸  English"));
    // Triggered directly, so the popup menu does not have to be opened.
    chooseId->trigger();
    ASSERT_TRUE(test::waitUntil([this] { return entry(0)->label() == QStringLiteral("Berkas"); }));
    EXPECT_EQ(find<QToolButton>("languageChip")->text(), QStringLiteral("ID"));
    EXPECT_EQ(iconEntry(4)->toolTip(), QStringLiteral("Kirim Email"));
}

TEST_F(ShellTest, BadgesFollowTheWorkspaceAndTheHistory)
{
    start();
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(entry(i)->badgeText().isEmpty()) << i;
        EXPECT_TRUE(iconEntry(i)->badgeText().isEmpty()) << i;
    }
    // The fake workspace lets these paths be added without such files being on disk. After await
    // returns, the badges must already be up to date.
    test::await(workspaceFilesProvider(*scope).addFiles(
        {QStringLiteral("/data/a.xlsx"), QStringLiteral("/data/b.csv"), QStringLiteral("/data/c.xlsx")}));
    // With three files the wide entry shows "3/5" and the narrow one only "3".
    EXPECT_EQ(entry(0)->badgeText(), QStringLiteral("3/5"));
    EXPECT_EQ(iconEntry(0)->badgeText(), QStringLiteral("3"));
    EXPECT_TRUE(entry(5)->badgeText().isEmpty());

    test::await(historyProvider(*scope).recordActivity(
        ActivityRecord{.title = QStringLiteral("Sertifikat"), .description = QStringLiteral("3 berkas")}));
    EXPECT_EQ(entry(5)->badgeText(), QStringLiteral("1"));
    EXPECT_EQ(iconEntry(5)->badgeText(), QStringLiteral("1"));
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(entry(i)->badgeText().isEmpty()) << i;

    workspaceFilesProvider(*scope).clearAll();
    // An empty workspace removes the badge altogether instead of showing a zero.
    EXPECT_TRUE(entry(0)->badgeText().isEmpty());
    EXPECT_TRUE(iconEntry(0)->badgeText().isEmpty());
}

TEST_F(ShellTest, CertificateNoticeLeavesOnceASheetIsLoaded)
{
    start();
    auto* notice = shell->pageStack()->widget(3)->findChild<QWidget*>(QStringLiteral("noSheetNotice"));
    ASSERT_NE(notice, nullptr);
    // Page 3 is never opened here, so isVisible() would be false in any case; isHidden() tells
    // whether the notice itself was hidden.
    EXPECT_FALSE(notice->isHidden());
    test::await(workspaceFilesProvider(*scope).addFiles({QStringLiteral("/data/a.xlsx")}));
    EXPECT_TRUE(notice->isHidden());
    workspaceFilesProvider(*scope).clearAll();
    EXPECT_FALSE(notice->isHidden());
}

// Pages behind the shown one catch up with the workspace when they are shown,
// and the shown one follows it at once.
TEST_F(ShellTest, PagesBehindTheShownOneCatchUpWhenShown)
{
    const std::pair<int, const char*> pages[] = {{1, "mergeEmptyPage"}, {2, "splitEmptyPage"}};
    for (const auto& [index, emptyName] : pages) {
        SCOPED_TRACE(emptyName);
        // Each pass has a shell of its own, so the files and page visits of the first cannot
        // affect the second.
        start();
        auto* empty = shell->pageStack()->widget(index)->findChild<QWidget*>(QString::fromLatin1(emptyName));
        ASSERT_NE(empty, nullptr);
        click(entry(index));
        EXPECT_TRUE(empty->isVisible());
        // Leaves the page before the file is added, so it is in the background when the workspace
        // changes.
        click(entry(0));
        test::await(workspaceFilesProvider(*scope).addFiles({QStringLiteral("/data/a.xlsx")}));
        click(entry(index));
        ASSERT_EQ(shownPage(), index);
        EXPECT_FALSE(empty->isVisible());
        // This time the page is on display, so the change must reach it without another visit.
        workspaceFilesProvider(*scope).clearAll();
        QCoreApplication::processEvents();
        EXPECT_TRUE(empty->isVisible());
        stop();
    }
}

TEST_F(ShellTest, ThemeSwitchFollowsTheChosenModeOnly)
{
    start();
    auto* themeSwitch = find<ToggleSwitch>("themeSwitch");
    EXPECT_FALSE(themeSwitch->isOn());
    EXPECT_EQ(find<QLabel>("themeLabel")->text(), QStringLiteral("Mode Terang"));

    click(themeSwitch);
    EXPECT_EQ(toggles, 1);
    // The switch moves only when the root says the mode changed.
    EXPECT_FALSE(themeSwitch->isOn());

    // Stands in for the root's answer to the request. The label names the current mode and the
    // button's tooltip the one a click leads to, so the two texts swap places.
    shell->setIsDark(true);
    EXPECT_TRUE(themeSwitch->isOn());
    EXPECT_EQ(find<QLabel>("themeLabel")->text(), QStringLiteral("Mode Gelap"));
    EXPECT_EQ(find<QToolButton>("themeButton")->toolTip(), QStringLiteral("Mode Terang"));
}

} // namespace
} // namespace vorda
