/*
 * Writes PDF files byte by byte. A canvas turns drawing calls into one compressed content stream
 * per page and notes the glyphs, pictures and opacities used; the document collects finished
 * pages, merges their glyph use per face and, on finish, writes fonts cut down to those glyphs,
 * each picture once, the pages and the cross-reference table. Resource names come from the font
 * set index, the picture serial and the opacity, so canvas and document must share one font set.
 * Pictures get their size at once but are encoded on the thread pool, and finish waits for them.
 * The font set is guarded by a mutex, so canvases on several threads can use it together.
 */
#include "features/certificate/services/certificate_pdf_writer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

#include <QBuffer>
#include <QGlyphRun>
#include <QImageReader>
#include <QPainterPath>
#include <QtConcurrent>

#include "core/services/excel/zip_writer.h"
#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

// Pictures beyond this many pixels are decoded scaled down to it.
constexpr qint64 kMaxDecodedPixels = qint64(24) << 20;
// Enough for the scaled-down decode of a large photo, still a guard against bombs.
constexpr int kDecodeLimitMiB = 512;

// Reads big-endian, the byte order of font tables and PNG. A position outside the data gives 0, so
// the table parsers can walk a missing or cut-off table and see zeros instead of checking each
// read.
quint16 u16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    // The uchar casts stop a signed char such as 0xFF from spreading its sign bits over the high
    // byte.
    return quint16((uchar(b[at]) << 8) | uchar(b[at + 1]));
}

// The same 16 bits taken as two's complement: 0xFFFF reads as -1.
qint16 s16(const QByteArray& b, qsizetype at)
{
    return qint16(u16(b, at));
}

// The four-byte counterpart of u16, with the same zero for a read past the end. Each byte is
// widened to quint32 first, because shifting an int by 24 could reach its sign bit.
quint32 u32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    return (quint32(uchar(b[at])) << 24) | (quint32(uchar(b[at + 1])) << 16) | (quint32(uchar(b[at + 2])) << 8)
        | quint32(uchar(b[at + 3]));
}

void put16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}

// High half first, so the result is big-endian like put16: 0x00010000 becomes 00 01 00 00.
void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v >> 16));
    put16(b, quint16(v & 0xFFFF));
}

// PDF numbers may not use an exponent, hence the fixed format, and to_chars ignores the locale's
// decimal comma. Trailing zeros are cut: 12.500 gives 12.5 and 3.000 gives 3. NaN and infinity are
// written as 0.
void appendNumber(QByteArray& out, double value, int decimals = 3)
{
    char buf[64];
    if (!std::isfinite(value))
        value = 0;
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        end = buf + std::snprintf(buf, sizeof buf, "%.3f", value);
    char* dot = std::find(buf, end, '.');
    if (dot != end) {
        while (end > dot && (end[-1] == '0'))
            --end;
        // With all decimals gone the dot goes too.
        if (end - 1 == dot)
            --end;
    }
    // A tiny negative such as -0.0001 rounds to -0.000 and trims to -0, which is written as plain
    // 0.
    if (end - buf == 2 && buf[0] == '-' && buf[1] == '0')
        out.append('0');
    else
        out.append(buf, end - buf);
}

void appendInt(QByteArray& out, qint64 value)
{
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end - buf);
}

// Keeps only the low 16 bits, padded with zeros: 0x2A gives 002A. This is the two-byte code form
// that text strings and the character map both use.
void appendHex4(QByteArray& out, quint32 value)
{
    static const char digits[] = "0123456789ABCDEF";
    out.append(digits[(value >> 12) & 0xF]);
    out.append(digits[(value >> 8) & 0xF]);
    out.append(digits[(value >> 4) & 0xF]);
    out.append(digits[value & 0xF]);
}

// PDF names allow only regular printable characters.
QByteArray pdfName(const QByteArray& raw)
{
    QByteArray out;
    for (const char c : raw) {
        const auto u = uchar(c);
        // The range test comes first because strchr also matches the terminating zero. "My Font
        // (Bold)" becomes MyFontBold.
        if (u > 0x20 && u < 0x7F && !std::strchr("()<>[]{}/%#", c))
            out.append(c);
    }
    // A name written wholly in other scripts loses every character, and a bare slash would not
    // serve as a font name.
    return out.isEmpty() ? QByteArrayLiteral("Font") : out;
}

} // namespace

QByteArray certificatePdfDeflate(const char* data, qsizetype size, int level)
{
    // One deflater a thread and level: its working memory serves every page.
    thread_local std::array<std::unique_ptr<xlsx::RunDeflater>, 3> deflaters;
    // Levels outside 1 to 3 are pulled into range: 0 uses the first slot, 9 the third.
    std::unique_ptr<xlsx::RunDeflater>& deflater = deflaters[std::size_t(std::clamp(level, 1, 3) - 1)];
    // A deflater left over from an earlier call must be restarted before it is fed again.
    if (deflater)
        deflater->restart(true);
    else
        deflater = std::make_unique<xlsx::RunDeflater>(level, true, true);
    constexpr qsizetype kFeed = qsizetype(1) << 28; // the deflater takes 32-bit lengths
    for (qsizetype at = 0; at < size; at += kFeed)
        deflater->feed(data + at, std::size_t(std::min(size - at, kFeed)));
    const xlsx::DeflatedRun run = deflater->finish();
    // The blocks are joined into one array, with the total summed first so that the array is
    // allocated once.
    QByteArray out;
    qsizetype total = 0;
    for (const QByteArray& block : run.blocks)
        total += block.size();
    out.reserve(total);
    for (const QByteArray& block : run.blocks)
        out.append(block);
    return out;
}

// ---------------------------------------------------------------- pictures

