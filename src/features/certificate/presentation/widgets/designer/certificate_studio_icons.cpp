/*
 * Paints the studio's icons from vector paths and keeps the results. studioIcon asks studioPixmap
 * for a normal and a faded picture; studioPixmap looks in its cache and on a miss has drawPixmap
 * set up a painter for draw. The two caches are function-local statics that live as long as the
 * program and have no lock, so calls belong on the GUI thread, where QPixmap is meant to be used
 * anyway. Coordinates in draw are on a 16 by 16 grid, whatever size is asked for.
 */
#include "features/certificate/presentation/widgets/designer/certificate_studio_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace vorda {

namespace {

// Each case only collects shapes in one path, which is painted once at the end. With a translucent
// colour, crossing strokes therefore do not darken where they overlap, as they would if drawn one
// by one. A new enumerator without a case would give an empty picture.
void draw(QPainter& p, StudioIcon icon, const QColor& color)
{
    QPainterPath path;
    bool filled = false;
    // Starts a subpath of its own, so it does not join what came before. It leaves the current
    // point at its end, so a shape that follows needs its own moveTo.
    const auto line = [&](double x1, double y1, double x2, double y2) {
        path.moveTo(x1, y1);
        path.lineTo(x2, y2);
    };
    switch (icon) {
    case StudioIcon::text:
        line(3, 3, 13, 3); line(8, 3, 8, 13); line(6, 13, 10, 13);
        break;
    case StudioIcon::braces:
        path.moveTo(6, 2); path.cubicTo(3, 2, 5, 7, 3, 8); path.cubicTo(5, 9, 3, 14, 6, 14);
        path.moveTo(10, 2); path.cubicTo(13, 2, 11, 7, 13, 8); path.cubicTo(11, 9, 13, 14, 10, 14);
        break;
    case StudioIcon::picture:
        path.addRoundedRect(QRectF(2, 3, 12, 10), 1.5, 1.5);
        path.moveTo(3, 12); path.lineTo(6.5, 8); path.lineTo(9, 10.5); path.lineTo(10.5, 9); path.lineTo(13, 12);
        path.addEllipse(QRectF(9.5, 4.8, 2, 2));
        break;
    case StudioIcon::portrait:
        path.addRoundedRect(QRectF(3, 2, 10, 12), 1.5, 1.5);
        path.addEllipse(QRectF(6.3, 4.5, 3.4, 3.4));
        path.moveTo(5, 12); path.cubicTo(5.5, 9, 10.5, 9, 11, 12);
        break;
    case StudioIcon::pen:
        path.moveTo(3, 13); path.lineTo(3.5, 10.5); path.lineTo(11, 3); path.lineTo(13, 5);
        path.lineTo(5.5, 12.5); path.closeSubpath();
        line(2, 14.5, 14, 14.5);
        break;
    case StudioIcon::qr:
        path.addRect(QRectF(2, 2, 5, 5)); path.addRect(QRectF(9, 2, 5, 5)); path.addRect(QRectF(2, 9, 5, 5));
        path.addRect(QRectF(9.5, 9.5, 1.5, 1.5)); path.addRect(QRectF(12.5, 12.5, 1.5, 1.5));
        path.addRect(QRectF(12.5, 9.5, 1.5, 1.5)); path.addRect(QRectF(9.5, 12.5, 1.5, 1.5));
        break;
    case StudioIcon::undo:
        path.moveTo(5, 4); path.lineTo(2.5, 6.5); path.lineTo(5, 9);
        // The shaft starts again at the arrow's tip, since the head was drawn past it. The redo
        // icon is this one mirrored, with each x replaced by 16 - x: 2.5 becomes 13.5.
        path.moveTo(2.5, 6.5); path.lineTo(10, 6.5); path.cubicTo(15, 6.5, 15, 13, 10, 13); path.lineTo(6, 13);
        break;
    case StudioIcon::redo:
        path.moveTo(11, 4); path.lineTo(13.5, 6.5); path.lineTo(11, 9);
        path.moveTo(13.5, 6.5); path.lineTo(6, 6.5); path.cubicTo(1, 6.5, 1, 13, 6, 13); path.lineTo(10, 13);
        break;
    case StudioIcon::minus:
        line(3.5, 8, 12.5, 8);
        break;
    case StudioIcon::plus:
        line(3.5, 8, 12.5, 8); line(8, 3.5, 8, 12.5);
        break;
    case StudioIcon::grid:
        path.addRect(QRectF(2.5, 2.5, 11, 11)); line(6.2, 2.5, 6.2, 13.5); line(9.8, 2.5, 9.8, 13.5);
        line(2.5, 6.2, 13.5, 6.2); line(2.5, 9.8, 13.5, 9.8);
        break;
    case StudioIcon::keyboard:
        path.addRoundedRect(QRectF(1.5, 4, 13, 8), 1.5, 1.5);
        // Strokes of 0.1 units with round caps come out as dots about as wide as the pen, which
        // gives the keys without needing filled shapes.
        for (double x : {4.0, 6.7, 9.4, 12.0}) line(x, 6.5, x + 0.1, 6.5);
        line(5, 9.5, 11, 9.5);
        break;
    case StudioIcon::layers:
        path.moveTo(8, 2); path.lineTo(14, 5); path.lineTo(8, 8); path.lineTo(2, 5); path.closeSubpath();
        path.moveTo(2, 8); path.lineTo(8, 11); path.lineTo(14, 8);
        path.moveTo(2, 11); path.lineTo(8, 14); path.lineTo(14, 11);
        break;
    case StudioIcon::sliders:
        line(2, 4, 14, 4); line(2, 8, 14, 8); line(2, 12, 14, 12);
        path.addEllipse(QRectF(9, 2.5, 3, 3)); path.addEllipse(QRectF(4, 6.5, 3, 3)); path.addEllipse(QRectF(8, 10.5, 3, 3));
        break;
    case StudioIcon::cards:
        path.addRoundedRect(QRectF(2, 6, 12, 8), 1.5, 1.5); line(3.5, 4, 12.5, 4); line(5, 2, 11, 2);
        break;
    case StudioIcon::save:
        path.moveTo(2.5, 2.5); path.lineTo(11, 2.5); path.lineTo(13.5, 5); path.lineTo(13.5, 13.5);
        path.lineTo(2.5, 13.5); path.closeSubpath();
        path.addRect(QRectF(5, 2.5, 5, 3.5)); path.addRect(QRectF(5, 9, 6, 4.5));
        break;
    case StudioIcon::dots:
        // The three circles are filled and have no outline; this is the one icon that does not use
        // the pen.
        filled = true;
        for (double y : {3.5, 8.0, 12.5}) path.addEllipse(QPointF(8, y), 1.3, 1.3);
        break;
    case StudioIcon::eye:
    case StudioIcon::eyeOff:
        path.moveTo(1.5, 8); path.cubicTo(4, 3.5, 12, 3.5, 14.5, 8); path.cubicTo(12, 12.5, 4, 12.5, 1.5, 8);
        path.addEllipse(QPointF(8, 8), 2, 2);
        // Both eye icons share the outline, and the closed one adds a slash across it.
        if (icon == StudioIcon::eyeOff)
            line(3, 13.5, 13, 2.5);
        break;
    case StudioIcon::lockOpen:
    case StudioIcon::lockClosed:
        path.addRoundedRect(QRectF(3, 7, 10, 7), 1.5, 1.5);
        path.moveTo(5.2, 7);
        path.lineTo(5.2, 5);
        path.cubicTo(5.2, 1.3, 10.8, 1.3, 10.8, 5);
        // The shackle's right leg ends at y 5, two units above the body. The closed lock carries
        // it down to the body's top edge at y 7.
        if (icon == StudioIcon::lockClosed)
            path.lineTo(10.8, 7);
        break;
    case StudioIcon::close:
        line(4, 4, 12, 12); line(12, 4, 4, 12);
        break;
    case StudioIcon::copy:
        path.addRoundedRect(QRectF(5, 5, 8.5, 8.5), 1.5, 1.5);
        // The rear sheet is drawn as an open outline that stops short of the front one, so no line
        // shows through the unfilled front sheet.
        path.moveTo(3, 10.5); path.lineTo(2.5, 10.5); path.lineTo(2.5, 2.5); path.lineTo(10.5, 2.5); path.lineTo(10.5, 3);
        break;
    case StudioIcon::bin:
        line(2.5, 4.5, 13.5, 4.5); path.moveTo(6, 4.5); path.lineTo(6.5, 2.5); path.lineTo(9.5, 2.5); path.lineTo(10, 4.5);
        path.moveTo(4, 4.5); path.lineTo(5, 14); path.lineTo(11, 14); path.lineTo(12, 4.5);
        line(7, 7, 7, 11.5); line(9, 7, 9, 11.5);
        break;
    case StudioIcon::swap:
        path.moveTo(11, 2.5); path.lineTo(13.5, 5); path.lineTo(11, 7.5); line(13.5, 5, 3, 5);
        path.moveTo(5, 8.5); path.lineTo(2.5, 11); path.lineTo(5, 13.5); line(2.5, 11, 13, 11);
        break;
    case StudioIcon::folder:
        path.moveTo(1.5, 4); path.lineTo(6, 4); path.lineTo(7.5, 5.5); path.lineTo(14.5, 5.5); path.lineTo(14.5, 13);
        path.lineTo(1.5, 13); path.closeSubpath();
        break;
    case StudioIcon::upload:
        line(8, 11, 8, 2.5); path.moveTo(4.5, 6); path.lineTo(8, 2.5); path.lineTo(11.5, 6);
        path.moveTo(2.5, 11); path.lineTo(2.5, 13.5); path.lineTo(13.5, 13.5); path.lineTo(13.5, 11);
        break;
    case StudioIcon::download:
        line(8, 2.5, 8, 10.5); path.moveTo(4.5, 7); path.lineTo(8, 10.5); path.lineTo(11.5, 7);
        path.moveTo(2.5, 11); path.lineTo(2.5, 13.5); path.lineTo(13.5, 13.5); path.lineTo(13.5, 11);
        break;
    case StudioIcon::refresh:
        // arcMoveTo puts the pen on the circle first; arcTo alone would add a line from the
        // current point to the arc's start. The sweep runs 300 degrees counter-clockwise from 60,
        // leaving a gap at the upper right for the arrow head.
        path.arcMoveTo(QRectF(3, 3, 10, 10), 60); path.arcTo(QRectF(3, 3, 10, 10), 60, 300);
        path.moveTo(10.5, 1.8); path.lineTo(10.8, 4.8); path.lineTo(7.8, 5);
        break;
    case StudioIcon::bold:
        path.moveTo(4.5, 2.5); path.lineTo(9, 2.5); path.cubicTo(12.5, 2.5, 12.5, 7.5, 9, 7.5); path.lineTo(4.5, 7.5);
        path.moveTo(4.5, 7.5); path.lineTo(9.5, 7.5); path.cubicTo(13.5, 7.5, 13.5, 13.5, 9.5, 13.5);
        // The last two segments run along the bottom and up to the top left corner, which draws
        // the stem for both bowls.
        path.lineTo(4.5, 13.5); path.lineTo(4.5, 2.5);
        break;
    case StudioIcon::italic:
        line(7, 2.5, 12, 2.5); line(4, 13.5, 9, 13.5); line(9.5, 2.5, 6.5, 13.5);
        break;
    case StudioIcon::alignLeft:
        line(2, 3.5, 14, 3.5); line(2, 6.5, 10, 6.5); line(2, 9.5, 14, 9.5); line(2, 12.5, 10, 12.5);
        break;
    case StudioIcon::alignCenter:
        line(2, 3.5, 14, 3.5); line(4, 6.5, 12, 6.5); line(2, 9.5, 14, 9.5); line(4, 12.5, 12, 12.5);
        break;
    case StudioIcon::alignRight:
        line(2, 3.5, 14, 3.5); line(6, 6.5, 14, 6.5); line(2, 9.5, 14, 9.5); line(6, 12.5, 14, 12.5);
        break;
    case StudioIcon::landscape:
        path.addRoundedRect(QRectF(1.5, 4, 13, 8), 1.2, 1.2);
        break;
    case StudioIcon::portraitFrame:
        path.addRoundedRect(QRectF(4, 1.5, 8, 13), 1.2, 1.2);
        break;
    case StudioIcon::info:
        path.addEllipse(QRectF(2, 2, 12, 12)); line(8, 7.2, 8, 11.2); line(8, 4.8, 8, 5);
        break;
    case StudioIcon::check:
        path.addEllipse(QRectF(2, 2, 12, 12)); path.moveTo(5, 8.2); path.lineTo(7.2, 10.3); path.lineTo(11, 6);
        break;
    case StudioIcon::sparkle:
        path.moveTo(8, 1.5); path.cubicTo(8.5, 6.5, 9.5, 7.5, 14.5, 8); path.cubicTo(9.5, 8.5, 8.5, 9.5, 8, 14.5);
        path.cubicTo(7.5, 9.5, 6.5, 8.5, 1.5, 8); path.cubicTo(6.5, 7.5, 7.5, 6.5, 8, 1.5);
        break;
    case StudioIcon::document:
        path.moveTo(3.5, 1.5); path.lineTo(9.5, 1.5); path.lineTo(12.5, 4.5); path.lineTo(12.5, 14.5);
        path.lineTo(3.5, 14.5); path.closeSubpath(); line(6, 8, 10, 8); line(6, 11, 10, 11);
        break;
    case StudioIcon::badge:
        path.addRoundedRect(QRectF(1.5, 3, 13, 10), 1.5, 1.5); path.addEllipse(QRectF(3.8, 5.5, 3.2, 3.2));
        line(9, 6, 12.5, 6); line(9, 8.5, 12.5, 8.5); line(3.5, 11, 12.5, 11);
        break;
    case StudioIcon::slides:
        path.addRoundedRect(QRectF(1.5, 2.5, 13, 9), 1.2, 1.2); line(8, 11.5, 8, 14); line(5.5, 14, 10.5, 14);
        path.moveTo(6.5, 5); path.lineTo(10, 7); path.lineTo(6.5, 9); path.closeSubpath();
        break;
    case StudioIcon::centreH:
        line(8, 1.5, 8, 14.5); path.addRect(QRectF(3.5, 5, 9, 6));
        break;
    case StudioIcon::centreV:
        line(1.5, 8, 14.5, 8); path.addRect(QRectF(5, 3.5, 6, 9));
        break;
    }
    // The pen width is in grid units and scales with the painter: 1.4 units become 1.925 px at
    // size 22.
    p.setPen(filled ? QPen(Qt::NoPen) : QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
    p.drawPath(path);
}

} // namespace

namespace {

// Drawn once per icon, colour and size: panels set the same icons on every
// refresh, and a large design's layer rows would otherwise redraw them all.
quint64 iconKey(StudioIcon icon, const QColor& color, int size)
{
    // The colour takes the low 32 bits, the size the next 16 and the icon the bits from 48 up, so
    // the parts cannot overlap while the size is below 65536. The colour includes its alpha, which
    // keeps a faded picture apart from the full one.
    return (quint64(static_cast<int>(icon)) << 48) | (quint64(size & 0xFFFF) << 32) | quint64(color.rgba());
}

// Bounds a cache by emptying it whole once it holds more than 1024 entries; the entries in use are
// then drawn again on demand. Pictures already handed out stay valid, because QPixmap and QIcon
// share their data by reference count.
template <typename T>
void remember(QHash<quint64, T>& cache, quint64 key, const T& value)
{
    if (cache.size() > 1024)
        cache.clear();
    cache.insert(key, value);
}

// Declared ahead because studioPixmap calls it before its definition. Both unnamed namespace
// blocks are the same namespace within this source, so declaration and definition match.
QPixmap drawPixmap(StudioIcon icon, const QColor& color, int size);

} // namespace

QPixmap studioPixmap(StudioIcon icon, const QColor& color, int size)
{
    static QHash<quint64, QPixmap> cache;
    const quint64 key = iconKey(icon, color, size);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QPixmap pixmap = drawPixmap(icon, color, size);
    remember(cache, key, pixmap);
    return pixmap;
}

QIcon studioIcon(StudioIcon icon, const QColor& color)
{
    static QHash<quint64, QIcon> cache;
    // Size 0 fills the key's size field, as an icon is built from 16 px pictures whatever size it
    // is shown at. It cannot clash with a pixmap's key because the two caches are separate.
    const quint64 key = iconKey(icon, color, 0);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QIcon result;
    result.addPixmap(studioPixmap(icon, color, 16));
    // An explicit disabled picture keeps the widget style from generating its own grey one. The
    // factor multiplies the colour's own alpha, so 0.8 becomes 0.28.
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.35f);
    result.addPixmap(studioPixmap(icon, faded, 16), QIcon::Disabled);
    remember(cache, key, result);
    return result;
}

namespace {

// Size 22 gives a pixmap of 44 by 44 device pixels. The ratio is set before the painter is opened,
// so the painter works in 22 logical units, and the scale of 22 / 16 = 1.375 then maps the 16-unit
// grid onto them.
QPixmap drawPixmap(StudioIcon icon, const QColor& color, int size)
{
    constexpr qreal dpr = 2.0;
    QPixmap pixmap(qRound(size * dpr), qRound(size * dpr));
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined, so it must be cleared before strokes are laid on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    draw(p, icon, color);
    return pixmap;
}

} // namespace

StudioIcon elementTypeIcon(CertificateElementType type)
{
    switch (type) {
    case CertificateElementType::text:
        return StudioIcon::text;
    case CertificateElementType::variable:
        return StudioIcon::braces;
    case CertificateElementType::image:
        return StudioIcon::picture;
    case CertificateElementType::imageVariable:
        return StudioIcon::portrait;
    case CertificateElementType::signature:
        return StudioIcon::pen;
    // Leaves the switch for the final return, which also gives a value outside the enumeration an
    // icon.
    case CertificateElementType::qrCode:
        break;
    }
    return StudioIcon::qr;
}

} // namespace vorda
