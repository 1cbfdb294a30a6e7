/*
 * Turns a colour scheme into a complete theme and puts it on the running application. A scheme
 * passes through build, which adds surface colours and the font, then derives a palette and a
 * style sheet from them. Applying a theme stores it in one process-wide slot, updates the
 * QApplication and then signals the change. The custom style reads the theme colours while
 * painting, so it needs no update of its own. Widgets choose special looks through a role property
 * that the style sheet's selectors match.
 */
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "core/theme/font_provider.h"

namespace vorda {

namespace {

// Fusion frames check boxes and radio buttons in a shade of the window
// colour, which all but vanishes on a dark card; a ring in the theme's outline
// colour keeps an unticked box visible.
class VordaStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // The base style paints the whole indicator first, so the ring lies on top of it; other
        // elements and light themes end with the base result.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if ((element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) || !AppTheme::colors().isDark)
            return;
        QColor edge = AppTheme::colors().onSurface;
        // The ring is the text colour made translucent, fainter when the control is disabled.
        edge.setAlphaF(option->state & State_Enabled ? 0.55f : 0.25f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(edge, 1.2));
        painter->setBrush(Qt::NoBrush);
        // The inset is half the 1.2 pen width, so the stroke stays within the option's rectangle:
        // a 16 wide rectangle gives a 14.8 wide box whose stroke reaches exactly to 0 and 16.
        const QRectF box = QRectF(option->rect).adjusted(0.6, 0.6, -0.6, -0.6);
        if (element == PE_IndicatorCheckBox)
            painter->drawRoundedRect(box, 2, 2);
        else
            painter->drawEllipse(box);
        // The painter belongs to the caller and goes on being used, so pen, brush and render hint
        // must be put back.
        painter->restore();
    }
};

// Expects six hex digits without the leading mark: "107C41" becomes red 16, green 124, blue 65.
QColor hex(const char* rgb)
{
    return QColor(QString::fromLatin1("#") + QString::fromLatin1(rgb));
}

// Writes a colour for the style sheet. The short hex form has no alpha, so translucent colours
// take the rgba form: 1F2937 at 0.06 becomes rgba(31,41,55,0.060). QString::number ignores the
// user's locale, so the decimal mark stays a dot.
QString css(const QColor& c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

// Takes the colour by value, so the scheme's own colour keeps its alpha.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// Mixes b into a by t (0..1), for hover and pressed shades.
QColor mix(const QColor& a, const QColor& b, double t)
{
    // Each channel moves by the fraction t of its distance: red 16 mixed with white at 0.08 gives
    // 16 + 239 * 0.08, about 35. The alpha of both inputs is dropped and the result is opaque.
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Reads the page, card and field colours of the theme as well as its scheme, so build must have
// filled them in before this call.
QPalette buildPalette(const ThemeData& t)
{
    const ColorScheme& s = t.colorScheme;
    QPalette p;
    const QColor muted = mix(s.onSurface, t.pageBackground, 0.45);
    p.setColor(QPalette::Window, t.pageBackground);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, t.fieldFill);
    p.setColor(QPalette::AlternateBase, mix(t.fieldFill, s.surfaceContainerHighest, 0.5));
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Button, t.cardColor);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::LinkVisited, s.onPrimaryContainer);
    // Tooltips are inverted against the theme, light on dark and dark on light. The style sheet
    // reads these two roles back from the palette.
    p.setColor(QPalette::ToolTipBase, s.isDark ? hex("F3F4F6") : hex("1F2937"));
    p.setColor(QPalette::ToolTipText, s.isDark ? hex("111827") : hex("FFFFFF"));
    p.setColor(QPalette::Light, mix(t.cardColor, QColor(Qt::white), 0.3));
    p.setColor(QPalette::Midlight, mix(t.cardColor, t.cardBorder, 0.5));
    p.setColor(QPalette::Mid, t.cardBorder);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, s.isDark ? 160 : 60));
    // The calls above set a role for all colour groups at once, so the disabled overrides have to
    // come after them or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    p.setColor(QPalette::Disabled, QPalette::Highlight, s.outline);
    return p;
}