namespace {

// Numbers pictures across the whole process. It is atomic because pictures may be prepared on
// several threads, and the number serves both as identity and as the resource name.
std::atomic<quint64> nextPictureSerial{1};

struct PngLayout {
    int width = 0;
    int height = 0;
    int colors = 0; // 3 RGB, 1 grey; 0 when it cannot be passed through
    // The data of all IDAT chunks joined, still compressed.
    QByteArray idat;
};

// An 8-bit, non-interlaced PNG without transparency: its image data already
// is a FlateDecode stream with PNG predictors.
PngLayout passThroughPng(const QByteArray& bytes)
{
    PngLayout png;
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return png;
    // Chunks start after the 8-byte signature.
    qsizetype at = 8;
    int colorType = -1;
    bool eligible = false;
    QList<std::pair<qsizetype, qsizetype>> parts;
    qsizetype total = 0;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so even an empty one
    // takes 12 bytes.
    while (at + 12 <= bytes.size()) {
        const quint32 length = u32(bytes, at);
        const QByteArray type = bytes.mid(at + 4, 4);
        // The length is compared with what is left, so every later read inside the chunk stays
        // within the data. Returning an empty layout sends the picture to the decoding path.
        if (qint64(length) > bytes.size() - at - 12)
            return {};
        const qsizetype data = at + 8;
        if (type == "IHDR") {
            // The header fields below reach up to its thirteenth byte.
            if (length < 13)
                return {};
            png.width = int(u32(bytes, data));
            png.height = int(u32(bytes, data + 4));
            const int depth = uchar(bytes[data + 8]);
            colorType = uchar(bytes[data + 9]);
            const int interlace = uchar(bytes[data + 12]);
            // Colour type 2 is RGB and 0 is grey. Palette and alpha types need converting, and
            // interlaced rows are not in the order a PDF reader expects.
            eligible = depth == 8 && (colorType == 2 || colorType == 0) && interlace == 0
                && uchar(bytes[data + 10]) == 0 && uchar(bytes[data + 11]) == 0;
        } else if (type == "tRNS" || type == "eXIf") {
            eligible = false; // transparency or an orientation: decoded instead
        } else if (type == "IDAT") {
            // Only the positions are kept for now. PNG may cut its one compressed stream at any
            // byte, so the parts make sense only when joined in file order.
            parts.append({data, qsizetype(length)});
            total += length;
        } else if (type == "IEND") {
            break;
        }
        // Steps over the data and its CRC: a 13-byte header chunk at 8 has its data at 16, and the
        // next chunk starts at 16 + 13 + 4 = 33.
        at = data + length + 4;
    }
    // A width or height too large for int has turned negative by now and is refused here as well.
    if (!eligible || parts.isEmpty() || png.width <= 0 || png.height <= 0)
        return {};
    png.idat.reserve(total);
    for (const auto& [offset, length] : parts)
        png.idat.append(bytes.constData() + offset, length);
    png.colors = colorType == 2 ? 3 : 1;
    return png;
}

// Returns the entries without the surrounding brackets, so that callers can append decode
// parameters, a type or a soft mask. ObjectWriter::stream adds the brackets and the length.
QByteArray imageDictionary(int width, int height, const char* colorSpace, int bits)
{
    QByteArray d = QByteArrayLiteral("/Width ");
    appendInt(d, width);
    d += " /Height ";
    appendInt(d, height);
    d += " /ColorSpace /";
    d += colorSpace;
    d += " /BitsPerComponent ";
    appendInt(d, bits);
    d += " /Filter /FlateDecode";
    return d;
}

// Applied before both the size query in prepare and the actual decode, so that the size promised
// to the layout is the size that comes out. A picture of 12288 x 8192 has four times the allowed
// pixels, giving a factor of 0.5 and a decode at 6144 x 4096.
void configure(QImageReader& reader)
{
    // Turns the picture by its stored orientation while reading.
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kDecodeLimitMiB);
    const QSize full = reader.size();
    if (full.isValid() && qint64(full.width()) * full.height() > kMaxDecodedPixels) {
        const double factor = std::sqrt(double(kMaxDecodedPixels) / (double(full.width()) * full.height()));
        // Truncation could take the short side of a very thin picture to zero, so each side is
        // kept at 1 or more.
        reader.setScaledSize(QSize(std::max(1, int(full.width() * factor)), std::max(1, int(full.height() * factor))));
    }
}

// Returns a null image and fills the error when the data cannot be read; on success the error is
// left untouched.
QImage decodePicture(const QByteArray& bytes, QString* error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    configure(reader);
    QImage image = reader.read();
    if (image.isNull())
        *error = QStringLiteral("Gambar tidak dapat dibaca (") + reader.errorString() + u')';
    return image;
}

// PDF keeps transparency apart from colour, so a picture with any see-through pixel becomes an RGB
// image plus a grey soft mask. An alpha channel that is opaque throughout is dropped, which spares
// the second image.
std::shared_ptr<const CertificatePdfPicture::Encoded> encodeImage(const QImage& decoded)
{
    auto encoded = std::make_shared<CertificatePdfPicture::Encoded>();
    const int w = decoded.width();
    const int h = decoded.height();
    bool transparent = false;
    QImage image;
    if (decoded.hasAlphaChannel()) {
        // This format holds colours not multiplied by alpha, which is how the soft mask expects
        // them.
        image = decoded.convertToFormat(QImage::Format_ARGB32);
        // The scan ends at the first pixel that is not opaque; the outer condition stops the rows
        // once the inner loop has broken off.
        for (int y = 0; y < h && !transparent; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                if (qAlpha(line[x]) != 255) {
                    transparent = true;
                    break;
                }
            }
        }
    }
    if (transparent) {
        // The product is taken in qsizetype, since width times height times three could overflow
        // an int.
        QByteArray rgb(qsizetype(w) * h * 3, Qt::Uninitialized);
        QByteArray alpha(qsizetype(w) * h, Qt::Uninitialized);
        char* c = rgb.data();
        char* a = alpha.data();
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                *c++ = char(qRed(line[x]));
                *c++ = char(qGreen(line[x]));
                *c++ = char(qBlue(line[x]));
                *a++ = char(qAlpha(line[x]));
            }
        }
        encoded->image = {imageDictionary(w, h, "DeviceRGB", 8), certificatePdfDeflate(rgb.constData(), rgb.size())};
        encoded->softMask = CertificatePdfPicture::Image{imageDictionary(w, h, "DeviceGray", 8),
                                                         certificatePdfDeflate(alpha.constData(), alpha.size())};
    } else {
        image = decoded.convertToFormat(QImage::Format_RGB888);
        QByteArray rgb(qsizetype(w) * h * 3, Qt::Uninitialized);
        // QImage pads each line to a multiple of four bytes, while PDF rows are packed. At width 5
        // a row has 15 bytes of pixels in a 16-byte line, so rows are copied one by one.
        for (int y = 0; y < h; ++y)
            std::memcpy(rgb.data() + qsizetype(y) * w * 3, image.constScanLine(y), size_t(w) * 3);
        encoded->image = {imageDictionary(w, h, "DeviceRGB", 8), certificatePdfDeflate(rgb.constData(), rgb.size())};
    }
    return encoded;
}

} // namespace

