/*
 * Breaks a text element into lines and works out how they sit in the element's box. The
 * constructor does all the work at 1200 dpi: it creates the lines, stacks them, then builds one
 * transform that shrinks and places the whole block in points. The accessors only read that
 * result, so positions taken from the layout must go through toBox before they are used as points.
 */
#include "features/certificate/services/certificate_text_layout.h"

#include <QImage>
#include <QTextLayout>

#include "features/certificate/services/certificate_pdf_fonts.h"
#include "features/certificate/services/certificate_pdf_service.h"

namespace vorda {

namespace {

// Texts are laid out at this resolution, where the font engine's whole
// units are a small fraction of a point.
constexpr int kLayoutDpi = 1200;
// 1200 / 72 gives about 16.67 layout units per point.
constexpr double kUnitsPerPoint = kLayoutDpi / 72.0;

// A paint device of the layout resolution, for laying out texts on any thread.
const QImage& layoutDevice()
{
    // Each thread builds its own image once, so no paint device is shared between threads. Its
    // single pixel is irrelevant; only the resolution, 47244 dots per metre, affects the font
    // metrics.
    thread_local const QImage device = [] {
        QImage image(1, 1, QImage::Format_Mono);
        image.setDotsPerMeterX(qRound(kLayoutDpi / 0.0254));
        image.setDotsPerMeterY(qRound(kLayoutDpi / 0.0254));
        return image;
    }();
    return device;
}

// QTextLayout breaks at the line separator character, not at a line feed. The pair is replaced
// first, or one Windows line end would become two breaks.
QString withLineSeparators(QString text)
{
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', QChar::LineSeparator);
    return text;
}

} // namespace

CertificateTextLayout::CertificateTextLayout(const CertificateElement& element, const QString& text,
                                             const QSizeF& boxPt)
{
    const QFont font = CertificatePdfFonts::font(element.fontFamily, CertificatePdfService::_textFontSize(element, text),
                                                 element.isBold, element.isItalic);
    m_layout = std::make_unique<QTextLayout>(withLineSeparators(text), font, &layoutDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setUseDesignMetrics(true);
    m_layout->setTextOption(option);

    // Text is laid out in device pixels, which the font engine counts in
    // whole units: at this resolution that is a fraction of a point.
    const double boxWidth = boxPt.width() * kUnitsPerPoint;
    const double boxHeight = boxPt.height() * kUnitsPerPoint;
    const double extraLineSpacing = 1.2 * kUnitsPerPoint;
    double height = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(boxWidth);
        // Spacing goes before each line but the first, so none trails the block: three lines of
        // 200 units with gaps of 20 give 640.
        if (height > 0)
            height += extraLineSpacing;
        double x = 0;
        // Negative when a single word is wider than the box, since WordWrap does not split words;
        // a centred line then overhangs both sides equally.
        const double free = boxWidth - line.naturalTextWidth();
        if (element.textAlign == CertificateTextAlign::center)
            x = free / 2;
        else if (element.textAlign == CertificateTextAlign::right)
            x = free;
        line.setPosition(QPointF(x, height));
        height += line.height();
    }
    m_layout->endLayout();
    m_height = height;
    // Without height there is nothing to scale, and the division below would fail; the transform
    // stays the identity and isEmpty returns true.
    if (height <= 0)
        return;

    // A block 800 units tall in a box of 600 gets scale 0.75. With a box width of 1000 the scaled
    // width is 750, so left is 125 when centred and 250 when right-aligned, and top is 0.
    const double scale = height > boxHeight ? boxHeight / height : 1.0;
    double left = 0;
    if (element.textAlign == CertificateTextAlign::center)
        left = (boxWidth - boxWidth * scale) / 2;
    else if (element.textAlign == CertificateTextAlign::right)
        left = boxWidth - boxWidth * scale;
    const double top = (boxHeight - height * scale) / 2;
    m_toBox = QTransform(scale / kUnitsPerPoint, 0, 0, scale / kUnitsPerPoint, left / kUnitsPerPoint,
                         top / kUnitsPerPoint);
}

CertificateTextLayout::~CertificateTextLayout() = default;

QStringList CertificateTextLayout::lineTexts() const
{
    QStringList lines;
    const QString text = m_layout->text();
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    return lines;
}

QList<QRectF> CertificateTextLayout::lineRects() const
{
    QList<QRectF> rects;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        // Uses the natural text width, so the rectangle hugs the text instead of spanning the box.
        rects.append(m_toBox.mapRect(QRectF(line.x(), line.y(), line.naturalTextWidth(), line.height())));
    }
    return rects;
}

} // namespace vorda
