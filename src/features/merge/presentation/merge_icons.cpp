/*
 * Draws the line icons of the Merge page in code and packs them for Qt. drawIcon() paints one icon
 * on a 24-unit grid, mergeIconPixmap() scales that grid to the wanted size on a transparent
 * pixmap, and mergeIcon() collects such pixmaps in several sizes and modes into a QIcon.
 */
#include "features/merge/presentation/merge_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "core/widgets/page_icons.h"

namespace vorda {

namespace {

void drawIcon(QPainter& p, MergeIcon icon, const QColor& color)
{
    // Comes before the switch because every case relies on this pen.
    useIconPen(p, color);
    const auto line = [&](qreal x1, qreal y1, qreal x2, qreal y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
    const auto poly = [&](std::initializer_list<QPointF> points) { drawIconPolyline(p, points); };
    // Each enumerator has its own case; one added without a case would leave the pixmap
    // transparent.
    switch (icon) {
    case MergeIcon::Key:
        // The circle reaches x = 8 + 4 = 12, just where the shaft begins.
        p.drawEllipse(QPointF(8, 12), 4, 4);
        line(12, 12, 21, 12);
        line(18, 12, 18, 15.5);
        line(21, 12, 21, 15);
        break;
    case MergeIcon::Swap:
        line(4, 8, 19, 8);
        poly({{15, 4}, {19, 8}, {15, 12}});
        line(20, 16, 5, 16);
        poly({{9, 12}, {5, 16}, {9, 20}});
        break;
    case MergeIcon::Eye: {
        QPainterPath eye;
        eye.moveTo(2.5, 12);
        // A quadratic curve gets only halfway to its control point: the lid peaks at y = 7.25 and
        // the lower edge at 16.75, which leaves room for the pupil from 9 to 15.
        eye.quadTo(12, 2.5, 21.5, 12);
        eye.quadTo(12, 21.5, 2.5, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case MergeIcon::Tune:
        line(4, 7, 20, 7);
        line(4, 12, 20, 12);
        line(4, 17, 20, 17);
        p.setBrush(color);
        p.drawEllipse(QPointF(15, 7), 2, 2);
        p.drawEllipse(QPointF(8, 12), 2, 2);
        p.drawEllipse(QPointF(13, 17), 2, 2);
        break;
    case MergeIcon::Save:
        // The first point is repeated at the end to close the outline.
        poly({{4, 4}, {17, 4}, {20, 7}, {20, 20}, {4, 20}, {4, 4}});
        p.drawRect(QRectF(8, 4, 7, 5));
        p.drawRect(QRectF(7, 13, 10, 7));
        break;
    case MergeIcon::FolderOff:
        poly({{3, 7}, {3, 19}, {21, 19}, {21, 9}, {11, 9}, {9, 6}, {3, 6}, {3, 7}});
        line(3, 3, 21, 21);
        break;
    case MergeIcon::Download:
        line(12, 3, 12, 15);
        poly({{7, 10}, {12, 15}, {17, 10}});
        poly({{4, 16}, {4, 20}, {20, 20}, {20, 16}});
        break;
    case MergeIcon::Info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        line(12, 11, 12, 16.5);
        // Set after the ring is drawn, so that only the dot is filled and the ring does not cover
        // the stem.
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 7.5), 0.6, 0.6);
        break;
    case MergeIcon::Palette:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setBrush(color);
        p.drawEllipse(QPointF(8, 10), 1.3, 1.3);
        p.drawEllipse(QPointF(12, 7), 1.3, 1.3);
        p.drawEllipse(QPointF(16, 10), 1.3, 1.3);
        p.drawEllipse(QPointF(15, 15), 1.3, 1.3);
        break;
    case MergeIcon::DragHandle:
        p.setBrush(color);
        for (const qreal y : {7.0, 12.0, 17.0}) {
            p.drawEllipse(QPointF(9, y), 1.2, 1.2);
            p.drawEllipse(QPointF(15, y), 1.2, 1.2);
        }
        break;
    case MergeIcon::Join:
        p.drawRoundedRect(QRectF(2.5, 6, 7, 12), 1.5, 1.5);
        p.drawRoundedRect(QRectF(14.5, 6, 7, 12), 1.5, 1.5);
        line(9.5, 12, 14.5, 12);
        break;
    }
}

} // namespace

QPixmap mergeIconPixmap(MergeIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    // The size is in logical units: 18 at a ratio of 2 allocates 36 x 36 pixels.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    // Must precede the painter, which then works in logical units, so the scale below needs no
    // ratio in it.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    drawIcon(p, icon, color);
    return pixmap;
}

QIcon mergeIcon(MergeIcon icon, const QColor& color)
{
    QIcon out;
    QColor disabled = color;
    // Replaces the alpha of the given color instead of multiplying it.
    disabled.setAlphaF(0.38f);
    for (const int size : {16, 18, 20, 24, 32}) {
        out.addPixmap(mergeIconPixmap(icon, color, size, 2.0), QIcon::Normal);
        // not tinted with the highlight green, where a green icon vanishes
        out.addPixmap(mergeIconPixmap(icon, color, size, 2.0), QIcon::Selected);
        // Without a pixmap for this mode Qt would derive a greyed one from the normal icon.
        out.addPixmap(mergeIconPixmap(icon, disabled, size, 2.0), QIcon::Disabled);
    }
    return out;
}

} // namespace vorda