// Builds the rules as one string. Where selectors are equally specific the later rule wins, so the
// order of the blocks matters. The arg calls that take several colours replace their markers in
// one pass, and a marker used twice gets the same colour both times.
QString buildStyleSheet(const ThemeData& t)
{
    const ColorScheme& s = t.colorScheme;
    const QColor muted = mix(s.onSurface, t.pageBackground, 0.4);
    // Tints made from the text colour darken a light theme and lighten a dark one, so the same
    // alpha values serve both.
    const QColor hoverTint = withAlpha(s.onSurface, 0.06);
    const QColor disabledFill = withAlpha(s.onSurface, 0.12);
    const QColor disabledText = withAlpha(s.onSurface, 0.38);
    // Follows isDark and not onPrimary, so changing onPrimary in a scheme leaves the text of
    // filled buttons as it is.
    const QColor filledText = s.isDark ? QColor(Qt::black) : QColor(Qt::white);

    QString q;
    q += QStringLiteral("QWidget[vordaRole=\"page\"] { background-color: %1; }\n").arg(css(t.pageBackground));
    q += QStringLiteral("QFrame[vordaRole=\"card\"] { background-color: %1; border: 1px solid %2; border-radius: 12px; }\n")
             .arg(css(t.cardColor), css(t.cardBorder));
    q += QStringLiteral("QLabel[vordaRole=\"muted\"] { color: %1; }\n").arg(css(muted));
    // Labels in a card paint no background or frame, which lets the card colour show through.
    q += QStringLiteral("QFrame[vordaRole=\"card\"] QLabel { background: transparent; border: none; }\n");

    // Filled text fields.
    q += QStringLiteral(
             "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {"
             " background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
             " padding: 12px 14px; selection-background-color: %4; selection-color: %5; }\n")
             .arg(css(t.fieldFill), css(s.onSurface), css(t.fieldBorder), css(s.primary), css(s.onPrimary));
    // The thicker focus border is paid for by less padding: 2 + 11 equals 1 + 12 vertically, and 2
    // + 13 equals 1 + 14 horizontally. The text therefore does not shift when a field gains focus;
    // change both rules together.
    q += QStringLiteral(
             "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus,"
             " QDoubleSpinBox:focus, QComboBox:focus { border: 2px solid %1; padding: 11px 13px; }\n")
             .arg(css(s.primary));
    q += QStringLiteral("QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled { color: %1; }\n").arg(css(disabledText));
    q += QStringLiteral("QComboBox::drop-down { border: none; width: 28px; }\n");
    // The selected row keeps the normal text colour, since its highlight is only a 16 percent
    // tint.
    q += QStringLiteral("QComboBox QAbstractItemView { background-color: %1; color: %2; border: 1px solid %3;"
                        " selection-background-color: %4; selection-color: %2; outline: 0; }\n")
             .arg(css(t.cardColor), css(s.onSurface), css(t.cardBorder), css(withAlpha(s.primary, 0.16)));

    // Filled (raised) buttons are the default push button.
    q += QStringLiteral(
             "QPushButton { background-color: %1; color: %2; border: none; border-radius: 8px;"
             " padding: 14px 20px; font-size: 14px; font-weight: 600; }\n"
             "QPushButton:hover { background-color: %3; }\n"
             "QPushButton:pressed { background-color: %4; }\n"
             "QPushButton:disabled { background-color: %5; color: %6; }\n")
             .arg(css(s.primary), css(filledText), css(mix(s.primary, QColor(Qt::white), 0.08)),
                  css(mix(s.primary, QColor(Qt::black), 0.12)), css(disabledFill), css(disabledText));
    // A role selector is as specific as QPushButton:hover and comes later, so it would beat the
    // default hover, pressed and disabled fills. That is why each role brings its own rules for
    // those states.
    q += QStringLiteral(
             "QPushButton[vordaRole=\"outlined\"] { background-color: transparent; color: %1;"
             " border: 1px solid %2; padding: 12px 16px; }\n"
             "QPushButton[vordaRole=\"outlined\"]:hover { background-color: %3; }\n"
             "QPushButton[vordaRole=\"outlined\"]:pressed { background-color: %4; }\n"
             "QPushButton[vordaRole=\"outlined\"]:disabled { color: %5; border-color: %6; background-color: transparent; }\n")
             .arg(css(t.outlinedButtonText), css(t.outlinedButtonBorder), css(hoverTint),
                  css(withAlpha(s.onSurface, 0.12)), css(disabledText), css(disabledFill));
    // Hover and press use tints of the primary colour here, where outlined buttons use tints of
    // the text colour.
    q += QStringLiteral(
             "QPushButton[vordaRole=\"text\"] { background-color: transparent; color: %1; border: none;"
             " padding: 8px 12px; }\n"
             "QPushButton[vordaRole=\"text\"]:hover { background-color: %2; }\n"
             "QPushButton[vordaRole=\"text\"]:pressed { background-color: %3; }\n"
             "QPushButton[vordaRole=\"text\"]:disabled { color: %4; background-color: transparent; }\n")
             .arg(css(s.primary), css(withAlpha(s.primary, 0.08)), css(withAlpha(s.primary, 0.16)), css(disabledText));

    q += QStringLiteral(
             "QToolButton { background-color: transparent; color: %1; border: none; border-radius: 8px; padding: 4px; }\n"
             "QToolButton:hover { background-color: %2; }\n"
             "QToolButton:pressed { background-color: %3; }\n")
             .arg(css(s.onSurface), css(hoverTint), css(withAlpha(s.onSurface, 0.12)));
    // Takes its colours from the finished palette, so buildPalette must run before this function.
    q += QStringLiteral("QToolTip { background-color: %1; color: %2; border: none; border-radius: 4px; padding: 4px 8px; }\n")
             .arg(css(t.palette.color(QPalette::ToolTipBase)), css(t.palette.color(QPalette::ToolTipText)));
    q += QStringLiteral(
             "QMenu { background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 6px; }\n"
             "QMenu::item { padding: 8px 16px; border-radius: 6px; }\n"
             "QMenu::item:selected { background-color: %4; }\n")
             .arg(css(t.cardColor), css(s.onSurface), css(t.cardBorder), css(withAlpha(s.primary, 0.12)));

    // Slim scroll bars, as office applications draw them.
    q += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
             "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
             "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }\n"
             "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; }\n"
             "QScrollBar::handle:hover { background: %2; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
             .arg(css(withAlpha(s.onSurface, 0.22)), css(withAlpha(s.onSurface, 0.4)));
    q += QStringLiteral("QScrollArea { background: transparent; border: none; }\n");
    return q;
}

