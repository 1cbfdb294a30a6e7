/*
 * Turns the active theme into a set of page colours, and those colours into style sheet text.
 * pageColors combines values of the light or dark scheme with fixed ones, css writes a colour in
 * style sheet form, and commonPageStyleSheet joins the shared rules. The results are plain copies
 * that do not follow the theme, so a page has to build and apply them again from its
 * onThemeChanged callback.
 */
#include "core/widgets/page_style.h"

#include <QObject>

#include "core/theme/app_theme.h"

namespace vorda {

bool isDarkTheme()
{
    return AppTheme::isDarkActive();
}

PageColors pageColors()
{
    return pageColors(isDarkTheme());
}

// The callback is not run at once, so the caller does its first styling itself. Tying the
// connection to the context ends it when that object is destroyed, which keeps a callback that
// captured the object from running afterwards.
void onThemeChanged(QObject* context, std::function<void()> apply)
{
    QObject::connect(&AppTheme::notifier(), &ThemeSignals::themeChanged, context,
                     [apply = std::move(apply)] { apply(); });
}

PageColors pageColors(bool dark)
{
    const ColorScheme& scheme = dark ? AppTheme::darkColorScheme() : AppTheme::lightColorScheme();
    const auto hex = [](const char* text) { return QColor(QLatin1String(text)); };
    // t is the share of b: 0 gives a and 1 gives b. Alpha is not mixed, so the result is opaque.
    const auto mix = [](const QColor& a, const QColor& b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t));
    };
    PageColors c;
    c.dark = dark;
    c.primary = scheme.primary;
    c.onPrimary = scheme.onPrimary;
    c.error = dark ? hex("#F87171") : hex("#D32F2F");
    c.pageBackground = dark ? hex("#0F172A") : hex("#F3F4F6");
    c.card = dark ? hex("#1E293B") : hex("#FFFFFF");
    c.cardBorder = dark ? hex("#334155") : hex("#E5E7EB");
    c.text = scheme.onSurface;
    // Needs pageBackground, which is set above. A text channel of 0 on a background channel of 1
    // gives 0.4.
    c.mutedText = mix(scheme.onSurface, c.pageBackground, 0.4);
    c.subtleFill = dark ? hex("#273449") : hex("#F3F4F6");
    // The tint starts as a copy, so lowering its alpha leaves primary opaque for text and solid
    // buttons.
    c.primaryTint = c.primary;
    c.primaryTint.setAlphaF(dark ? 0.18f : 0.08f);
    c.errorTint = c.error;
    c.errorTint.setAlphaF(dark ? 0.16f : 0.07f);
    c.outlineButtonText = dark ? hex("#E2E8F0") : hex("#374151");
    c.outlineButtonBorder = dark ? hex("#475569") : hex("#D1D5DB");
    c.inputFill = dark ? hex("#1E293B") : hex("#FFFFFF");
    c.inputBorder = dark ? hex("#475569") : hex("#D1D5DB");
    return c;
}

