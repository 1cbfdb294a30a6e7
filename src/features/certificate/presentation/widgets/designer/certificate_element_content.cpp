/*
 * Turns a certificate element and an optional data row into what the canvas shows, then paints it.
 * The first stage settles the kind, text and picture source in a CertificateElementDisplay; the
 * second takes that display with a frame size in pixels and a scale in pixels per millimetre, and
 * draws from the frame's top-left corner. Decoded pictures, page text layouts and QR codes sit in
 * caches shared by all elements and kept between paints, so a repaint with unchanged values can
 * reuse them. Element sizes are in millimetres, page text layout in points and drawing in pixels.
 */
#include "features/certificate/presentation/widgets/designer/certificate_element_content.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QUrl>
#include <QPainterPath>
#include <QTextLayout>

#include "core/utils/vorda_error.h"
#include "features/certificate/models/certificate_placeholders.h"
#include "features/certificate/services/certificate_pdf_fonts.h"
#include "features/certificate/services/certificate_pdf_service.h"
#include "features/certificate/services/certificate_qr_code.h"
#include "features/certificate/services/certificate_text_layout.h"

namespace vorda {

namespace {

namespace ph = certificate_placeholders;

const QColor kAccent(0x10, 0x7C, 0x41);
constexpr double kPointsPerMm = 2.834645669291339;

bool fileExists(const std::optional<QString>& path)
{
    // An empty path and a directory both count as missing. The disk is asked on each call, so a
    // file that appears or goes is noticed the next time a display is built.
    return path && !path->isEmpty() && QFileInfo(*path).isFile();
}

bool hasBytes(const std::optional<QByteArray>& bytes)
{
    return bytes && !bytes->isEmpty();
}

// Decoded pictures. Bytes are looked up by their shared buffer first (the
// entry keeps it alive so the address cannot be reused), then by content, so
// equal pictures in separate buffers decode once; files by path, time and size.
struct PictureCache {
    struct ByBytes {
        QByteArray bytes;
        QImage image;
    };
    QHash<const char*, ByBytes> byBytes;
    // QCache drops the least recently used entries once their costs pass the limit, here 65536 KiB
    // or 64 MiB of decoded pixels; the key's own bytes are not counted.
    QCache<QByteArray, QImage> byContent{64 * 1024}; // cost in KiB
    QCache<QString, QImage> byFile{64 * 1024}; // cost in KiB

    static QImage decode(const QByteArray& bytes)
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Turns the picture as its orientation metadata says, as for a photo taken with the camera
        // on its side. Unreadable bytes give a null image, which drawPicture skips.
        reader.setAutoTransform(true);
        return reader.read();
    }

