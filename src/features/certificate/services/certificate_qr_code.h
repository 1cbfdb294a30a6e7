#pragma once

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

namespace vorda {

// The module matrix of a QR code (error-correction level L, the text as
// UTF-8), shared by the PDF output and the canvas so both draw the same code.
struct CertificateQrCode {
    int size = 0; // modules per side
    QList<bool> modules; // row by row, true = dark

    bool isDark(int column, int row) const { return modules[row * size + column]; }

    // Raises VordaError when the text is too long for a level-L code.
    static CertificateQrCode encode(const QString& content);
    // Raises the same error as encode would for a text too long, without encoding.
    static void checkFits(const QString& content);

    // The dark modules as one path filling `square` (no quiet zone), so
    // neighbouring modules show no seams and overlap nowhere.
    QPainterPath path(const QRectF& square) const;
    // The same dark modules as rectangles, in the path's order.
    QList<QRectF> rects(const QRectF& square) const;
};

} // namespace vorda
