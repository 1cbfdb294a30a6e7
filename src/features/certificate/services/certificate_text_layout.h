#pragma once

#include <memory>

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include "features/certificate/models/certificate_element.h"

class QTextLayout;

namespace vorda {

// One text element laid out for its box, the same way for the PDF page and
// for the canvas: the auto-shrink size, the element's design font, wrapped
// at the box width, 1.2 points between lines, centred vertically, aligned by
// the element, scaled down as a whole when taller than the box. Both draw
// these very lines, so they break at the same words.
class CertificateTextLayout {
public:
    // `boxPt`: the element's box in points. Safe on any thread once the
    // bundled fonts are registered (CertificatePdfFonts::registerBundled).
    CertificateTextLayout(const CertificateElement& element, const QString& text, const QSizeF& boxPt);
    ~CertificateTextLayout();
    CertificateTextLayout(const CertificateTextLayout&) = delete;
    CertificateTextLayout& operator=(const CertificateTextLayout&) = delete;

    bool isEmpty() const { return m_height <= 0; }
    // Maps the layout's units to points from the box's top-left corner.
    QTransform toBox() const { return m_toBox; }
    const QTextLayout& layout() const { return *m_layout; }
    // The text each line holds, in order, without the space it broke at.
    QStringList lineTexts() const;
    // Each line's box in points from the box's top-left corner.
    QList<QRectF> lineRects() const;

private:
    std::unique_ptr<QTextLayout> m_layout;
    QTransform m_toBox;
    double m_height = 0;
};

} // namespace vorda
