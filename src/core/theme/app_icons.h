#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vorda {

// A small line-icon set drawn from inline SVG, tinted to any colour, so icons
// follow the theme without image files.
enum class AppIcon {
    files,
    merge,
    split,
    certificate,
    email,
    history,
    menu,
    collapse,
    info,
    language,
    sun,
    moon,
    table,
    chevronDown,
};

class AppIcons {
public:
    AppIcons() = delete;

    // A pixmap of size × size logical pixels at the given device pixel ratio.
    static QPixmap pixmap(AppIcon icon, const QColor& color, int size, qreal devicePixelRatio = 2.0);
    static QIcon icon(AppIcon icon, const QColor& color, int size = 20);
    // The SVG text, with currentColor as the stroke.
    static QString svg(AppIcon icon);
};

} // namespace vorda
