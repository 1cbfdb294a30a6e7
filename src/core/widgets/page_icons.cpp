/*
 * Draws line icons as vector strokes and turns them into pixmaps and multi-size icons. pageIcon
 * asks pageIconPixmap for each size, pixel ratio and mode; that function scales a painter so that
 * drawIcon can use the same 24-unit coordinates at any pixel size. No drawn icon is kept between
 * calls, so a new tint means a new call.
 */
#include "core/widgets/page_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace vorda {

namespace {

// Expects a painter already scaled to the 24-unit grid, and leaves its pen and brush changed.
void drawIcon(QPainter& p, PageIcon icon, const QColor& color)
{
    useIconPen(p, color);
    const auto line = [&](qreal x1, qreal y1, qreal x2, qreal y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
    const auto poly = [&](std::initializer_list<QPointF> points) { drawIconPolyline(p, points); };

    switch (icon) {
    case PageIcon::Add:
        line(12, 5, 12, 19);
        line(5, 12, 19, 12);
        break;
    case PageIcon::Certificate:
        p.drawRoundedRect(QRectF(3, 4, 18, 12), 2, 2);
        line(7, 8, 13, 8);
        line(7, 11, 11, 11);
        p.drawEllipse(QPointF(16.5, 16), 2.5, 2.5);
        poly({{15, 18}, {14.5, 21.5}, {16.5, 20.5}, {18.5, 21.5}, {18, 18}});
        break;
    case PageIcon::Check:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        poly({{8, 12.5}, {11, 15.5}, {16.5, 9}});
        break;
    case PageIcon::ChevronLeft:
        poly({{15, 5}, {8, 12}, {15, 19}});
        break;
    case PageIcon::ChevronRight:
        poly({{9, 5}, {16, 12}, {9, 19}});
        break;
    case PageIcon::Clock:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        poly({{12, 7}, {12, 12}, {15.5, 14}});
        break;
    case PageIcon::Close:
        line(6, 6, 18, 18);
        line(18, 6, 6, 18);
        break;
    case PageIcon::Delete:
        line(4, 6.5, 20, 6.5);
        poly({{9, 6.5}, {9.5, 3.5}, {14.5, 3.5}, {15, 6.5}});
        poly({{6, 6.5}, {7, 20}, {17, 20}, {18, 6.5}});
        line(10, 10.5, 10, 16);
        line(14, 10.5, 14, 16);
        break;
    case PageIcon::Document:
        // One stroke draws the sheet and its fold: the outline returns to its start at 14,3, then
        // goes down to 14,7 and across to 18,7.
        poly({{14, 3}, {6, 3}, {6, 21}, {18, 21}, {18, 7}, {14, 3}, {14, 7}, {18, 7}});
        line(9, 12, 15, 12);
        line(9, 16, 15, 16);
        break;
    case PageIcon::Edit:
        poly({{4, 20}, {4.5, 16}, {15.5, 5}, {19, 8.5}, {8, 19.5}, {4, 20}});
        line(13.5, 7, 17, 10.5);
        break;
    case PageIcon::Email:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        poly({{3.5, 6.5}, {12, 13}, {20.5, 6.5}});
        break;
    case PageIcon::Error:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        line(12, 7.5, 12, 13);
        // The dot is filled without an outline, because the two-unit pen would grow its radius
        // from 1.2 to 2.2. Pen and brush stay changed, so the dot has to come after the strokes.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 16.5), 1.2, 1.2);
        break;
    case PageIcon::Folder:
        poly({{3, 7}, {3, 19}, {21, 19}, {21, 8}, {11.5, 8}, {9.5, 5}, {3, 5}, {3, 7}});
        break;
    case PageIcon::History: {
        QPainterPath arc;
        // Angles count counter-clockwise from three o'clock. The arc starts at 160 degrees and
        // runs 320 clockwise to 200, which leaves a gap of 40 degrees on the left. Without
        // arcMoveTo, arcTo would first draw a line from the path's origin.
        arc.arcMoveTo(QRectF(3, 3, 18, 18), 160);
        arc.arcTo(QRectF(3, 3, 18, 18), 160, -320);
        p.drawPath(arc);
        // The corner of the arrow head lies next to the arc's start, which is at about 3.5,8.9.
        poly({{2.5, 5.5}, {3.6, 9.3}, {7.2, 8}});
        poly({{12, 7.5}, {12, 12}, {15, 14}});
        break;
    }
    case PageIcon::Link:
        // The radius of 3.5 is half the height of 7, so the ends are half circles. The two links
        // overlap between x 11.5 and 12.5.
        p.drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
        break;
    case PageIcon::Merge:
        poly({{5, 4}, {5, 9}, {12, 14}, {12, 20}});
        poly({{19, 4}, {19, 9}, {12, 14}});
        poly({{9, 17}, {12, 20}, {15, 17}});
        break;
    case PageIcon::OpenInNew:
        poly({{18, 13}, {18, 19}, {5, 19}, {5, 6}, {11, 6}});
        poly({{14, 4}, {20, 4}, {20, 10}});
        line(20, 4, 11, 13);
        break;
    case PageIcon::Rows:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        line(3, 9.5, 21, 9.5);
        line(3, 14.5, 21, 14.5);
        break;
    case PageIcon::Search:
        p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        line(15.5, 15.5, 20.5, 20.5);
        break;
    case PageIcon::Split:
        poly({{12, 20}, {12, 11}, {5, 5}});
        line(12, 11, 19, 5);
        poly({{5, 9.5}, {5, 5}, {9.5, 5}});
        poly({{14.5, 5}, {19, 5}, {19, 9.5}});
        break;
    case PageIcon::Tab:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        poly({{3, 9.5}, {11, 9.5}, {11, 5}});
        break;
    case PageIcon::Table:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        line(3, 9.5, 21, 9.5);
        line(3, 14.5, 21, 14.5);
        line(9.5, 9.5, 9.5, 20);
        break;
    case PageIcon::Upload:
        poly({{4, 15}, {4, 20}, {20, 20}, {20, 15}});
        line(12, 4, 12, 15);
        poly({{7.5, 8.5}, {12, 4}, {16.5, 8.5}});
        break;
    case PageIcon::Warning:
        poly({{12, 3.5}, {21.5, 20}, {2.5, 20}, {12, 3.5}});
        line(12, 9.5, 12, 14);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 17), 1.1, 1.1);
        break;
    case PageIcon::Files:
        poly({{8, 3}, {17, 3}, {21, 7}, {21, 17}, {8, 17}, {8, 3}});
        poly({{4, 7}, {4, 21}, {16, 21}});
        break;
    }
}

} // namespace

