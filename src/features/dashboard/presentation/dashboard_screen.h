#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "features/dashboard/models/dashboard_settings.h"

class QLabel;
class QPropertyAnimation;
class QStackedWidget;
class QToolButton;
class QMenu;

namespace vorda {

class AppLogo;
class LanguagePill;
class NavEntryButton;
class ProviderScope;
class SidebarFrame;
class StorageService;
class ToggleSwitch;

// The window's only page: the sidebar and a stack that keeps all six pages
// alive. Remembers the shown page and the collapsed sidebar.
class DashboardScreen final : public QWidget {
    Q_OBJECT
public:
    using ToggleTheme = std::function<void()>;

    static constexpr int expandedWidth = 250;
    static constexpr int collapsedWidth = 70;
    static constexpr int sidebarAnimationMs = 250;

    DashboardScreen(ProviderScope& scope, ToggleTheme onToggleTheme, bool isDark, QWidget* parent = nullptr);
    ~DashboardScreen() override;

    // Whether the theme mode is dark by the user's choice.
    void setIsDark(bool isDark);
    bool isDark() const { return m_isDark; }

    int selectedIndex() const { return m_selectedIndex; }
    bool isSidebarCollapsed() const { return m_isSidebarCollapsed; }
    QStackedWidget* pageStack() const { return m_stack; }
    SidebarFrame* sidebar() const { return m_sidebar; }
    bool settingsLoaded() const { return m_loadFinished; }

    // Shows a page and stores both settings (not awaited).
    void _navigateToTab(int index);
    // Flips the collapsed flag and stores both settings (not awaited).
    void _toggleSidebar();

signals:
    // The start-up read of the settings has ended (applied or dropped).
    void settingsLoadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct BadgeCounts {
        int files = 0;
        int history = 0;
    };

    void _buildSidebar();
    QWidget* _buildExpandedPanel();
    QWidget* _buildCollapsedPanel();
    void _createPages();
    void _selectFromSidebar(int index);
    void _showPage(int index);
    void _applyCollapsed(bool collapsed, bool animate);
    void _persistDashboardSettings();
    QCoro::Task<void> _loadDashboardSettings();
    BadgeCounts _badgeCounts() const;
    void _refreshBadges();
    void _refresh();
    void _refreshIcons();

    ProviderScope& m_scope;
    ToggleTheme m_onToggleTheme;
    bool m_isDark = false;
    int m_selectedIndex = 0;
    bool m_isSidebarCollapsed = false;
    std::shared_ptr<StorageService> m_storage;

    bool m_loadStarted = false;
    bool m_loadFinished = false;
    // Set by a click, a navigation or a toggle: a later start-up read must not undo it.
    bool m_userChanged = false;

    SidebarFrame* m_sidebar = nullptr;
    QPropertyAnimation* m_widthAnimation = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::array<NavEntryButton*, DashboardSettings::pageCount> m_entries{};
    std::array<NavEntryButton*, DashboardSettings::pageCount> m_collapsedEntries{};

    // Expanded panel.
    QToolButton* m_hideMenuButton = nullptr;
    QLabel* m_languageIcon = nullptr;
    QLabel* m_languageTitle = nullptr;
    LanguagePill* m_pillId = nullptr;
    LanguagePill* m_pillEn = nullptr;
    QLabel* m_themeIcon = nullptr;
    QLabel* m_themeLabel = nullptr;
    ToggleSwitch* m_themeSwitch = nullptr;
    QLabel* m_footerIcon = nullptr;
    QLabel* m_footerText = nullptr;
    QLabel* m_versionText = nullptr;

    // Collapsed panel.
    QToolButton* m_showMenuButton = nullptr;
    QToolButton* m_languageChip = nullptr;
    QMenu* m_languageMenu = nullptr;
    QToolButton* m_themeButton = nullptr;
};

} // namespace vorda
