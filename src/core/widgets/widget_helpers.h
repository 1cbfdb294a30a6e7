#pragma once

#include <chrono>
#include <optional>

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace vorda {

// A stored table colour: "FF" is put before the text and the whole is read as
// one hexadecimal number whose low 32 bits are ARGB, so "RRGGBB" is opaque.
// Empty or non-hexadecimal texts (and numbers wider than 64 bits) give none.
std::optional<QColor> parseTableColor(const QString& text);

// Dark pages show table colours faded so the text stays readable.
inline constexpr double kDarkRowOpacity = 0.2;
inline constexpr double kDarkCellOpacity = 0.22;
inline constexpr double kDarkHeadingOpacity = 0.25;
QColor tableColorForTheme(QColor color, bool dark, double darkOpacity);

// Whole milliseconds over 1000 with two decimals: 1500 ms -> "1.50", 999 µs -> "0.00".
QString secondsText(std::chrono::microseconds duration);

// The extension after the last dot of the file name, lower-cased; empty when none.
QString fileExtension(const QString& path);
// Local paths of `urls` whose extension is one of `allowedExtensions`, in order.
QStringList acceptedDropPaths(const QList<QUrl>& urls, const QStringList& allowedExtensions);

} // namespace vorda

namespace vorda {

// Tooltips guess whether a text is HTML; outside text (file and sheet names)
// must never be read as markup, so such texts are escaped inside a
// paragraph that keeps their blanks.
QString plainToolTip(const QString& text);

} // namespace vorda

namespace vorda {

// Scrolls the nearest scroll area around `widget` so that it is in view, once
// the pending layout has placed it (a card that has just been shown).
void revealInScrollArea(QWidget* widget);

} // namespace vorda