    QImage fromBytes(const QByteArray& bytes)
    {
        if (const auto it = byBytes.constFind(bytes.constData()); it != byBytes.constEnd() && it->bytes.size() == bytes.size())
            return it->image;
        // Each entry holds a buffer alive, so the map is emptied once it has 65 entries. Pictures
        // still in byContent are then found by content and need no new decoding.
        if (byBytes.size() > 64)
            byBytes.clear();
        QImage image;
        if (const QImage* hit = byContent.object(bytes)) {
            image = *hit;
        } else {
            image = decode(bytes);
            // The cache owns the pointer and deletes it at once if its cost is over the limit,
            // which is why the caller gets the separate value. The cost is at least 1, so null
            // images from failed decodes count as well, and they are not tried again while they
            // stay.
            byContent.insert(bytes, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
        }
        byBytes.insert(bytes.constData(), {bytes, image});
        return image;
    }

    QImage fromFile(const QString& path)
    {
        const QFileInfo info(path);
        // A file saved again gets a new time or size and so a new key; the old picture stays until
        // the cache pushes it out.
        const QString key = path + u'|' + QString::number(info.lastModified().toMSecsSinceEpoch()) + u'|'
            + QString::number(info.size());
        if (const QImage* hit = byFile.object(key))
            return *hit;
        QImageReader reader(path);
        reader.setAutoTransform(true);
        auto* image = new QImage(reader.read());
        // Taken before insert, which may delete the image: 5000 × 4000 pixels at 4 bytes make
        // 78125 KiB, over the 65536 limit. QImage shares its pixels, so the copy is cheap.
        const QImage copy = *image;
        byFile.insert(key, image, std::max<qsizetype>(1, image->sizeInBytes() / 1024));
        return copy;
    }
};

PictureCache& pictures()
{
    static PictureCache cache;
    return cache;
}

QImage pictureOf(const CertificateElementDisplay& display)
{
    if (hasBytes(display.bytes))
        return pictures().fromBytes(*display.bytes);
    if (display.path)
        return pictures().fromFile(*display.path);
    return {};
}

void drawPicture(QPainter& painter, const QImage& image, const QRectF& box, CertificateBoxFit fit, double radius)
{
    if (image.isNull() || box.isEmpty())
        return;
    painter.save();
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        // Intersecting keeps the clip already set on the painter; replacing it would let the
        // picture draw outside the area being painted.
        painter.setClipPath(clip, Qt::IntersectClip);
    } else {
        painter.setClipRect(box, Qt::IntersectClip);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF target = box;
    if (fit != CertificateBoxFit::fill) {
        const double sx = box.width() / image.width();
        const double sy = box.height() / image.height();
        // A 200 × 200 image in a 100 × 50 box has factors 0.5 and 0.25: cover takes 0.5 and the
        // clip cuts 25 px off top and bottom, the other fit takes 0.25 and leaves 25 px free at
        // each side.
        const double k = fit == CertificateBoxFit::cover ? std::max(sx, sy) : std::min(sx, sy);
        const QSizeF size(image.width() * k, image.height() * k);
        target = QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                        size.height());
    }
    painter.drawImage(target, image);
    painter.restore();
}

QFont fontFor(const QPainter& painter, const CertificateElement& element, double pixels)
{
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96.0;
    // Point size keeps fractional pixels that setPixelSize would round.
    return CertificatePdfFonts::font(element.fontFamily, std::max(0.1, pixels * 72.0 / dpi), element.isBold,
                                     element.isItalic);
}

QString lineBreaks(QString text)
{
    // QTextLayout breaks at the line separator, not at a plain newline. The pair goes first, or
    // each Windows line end would turn into two breaks.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', QChar::LineSeparator);
    return text;
}

struct Block {
    QTextLayout layout;
    double width = 0;
    double height = 0;
};

// Lays the text out without wrapping: each line as it stands.
void layOut(Block& block, const QFont& font, const QString& text, CertificateTextAlign align)
{
    block.layout.setText(lineBreaks(text));
    block.layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    block.layout.setTextOption(option);
    QList<QTextLine> lines;
    double y = 0;
    double widest = 0;
    block.layout.beginLayout();
    for (QTextLine line = block.layout.createLine(); line.isValid(); line = block.layout.createLine()) {
        // Without wrapping a line still needs a width; a wide one keeps it whole.
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        lines.append(line);
    }
    block.layout.endLayout();
    block.width = widest;
    block.height = y;
    for (QTextLine& line : lines) {
        // With a widest line of 100 and a line of 60, 40 is free: centred text starts at 20,
        // right-aligned at 40. This aligns lines within the block; drawBlock then aligns the block
        // in its box.
        const double free = block.width - line.naturalTextWidth();
        double x = 0;
        if (align == CertificateTextAlign::center)
            x = free / 2;
        else if (align == CertificateTextAlign::right)
            x = free;
        line.setPosition(QPointF(x, line.position().y()));
    }
}

// Draws the block scaled down (never up) into `box` when too tall or too wide.
void drawBlock(QPainter& painter, Block& block, const QRectF& box, CertificateTextAlign align, const QColor& color)
{
    if (block.height <= 0 || block.width <= 0)
        return;
    // One factor for both directions keeps the letters' shape. A 200 × 20 block in a 100 × 30 box
    // gives min(1, 1.5, 0.5) = 0.5.
    const double scale = std::min({1.0, box.height() / block.height, box.width() / block.width});
    if (!(scale > 0))
        return;
    const double width = block.width * scale;
    double left = box.left();
    if (align == CertificateTextAlign::center)
        left += (box.width() - width) / 2;
    else if (align == CertificateTextAlign::right)
        left += box.width() - width;
    const double top = box.top() + (box.height() - block.height * scale) / 2;
    painter.save();
    painter.setPen(color);
    painter.translate(left, top);
    painter.scale(scale, scale);
    block.layout.draw(&painter, QPointF(0, 0));
    painter.restore();
}

// Page layouts by everything that decides them: elements that show the same
// text in the same box and face share one, and a repaint lays out nothing.
const CertificateTextLayout& textLayoutFor(const CertificateElement& element, const QString& text, const QSizeF& boxPt)
{
    static QCache<QString, CertificateTextLayout> cache(4096);
    // 17 significant digits tell any two different doubles apart, so nearly equal boxes get
    // separate layouts. The colour is left out because it is set when drawing. A new property that
    // affects the layout must be added here, or an old layout would be shown for it.
    const QString key = element.fontFamily + u'|' + QString::number(element.fontSize, 'g', 17) + u'|'
        + QChar(u'0' + int(element.autoShrink)) + QChar(u'0' + int(element.isBold)) + QChar(u'0' + int(element.isItalic))
        + QChar(u'0' + int(element.textAlign)) + u'|' + QString::number(boxPt.width(), 'g', 17) + u'|'
        + QString::number(boxPt.height(), 'g', 17) + u'|' + text;
    if (CertificateTextLayout* hit = cache.object(key))
        return *hit;
    auto* laid = new CertificateTextLayout(element, text, boxPt);
    cache.insert(key, laid);
    // The reference points into the cache: use it before the next call, which may push the entry
    // out.
    return *laid;
}

// The element's own page layout (the one its PDF page prints), drawn at
// the canvas scale, so the preview breaks its lines at the same words.
void paintTextBlock(QPainter& painter, const CertificateElement& element, const QString& text, double scale)
{
    // The box is in points and free of the canvas scale, so zooming finds the same cached layout
    // and the same line breaks.
    const QSizeF boxPt(element.width * kPointsPerMm, element.height * kPointsPerMm);
    if (!(boxPt.width() > 0) || !(boxPt.height() > 0) || !(scale > 0))
        return;
    const CertificateTextLayout& laid = textLayoutFor(element, text, boxPt);
    if (laid.isEmpty())
        return;
    const double pixelsPerPoint = scale / kPointsPerMm;
    painter.save();
    painter.setPen(element.color());
    // The product applies left to right: toBox places the layout in the box in points, then the
    // scale turns points into pixels. The true argument adds this to the painter's transform;
    // replacing that would lose the element's place on the canvas.
    painter.setTransform(laid.toBox() * QTransform::fromScale(pixelsPerPoint, pixelsPerPoint), true);
    laid.layout().draw(&painter, QPointF(0, 0));
    painter.restore();
}

void paintPen(QPainter& painter, const QRectF& box, const QColor& color)
{
    QPainterPath pen;
    const double s = box.width();
    pen.moveTo(box.left() + s * 0.15, box.bottom() - s * 0.15);
    pen.lineTo(box.left() + s * 0.25, box.bottom() - s * 0.4);
    pen.lineTo(box.left() + s * 0.7, box.top() + s * 0.15);
    pen.lineTo(box.left() + s * 0.85, box.top() + s * 0.3);
    pen.lineTo(box.left() + s * 0.4, box.bottom() - s * 0.25);
    pen.closeSubpath();
    painter.save();
    painter.setPen(QPen(color, std::max(1.0, s / 12)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pen);
    painter.drawLine(QPointF(box.left() + s * 0.1, box.bottom() - s * 0.05),
                     QPointF(box.right() - s * 0.1, box.bottom() - s * 0.05));
    painter.restore();
}

void paintSignatureText(QPainter& painter, const CertificateElement& element, const QString& text, const QSizeF& size,
                        double scale)
{
    // The text takes 85 % of its usual size, which leaves room for the pen: 20 px become 17.
    const double pixels = std::clamp(certificateTextPixels(certificateTextPoints(element, text), scale) * 0.85, 6.0, 36.0);
    const QFont font = fontFor(painter, element, pixels);
    Block block;
    layOut(block, font, text, element.textAlign);
    const double icon = std::clamp(scale * 16 / 3, 12.0, 24.0);
    // Only the width can shrink the text here. A 200 × 20 block in a 100 px wide frame gets 0.5,
    // so 10 px of height are reserved and drawBlock arrives at the same 0.5.
    const double textScale = block.width > size.width() && block.width > 0 ? size.width() / block.width : 1.0;
    const double column = icon + 2 + block.height * textScale;
    // Pen, 2 px gap and text are centred as one column; in a low frame top turns negative and the
    // column sticks out equally above and below.
    const double top = (size.height() - column) / 2;
    QColor penColor = element.color();
    penColor.setAlphaF(penColor.alphaF() * 0.6f);
    paintPen(painter, QRectF((size.width() - icon) / 2, top, icon, icon), penColor);
    drawBlock(painter, block, QRectF(0, top + icon + 2, size.width(), block.height * textScale), element.textAlign,
              element.color());
}

void paintPictureIcon(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setPen(QPen(color, 1.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 2, -1, -2), 2, 2);
    QPainterPath hill;
    hill.moveTo(box.left() + 3, box.bottom() - 4);
    hill.lineTo(box.left() + box.width() * 0.4, box.top() + box.height() * 0.5);
    hill.lineTo(box.left() + box.width() * 0.6, box.top() + box.height() * 0.65);
    hill.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.55);
    hill.lineTo(box.right() - 3, box.bottom() - 4);
    painter.drawPath(hill);
    painter.drawEllipse(QPointF(box.left() + box.width() * 0.7, box.top() + box.height() * 0.35), 1.5, 1.5);
    painter.restore();
}

void paintPortraitIcon(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double s = box.width();
    painter.drawEllipse(QPointF(box.center().x(), box.top() + s * 0.33), s * 0.2, s * 0.2);
    QPainterPath body;
    body.moveTo(box.left() + s * 0.15, box.bottom() - s * 0.08);
    body.cubicTo(box.left() + s * 0.15, box.top() + s * 0.55, box.right() - s * 0.15, box.top() + s * 0.55,
                 box.right() - s * 0.15, box.bottom() - s * 0.08);
    body.closeSubpath();
    painter.drawPath(body);
    painter.restore();
}

void paintQrIcon(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setPen(QPen(color, std::max(1.0, box.width() / 14)));
    painter.setBrush(Qt::NoBrush);
    const double c = box.width() * 0.36;
    for (const QPointF corner : {box.topLeft(), QPointF(box.right() - c, box.top()), QPointF(box.left(), box.bottom() - c)}) {
        painter.drawRect(QRectF(corner, QSizeF(c, c)).adjusted(1, 1, -1, -1));
        painter.fillRect(QRectF(corner, QSizeF(c, c)).adjusted(c * 0.33, c * 0.33, -c * 0.33, -c * 0.33), color);
    }
    painter.fillRect(QRectF(box.right() - c * 0.8, box.bottom() - c * 0.8, c * 0.5, c * 0.5), color);
    painter.restore();
}

void paintPlaceholderBox(QPainter& painter, const QRectF& box, const QColor& fill, const QColor& border, double width)
{
    painter.save();
    painter.setPen(QPen(border, width));
    painter.setBrush(fill);
    painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), 4, 4);
    painter.restore();
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Encoded codes by content, a text too long for a code as nothing.
const std::optional<CertificateQrCode>& qrCodeFor(const QString& content)
{
    static QCache<QString, std::optional<CertificateQrCode>> cache(2048);
    if (const std::optional<CertificateQrCode>* hit = cache.object(content))
        return *hit;
    // Stays empty when encode throws a VordaError. The empty result is cached like a code, so a
    // text that cannot be encoded is not tried again at each paint.
    auto* code = new std::optional<CertificateQrCode>;
    try {
        *code = CertificateQrCode::encode(content);
    } catch (const VordaError&) {
    }
    cache.insert(content, code);
    return *code;
}