// Finds the size from the header so that the layout can go on, and leaves decoding and compression
// to the pool. Data no reader recognises raises VordaError here; damage found only while decoding
// is kept in the result and raised by encoded().
std::shared_ptr<CertificatePdfPicture> CertificatePdfPicture::prepare(const QByteArray& bytes)
{
    QSize size;
    bool transformed = false;
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        configure(reader);
        // A scaled size is set only when configure found the picture too large.
        size = reader.scaledSize().isValid() ? reader.scaledSize() : reader.size();
        if (!reader.canRead())
            throw VordaError(QStringLiteral("Gambar tidak dapat dibaca (") + reader.errorString() + u')');
        const QImageIOHandler::Transformations t = reader.transformation();
        transformed = t != QImageIOHandler::TransformationNone;
        // The sizes above are those before turning. This bit is also part of the 270-degree and
        // the mirrored quarter turns, so one test covers them all: 600 x 400 becomes 400 x 600.
        if (t & QImageIOHandler::TransformationRotate90)
            size.transpose();
    }
    // A format that tells no size before decoding is decoded here.
    QImage early;
    if (!size.isValid() || size.isEmpty()) {
        QString error;
        early = decodePicture(bytes, &error);
        if (early.isNull())
            throw VordaError(error);
        size = early.size();
        // Counts as transformed so that the pool task encodes the image already decoded and does
        // not try to pass the file's data through.
        transformed = true;
    }
    auto picture = std::make_shared<CertificatePdfPicture>();
    picture->m_size = size;
    picture->m_serial = nextPictureSerial++;
    // Everything is captured by value and the picture itself is not, so the task does not depend
    // on the picture staying alive. Failures travel as a message in the result.
    picture->m_future = QtConcurrent::run([bytes, size, transformed, early]() -> Result {
        try {
            QString error;
            // Even a PNG that will be passed through is decoded first, so a damaged one is
            // reported instead of being copied into the PDF.
            const QImage image = early.isNull() ? decodePicture(bytes, &error) : early;
            if (image.isNull())
                return {nullptr, error};
            if (!transformed && image.size() == size) {
                PngLayout png = passThroughPng(bytes);
                // A PNG that was scaled down still carries its full-size data, so its own header
                // has to match the promised size too.
                if (png.colors && png.width == size.width() && png.height == size.height()) {
                    auto encoded = std::make_shared<Encoded>();
                    QByteArray d = imageDictionary(png.width, png.height, png.colors == 3 ? "DeviceRGB" : "DeviceGray", 8);
                    // Each PNG row begins with a filter byte. The reader needs the predictor, the
                    // colour count and the row width to undo the filters.
                    d += " /DecodeParms << /Predictor 15 /Colors ";
                    appendInt(d, png.colors);
                    d += " /BitsPerComponent 8 /Columns ";
                    appendInt(d, png.width);
                    d += " >>";
                    encoded->image = {d, std::move(png.idat)};
                    return {encoded, {}};
                }
            }
            // The layout has already used the promised size, so a decode that comes out different
            // is an error.
            if (image.size() != size)
                return {nullptr, QStringLiteral("Gambar tidak dapat dibaca (ukuran berubah)")};
            return {encodeImage(image), {}};
        } catch (const std::exception& e) {
            // Turns an exception such as failed memory allocation into the same kind of message as
            // a bad picture.
            return {nullptr, QString::fromUtf8(e.what())};
        }
    });
    return picture;
}

// Blocks until the pool task is done, then raises VordaError if it failed. The reference stays
// valid as long as the picture, whose future shares ownership of the data.
const CertificatePdfPicture::Encoded& CertificatePdfPicture::encoded() const
{
    const Result& result = m_future.result();
    if (!result.encoded)
        throw VordaError(result.error);
    return *result.encoded;
}

// ---------------------------------------------------------------- fonts

struct CertificatePdfFontSet::Face {
    // Already filtered by pdfName, so it can follow a slash directly.
    QByteArray postScriptName;
    // True only when the outline tables passed their checks and can be embedded. When false,
    // tables and offsets stay empty and the canvas draws the glyphs as shapes.
    bool trueType = false;
    bool italic = false;
    int unitsPerEm = 1000;
    int numGlyphs = 0;
    QRectF bbox; // thousandths of the em
    double ascent = 0;
    double descent = 0;
    double capHeight = 0;
    double italicAngle = 0;
    // Asked for italic from a face without one: drawn slanted by the shear
    // the screen's font engine uses. (A missing bold is not thickened: the
    // engine does that only below 64 pixels, never at the layout's size.)
    bool syntheticItalic = false;
    // The tables subsetFont carries over. The character map and the names are not among them,
    // because the PDF addresses glyphs by id.
    QHash<QByteArray, QByteArray> tables;
    std::vector<quint32> offsets; // into glyf, numGlyphs + 1
    std::vector<double> widths; // thousandths of the em, as written
    std::vector<char32_t> unicode; // the first character mapped to each glyph

    // Glyphs past the end have width 0.
    double width(quint32 glyph) const { return glyph < widths.size() ? widths[glyph] : 0; }
};

namespace {

// Looks for name id 6 in the font's name table. The first Unicode or Windows record wins at once;
// a Macintosh record is only kept as a fallback. Empty when there is none.
QByteArray postScriptName(const QByteArray& name)
{
    const quint16 count = u16(name, 2);
    const quint16 strings = u16(name, 4);
    QByteArray mac;
    for (int i = 0; i < count; ++i) {
        // Records take 12 bytes each after a 6-byte header, so the third starts at 6 + 2 * 12 =
        // 30.
        const qsizetype r = 6 + qsizetype(i) * 12;
        const quint16 platform = u16(name, r);
        const quint16 id = u16(name, r + 6);
        const quint16 length = u16(name, r + 8);
        const qsizetype offset = qsizetype(strings) + u16(name, r + 10);
        if (id != 6 || offset + length > name.size())
            continue;
        if (platform == 3 || platform == 0) {
            QByteArray ascii;
            // These records are UTF-16. PostScript names are plain ASCII, so the low seven bits of
            // each unit suffice.
            for (qsizetype k = 0; k + 1 < length; k += 2)
                ascii.append(char(u16(name, offset + k) & 0x7F));
            return ascii;
        }
        if (platform == 1)
            mac = name.mid(offset, length);
    }
    return mac;
}

// Turns the font's character-to-glyph map around, filling the first character for each glyph so
// that text can be copied and searched in the PDF. Format 12 is preferred because it reaches past
// U+FFFF, which format 4 cannot. With neither, the entries stay 0.
void readCmap(const QByteArray& cmap, std::vector<char32_t>& unicode)
{
    const quint16 count = u16(cmap, 2);
    qsizetype format4 = -1;
    qsizetype format12 = -1;
    for (int i = 0; i < count; ++i) {
        const qsizetype r = 4 + qsizetype(i) * 8;
        const quint16 platform = u16(cmap, r);
        const quint16 encoding = u16(cmap, r + 2);
        const qsizetype offset = u32(cmap, r + 4);
        const quint16 format = u16(cmap, offset);
        const bool unicodeTable = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicodeTable)
            continue;
        if (format == 12 && format12 < 0)
            format12 = offset;
        if (format == 4 && format4 < 0)
            format4 = offset;
    }
    // The first character met keeps the glyph. When space (0x20) and no-break space (0xA0) share
    // one, it is recorded as a space. Glyph 0 stands for a missing character and is left out.
    const auto set = [&unicode](char32_t c, quint32 glyph) {
        if (glyph != 0 && glyph < unicode.size() && unicode[glyph] == 0)
            unicode[glyph] = c;
    };
    if (format12 >= 0) {
        const quint32 groups = u32(cmap, format12 + 12);
        for (quint32 g = 0; g < groups; ++g) {
            const qsizetype r = format12 + 16 + qsizetype(g) * 12;
            // The group count may be larger than the table holds, so the walk ends with the data.
            if (r + 12 > cmap.size())
                break;
            const quint32 start = u32(cmap, r);
            // Cutting the range at the last Unicode code point bounds the loop below.
            const quint32 end = std::min<quint32>(u32(cmap, r + 4), 0x10FFFF);
            const quint32 glyph = u32(cmap, r + 8);
            // Glyph ids run along with the characters: a group starting at 0x41 with glyph 36
            // gives 0x43 glyph 38.
            for (quint32 c = start; c <= end && c >= start; ++c)
                set(char32_t(c), glyph + (c - start));
        }
        return;
    }
    if (format4 < 0)
        return;
    // The table stores twice the segment count.
    const int segments = u16(cmap, format4 + 6) / 2;
    const qsizetype ends = format4 + 14;
    // The extra 2 skips a padding word between the end and start arrays.
    const qsizetype starts = ends + qsizetype(segments) * 2 + 2;
    const qsizetype deltas = starts + qsizetype(segments) * 2;
    const qsizetype ranges = deltas + qsizetype(segments) * 2;
    for (int s = 0; s < segments; ++s) {
        const quint32 end = u16(cmap, ends + s * 2);
        const quint32 start = u16(cmap, starts + s * 2);
        const quint16 delta = u16(cmap, deltas + s * 2);
        const quint16 range = u16(cmap, ranges + s * 2);
        // 0xFFFF only closes the segment list and is not a character.
        for (quint32 c = start; c <= end && c < 0xFFFF; ++c) {
            quint32 glyph = 0;
            if (range == 0) {
                // The sum wraps at 65536, which lets the delta act as a negative number: 65 +
                // 65507 = 65572, which wraps to glyph 36.
                glyph = (c + delta) & 0xFFFF;
            } else {
                // The range value is an offset counted from its own place in the table, so the
                // address starts at that entry and not at the start of the table.
                const qsizetype at = ranges + s * 2 + range + qsizetype(c - start) * 2;
                glyph = u16(cmap, at);
                if (glyph != 0)
                    glyph = (glyph + delta) & 0xFFFF;
            }
            set(char32_t(c), glyph);
        }
    }
}