QString css(const QColor& color)
{
    // Opaque colours take the short form. The light error tint, #D32F2F at 0.07, becomes
    // rgba(211,47,47,0.070).
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

// Order matters here: between selectors of equal weight the later rule wins. The rules match the
// dynamic properties "role" and "compact", so a widget whose property changes after it was styled
// must be polished again to pick up the new look.
QString commonPageStyleSheet(const PageColors& c)
{
    // Hovering moves away from the page background: brighter on dark, darker on light.
    QColor primaryHover = c.dark ? c.primary.lighter(115) : c.primary.darker(115);
    QColor errorSoft = c.error;
    errorSoft.setAlphaF(0.5f);
    // A faint layer of the text colour shows up on both light and dark surfaces, so one value
    // serves both themes.
    QColor hoverFill = c.text;
    hoverFill.setAlphaF(0.06f);
    QString s;
    s += QStringLiteral("QFrame[role=\"card\"]{background:%1;border:1px solid %2;border-radius:12px;}")
             .arg(css(c.card), css(c.cardBorder));
    // This plain rule reaches all labels under the widget; the role rules that follow are more
    // specific and override it.
    s += QStringLiteral("QLabel{color:%1;background:transparent;border:none;}").arg(css(c.text));
    s += QStringLiteral("QLabel[role=\"muted\"]{color:%1;}").arg(css(c.mutedText));
    s += QStringLiteral("QLabel[role=\"pageTitle\"]{font-size:22px;font-weight:700;}");
    s += QStringLiteral("QLabel[role=\"sectionTitle\"]{font-size:15px;font-weight:700;}");
    s += QStringLiteral("QLabel[role=\"badge\"]{background:%1;color:%2;border-radius:10px;padding:3px 10px;"
                        "font-size:12px;font-weight:600;}")
             .arg(css(c.primaryTint), css(c.primary));
    s += QStringLiteral("QPushButton{font-size:13px;font-weight:600;border-radius:8px;}");
    s += QStringLiteral("QPushButton[role=\"primary\"]{background:%1;color:%2;border:none;padding:9px 18px;}"
                        "QPushButton[role=\"primary\"]:hover{background:%3;}")
             .arg(css(c.primary), css(c.dark ? QColor(Qt::black) : QColor(Qt::white)), css(primaryHover));
    s += QStringLiteral("QPushButton[role=\"outline\"]{background:transparent;color:%1;border:1px solid %2;"
                        "padding:8px 16px;}QPushButton[role=\"outline\"]:hover{background:%3;}")
             .arg(css(c.outlineButtonText), css(c.outlineButtonBorder), css(hoverFill));
    s += QStringLiteral("QPushButton[role=\"danger\"]{background:%1;color:white;border:none;padding:9px 18px;}"
                        "QPushButton[role=\"danger\"]:hover{background:%2;}")
             .arg(css(c.error), css(c.error.darker(115)));
    s += QStringLiteral("QPushButton[role=\"dangerOutline\"]{background:transparent;color:%1;border:1px solid %2;"
                        "padding:8px 16px;}QPushButton[role=\"dangerOutline\"]:hover{background:%3;}")
             .arg(css(c.error), css(errorSoft), css(c.errorTint));
    s += QStringLiteral("QPushButton[role=\"text\"]{background:transparent;color:%1;border:none;padding:6px 10px;}"
                        "QPushButton[role=\"text\"]:hover{background:%2;}")
             .arg(css(c.primary), css(c.primaryTint));
    // Weighs the same as the role rules, so it must follow them for its padding to win: a compact
    // primary button gets 5px 12px instead of 9px 18px.
    s += QStringLiteral("QPushButton[compact=\"true\"]{padding:5px 12px;font-size:12px;}");
    // A disabled button must look it: the roles above would otherwise keep
    // their colours, and these rules come after them so they win.
    QColor disabledText = c.text;
    disabledText.setAlphaF(0.38f);
    QColor disabledFill = c.text;
    disabledFill.setAlphaF(0.12f);
    // Each placeholder stands in several rules, and arg replaces all its occurrences. The
    // pseudo-state gives these rules the same weight as the hover rules, so their later place also
    // keeps a disabled button from lighting up.
    s += QStringLiteral("QPushButton[role=\"primary\"]:disabled,QPushButton[role=\"danger\"]:disabled{background:%1;color:%2;}"
                        "QPushButton[role=\"outline\"]:disabled,QPushButton[role=\"dangerOutline\"]:disabled{color:%2;"
                        "border-color:%1;background:transparent;}"
                        "QPushButton[role=\"text\"]:disabled{color:%2;background:transparent;}")
             .arg(css(disabledFill), css(disabledText));
    s += QStringLiteral("QToolButton[role=\"icon\"]{background:transparent;border:none;border-radius:6px;padding:4px;}"
                        "QToolButton[role=\"icon\"]:hover{background:%1;}")
             .arg(css(hoverFill));
    s += QStringLiteral("QToolButton[role=\"dangerIcon\"]{background:transparent;border:none;border-radius:6px;padding:4px;}"
                        "QToolButton[role=\"dangerIcon\"]:hover{background:%1;}")
             .arg(css(c.errorTint));
    return s;
}

} // namespace vorda