void paintQr(QPainter& painter, const CertificateElement& element, const QString& content, const QSizeF& size,
             double scale)
{
    const QRectF frame(QPointF(0, 0), size);
    const std::optional<CertificateQrCode>& code = qrCodeFor(content);
    // The icon stands in for a code that could not be made, so the element still shows where it
    // is. A height of 20 mm at scale 3 gives 20 × 3 × 0.65 = 39 px.
    if (!code) {
        const double side = std::clamp(element.height * scale * 0.65, 16.0, 60.0);
        paintQrIcon(painter, QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side),
                    element.color());
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 15));
    painter.drawRoundedRect(frame.adjusted(0, 1, 0, 1), 4, 4);
    painter.setPen(QPen(withAlpha(element.color(), 0.25), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QRectF inner = frame.adjusted(4, 4, -4, -4);
    const double side = std::min(inner.width(), inner.height());
    // The 4 px margins can use up a small frame: 8 px or less in either direction leaves no side,
    // and only the card is drawn.
    if (side > 0) {
        // Whole pixels per module keep the code crisp enough to scan.
        const QRectF square(inner.center().x() - side / 2, inner.center().y() - side / 2, side, side);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(element.color());
        painter.setPen(Qt::NoPen);
        // Aliased rectangles meet edge to edge like the print's single path,
        // and fill several times faster.
        const QList<QRectF> modules = code->rects(square);
        painter.drawRects(modules.constData(), int(modules.size()));
    }
    painter.restore();
}

} // namespace

