/*
 * Turns text into a QR module matrix with libqrencode and turns that matrix into vector shapes.
 * encode fills size and modules, which rects merges into rectangles and path wraps into a single
 * painter path. checkFits applies the size limit alone and raises through the same helper as
 * encode, so both report the same message.
 */
#include "features/certificate/services/certificate_qr_code.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <qrencode.h>

#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

// Bytes of the largest level-L code (version 40) in byte mode.
constexpr qsizetype kMaxLevelLBytes = 2953;

[[noreturn]] void tooLong(qsizetype bytes)
{
    throw VordaError(QStringLiteral("Isi QR Code terlalu panjang (") + QString::number(bytes) + QStringLiteral(" byte)"));
}

} // namespace

void CertificateQrCode::checkFits(const QString& content)
{
    // A UTF-8 byte count never falls below the UTF-16 length divided by two.
    if (content.size() / 2 > kMaxLevelLBytes || content.toUtf8().size() > kMaxLevelLBytes)
        tooLong(content.toUtf8().size());
}

CertificateQrCode CertificateQrCode::encode(const QString& content)
{
    const QByteArray bytes = content.toUtf8();
    // Cleared first because the call sets errno only on failure; a stale ERANGE would otherwise
    // turn another fault into a "too long" message.
    errno = 0;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_L),
        &QRcode_free);
    if (!code) {
        if (errno == ERANGE)
            tooLong(bytes.size());
        // Failures other than size end here, such as empty text, which libqrencode refuses
        // although checkFits accepts it.
        throw VordaError(QStringLiteral("QR Code tidak dapat dibuat"));
    }
    CertificateQrCode qr;
    qr.size = code->width;
    qr.modules.resize(qsizetype(qr.size) * qr.size);
    // Only bit 0 of a libqrencode module byte says dark or light; the higher bits describe the
    // module's role and must be masked off.
    for (qsizetype i = 0; i < qr.modules.size(); ++i)
        qr.modules[i] = (code->data[i] & 1) != 0;
    return qr;
}

QPainterPath CertificateQrCode::path(const QRectF& square) const
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& rect : rects(square))
        path.addRect(rect);
    return path;
}

QList<QRectF> CertificateQrCode::rects(const QRectF& square) const
{
    QList<QRectF> rects;
    if (size <= 0)
        return rects;
    // Only the width sets the module size, so the height of the given rectangle has no effect.
    const double module = square.width() / size;
    // Horizontal runs, stacked into taller rectangles while the rows below
    // repeat them exactly: fewer, larger rectangles keep the page small.
    struct Open {
        int start;
        int end;
        int top;
    };
    QList<Open> open;
    const auto finish = [&](const Open& r, int bottom) {
        rects.append(QRectF(square.left() + r.start * module, square.top() + r.top * module,
                            (r.end - r.start) * module, (bottom - r.top) * module));
    };
    // The extra pass at row == size finds no runs, which closes the rectangles still open at the
    // bottom edge.
    for (int row = 0; row <= size; ++row) {
        QList<std::pair<int, int>> runs;
        for (int column = 0; row < size && column < size;) {
            if (!isDark(column, row)) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < size && isDark(column, row))
                ++column;
            runs.append({start, column});
        }
        QList<Open> next;
        for (const Open& r : open) {
            // Both ends must match. If rows 0 to 2 are dark in columns 2 to 4 and row 3 in columns
            // 2 to 5, a 3 by 3 rectangle closes at row 3 and a new one opens there.
            const bool continues = runs.contains(std::pair{r.start, r.end});
            if (continues)
                next.append(r);
            else
                finish(r, row);
        }
        for (const auto& [start, end] : runs) {
            const bool extended = std::any_of(next.begin(), next.end(),
                                              [&](const Open& r) { return r.start == start && r.end == end; });
            if (!extended)
                next.append({start, end, row});
        }
        open = std::move(next);
    }
    return rects;
}

} // namespace vorda
