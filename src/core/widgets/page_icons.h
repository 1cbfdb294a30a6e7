#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace vorda {

// Line icons drawn in code on a 24-unit grid, so they follow any tint and
// stay sharp at every scale without image assets.
enum class PageIcon {
    Add,
    Certificate,
    Check,
    ChevronLeft,
    ChevronRight,
    Clock,
    Close,
    Delete,
    Document,
    Edit,
    Email,
    Error,
    Folder,
    History,
    Link,
    Merge,
    OpenInNew,
    Rows,
    Search,
    Split,
    Tab,
    Table,
    Upload,
    Warning,
    Files,
};

QPixmap pageIconPixmap(PageIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// Normal and disabled looks at the common sizes.
QIcon pageIcon(PageIcon icon, const QColor& color);

} // namespace vorda
