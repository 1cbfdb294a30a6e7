#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

class QWidget;

namespace vorda {

// The colour roles every page reads instead of fixed values.
struct ColorScheme {
    bool isDark = false; // the brightness
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor background;
    QColor onBackground;
};

// A complete theme: the scheme plus the component colours around it, turned
// into a Qt palette and one application style sheet (over the Fusion style).
struct ThemeData {
    ColorScheme colorScheme;
    QColor pageBackground;
    QColor cardColor;
    QColor cardBorder;
    QColor fieldFill;
    QColor fieldBorder;
    QColor outlinedButtonText;
    QColor outlinedButtonBorder;
    QString fontFamily; // "Plus Jakarta Sans" when registered, else the default sans
    QPalette palette;
    QString styleSheet;

    bool isDark() const { return colorScheme.isDark; }
};

// Style-sheet roles a widget opts into with AppTheme::setRole(widget, role):
//   "card"      QFrame: card colour, radius 12, 1 px border
//   "page"      QWidget: page background
//   "outlined"  QPushButton: outlined button (the default QPushButton is filled)
//   "text"      QPushButton: text button in the primary colour, no frame
//   "muted"     QLabel: secondary text (onSurface at reduced strength)
// Text fields (QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox) are
// filled fields without any role.
inline constexpr const char* kThemeRoleProperty = "vordaRole";

// Emits themeChanged after AppTheme::apply has installed a new theme; pages
// that paint with scheme colours connect to it and update.
class ThemeSignals final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void themeChanged();
};

class AppTheme {
public:
    AppTheme() = delete;

    // Built once at first use, then shared.
    static const ColorScheme& lightColorScheme();
    static const ColorScheme& darkColorScheme();

    // Build a complete theme on every call.
    static ThemeData light();
    static ThemeData dark();

    // Installs the theme on the application (Fusion style, palette, style
    // sheet, interface font) and emits ThemeSignals::themeChanged.
    static void apply(const ThemeData& theme);

    // The theme last applied (light before the first apply).
    static const ThemeData& current();
    static const ColorScheme& colors() { return current().colorScheme; }
    // Whether the theme on screen is dark (whatever the user chose).
    static bool isDarkActive() { return current().isDark(); }

    static ThemeSignals& notifier();

    // Sets the style-sheet role and re-polishes the widget.
    static void setRole(QWidget* widget, const char* role);
};

} // namespace vorda