QImage certificateCanvasPicture(const std::optional<QByteArray>& bytes, const std::optional<QString>& path)
{
    // Embedded bytes first, then a file that exists, else a null image. The result comes from the
    // same caches the element painting uses.
    if (hasBytes(bytes))
        return pictures().fromBytes(*bytes);
    if (fileExists(path))
        return pictures().fromFile(*path);
    return {};
}

void paintCertificatePicture(QPainter& painter, const QImage& image, const QRectF& box, CertificateBoxFit fit,
                             double radius)
{
    drawPicture(painter, image, box, fit, radius);
}

QString certificateFallbackQrAddress()
{
    // the host of the verification pattern, so the address lives in one place
    const QUrl pattern(certificateVerificationQrPattern());
    return pattern.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString certificateCanvasQrContent(const CertificateElement& element, const std::optional<CertificateRowValues>& row)
{
    // Without a row the pattern is used as written, placeholders included, so the preview has
    // something to encode.
    QString content = row ? ph::_interpolate(element.qrPattern, *row) : element.qrPattern;
    // Reached when the pattern is empty or its placeholders came to nothing. The variable needs a
    // row; without one the fallback address is next.
    if (content.isEmpty() && row && !element.variableName.isEmpty())
        content = ph::_lookupValue(*row, element.variableName).value_or(QString());
    if (content.isEmpty())
        content = certificateFallbackQrAddress();
    return content;
}

// Needs no painter, so it can run outside a paint. Pictures are only located here, as bytes or a
// path; decoding waits until pictureOf runs during painting.
CertificateElementDisplay certificateElementDisplay(const CertificateElement& element,
                                                    const std::optional<CertificateRowValues>& row,
                                                    const std::optional<QString>& excelDirectory)
{
    using Kind = CertificateElementDisplay::Kind;
    CertificateElementDisplay d;
    d.fit = element.boxFit();
    // Sets the kind and at most one source. Non-empty bytes win over a file, so an embedded
    // picture keeps showing when its file is gone.
    const auto picture = [&](Kind found, Kind missing) {
        if (hasBytes(element.imageBytes)) {
            d.kind = found;
            d.bytes = element.imageBytes;
        } else if (fileExists(element.imagePath)) {
            d.kind = found;
            d.path = element.imagePath;
        } else {
            d.kind = missing;
        }
    };
    switch (element.type) {
    case CertificateElementType::text:
        d.kind = Kind::textBlock;
        d.text = row ? ph::_interpolate(element.text, *row) : element.text;
        break;
    case CertificateElementType::variable: {
        d.kind = Kind::textBlock;
        // The braced name stands for the value when there is no row or the lookup finds nothing: a
        // variable called name shows as {name}.
        const QString braced = u'{' + element.variableName + u'}';
        d.text = row ? ph::_lookupValue(*row, element.variableName).value_or(braced) : braced;
        break;
    }
    case CertificateElementType::image:
        picture(Kind::picture, Kind::picturePlaceholder);
        if (d.kind == Kind::picturePlaceholder)
            d.text = QStringLiteral("Logo/Gambar");
        break;
    case CertificateElementType::imageVariable: {
        const std::optional<QString> value = row ? ph::_lookupValue(*row, element.variableName) : std::nullopt;
        // A photo named by the row wins over the element's own picture. If its file is not there,
        // the search goes on below, where the element's picture serves as the default.
        if (row) {
            const std::optional<QString> resolved = element.resolveDynamicImagePath(value, excelDirectory);
            if (fileExists(resolved)) {
                d.kind = Kind::photo;
                d.path = resolved;
                break;
            }
        }
        picture(Kind::photo, Kind::photoPlaceholder);
        if (d.kind == Kind::photoPlaceholder) {
            d.text = u'{' + (element.variableName.isEmpty() ? QStringLiteral("Foto") : element.variableName) + u'}';
            // Shows the row's value when there is one, so the user can see which photo was asked
            // for.
            d.secondLine = value && !value->isEmpty() ? *value : QStringLiteral("foto.png");
        }
        break;
    }
    case CertificateElementType::signature:
        picture(Kind::signaturePicture, Kind::signatureText);
        // Overrides the element's own fit set at the top, so a signature picture is neither
        // cropped nor stretched.
        d.fit = CertificateBoxFit::contain;
        if (d.kind == Kind::signatureText)
            d.text = element.text.isEmpty() ? QStringLiteral("Tanda Tangan Digital") : element.text;
        break;
    case CertificateElementType::qrCode:
        d.kind = Kind::qrCode;
        d.text = certificateCanvasQrContent(element, row);
        break;
    }
    return d;
}

double certificateTextPoints(const CertificateElement& element, const QString& shownText)
{
    // Takes the size from the PDF service so that screen and print follow one rule. Pass the text
    // as shown, with placeholders already filled in, since the service is given it to find the
    // size.
    return CertificatePdfService::_textFontSize(element, shownText);
}

double certificateTextPixels(double points, double scale)
{
    // 12 pt at scale 3 is 3 / 2.8346 × 12 = 12.7 px. NaN is caught first because std::clamp would
    // pass it through.
    const double px = scale / kPointsPerMm * points;
    return std::isnan(px) ? 4.0 : std::clamp(px, 4.0, 140.0);
}

void paintCertificateElementContent(QPainter& painter, const CertificateElement& element,
                                    const CertificateElementDisplay& display, const QSizeF& size, double scale)
{
    using Kind = CertificateElementDisplay::Kind;
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    const QRectF frame(QPointF(0, 0), size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Applied case by case below: the two placeholder boxes leave it out, so an element set nearly
    // invisible still shows its placeholder at full strength.
    const double opacity = std::clamp(element.opacity, 0.0, 1.0);
    switch (display.kind) {
    case Kind::textBlock:
        painter.setOpacity(opacity);
        paintTextBlock(painter, element, display.text, scale);
        break;
    case Kind::signatureText:
        painter.setOpacity(opacity);
        paintSignatureText(painter, element, display.text, size, scale);
        break;
    case Kind::picture:
    case Kind::signaturePicture:
        painter.setOpacity(opacity);
        // A picture that fails to decode comes back null and leaves the frame blank; the
        // placeholder kind depends on whether a source is present, not on whether it can be read.
        drawPicture(painter, pictureOf(display), frame, display.fit, 0);
        break;
    case Kind::photo:
        painter.setOpacity(opacity);
        drawPicture(painter, pictureOf(display), frame, display.fit, 2);
        break;
    case Kind::picturePlaceholder: {
        const QColor grey(0x80, 0x80, 0x80);
        paintPlaceholderBox(painter, frame, withAlpha(grey, 0.10), withAlpha(grey, 0.40), 1);
        const double label = std::clamp(scale * 8 / 3, 6.0, 9.0);
        QFont font = painter.font();
        font.setPixelSize(std::max(1, int(std::lround(label))));
        // Icon, gap and one text line, centred together; the 22 used for the label is this 20 + 2,
        // so change them together.
        const double column = 20 + 2 + QFontMetricsF(font).height();
        const double top = (size.height() - column) / 2;
        paintPictureIcon(painter, QRectF((size.width() - 20) / 2, top, 20, 20), grey);
        painter.setFont(font);
        painter.setPen(grey);
        painter.drawText(QRectF(0, top + 22, size.width(), QFontMetricsF(font).height()), Qt::AlignCenter,
                         display.text);
        break;
    }
    case Kind::photoPlaceholder: {
        paintPlaceholderBox(painter, frame, withAlpha(kAccent, 0.08), withAlpha(kAccent, 0.40), 1.5);
        const QRectF inner = frame.adjusted(4, 4, -4, -4);
        // 45 % of the height: 80 px give 36, while 200 px would give 90 and are held at 48.
        const double icon = std::clamp(0.45 * size.height(), 16.0, 48.0);
        QFont font = painter.font();
        font.setPixelSize(std::max(1, int(std::lround(std::clamp(scale * 8 / 3, 6.5, 10.0)))));
        font.setWeight(QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const double column = icon + 2 + 2 * metrics.height();
        const double top = inner.top() + (inner.height() - column) / 2;
        paintPortraitIcon(painter, QRectF(inner.center().x() - icon / 2, top, icon, icon), kAccent);
        painter.setFont(font);
        painter.setPen(kAccent);
        double y = top + icon + 2;
        for (const QString& line : {display.text, display.secondLine}) {
            // Both lines may be long, so each is cut with an ellipsis at the inner width and stays
            // on one line.
            painter.drawText(QRectF(inner.left(), y, inner.width(), metrics.height()), Qt::AlignCenter,
                             metrics.elidedText(line, Qt::ElideRight, inner.width()));
            y += metrics.height();
        }
        break;
    }
    case Kind::qrCode:
        painter.setOpacity(opacity);
        paintQr(painter, element, display.text, size, scale);
        break;
    }
    painter.restore();
}

} // namespace vorda
