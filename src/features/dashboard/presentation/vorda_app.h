#pragma once

#include <optional>

#include <QWidget>

namespace vorda {

class DashboardScreen;
class ProviderScope;

enum class ThemeMode { system, light, dark };

// The root window: keeps the theme mode (never stored), applies the light or
// dark theme, and shows the dashboard as its only page.
class VordaApp final : public QWidget {
    Q_OBJECT
public:
    static constexpr int themeAnimationMs = 200;

    explicit VordaApp(ProviderScope& scope, QWidget* parent = nullptr);
    ~VordaApp() override;

    ThemeMode themeMode() const { return m_themeMode; }
    // Whether the theme on screen is dark (system mode follows the desktop).
    bool showsDark() const;
    DashboardScreen* dashboard() const { return m_dashboard; }

    // Dark becomes light; system and light become dark.
    void _toggleTheme();

protected:
    // An unsaved certificate design is offered for saving first.
    void closeEvent(QCloseEvent* event) override;

private:
    void _applyTheme();

    ProviderScope& m_scope;
    bool m_closeConfirmed = false;
    ThemeMode m_themeMode = ThemeMode::system;
    // The desktop's preference, read once at start.
    bool m_systemPrefersDark = false;
    std::optional<bool> m_appliedDark;
    DashboardScreen* m_dashboard = nullptr;
};

} // namespace vorda