// Collects the metrics and maps of any font, then marks it embeddable only if its TrueType
// outlines hold together. Fonts with other outlines, such as CFF, come back with trueType false.
std::shared_ptr<CertificatePdfFontSet::Face> readFace(const QRawFont& font)
{
    auto face = std::make_shared<CertificatePdfFontSet::Face>();
    const QByteArray head = font.fontTable("head");
    const QByteArray maxp = font.fontTable("maxp");
    const QByteArray hhea = font.fontTable("hhea");
    const QByteArray hmtx = font.fontTable("hmtx");
    // The floor is the smallest value the font format allows and keeps the division below from
    // meeting a zero when the table is missing.
    face->unitsPerEm = std::max(16, int(u16(head, 18)));
    face->numGlyphs = u16(maxp, 4);
    const QByteArray os2 = font.fontTable("OS/2");
    // The face's own slant, read as FreeType reads it: the OS/2 selection
    // flags (italic, oblique) when the table is there, else the header's.
    const bool faceItalic = os2.size() >= 64 ? (u16(os2, 62) & 0x201) != 0 : (u16(head, 44) & 2) != 0;
    face->syntheticItalic = font.style() != QFont::StyleNormal && !faceItalic;
    face->italic = font.style() != QFont::StyleNormal || faceItalic;
    QByteArray ps = postScriptName(font.fontTable("name"));
    // A font without a PostScript name goes by its family and style.
    if (ps.isEmpty())
        ps = (font.familyName() + font.styleName()).toLatin1();
    face->postScriptName = pdfName(ps);
    // Converts font units to thousandths of the em, the unit of PDF font metrics: at 2048 units
    // per em, an advance of 1229 becomes 600.098.
    const double em = 1000.0 / face->unitsPerEm;
    face->bbox = QRectF(QPointF(s16(head, 36) * em, s16(head, 38) * em), QPointF(s16(head, 40) * em, s16(head, 42) * em));
    face->ascent = s16(hhea, 4) * em;
    face->descent = s16(hhea, 6) * em;
    // The cap height exists only from version 2 of this table; the ascent stands in for it
    // otherwise.
    face->capHeight = u16(os2, 0) >= 2 && os2.size() >= 90 ? s16(os2, 88) * em : face->ascent;
    // A signed 16.16 fixed-point number: 0xFFF40000 is -12 degrees.
    face->italicAngle = double(qint32(u32(font.fontTable("post"), 4))) / 65536.0;

    const int metrics = u16(hhea, 34);
    face->widths.resize(size_t(face->numGlyphs));
    for (int g = 0; g < face->numGlyphs; ++g) {
        // Fonts may list fewer advances than glyphs, as fixed-width ones do, and the last advance
        // then holds for all the rest. With no advances at all the index is -1 and the width 0.
        const int m = std::min(g, metrics - 1);
        const double w = m >= 0 ? u16(hmtx, qsizetype(m) * 4) * em : 0;
        // Rounded to the three decimals that appendNumber writes, so the canvas and the PDF reader
        // advance by exactly the same widths.
        face->widths[size_t(g)] = std::round(w * 1000) / 1000;
    }
    face->unicode.assign(size_t(face->numGlyphs), 0);
    readCmap(font.fontTable("cmap"), face->unicode);

    const QByteArray glyf = font.fontTable("glyf");
    const QByteArray loca = font.fontTable("loca");
    const bool longLoca = s16(head, 50) == 1;
    // There is one offset more than there are glyphs, because each glyph ends where the next
    // begins.
    const qsizetype needed = qsizetype(face->numGlyphs + 1) * (longLoca ? 4 : 2);
    // The size checks on head and hhea matter later too: subsetFont writes into head at fixed
    // positions without checking again.
    if (!glyf.isEmpty() && loca.size() >= needed && face->numGlyphs > 0 && head.size() >= 54 && hhea.size() >= 36) {
        face->offsets.resize(size_t(face->numGlyphs) + 1);
        bool sound = true;
        for (int g = 0; g <= face->numGlyphs; ++g) {
            // Short offsets are stored halved: 150 means byte 300.
            const quint32 offset = longLoca ? u32(loca, qsizetype(g) * 4) : quint32(u16(loca, qsizetype(g) * 2)) * 2;
            face->offsets[size_t(g)] = offset;
            // subsetFont copies the bytes between two neighbouring offsets without a check, so
            // they must not go backwards or pass the end of the outlines.
            if (offset > quint32(glyf.size()) || (g > 0 && offset < face->offsets[size_t(g) - 1]))
                sound = false;
        }
        if (sound) {
            face->trueType = true;
            face->tables.insert("head", head);
            face->tables.insert("hhea", hhea);
            face->tables.insert("hmtx", hmtx);
            face->tables.insert("maxp", maxp);
            face->tables.insert("glyf", glyf);
            // Hinting tables are optional, but glyph instructions may call on them, so those
            // present go along.
            for (const char* tag : {"cvt ", "fpgm", "prep"}) {
                const QByteArray table = font.fontTable(tag);
                if (!table.isEmpty())
                    face->tables.insert(tag, table);
            }
        }
    }
    return face;
}