// Fills the theme in dependency order: surfaces and font first, then the palette, then the style
// sheet that reads the palette. Both derived parts are fixed here, so changing a colour in the
// returned theme later does not change them.
ThemeData build(const ColorScheme& scheme)
{
    ThemeData t;
    t.colorScheme = scheme;
    const bool dark = scheme.isDark;
    // The surfaces depend on isDark alone; the surface and background colours of the scheme play
    // no part in them.
    t.pageBackground = dark ? hex("0F172A") : hex("F3F4F6");
    t.cardColor = dark ? hex("1E293B") : hex("FFFFFF");
    t.cardBorder = dark ? hex("334155") : hex("E5E7EB");
    t.fieldFill = dark ? hex("1E293B") : hex("FFFFFF");
    t.fieldBorder = dark ? hex("475569") : hex("D1D5DB");
    t.outlinedButtonText = dark ? hex("E2E8F0") : hex("374151");
    t.outlinedButtonBorder = dark ? hex("475569") : hex("D1D5DB");
    const QString family = FontProvider::ensureInterfaceFont();
    // An empty family name means no interface font was obtained, and Qt's default family takes its
    // place.
    t.fontFamily = family.isEmpty() ? QFont().defaultFamily() : family;
    t.palette = buildPalette(t);
    t.styleSheet = buildStyleSheet(t);
    return t;
}

