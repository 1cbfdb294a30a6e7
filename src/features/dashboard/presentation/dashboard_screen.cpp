/*
 * Builds the shell: a sidebar with a wide and a narrow panel beside a stack of six pages. Page
 * changes go through _showPage and sidebar changes through _applyCollapsed, and both keep the two
 * panels in step, so the hidden one is ready when it is shown. Provider and theme signals lead to
 * _refresh or _refreshBadges, which rewrite texts, icons and badges from current state. The
 * constructor has to create the panels, the stack and the pages before it calls _showPage and
 * _refresh. Stored settings are read once, after the first show event, and give way to anything
 * the user did in the meantime.
 */
#include "features/dashboard/presentation/dashboard_screen.h"

#include <algorithm>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/providers/workspace_files_provider.h"
#include "core/providers/provider_scope.h"
#include "core/services/storage_service.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/certificate/presentation/certificate_screen.h"
#include "features/file_manager/presentation/file_manager_screen.h"
#include "features/history/presentation/history_screen.h"
#include "features/dashboard/presentation/sidebar_widgets.h"
#include "features/email/presentation/email_screen.h"
#include "features/merge/presentation/merge_screen.h"
#include "features/history/providers/history_provider.h"
#include "features/split/presentation/split_screen.h"

namespace vorda {

namespace {

// The position here is the page index, shared with the stack order in _createPages, the label list
// in _refresh, the badge slots in _refreshBadges and the stored selectedIndex. Moving a page means
// changing all of these together.
constexpr std::array<AppIcon, DashboardSettings::pageCount> kPageIcons{
    AppIcon::files, AppIcon::merge, AppIcon::split, AppIcon::certificate, AppIcon::email, AppIcon::history};

// Shared by the pills of the wide panel and the language menu of the narrow one.
const QString kFlagId = QStringLiteral("🇮🇩");
const QString kFlagEn = QStringLiteral("🇺🇸");

// Reads the scheme at the moment of the call, so a result kept in an icon or style sheet goes
// stale on a theme change. _refreshIcons therefore asks again each time.
QColor muted(double alpha = 0.6)
{
    QColor c = AppTheme::colors().onSurface;
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QLabel* plainLabel(QWidget* parent, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    // Turns off Qt's automatic rich text detection, so a translated text with angle brackets shows
    // as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QToolButton* iconButton(QWidget* parent, int size)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(size, size);
    button->setIconSize(QSize(20, 20));
    return button;
}

// Storage and value are taken by value, so the coroutine owns both while the write is pending. The
// screen may be destroyed before the write ends, and nothing here refers back to it.
QCoro::Task<void> persistSettings(std::shared_ptr<StorageService> storage, Json value)
{
    // A failed write is dropped: the shell keeps working with what it shows.
    try {
        co_await storage->writeJson(QString::fromLatin1(kDashboardSettingsFile), std::move(value));
    } catch (...) {
    }
}

// An empty result makes NavEntryButton draw no badge at all. Three files give "3/5" on the wide
// Files entry and "3" on the narrow one, while three history items give "3" in both panels.
QString badgeFor(int page, int count, bool collapsed)
{
    if (count <= 0)
        return {};
    // The "/5" is a fixed text of the expanded Files entry; the workspace takes any number of files.
    if (page == 0 && !collapsed)
        return QString::number(count) + QStringLiteral("/5");
    return QString::number(count);
}

} // namespace

// The scope is kept as a reference and must outlive the screen. The storage service is held
// through a shared pointer so that a running read or write can keep it alive on its own.
DashboardScreen::DashboardScreen(ProviderScope& scope, ToggleTheme onToggleTheme, bool isDark, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_onToggleTheme(std::move(onToggleTheme))
    , m_isDark(isDark)
    , m_storage(std::make_shared<StorageService>(scope.options().dataDirectory))
{
    setObjectName(QStringLiteral("dashboardScreen"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Fills the button, label and entry pointers that _showPage and _refresh use without a null
    // test, so it has to run before both of them.
    _buildSidebar();
    row->addWidget(m_sidebar);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("pageStack"));
    AppTheme::setRole(m_stack, "page");
    // The stretch gives the stack all the width the sidebar does not take, so the page area grows
    // and shrinks along with the sidebar animation.
    row->addWidget(m_stack, 1);
    _createPages();

    // A language or theme change touches texts and colours all over the sidebar and needs the full
    // _refresh. File and history changes alter just the counts, so they go to the smaller
    // _refreshBadges.
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, &DashboardScreen::_refresh);
    connect(&AppTheme::notifier(), &ThemeSignals::themeChanged, this, &DashboardScreen::_refresh);
    connect(&workspaceFilesProvider(m_scope), &NotifierBase::stateChanged, this, &DashboardScreen::_refreshBadges);
    connect(&historyProvider(m_scope), &NotifierBase::stateChanged, this, &DashboardScreen::_refreshBadges);
    // Page 0 stays up until the stored settings have been read.
    _showPage(0);
    _refresh();
}

DashboardScreen::~DashboardScreen() = default;

// The order of the addWidget calls sets each page's stack index, which _showPage passes to
// setCurrentIndex.
void DashboardScreen::_createPages()
{
    // The pages in sidebar order; each stays mounted for the whole run.
    QPointer<DashboardScreen> self(this);
    // The callback holds a QPointer instead of a bare this, so a call that comes after the screen
    // is gone does nothing.
    const auto onNavigateToTab = [self](int index) {
        if (self)
            self->_navigateToTab(index);
    };
    m_stack->addWidget(new FileManagerScreen(m_scope, onNavigateToTab, m_stack));
    m_stack->addWidget(new MergeScreen(m_scope, onNavigateToTab, m_stack));
    m_stack->addWidget(new SplitScreen(m_scope, onNavigateToTab, m_stack));
    m_stack->addWidget(new CertificateScreen(m_scope, onNavigateToTab, m_stack));
    m_stack->addWidget(new EmailScreen(m_scope, m_stack));
    m_stack->addWidget(new HistoryScreen(m_scope, m_stack));
    // Catches, in debug builds, a page added or removed without changing pageCount, which also
    // sizes the entry, icon and label arrays.
    Q_ASSERT(m_stack->count() == DashboardSettings::pageCount);
}

DashboardScreen::BadgeCounts DashboardScreen::_badgeCounts() const
{
    return {int(workspaceFilesProvider(m_scope).state().fileCount()),
            int(historyProvider(m_scope).state().items.size())};
}

// Slots 0 and 5 are Files and History in the order of _createPages. The other entries get a count
// of 0, which badgeFor turns into an empty text.
void DashboardScreen::_refreshBadges()
{
    const BadgeCounts counts = _badgeCounts();
    for (int i = 0; i < DashboardSettings::pageCount; ++i) {
        const int count = i == 0 ? counts.files : (i == 5 ? counts.history : 0);
        m_entries[size_t(i)]->setBadgeText(badgeFor(i, count, false));
        m_collapsedEntries[size_t(i)]->setBadgeText(badgeFor(i, count, true));
    }
}

void DashboardScreen::_buildSidebar()
{
    m_sidebar = new SidebarFrame(this);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    // C++ leaves the order of these two argument calls open, so neither builder may rely on
    // widgets that the other one creates.
    m_sidebar->setPanels(_buildExpandedPanel(), _buildCollapsedPanel());
    // The property is addressed by name, so renaming it on the frame would still compile and break
    // the slide at run time.
    m_widthAnimation = new QPropertyAnimation(m_sidebar, "sidebarWidth", this);
    m_widthAnimation->setDuration(sidebarAnimationMs);
    m_widthAnimation->setEasingCurve(QEasingCurve::InOutCubic);
}

// The panel starts without a parent and is adopted by SidebarFrame::setPanels. Labels whose text
// depends on language or theme stay blank here and are filled by the _refresh at the end of the
// constructor.
QWidget* DashboardScreen::_buildExpandedPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("expandedPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(panel);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 20, 8, 18);
    headerRow->setSpacing(10);
    headerRow->addWidget(new AppLogo(34, header));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* title = plainLabel(header, QStringLiteral("Vorda"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    m_versionText = plainLabel(header, QStringLiteral("v1.0.0 • Desktop Workspace"));
    QFont versionFont = m_versionText->font();
    versionFont.setPixelSize(10);
    versionFont.setWeight(QFont::Medium);
    m_versionText->setFont(versionFont);
    m_versionText->setStyleSheet(QStringLiteral("color: #107C41;"));
    titles->addWidget(title);
    titles->addWidget(m_versionText);
    // The stretch lets the titles take the free width and pushes the hide button to the right
    // edge.
    headerRow->addLayout(titles, 1);
    m_hideMenuButton = iconButton(header, 30);
    m_hideMenuButton->setObjectName(QStringLiteral("hideMenuButton"));
    connect(m_hideMenuButton, &QToolButton::clicked, this, &DashboardScreen::_toggleSidebar);
    headerRow->addWidget(m_hideMenuButton);
    column->addWidget(header);
    column->addWidget(new Divider(panel));

    // Page entries.
    auto* scroll = new QScrollArea(panel);
    // Lets the list follow the viewport width, so the entries fill the row instead of keeping
    // their size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(12, 14, 12, 14);
    entries->setSpacing(4);
    for (int i = 0; i < DashboardSettings::pageCount; ++i) {
        auto* entry = new NavEntryButton(kPageIcons[size_t(i)], false, list);
        entry->setObjectName(QStringLiteral("navEntry%1").arg(i));
        // The index is captured by value, so each button keeps its own page number after the loop
        // has moved on.
        connect(entry, &NavEntryButton::clicked, this, [this, i] { _selectFromSidebar(i); });
        entries->addWidget(entry);
        m_entries[size_t(i)] = entry;
    }
    // Takes up spare height, which keeps the entries together at the top.
    entries->addStretch(1);
    scroll->setWidget(list);
    // setWidget turns the background on; the sidebar paints its own.
    list->setAutoFillBackground(false);
    // The viewport is a separate widget with a background of its own, so clearing the list alone
    // would still hide the sidebar colour.
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Language switch.
    column->addWidget(new Divider(panel));
    auto* language = new QWidget(panel);
    auto* languageColumn = new QVBoxLayout(language);
    languageColumn->setContentsMargins(18, 14, 18, 14);
    languageColumn->setSpacing(10);
    auto* languageHead = new QHBoxLayout;
    languageHead->setSpacing(10);
    m_languageIcon = plainLabel(language);
    m_languageTitle = plainLabel(language);
    // Used again for the theme label further down, so both section titles look alike.
    QFont sectionFont = m_languageTitle->font();
    sectionFont.setPixelSize(13);
    sectionFont.setWeight(QFont::DemiBold);
    m_languageTitle->setFont(sectionFont);
    languageHead->addWidget(m_languageIcon);
    languageHead->addWidget(m_languageTitle, 1);
    languageColumn->addLayout(languageHead);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    m_pillId = new LanguagePill(kFlagId, QStringLiteral("ID"), language);
    m_pillId->setObjectName(QStringLiteral("languagePillId"));
    m_pillEn = new LanguagePill(kFlagEn, QStringLiteral("EN"), language);
    m_pillEn->setObjectName(QStringLiteral("languagePillEn"));
    // Also for the language already shown: the choice is written again.
    connect(m_pillId, &LanguagePill::clicked, this, [this] { languageProvider(m_scope).setLanguage(AppLanguage::id); });
    connect(m_pillEn, &LanguagePill::clicked, this, [this] { languageProvider(m_scope).setLanguage(AppLanguage::en); });
    pills->addWidget(m_pillId);
    pills->addWidget(m_pillEn);
    languageColumn->addLayout(pills);
    column->addWidget(language);

    // Theme switch.
    column->addWidget(new Divider(panel));
    auto* theme = new QWidget(panel);
    auto* themeRow = new QHBoxLayout(theme);
    themeRow->setContentsMargins(18, 12, 18, 12);
    themeRow->setSpacing(10);
    m_themeIcon = plainLabel(theme);
    m_themeLabel = plainLabel(theme);
    m_themeLabel->setObjectName(QStringLiteral("themeLabel"));
    m_themeLabel->setFont(sectionFont);
    m_themeSwitch = new ToggleSwitch(theme);
    m_themeSwitch->setObjectName(QStringLiteral("themeSwitch"));
    m_themeSwitch->setFixedSize(m_themeSwitch->sizeHint());
    // The click does not flip the switch. It just calls the callback, and the knob moves when
    // setIsDark runs _refresh, which hands the new mode to setOn. The callback may be empty, and
    // calling an empty std::function throws.
    connect(m_themeSwitch, &ToggleSwitch::clicked, this, [this] {
        if (m_onToggleTheme)
            m_onToggleTheme();
    });
    themeRow->addWidget(m_themeIcon);
    themeRow->addWidget(m_themeLabel, 1);
    themeRow->addWidget(m_themeSwitch);
    column->addWidget(theme);

    // Footer.
    column->addWidget(new Divider(panel));
    auto* footer = new QWidget(panel);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 12, 18, 14);
    footerRow->setSpacing(8);
    m_footerIcon = plainLabel(footer);
    m_footerText = plainLabel(footer, QStringLiteral("Vorda 2026 (v1.0.0)"));
    QFont footerFont = m_footerText->font();
    footerFont.setPixelSize(11);
    m_footerText->setFont(footerFont);
    footerRow->addWidget(m_footerIcon);
    footerRow->addWidget(m_footerText, 1);
    column->addWidget(footer);
    return panel;
}

// These controls lead to the same handlers as their twins in the wide panel, so both panels drive
// one state. Like the wide panel, this one has no parent until setPanels adopts it.
QWidget* DashboardScreen::_buildCollapsedPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("collapsedPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(panel);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 14, 0, 14);
    headerColumn->setSpacing(10);
    m_showMenuButton = iconButton(header, 40);
    m_showMenuButton->setObjectName(QStringLiteral("showMenuButton"));
    connect(m_showMenuButton, &QToolButton::clicked, this, &DashboardScreen::_toggleSidebar);
    headerColumn->addWidget(m_showMenuButton, 0, Qt::AlignHCenter);
    headerColumn->addWidget(new AppLogo(28, header), 0, Qt::AlignHCenter);
    column->addWidget(header);
    column->addWidget(new Divider(panel));

    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both bars hidden the narrow column keeps its full width for the symbols, and the wheel
    // still scrolls the list.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 14, 0, 14);
    entries->setSpacing(6);
    for (int i = 0; i < DashboardSettings::pageCount; ++i) {
        auto* entry = new NavEntryButton(kPageIcons[size_t(i)], true, list);
        entry->setObjectName(QStringLiteral("navEntryCollapsed%1").arg(i));
        connect(entry, &NavEntryButton::clicked, this, [this, i] { _selectFromSidebar(i); });
        entries->addWidget(entry, 0, Qt::AlignHCenter);
        m_collapsedEntries[size_t(i)] = entry;
    }
    entries->addStretch(1);
    scroll->setWidget(list);
    // setWidget turns the background on; the sidebar paints its own.
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    column->addWidget(new Divider(panel));
    auto* language = new QWidget(panel);
    auto* languageColumn = new QVBoxLayout(language);
    languageColumn->setContentsMargins(0, 12, 0, 12);
    m_languageChip = new QToolButton(language);
    m_languageChip->setObjectName(QStringLiteral("languageChip"));
    m_languageChip->setCursor(Qt::PointingHandCursor);
    // The menu opens on press, so the chip needs no clicked handler; the two menu actions do the
    // work.
    m_languageChip->setPopupMode(QToolButton::InstantPopup);
    m_languageChip->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_languageChip->setFixedSize(44, 28);
    // setMenu does not take ownership, so the chip is made the menu's parent to have the two
    // deleted together.
    m_languageMenu = new QMenu(m_languageChip);
    m_languageMenu->setObjectName(QStringLiteral("languageMenu"));
    QAction* chooseId = m_languageMenu->addAction(kFlagId + QStringLiteral("  Bahasa Indonesia"));
    QAction* chooseEn = m_languageMenu->addAction(kFlagEn + QStringLiteral("  English"));
    chooseId->setObjectName(QStringLiteral("chooseId"));
    chooseEn->setObjectName(QStringLiteral("chooseEn"));
    connect(chooseId, &QAction::triggered, this, [this] { languageProvider(m_scope).setLanguage(AppLanguage::id); });
    connect(chooseEn, &QAction::triggered, this, [this] { languageProvider(m_scope).setLanguage(AppLanguage::en); });
    m_languageChip->setMenu(m_languageMenu);
    languageColumn->addWidget(m_languageChip, 0, Qt::AlignHCenter);
    column->addWidget(language);

    column->addWidget(new Divider(panel));
    auto* theme = new QWidget(panel);
    auto* themeColumn = new QVBoxLayout(theme);
    themeColumn->setContentsMargins(0, 10, 0, 14);
    m_themeButton = iconButton(theme, 40);
    m_themeButton->setObjectName(QStringLiteral("themeButton"));
    connect(m_themeButton, &QToolButton::clicked, this, [this] {
        if (m_onToggleTheme)
            m_onToggleTheme();
    });
    themeColumn->addWidget(m_themeButton, 0, Qt::AlignHCenter);
    column->addWidget(theme);
    return panel;
}

// Records the mode and redraws what depends on it: the mode icon, the theme texts and the switch.
// It does not change the application's theme, whose colours come from AppTheme.
void DashboardScreen::setIsDark(bool isDark)
{
    m_isDark = isDark;
    _refresh();
}

void DashboardScreen::_showPage(int index)
{
    // Accepts any index: 9 shows page 5 and -1 shows page 0. The clamped value is what later gets
    // stored and what indexes the stack.
    m_selectedIndex = std::clamp(index, 0, DashboardSettings::pageCount - 1);
    m_stack->setCurrentIndex(m_selectedIndex);
    // The hidden panel is marked too, so the right entry is already highlighted when the sidebar
    // is toggled.
    for (int i = 0; i < DashboardSettings::pageCount; ++i) {
        m_entries[size_t(i)]->setSelected(i == m_selectedIndex);
        m_collapsedEntries[size_t(i)]->setSelected(i == m_selectedIndex);
    }
}

// Even a click on the page already shown sets the flag. If page 0 is clicked while a file holding
// page 3 is still being read, page 0 stays.
void DashboardScreen::_selectFromSidebar(int index)
{
    // Shown at once, stored only with the next navigation or toggle.
    m_userChanged = true;
    _showPage(index);
}

// This is the path the pages take through their callback. Storing comes last because
// _persistDashboardSettings reads the members, so a request for page 9 is saved as the clamped 5.
void DashboardScreen::_navigateToTab(int index)
{
    m_userChanged = true;
    _showPage(index);
    _persistDashboardSettings();
}

// The new flag has to be applied before it is stored, since the write takes its value from the
// member. The same write also saves a page picked earlier by a sidebar click.
void DashboardScreen::_toggleSidebar()
{
    m_userChanged = true;
    _applyCollapsed(!m_isSidebarCollapsed, true);
    _persistDashboardSettings();
}

void DashboardScreen::_applyCollapsed(bool collapsed, bool animate)
{
    // An idle animation has state 0, so the call is skipped when the flag is unchanged and nothing
    // is moving. During a slide the same flag still passes, and the slide starts again towards its
    // target.
    if (collapsed == m_isSidebarCollapsed && !m_widthAnimation->state())
        return;
    m_isSidebarCollapsed = collapsed;
    // The panels are swapped before the width moves, so the slide already shows the panel that
    // will remain.
    m_sidebar->showCollapsed(collapsed);
    const int target = collapsed ? collapsedWidth : expandedWidth;
    // An old run must end first, or its next step would overwrite the width set directly in the
    // else branch.
    m_widthAnimation->stop();
    if (animate && isVisible()) {
        // Starts from the width reached so far. A collapse interrupted at 160 pixels therefore
        // reopens from 160 to 250 instead of jumping to 70 first.
        m_widthAnimation->setStartValue(m_sidebar->width());
        m_widthAnimation->setEndValue(target);
        m_widthAnimation->start();
    } else {
        // A screen that is not visible takes the final width at once.
        m_sidebar->setSidebarWidth(target);
    }
    _refresh();
}

void DashboardScreen::_persistDashboardSettings()
{
    // The values are matched by position, so they must follow the order of the fields in
    // DashboardSettings.
    const DashboardSettings settings{m_selectedIndex, m_isSidebarCollapsed};
    // The JSON is built before the write starts, so later changes to the members do not alter a
    // write already under way.
    persistSettings(m_storage, settings.toJson());
}

// The screen can be destroyed while the read is pending. The storage pointer and the QPointer live
// in the coroutine, and after the co_await no member is touched until self has been tested.
QCoro::Task<void> DashboardScreen::_loadDashboardSettings()
{
    QPointer<DashboardScreen> self(this);
    std::shared_ptr<StorageService> storage = m_storage;
    // Stays empty when the read throws. fromJson then returns nothing, and the page and sidebar
    // keep their current state.
    std::optional<Json> stored;
    try {
        stored = co_await storage->readJson(QString::fromLatin1(kDashboardSettingsFile));
    } catch (...) {
    }
    if (!self)
        co_return;
    // A page clicked or a toggle made while the file was read wins over the file.
    if (const auto settings = DashboardSettings::fromJson(stored); settings && !m_userChanged) {
        // Neither call sets m_userChanged or writes the file, so restoring the settings does not
        // count as a user action and does not save them back.
        _showPage(settings->selectedIndex);
        _applyCollapsed(settings->isSidebarCollapsed, true);
    }
    // Set before the signal, so a slot that asks settingsLoaded() already gets true. Both happen
    // for dropped settings as well.
    m_loadFinished = true;
    emit settingsLoadFinished();
}

void DashboardScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, and the flag limits the read to the
    // first. Loading from here also lets a restored collapse animate, because _applyCollapsed
    // slides only a visible screen.
    if (!m_loadStarted) {
        m_loadStarted = true;
        _loadDashboardSettings();
    }
}

void DashboardScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

// Pixmaps, icons and style sheets have their colours fixed when they are made, so they must be
// rebuilt after a theme or mode change. A repaint alone would show the old colours.
void DashboardScreen::_refreshIcons()
{
    const ColorScheme& s = AppTheme::colors();
    const QColor iconColor = muted(0.75);
    m_hideMenuButton->setIcon(AppIcons::icon(AppIcon::collapse, iconColor));
    m_showMenuButton->setIcon(AppIcons::icon(AppIcon::menu, iconColor));
    m_languageIcon->setPixmap(AppIcons::pixmap(AppIcon::language, iconColor, 18, devicePixelRatioF()));
    const AppIcon mode = m_isDark ? AppIcon::moon : AppIcon::sun;
    m_themeIcon->setPixmap(AppIcons::pixmap(mode, m_isDark ? s.secondary : QColor(0xF5, 0x9E, 0x0B), 18,
                                            devicePixelRatioF()));
    m_themeButton->setIcon(AppIcons::icon(mode, m_isDark ? s.secondary : QColor(0xF5, 0x9E, 0x0B)));
    m_footerIcon->setPixmap(AppIcons::pixmap(AppIcon::info, muted(0.5), 14, devicePixelRatioF()));
    // HexArgb keeps the alpha, which the default colour name would drop: 0.55 becomes the leading
    // 8C in #AARRGGBB.
    m_footerText->setStyleSheet(QStringLiteral("color: %1;").arg(muted(0.55).name(QColor::HexArgb)));
    // Hiding the menu indicator leaves the whole 44-pixel chip to the text.
    m_languageChip->setStyleSheet(
        QStringLiteral("QToolButton { background-color: %1; color: %2; border: none; border-radius: 14px;"
                       " font-weight: 700; font-size: 12px; padding: 0; }"
                       " QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(s.primary.name(), s.onPrimary.name()));
}

// Runs for language, theme and mode changes and after a sidebar change, so it has to be
// repeatable: it derives everything from current state and stores nothing. It needs both panels to
// exist.
void DashboardScreen::_refresh()
{
    const LanguageState& language = languageProvider(m_scope).state();
    const AppStrings& s = language.strings;
    const bool indonesian = language.language == AppLanguage::id;

    // Listed in page order, because the loop below pairs label and entry by index.
    const std::array<QString, DashboardSettings::pageCount> labels{
        s.navFile(), s.navMerge(), s.navSplit(), s.navCertificate(), s.navEmail(), s.navHistory()};
    for (int i = 0; i < DashboardSettings::pageCount; ++i) {
        m_entries[size_t(i)]->setLabel(labels[size_t(i)]);
        m_collapsedEntries[size_t(i)]->setLabel(labels[size_t(i)]);
    }
    _refreshBadges();
    m_hideMenuButton->setToolTip(s.hideMenu());
    m_showMenuButton->setToolTip(s.showMenu());
    m_languageTitle->setText(s.languageTitle());
    m_pillId->setActive(indonesian);
    // Any language other than id lights the EN pill, so exactly one of the two is active.
    m_pillEn->setActive(!indonesian);
    m_languageChip->setText(language.language.shortLabel());
    m_languageChip->setToolTip(indonesian ? QStringLiteral("Bahasa") : QStringLiteral("Language"));

    m_themeLabel->setText(m_isDark ? s.darkMode() : s.lightMode());
    // setOn ignores an unchanged value, so frequent refreshes do not restart the knob's slide.
    m_themeSwitch->setOn(m_isDark);
    // The collapsed button names the mode a click gives.
    m_themeButton->setToolTip(m_isDark ? s.lightMode() : s.darkMode());
    _refreshIcons();
    update();
}

} // namespace vorda