// A TrueType font holding only the glyphs used (and the parts of composite
// glyphs), each under its original id.
QByteArray subsetFont(const CertificatePdfFontSet::Face& face, std::vector<bool> used)
{
    const QByteArray& glyf = face.tables.value("glyf");
    // The flags reach only to the highest glyph drawn, so they are stretched to the whole font.
    used.resize(size_t(face.numGlyphs), false);
    // Glyph 0 is drawn for missing characters and is always kept. It exists because an embeddable
    // face has at least one glyph.
    used[0] = true;
    std::vector<quint32> pending;
    for (quint32 g = 0; g < used.size(); ++g)
        if (used[g])
            pending.push_back(g);
    // Composite glyphs borrow the outlines of others, which may be composite themselves. A part is
    // queued only when first marked, so glyphs that refer to each other cannot loop.
    while (!pending.empty()) {
        const quint32 g = pending.back();
        pending.pop_back();
        const qsizetype start = face.offsets[g];
        const qsizetype end = face.offsets[g + 1];
        // A negative contour count marks a composite glyph. Blank glyphs such as the space have no
        // data, not even the 10-byte header, and are passed over.
        if (end - start < 10 || s16(glyf, start) >= 0)
            continue;
        qsizetype at = start + 10;
        for (;;) {
            if (at + 4 > end)
                break;
            const quint16 flags = u16(glyf, at);
            const quint16 component = u16(glyf, at + 2);
            if (component < used.size() && !used[component]) {
                used[component] = true;
                pending.push_back(component);
            }
            // The record length depends on its flags: 4 bytes of flags and glyph id, then 4 or 2
            // bytes of placement, then 2, 4 or 8 bytes for a single scale, two scales or a full
            // matrix. With flags 0x21 the step is 8 bytes and another part follows.
            at += 4 + ((flags & 0x1) ? 4 : 2);
            if (flags & 0x8)
                at += 2;
            else if (flags & 0x40)
                at += 4;
            else if (flags & 0x80)
                at += 8;
            if (!(flags & 0x20))
                break;
        }
    }

    QByteArray newGlyf;
    QByteArray newLoca;
    for (int g = 0; g < face.numGlyphs; ++g) {
        // An unused glyph gets the same offset as the one after it, which means an empty outline.
        // Ids therefore stay as they were, and the codes already written in the page streams
        // remain valid.
        put32(newLoca, quint32(newGlyf.size()));
        if (used[size_t(g)]) {
            const quint32 start = face.offsets[size_t(g)];
            newGlyf.append(glyf.constData() + start, face.offsets[size_t(g) + 1] - start);
            while (newGlyf.size() % 4)
                newGlyf.append('\0');
        }
    }
    put32(newLoca, quint32(newGlyf.size()));
    // A copy: writing to it detaches it from the shared face, which other documents may be using.
    QByteArray head = face.tables.value("head");
    // The checksum of the whole original font no longer applies.
    std::memset(head.data() + 8, 0, 4); // checkSumAdjustment
    head[50] = 0;
    head[51] = 1; // long offsets

    QList<std::pair<QByteArray, QByteArray>> tables;
    for (auto it = face.tables.constBegin(); it != face.tables.constEnd(); ++it)
        if (it.key() != "glyf" && it.key() != "head")
            tables.append({it.key(), it.value()});
    tables.append({"glyf", newGlyf});
    tables.append({"head", head});
    tables.append({"loca", newLoca});
    // The font format wants its table directory sorted by tag.
    std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const auto n = quint16(tables.size());
    quint16 power = 1;
    quint16 selector = 0;
    // Finds the largest power of two not above the table count for the directory's search fields.
    // Nine tables give power 8, selector 3, a range of 128 and a remainder of 9 * 16 - 128 = 16.
    while (power * 2 <= n) {
        power *= 2;
        ++selector;
    }
    QByteArray out;
    put32(out, 0x00010000);
    put16(out, n);
    put16(out, quint16(power * 16));
    put16(out, selector);
    put16(out, quint16(n * 16 - power * 16));
    // The data begins after the 12-byte header and one 16-byte entry per table: 156 for nine
    // tables.
    quint32 offset = 12 + quint32(n) * 16;
    for (const auto& [tag, data] : tables) {
        quint32 sum = 0;
        for (qsizetype i = 0; i < data.size(); i += 4) {
            quint32 word = 0;
            // Checksums add up big-endian 32-bit words, with a short last word filled up with
            // zeros.
            for (int k = 0; k < 4; ++k)
                word = (word << 8) | (i + k < data.size() ? uchar(data[i + k]) : 0);
            sum += word;
        }
        out.append(tag.leftJustified(4, ' ', true));
        put32(out, sum);
        put32(out, offset);
        put32(out, quint32(data.size()));
        // Rounds up to a multiple of four, as the padding of the data below does; the two must
        // agree or the following offsets would be off. A table of 13 bytes takes 16.
        offset += quint32((data.size() + 3) & ~qsizetype(3));
    }
    for (const auto& [tag, data] : tables) {
        out.append(data);
        while (out.size() % 4)
            out.append('\0');
    }
    return out;
}

