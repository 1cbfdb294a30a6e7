#include "features/certificate/services/certificate_qr_code.h"

#include <cerrno>
#include <memory>

#include <qrencode.h>

#include "core/utils/vorda_error.h"

namespace vorda {

CertificateQrCode CertificateQrCode::encode(const QString& content)
{
    const QByteArray bytes = content.toUtf8();
    errno = 0;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_L),
        &QRcode_free);
    if (!code) {
        if (errno == ERANGE)
            throw VordaError(QStringLiteral("Isi QR Code terlalu panjang (") + QString::number(bytes.size())
                             + QStringLiteral(" byte)"));
        throw VordaError(QStringLiteral("QR Code tidak dapat dibuat"));
    }
    CertificateQrCode qr;
    qr.size = code->width;
    qr.modules.resize(qsizetype(qr.size) * qr.size);
    for (qsizetype i = 0; i < qr.modules.size(); ++i)
        qr.modules[i] = (code->data[i] & 1) != 0;
    return qr;
}

QPainterPath CertificateQrCode::path(const QRectF& square) const
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (size <= 0)
        return path;
    const double module = square.width() / size;
    // One rectangle per horizontal run keeps the path small.
    for (int row = 0; row < size; ++row) {
        int column = 0;
        while (column < size) {
            if (!isDark(column, row)) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < size && isDark(column, row))
                ++column;
            path.addRect(QRectF(square.left() + start * module, square.top() + row * module,
                                (column - start) * module, module));
        }
    }
    return path;
}

} // namespace vorda
