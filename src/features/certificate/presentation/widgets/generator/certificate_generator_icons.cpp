/*
 * Paints the generator's line icons from vector strokes, so they need no image files and can take
 * any colour, size and screen density. A request enters through one of the two public functions;
 * the icon builder calls the pixmap builder twice, for the normal and the disabled look. The
 * pixmap builder sets up the canvas, scale and pen, and the drawing helpers then add only
 * geometry, relying on that painter state being in place.
 */
#include "features/certificate/presentation/widgets/generator/certificate_generator_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace vorda {

namespace {

// The point sits at x when left is true and at x + 5 otherwise, always at height 12, the middle of
// the grid. An x of 9.5 therefore centres the chevron, as it spans 9.5 to 14.5.
void chevron(QPainter& p, double x, bool left)
{
    const double w = 5;
    QPainterPath path;
    path.moveTo(left ? x + w : x, 6);
    path.lineTo(left ? x : x + w, 12);
    path.lineTo(left ? x + w : x, 18);
    p.drawPath(path);
}

// Drawn on a 24 × 24 grid.
void draw(QPainter& p, GeneratorIcon icon)
{
    switch (icon) {
    case GeneratorIcon::eye: {
        QPainterPath path;
        // A quadratic curve goes only halfway to its control point, so the lids peak at y 7 and y
        // 17, not at 2 and 22.
        path.moveTo(2, 12);
        path.quadTo(12, 2, 22, 12);
        path.quadTo(12, 22, 2, 12);
        p.drawPath(path);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case GeneratorIcon::first:
        // The bar at 7 and chevron from 10 to 15 mirror the last icon, whose chevron spans 9 to 14
        // with its bar at 17.
        p.drawLine(QPointF(7, 6), QPointF(7, 18));
        chevron(p, 10, true);
        break;
    case GeneratorIcon::previous:
        chevron(p, 9.5, true);
        break;
    case GeneratorIcon::next:
        chevron(p, 9.5, false);
        break;
    case GeneratorIcon::last:
        chevron(p, 9, false);
        p.drawLine(QPointF(17, 6), QPointF(17, 18));
        break;
    case GeneratorIcon::photo:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawEllipse(QPointF(9, 11), 2.2, 2.2);
        p.drawLine(QPointF(13, 10), QPointF(18, 10));
        p.drawLine(QPointF(13, 14), QPointF(17, 14));
        p.drawLine(QPointF(6, 16), QPointF(12, 16));
        break;
    case GeneratorIcon::qr:
        p.drawRect(QRectF(3, 3, 7, 7));
        p.drawRect(QRectF(14, 3, 7, 7));
        p.drawRect(QRectF(3, 14, 7, 7));
        p.drawRect(QRectF(14, 14, 3, 3));
        p.drawRect(QRectF(18, 18, 3, 3));
        break;
    case GeneratorIcon::text:
        p.drawLine(QPointF(5, 5), QPointF(19, 5));
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(9, 19), QPointF(15, 19));
        break;
    case GeneratorIcon::pdf: {
        QPainterPath page;
        page.moveTo(6, 2);
        page.lineTo(14, 2);
        page.lineTo(19, 7);
        page.lineTo(19, 22);
        page.lineTo(6, 22);
        page.closeSubpath();
        p.drawPath(page);
        p.drawLine(QPointF(14, 2), QPointF(14, 7));
        p.drawLine(QPointF(14, 7), QPointF(19, 7));
        p.drawLine(QPointF(9, 13), QPointF(16, 13));
        p.drawLine(QPointF(9, 17), QPointF(16, 17));
        break;
    }
    case GeneratorIcon::check: {
        // With the 2-unit pen the ring's outer edge reaches radius 10.5, which still fits inside
        // the grid without clipping.
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        QPainterPath tick;
        tick.moveTo(7.5, 12.5);
        tick.lineTo(10.5, 15.5);
        tick.lineTo(16.5, 9);
        p.drawPath(tick);
        break;
    }
    case GeneratorIcon::error:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        // The pen's round cap turns this single point into a round dot as wide as the stroke.
        p.drawPoint(QPointF(12, 16.5));
        break;
    case GeneratorIcon::arrow:
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawLine(QPointF(14, 6), QPointF(20, 12));
        p.drawLine(QPointF(14, 18), QPointF(20, 12));
        break;
    case GeneratorIcon::folder: {
        QPainterPath path;
        path.moveTo(3, 6);
        path.lineTo(9, 6);
        path.lineTo(11, 8);
        path.lineTo(21, 8);
        path.lineTo(21, 19);
        path.lineTo(3, 19);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    }
}

} // namespace

QPixmap generatorPixmap(GeneratorIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    // The size is in logical pixels: 18 at a ratio of 2 allocates 36 × 36 device pixels. The ratio
    // must be set before the painter opens, so that drawing stays in logical units.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap holds undefined pixels, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // This maps the 24-unit grid to the requested size and scales the pen with it: at size 18 the
    // 2-unit stroke becomes 1.5 logical pixels.
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    draw(p, icon);
    return pixmap;
}

QIcon generatorIcon(GeneratorIcon icon, const QColor& color, int size)
{
    QIcon result;
    result.addPixmap(generatorPixmap(icon, color, size), QIcon::Normal);
    QColor disabled = color;
    // The alpha is replaced, not multiplied, so a colour that is already translucent also ends at
    // 0.35.
    disabled.setAlphaF(0.35f);
    result.addPixmap(generatorPixmap(icon, disabled, size), QIcon::Disabled);
    return result;
}

} // namespace vorda