// Builds the map from glyph codes to characters that lets a reader copy and search the text.
// Glyphs without a known character are left out.
QByteArray toUnicodeCMap(const CertificatePdfFontSet::Face& face, const std::vector<bool>& used)
{
    QList<std::pair<quint32, char32_t>> entries;
    for (quint32 g = 0; g < used.size() && g < face.unicode.size(); ++g)
        if (used[g] && face.unicode[g] != 0)
            entries.append({g, face.unicode[g]});
    QByteArray out = QByteArrayLiteral("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    // A single block may hold at most 100 entries, so 250 glyphs are written as 100, 100 and 50.
    for (qsizetype i = 0; i < entries.size(); i += 100) {
        const qsizetype count = std::min<qsizetype>(100, entries.size() - i);
        appendInt(out, count);
        out += " beginbfchar\n";
        for (qsizetype k = i; k < i + count; ++k) {
            out += '<';
            appendHex4(out, entries[k].first);
            out += "> <";
            const char32_t c = entries[k].second;
            if (c > 0xFFFF) {
                // Characters above U+FFFF are written as a UTF-16 surrogate pair: U+1F600 becomes
                // D83D DE00.
                appendHex4(out, 0xD800 + ((c - 0x10000) >> 10));
                appendHex4(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                appendHex4(out, c);
            }
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

} // namespace

CertificatePdfFontSet::CertificatePdfFontSet() = default;
CertificatePdfFontSet::~CertificatePdfFontSet() = default;

// Gives each face one number, whatever pixel size it is asked for in. Faces are only ever added,
// so a number stays good for the /F names in streams already written.
int CertificatePdfFontSet::indexFor(const QRawFont& font)
{
    QByteArray key = font.fontTable("head");
    // Style and weight are part of the key because an upright face and its artificially slanted
    // form can come from the same tables.
    key += font.familyName().toUtf8() + '\0' + font.styleName().toUtf8() + '\0'
        + QByteArray::number(font.weight()) + QByteArray::number(int(font.style()));
    {
        QMutexLocker lock(&m_mutex);
        if (const auto it = m_indexes.constFind(key); it != m_indexes.constEnd())
            return *it;
    }
    // The face is read without the lock so that other threads are not held up. Two threads may
    // therefore read the same face, and the second lookup makes the later one drop its copy and
    // use the number already given.
    std::shared_ptr<const Face> face = readFace(font);
    QMutexLocker lock(&m_mutex);
    if (const auto it = m_indexes.constFind(key); it != m_indexes.constEnd())
        return *it;
    const int index = int(m_faces.size());
    m_faces.push_back(std::move(face));
    m_indexes.insert(key, index);
    return index;
}

// Null for an unknown index. The shared pointer keeps the face usable after the lock is released.
std::shared_ptr<const CertificatePdfFontSet::Face> CertificatePdfFontSet::face(int index) const
{
    QMutexLocker lock(&m_mutex);
    return index >= 0 && size_t(index) < m_faces.size() ? m_faces[size_t(index)] : nullptr;
}

// ---------------------------------------------------------------- canvas

CertificatePdfCanvas::CertificatePdfCanvas(double widthPt, double heightPt, CertificatePdfFontSet& fonts)
    : m_fonts(fonts)
{
    m_page.widthPt = widthPt;
    m_page.heightPt = heightPt;
    m_out.reserve(8192);
    // Drawn from the top-left corner downwards, in points.
    m_out += "1 0 0 -1 0 ";
    // The flip is height minus y: on a page 842 points high, y = 100 lands 742 above the bottom
    // edge. It also mirrors glyphs and pictures, which is why both are flipped back where they are
    // drawn.
    number(heightPt);
    m_out += " cm\n";
}

void CertificatePdfCanvas::number(double value)
{
    appendNumber(m_out, value);
}

// Each number is followed by a space, so an operator can be written straight after the last one.
void CertificatePdfCanvas::numbers(std::initializer_list<double> values)
{
    for (const double value : values) {
        number(value);
        m_out += ' ';
    }
}

// Adds the rectangle to the current path only; the caller decides whether it is filled or used as
// a clip.
void CertificatePdfCanvas::rect(const QRectF& r)
{
    numbers({r.x(), r.y(), r.width(), r.height()});
    m_out += "re";
}

// Opens a state that restore() must close. Clips and opacity set in between last until then.
void CertificatePdfCanvas::save()
{
    m_out += "q\n";
}

void CertificatePdfCanvas::restore()
{
    m_out += "Q\n";
}

// The n ends the path without painting it. A clip can only shrink the visible area, so the way
// back to a larger one is restore().
void CertificatePdfCanvas::clip(const QRectF& r)
{
    rect(r);
    m_out += " W n\n";
}

// Works in thousandths: 0.5 becomes 500 and selects /GS500, which the document defines later from
// the noted values. Full opacity writes nothing, so it does not lift a lower opacity set earlier
// in the same saved state.
void CertificatePdfCanvas::setOpacity(double opacity)
{
    const int alpha = int(std::lround(std::clamp(opacity, 0.0, 1.0) * 1000));
    if (alpha >= 1000)
        return;
    if (!m_page.alphas.contains(alpha))
        m_page.alphas.append(alpha);
    m_out += "/GS";
    appendInt(m_out, alpha);
    m_out += " gs\n";
}

// The colour's own alpha is not written; transparency goes through setOpacity.
void CertificatePdfCanvas::setFill(const QColor& color)
{
    numbers({color.redF(), color.greenF(), color.blueF()});
    m_out += "rg\n";
}

// All rectangles form one path with a single fill, so places where they overlap are not painted
// twice, which would show under reduced opacity.
void CertificatePdfCanvas::fillRects(const QList<QRectF>& rects, const QColor& color)
{
    if (rects.isEmpty())
        return;
    setFill(color);
    for (const QRectF& r : rects) {
        rect(r);
        m_out += '\n';
    }
    m_out += "f\n";
}

void CertificatePdfCanvas::drawPicture(const std::shared_ptr<const CertificatePdfPicture>& picture,
                                       const QRectF& target)
{
    if (!picture)
        return;
    // Lists each picture once per page, however often it is drawn.
    if (std::none_of(m_page.pictures.cbegin(), m_page.pictures.cend(),
                     [&](const auto& p) { return p->serial() == picture->serial(); }))
        m_page.pictures.append(picture);
    // The picture's unit square, its first row on top.
    m_out += "q ";
    // Maps the unit square onto the target. For a target at (10, 20) sized 100 x 50 the matrix is
    // 100 0 0 -50 10 70, so the picture's top edge at 1 lands on 70 - 50 = 20.
    numbers({target.width(), 0, 0, -target.height(), target.x(), target.bottom()});
    m_out += "cm /Im";
    appendInt(m_out, qint64(picture->serial()));
    m_out += " Do Q\n";
}

// Writes one run as text, or as filled shapes when the face cannot be embedded. The font size is
// scaled by the transform's horizontal factor alone, so the transform is expected to scale evenly
// without turning.
void CertificatePdfCanvas::drawGlyphRun(const QGlyphRun& run, const QColor& color, const QTransform& toPoints)
{
    const QRawFont font = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (glyphs.isEmpty() || !font.isValid())
        return;
    int index = -1;
    // Remembers fonts this canvas has met, sparing the table reads and the lock in indexFor for
    // each further run.
    for (const auto& [cached, i] : m_faceCache)
        if (cached == font)
            index = i;
    if (index < 0) {
        index = m_fonts.indexFor(font);
        m_faceCache.append({font, index});
    }
    const std::shared_ptr<const CertificatePdfFontSet::Face> face = m_fonts.face(index);
    const double scale = toPoints.m11();
    const double size = font.pixelSize() * scale;
    if (size <= 0)
        return;
    setFill(color);

    if (!face->trueType) {
        // Outlines the writer cannot embed are drawn as shapes.
        QByteArray& o = m_out;
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QPainterPath path = toPoints.map(font.pathForGlyph(glyphs[i]).translated(positions[i]));
            for (int e = 0; e < path.elementCount(); ++e) {
                const QPainterPath::Element el = path.elementAt(e);
                // Qt stores a curve as three elements in a row, two control points and the end
                // point. They are written together as one operator, and the index skips the two
                // just used.
                if (el.type == QPainterPath::CurveToElement && e + 2 < path.elementCount()) {
                    for (int k = 0; k < 3; ++k) {
                        const QPainterPath::Element p = path.elementAt(e + k);
                        numbers({p.x, p.y});
                    }
                    o += "c\n";
                    e += 2;
                    continue;
                }
                numbers({el.x, el.y});
                o += el.type == QPainterPath::MoveToElement ? "m\n" : "l\n";
            }
        }
        o += "f\n";
        return;
    }

    m_out += "BT /F";
    appendInt(m_out, index);
    m_out += ' ';
    appendNumber(m_out, size, 4);
    m_out += " Tf\n";
    // Track what is still open: line for the array of the current line, string for the hex string
    // inside it. The pen is where the reader will be after the glyphs written so far.
    bool line = false;
    bool string = false;
    double pen = 0;
    double baseline = 0;
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        const quint32 glyph = glyphs[i];
        // Such an id has neither a width nor an outline in the face.
        if (glyph >= quint32(face->numGlyphs))
            continue;
        const QPointF p = toPoints.map(positions[i]);
        // A change of baseline closes the open string and array and places a new line with its own
        // matrix.
        if (!line || std::abs(p.y() - baseline) > 1e-4) {
            if (string)
                m_out += '>';
            if (line)
                m_out += "] TJ\n";
            // The -1 turns the glyphs upright again after the page flip. The 0.2126 shifts each
            // point to the right by that share of its height, which makes the slant.
            m_out += face->syntheticItalic ? "1 0 0.2126 -1 " : "1 0 0 -1 ";
            appendNumber(m_out, p.x(), 4);
            m_out += ' ';
            appendNumber(m_out, p.y(), 4);
            m_out += " Tm [";
            line = true;
            string = false;
            pen = p.x();
            baseline = p.y();
        } else {
            // Adjustments are in thousandths of the font size and are subtracted from the pen. At
            // size 10 with the pen at 52 and the glyph due at 52.3, the value is -30, which moves
            // right by 0.3.
            const double adjust = (pen - p.x()) * 1000 / size;
            // Differences too small to see are not written. The pen keeps its computed place, so
            // they add up and are corrected once they matter.
            if (std::abs(adjust) >= 0.01) {
                if (string)
                    m_out += '>';
                string = false;
                appendNumber(m_out, adjust, 2);
                pen = p.x();
            }
        }
        if (!string)
            m_out += '<';
        string = true;
        appendHex4(m_out, glyph);
        // Face and glyph share one number, the face in the upper half: face 2 with glyph 36 is
        // 0x20024. The document takes it apart again in addPage.
        m_page.glyphs.push_back(quint32(index) << 16 | glyph);
        // Advances as the reader will, using the width written in the font.
        pen += face->width(glyph) * size / 1000;
    }
    if (string)
        m_out += '>';
    if (line)
        m_out += "] TJ\n";
    m_out += "ET\n";
}

// Hands over the page and leaves the canvas spent, so it is the last call on it.
CertificatePdfPageContent CertificatePdfCanvas::finish()
{
    // Sorting brings equal entries together, since unique drops only neighbouring repeats.
    std::sort(m_page.glyphs.begin(), m_page.glyphs.end());
    m_page.glyphs.erase(std::unique(m_page.glyphs.begin(), m_page.glyphs.end()), m_page.glyphs.end());
    m_page.stream = certificatePdfDeflate(m_out.constData(), m_out.size(), 1);
    m_out.clear();
    return std::move(m_page);
}

// ---------------------------------------------------------------- document

CertificatePdfDocument::CertificatePdfDocument(std::shared_ptr<CertificatePdfFontSet> fonts)
    : m_fonts(std::move(fonts))
{
}

// Marks the page's glyphs in one table per face, so that each font is later cut down once for the
// whole document. Pages appear in the order they are added.
void CertificatePdfDocument::addPage(CertificatePdfPageContent page)
{
    for (const quint32 entry : page.glyphs) {
        const quint32 face = entry >> 16;
        if (m_usedGlyphs.size() <= face)
            m_usedGlyphs.resize(face + 1);
        auto& used = m_usedGlyphs[face];
        const quint32 glyph = entry & 0xFFFF;
        if (used.size() <= glyph)
            used.resize(glyph + 1, false);
        used[glyph] = true;
    }
    m_pages.append(std::move(page));
}

namespace {

// Numbers the objects of the file and records the byte position of each for the cross-reference
// table. Entry 0 belongs to the format itself, so real objects start at 1. Each begin needs a
// matching end before the next object starts.
class ObjectWriter {
public:
    QByteArray out;
    std::vector<qsizetype> offsets{0};

    // Hands out a number before its object is written, so that others can refer to it. The -1 is
    // replaced by begin.
    int reserve()
    {
        offsets.push_back(-1);
        return int(offsets.size() - 1);
    }
    void begin(int object)
    {
        offsets[size_t(object)] = out.size();
        appendInt(out, object);
        out += " 0 obj\n";
    }
    int begin()
    {
        const int object = reserve();
        begin(object);
        return object;
    }
    void end() { out += "endobj\n"; }
    void stream(int object, const QByteArray& dictionary, const QByteArray& data)
    {
        begin(object);
        out += "<<";
        out += dictionary;
        out += " /Length ";
        // Counts the data alone; the line break before endstream is not part of it.
        appendInt(out, data.size());
        out += " >>\nstream\n";
        out += data;
        out += "\nendstream\n";
        end();
    }
    int stream(const QByteArray& dictionary, const QByteArray& data)
    {
        const int object = reserve();
        stream(object, dictionary, data);
        return object;
    }
    void ref(int object)
    {
        appendInt(out, object);
        out += " 0 R";
    }
};

// Six capital letters that the format puts before the name of a subset font. They are hashed from
// the face and its glyphs, so the same input repeats the tag and different subsets are very
// unlikely to share one.
QByteArray subsetTag(int face, const std::vector<bool>& used)
{
    quint32 h = 2166136261u + quint32(face);
    for (size_t g = 0; g < used.size(); ++g)
        if (used[g])
            h = (h ^ quint32(g)) * 16777619u;
    QByteArray tag;
    for (int i = 0; i < 6; ++i) {
        tag.append(char('A' + h % 26));
        h /= 26;
        h = h * 2654435761u + quint32(i);
    }
    return tag;
}

} // namespace

// Writes resources before the pages that use them and the cross-reference table last, when every
// position is known. It may wait for pictures still being encoded and raises VordaError if one
// failed. The pages are used up in the process.
QByteArray CertificatePdfDocument::finish()
{
    ObjectWriter w;
    w.out.reserve(1 << 20);
    // The second line is a comment of bytes above 127, which tells programs to treat the file as
    // binary.
    w.out += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // The pages refer to their parent, which is written only after them, so both numbers are taken
    // early.
    const int catalog = w.reserve();
    const int pagesObject = w.reserve();

    const int info = w.begin();
    w.out += "<< /Creator (Vorda) /Producer (Vorda) /Title (Sertifikat) >>\n";
    w.end();

    QByteArray fontResources;
    for (size_t f = 0; f < m_usedGlyphs.size(); ++f) {
        const std::vector<bool>& used = m_usedGlyphs[f];
        // Faces with lower numbers that this document never used leave empty entries here.
        if (std::find(used.begin(), used.end(), true) == used.end())
            continue;
        const std::shared_ptr<const CertificatePdfFontSet::Face> face = m_fonts->face(int(f));
        if (!face || !face->trueType)
            continue;
        const QByteArray baseFont = subsetTag(int(f), used) + '+' + face->postScriptName;
        const QByteArray program = subsetFont(*face, used);
        QByteArray programDict = " /Filter /FlateDecode /Length1 ";
        // The size of the font before compression, which the format asks for.
        appendInt(programDict, program.size());
        const int file = w.stream(programDict, certificatePdfDeflate(program.constData(), program.size(), 2));

        const int descriptor = w.begin();
        w.out += "<< /Type /FontDescriptor /FontName /" + baseFont + " /Flags ";
        // 32 marks a font with ordinary letters and 64 an italic one.
        appendInt(w.out, 32 | (face->italic ? 64 : 0));
        w.out += " /FontBBox [";
        // The box was built from font coordinates, where y grows upwards, so its top holds the
        // lowest value and the order is the left, bottom, right, top that PDF expects.
        for (const double v : {face->bbox.left(), face->bbox.top(), face->bbox.right(), face->bbox.bottom()}) {
            appendInt(w.out, std::lround(v));
            w.out += ' ';
        }
        w.out += "] /ItalicAngle ";
        appendNumber(w.out, face->italicAngle);
        w.out += " /Ascent ";
        appendInt(w.out, std::lround(face->ascent));
        w.out += " /Descent ";
        appendInt(w.out, std::lround(face->descent));
        w.out += " /CapHeight ";
        appendInt(w.out, std::lround(face->capHeight));
        w.out += " /StemV 80 /FontFile2 ";
        w.ref(file);
        w.out += " >>\n";
        w.end();

        const int cid = w.begin();
        w.out += "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + baseFont
            + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
        w.ref(descriptor);
        // The subset keeps the original ids, so codes map to glyphs unchanged. Widths are written
        // in runs: used glyphs 3, 4, 5 and 9 give one list starting at 3 and another at 9.
        w.out += " /CIDToGIDMap /Identity /W [";
        for (size_t g = 0; g < used.size();) {
            if (!used[g]) {
                ++g;
                continue;
            }
            appendInt(w.out, qint64(g));
            w.out += " [";
            while (g < used.size() && used[g]) {
                appendNumber(w.out, face->width(quint32(g)));
                w.out += ' ';
                ++g;
            }
            w.out += "] ";
        }
        w.out += "] >>\n";
        w.end();

        const QByteArray cmap = toUnicodeCMap(*face, used);
        const int toUnicode = w.stream(" /Filter /FlateDecode", certificatePdfDeflate(cmap.constData(), cmap.size(), 1));

        const int type0 = w.begin();
        // Identity-H reads text as two-byte codes that are the glyph ids themselves, as
        // drawGlyphRun wrote them.
        w.out += "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseFont + " /Encoding /Identity-H /DescendantFonts [";
        w.ref(cid);
        w.out += "] /ToUnicode ";
        w.ref(toUnicode);
        w.out += " >>\n";
        w.end();

        fontResources += " /F";
        // The index in the font set, the same number the canvas put into the page streams.
        appendInt(fontResources, qint64(f));
        fontResources += ' ';
        appendInt(fontResources, type0);
        fontResources += " 0 R";
    }

    QByteArray imageResources;
    QList<quint64> written;
    QList<int> alphas;
    for (const CertificatePdfPageContent& page : std::as_const(m_pages)) {
        for (const int alpha : page.alphas)
            if (!alphas.contains(alpha))
                alphas.append(alpha);
        for (const auto& picture : page.pictures) {
            // A picture used on many pages, such as a shared background, is stored once.
            if (written.contains(picture->serial()))
                continue;
            written.append(picture->serial());
            const CertificatePdfPicture::Encoded& encoded = picture->encoded();
            // Zero means no mask, as no object gets that number. The mask is written first because
            // the image refers to it.
            int mask = 0;
            if (encoded.softMask)
                mask = w.stream(" /Type /XObject /Subtype /Image " + encoded.softMask->dictionary, encoded.softMask->data);
            QByteArray dictionary = " /Type /XObject /Subtype /Image " + encoded.image.dictionary;
            if (mask) {
                dictionary += " /SMask ";
                appendInt(dictionary, mask);
                dictionary += " 0 R";
            }
            const int image = w.stream(dictionary, encoded.image.data);
            imageResources += " /Im";
            appendInt(imageResources, qint64(picture->serial()));
            imageResources += ' ';
            appendInt(imageResources, image);
            imageResources += " 0 R";
        }
    }
    QByteArray stateResources;
    for (const int alpha : std::as_const(alphas)) {
        const int state = w.begin();
        // One value is for fills and the other for strokes; 500 is written as 0.5.
        w.out += "<< /Type /ExtGState /ca ";
        appendNumber(w.out, alpha / 1000.0);
        w.out += " /CA ";
        appendNumber(w.out, alpha / 1000.0);
        w.out += " >>\n";
        w.end();
        stateResources += " /GS";
        appendInt(stateResources, alpha);
        stateResources += ' ';
        appendInt(stateResources, state);
        stateResources += " 0 R";
    }

    // All pages share this one dictionary, which works because the names are the same across the
    // document.
    const int resources = w.begin();
    w.out += "<< /ProcSet [/PDF /Text /ImageB /ImageC]";
    if (!fontResources.isEmpty())
        w.out += " /Font <<" + fontResources + " >>";
    if (!imageResources.isEmpty())
        w.out += " /XObject <<" + imageResources + " >>";
    if (!stateResources.isEmpty())
        w.out += " /ExtGState <<" + stateResources + " >>";
    w.out += " >>\n";
    w.end();

    QList<int> pageObjects;
    pageObjects.reserve(m_pages.size());
    for (CertificatePdfPageContent& page : m_pages) {
        const int content = w.stream(" /Filter /FlateDecode", page.stream);
        // Frees the page's stream once it is copied into the output, so a long document is not
        // held twice.
        page.stream = QByteArray();
        const int object = w.begin();
        w.out += "<< /Type /Page /Parent ";
        w.ref(pagesObject);
        w.out += " /MediaBox [0 0 ";
        appendNumber(w.out, page.widthPt);
        w.out += ' ';
        appendNumber(w.out, page.heightPt);
        w.out += "] /Resources ";
        w.ref(resources);
        w.out += " /Contents ";
        w.ref(content);
        w.out += " >>\n";
        w.end();
        pageObjects.append(object);
    }

    w.begin(pagesObject);
    w.out += "<< /Type /Pages /Kids [";
    for (const int object : std::as_const(pageObjects)) {
        w.ref(object);
        w.out += ' ';
    }
    w.out += "] /Count ";
    appendInt(w.out, pageObjects.size());
    w.out += " >>\n";
    w.end();

    w.begin(catalog);
    w.out += "<< /Type /Catalog /Pages ";
    w.ref(pagesObject);
    w.out += " >>\n";
    w.end();

    const qsizetype xref = w.out.size();
    w.out += "xref\n0 ";
    appendInt(w.out, qint64(w.offsets.size()));
    w.out += "\n0000000000 65535 f \n";
    for (size_t i = 1; i < w.offsets.size(); ++i) {
        char line[40];
        // Entries must be exactly 20 bytes, since readers find them by multiplication. The blank
        // before the line break is part of that: position 15 gives 0000000015 00000 n.
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(std::max<qsizetype>(0, w.offsets[i])));
        w.out.append(line, 20);
    }
    w.out += "trailer\n<< /Size ";
    // The count includes entry 0, so it is the highest object number plus one.
    appendInt(w.out, qint64(w.offsets.size()));
    w.out += " /Root ";
    w.ref(catalog);
    w.out += " /Info ";
    w.ref(info);
    w.out += " >>\nstartxref\n";
    // Readers start from the end of the file and use this position to find the table.
    appendInt(w.out, xref);
    w.out += "\n%%EOF\n";
    m_pages.clear();
    return std::move(w.out);
}

} // namespace vorda
