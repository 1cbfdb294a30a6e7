#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QPointF>

#include <initializer_list>

class QPainter;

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

// The round two-unit pen of the line icons, with no fill; other icon sets
// drawn on the same grid use it too.
void useIconPen(QPainter& p, const QColor& color);
// An open line through the points.
void drawIconPolyline(QPainter& p, std::initializer_list<QPointF> points);

QPixmap pageIconPixmap(PageIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// Normal and disabled looks at the common sizes.
QIcon pageIcon(PageIcon icon, const QColor& color);

} // namespace vorda
