#pragma once

#include <functional>

#include <QColor>
#include <QString>

class QObject;

namespace vorda {

// The colours pages paint with, derived from the theme on screen.
struct PageColors {
    bool dark = false;
    QColor primary;
    QColor onPrimary;
    QColor error;
    QColor pageBackground;
    QColor card;
    QColor cardBorder;
    QColor text;
    QColor mutedText;
    QColor subtleFill;   // chips, badges, table headings
    QColor primaryTint;  // primary at a low opacity
    QColor errorTint;
    QColor outlineButtonText;
    QColor outlineButtonBorder;
    QColor inputFill;
    QColor inputBorder;
};

bool isDarkTheme();
PageColors pageColors();
PageColors pageColors(bool dark);
// Runs `apply` after every theme switch while `context` lives.
void onThemeChanged(QObject* context, std::function<void()> apply);

// "#RRGGBB" or "rgba(r,g,b,a)" for style sheets.
QString css(const QColor& color);

// Style sheet rules shared by the pages: cards, buttons, chips and badges,
// addressed by object name or by the "role" dynamic property.
QString commonPageStyleSheet(const PageColors& c);

} // namespace vorda