void useIconPen(QPainter& p, const QColor& color)
{
    p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath fills even an open path with the current brush, so a brush left over from earlier
    // drawing would fill the polylines.
    p.setBrush(Qt::NoBrush);
}

void drawIconPolyline(QPainter& p, std::initializer_list<QPointF> points)
{
    QPainterPath path;
    auto it = points.begin();
    // The list must hold at least one point, since the first is read unchecked. A closed shape
    // repeats its first point at the end.
    path.moveTo(*it);
    for (++it; it != points.end(); ++it)
        path.lineTo(*it);
    p.drawPath(path);
}

QPixmap pageIconPixmap(PageIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    // Size 18 at a ratio of 1.5 gives 27 pixels. The lower bound of 1 avoids a null pixmap, which
    // cannot be painted on.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    // A new pixmap has undefined content, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // At 48 pixels the factor is 2, so the two-unit pen becomes 4 pixels wide.
        p.scale(pixels / 24.0, pixels / 24.0);
        drawIcon(p, icon, color);
    }
    // Set only after painting: a painter opened on a pixmap with a ratio applies that ratio
    // itself, and the drawing would be scaled twice.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon pageIcon(PageIcon icon, const QColor& color)
{
    QIcon result;
    QColor disabled = color;
    // This replaces the tint's own alpha instead of multiplying it.
    disabled.setAlphaF(0.4f);
    // Six sizes, two ratios and three modes make 36 pixmaps per icon, so a caller that needs one
    // fixed size gets by with less work through pageIconPixmap.
    for (int size : {16, 18, 20, 24, 32, 48}) {
        for (qreal dpr : {1.0, 2.0}) {
            result.addPixmap(pageIconPixmap(icon, color, size, dpr), QIcon::Normal);
            // Left to itself the style tints a selected row's icon with the
            // highlight green, and a green icon vanishes; the lists with icons
            // (ElidedComboBox) select with a light tint, on which it stays.
            result.addPixmap(pageIconPixmap(icon, color, size, dpr), QIcon::Selected);
            result.addPixmap(pageIconPixmap(icon, disabled, size, dpr), QIcon::Disabled);
        }
    }
    return result;
}

} // namespace vorda