// Holds the theme in use, starting as the light one on first access. Since apply assigns into the
// same object, references to it stay valid and show the new theme.
ThemeData& currentSlot()
{
    static ThemeData theme = AppTheme::light();
    return theme;
}

} // namespace

const ColorScheme& AppTheme::lightColorScheme()
{
    // Built once on first use and kept for the life of the process, so the returned reference can
    // be held. Designated initialisers must keep the order in which ColorScheme declares its
    // fields.
    static const ColorScheme scheme{
        .isDark = false,
        .primary = hex("107C41"),
        .onPrimary = hex("FFFFFF"),
        .secondary = hex("0F6CBD"),
        .onSecondary = hex("FFFFFF"),
        .error = hex("B00020"),
        .onError = hex("FFFFFF"),
        .surface = hex("F8F9FA"),
        .onSurface = hex("1F2937"),
        .primaryContainer = hex("DFF6DD"),
        .onPrimaryContainer = hex("0C5A30"),
        .surfaceContainerHighest = hex("E5E7EB"),
        .outline = hex("D1D5DB"),
        .background = hex("FFFFFF"),
        .onBackground = hex("000000"),
    };
    return scheme;
}

const ColorScheme& AppTheme::darkColorScheme()
{
    static const ColorScheme scheme{
        .isDark = true,
        .primary = hex("1E9B56"),
        .onPrimary = hex("000000"),
        .secondary = hex("4CA0E0"),
        .onSecondary = hex("000000"),
        .error = hex("CF6679"),
        .onError = hex("000000"),
        .surface = hex("111827"),
        .onSurface = hex("F3F4F6"),
        .primaryContainer = hex("15442A"),
        .onPrimaryContainer = hex("B7F5CA"),
        .surfaceContainerHighest = hex("1F2937"),
        .outline = hex("374151"),
        .background = hex("121212"),
        .onBackground = hex("FFFFFF"),
    };
    return scheme;
}

// Builds a fresh theme on each call and leaves the current one alone until the result is passed to
// apply.
ThemeData AppTheme::light()
{
    return build(lightColorScheme());
}

ThemeData AppTheme::dark()
{
    return build(darkColorScheme());
}

// The referenced theme changes with the next apply; take a copy to compare old and new.
const ThemeData& AppTheme::current()
{
    return currentSlot();
}

// One shared sender, so listeners connect once and hear of each later theme.
ThemeSignals& AppTheme::notifier()
{
    static ThemeSignals instance;
    return instance;
}

void AppTheme::apply(const ThemeData& theme)
{
    // Stored first, so that repaints and listeners set off by the steps below already find the new
    // theme. Without a QApplication only this store and the signal take place.
    currentSlot() = theme;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Fusion once: replacing the style repolishes every widget.
        static bool fusionInstalled = false;
        if (!fusionInstalled) {
            // The proxy takes ownership of the Fusion style, and the application takes ownership
            // of the proxy. If Fusion cannot be created, the flag is set all the same and no later
            // call tries again.
            if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
                QApplication::setStyle(new VordaStyle(fusion));
            fusionInstalled = true;
        }
        // Starts from the application's present font, so only the family and a too small size
        // change.
        QFont font = QApplication::font();
        font.setFamily(theme.fontFamily);
        // A 9 point font is raised to 10 and an 11 point one is kept. Fonts sized in pixels report
        // -1 here, so they are set to 10 points too.
        if (font.pointSizeF() < 10)
            font.setPointSizeF(10);
        QApplication::setFont(font);
        QApplication::setPalette(theme.palette);
        app->setStyleSheet(theme.styleSheet);
    }
    // Sent last, when font, palette and style sheet are all in place, so a listener can read any
    // of them.
    emit notifier().themeChanged();
}

// Gives a widget one of the roles named in the style sheet, such as "card" or "outlined". The
// widget must not be null.
void AppTheme::setRole(QWidget* widget, const char* role)
{
    widget->setProperty(kThemeRoleProperty, QString::fromLatin1(role));
    // Qt does not match property selectors again when a property changes, so the widget is
    // unpolished and polished to pick up the rules of its new role.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace vorda
