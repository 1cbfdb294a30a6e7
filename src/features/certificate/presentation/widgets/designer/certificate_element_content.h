#pragma once

#include <optional>

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include "features/certificate/models/certificate_element.h"
#include "features/certificate/models/certificate_row_values.h"

class QPainter;
class QImage;
class QRectF;

namespace vorda {

// What one element shows inside its frame on the canvas, decided from the
// element, the data row and the files present now.
struct CertificateElementDisplay {
    enum class Kind { textBlock, picture, picturePlaceholder, photo, photoPlaceholder, signaturePicture, signatureText, qrCode };
    Kind kind = Kind::textBlock;
    // The text block, the signature text, the QR content or the photo
    // placeholder's first line.
    QString text;
    QString secondLine; // the photo placeholder's second line
    std::optional<QByteArray> bytes; // picture source, bytes first
    std::optional<QString> path;
    CertificateBoxFit fit = CertificateBoxFit::contain;
};

// The address an element with no QR content shows.
QString certificateFallbackQrAddress();

// The QR content: the pattern filled from the row, then the variable's
// value, then the fixed address.
QString certificateCanvasQrContent(const CertificateElement& element, const std::optional<CertificateRowValues>& row);

CertificateElementDisplay certificateElementDisplay(const CertificateElement& element,
                                                    const std::optional<CertificateRowValues>& row,
                                                    const std::optional<QString>& excelDirectory);

// Text size on the canvas: the auto-shrink rule (points), then pixels at
// the scale, clamped to 4…140 and not rounded. Text blocks instead draw
// their page layout (CertificateTextLayout) scaled to the view; the pixel
// size serves the signature placeholder's text.
double certificateTextPoints(const CertificateElement& element, const QString& shownText);
double certificateTextPixels(double points, double scale);

// The picture of bytes (when not empty), else of an existing file; null
// otherwise. Decoded once per buffer and per file version.
QImage certificateCanvasPicture(const std::optional<QByteArray>& bytes, const std::optional<QString>& path);
// Places a picture in `box` by the fit, cut at the box (rounded by radius).
void paintCertificatePicture(QPainter& painter, const QImage& image, const QRectF& box, CertificateBoxFit fit,
                             double radius = 0);

// Draws the content into the frame (0, 0, size) in pixels.
void paintCertificateElementContent(QPainter& painter, const CertificateElement& element,
                                    const CertificateElementDisplay& display, const QSizeF& size, double scale);

} // namespace vorda
