/*
 * Turns a template and rows of values into one combined PDF, a folder of PDFs or a ZIP archive.
 * exportCertificates walks the rows in a coroutine: _buildPdfPage resolves a row into a
 * self-contained Page, and pool threads draw and encode it while the loop goes on. Pictures pass
 * through a cache renewed for each run, and _checkPictures raises the errors of their decoding.
 * The trace members name the row, element and step in hand, so they must be set before the work
 * they describe; the catch that ends a failed run adds them to its message.
 */
#include "features/certificate/services/certificate_pdf_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QCache>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QHash>
#include <QScopeGuard>
#include <QTextLayout>

#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <QCoroFuture>

#include <QCoroTimer>
#include <zip.h>

#include "core/utils/atomic_file.h"
#include "core/utils/output_names.h"
#include "core/utils/vorda_error.h"
#include "features/certificate/models/certificate_placeholders.h"
#include "features/certificate/services/certificate_pdf_fonts.h"
#include "features/certificate/services/certificate_text_layout.h"

namespace vorda {

namespace {

const QString kCombinedName = QStringLiteral("Sertifikat_Gabungan.pdf");
const QString kArchiveName = QStringLiteral("Sertifikat_Gabungan.zip");
// wasCancelled() compares against this same text, so a cancelled run must report exactly it.
const QString kCancelled = CertificatePdfResult::cancelledMessage();
const QString kFailurePrefix = QStringLiteral("Gagal membuat sertifikat PDF: ");

// Photo paths come from cells: only regular files, and none so large that
// reading it would stall the run.
constexpr qint64 kMaxPhotoFileBytes = qint64(50) << 20;

// Gives nothing for a missing path, a folder, a file above maxBytes or a failed read. An empty
// file gives an empty array, so callers test for that themselves. A negative maxBytes means no
// limit.
std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes = -1)
{
    const QFileInfo info(path);
    if (!info.isFile() || (maxBytes >= 0 && info.size() > maxBytes))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error; without this check a half-read file would
    // pass for a whole one.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Identifies a buffer by where it lies, without reading it. The key holds only while someone keeps
// that buffer alive, since a freed address can be given to other bytes.
QString addressKey(const QByteArray& bytes)
{
    return QString::number(quintptr(bytes.constData()), 16) + u':' + QString::number(bytes.size());
}

// The "h:" prefix keeps content keys apart from the "p:" path keys that share the map of template
// pictures.
QString contentHash(const QByteArray& bytes)
{
    return QStringLiteral("h:") + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The pixels that the distinct pictures of one page may have together (each
// is decoded and held while the page is laid out and encoded).
constexpr qint64 kMaxPagePixels = 100LL * 1000 * 1000;

// Centres the scaled picture on the box. A 200 × 100 picture in a 100 × 100 box has sx 0.5 and sy
// 1: cover takes 1 and stands out 50 on the left and right, while the smaller scale gives 100 × 50
// inside the box. An empty picture takes the box itself, which avoids a division by zero.
QRectF fitRect(const QSizeF& image, const QRectF& box, CertificateBoxFit fit)
{
    if (fit == CertificateBoxFit::fill || image.isEmpty())
        return box;
    const double sx = box.width() / image.width();
    const double sy = box.height() / image.height();
    const double s = fit == CertificateBoxFit::cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size = image * s;
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

// Draws the whole picture (never a cropped copy, so the PDF keeps one image
// object per picture however often it is drawn) clipped to the box.
void drawPicture(CertificatePdfCanvas& canvas, const std::shared_ptr<const CertificatePdfPicture>& picture,
                 const QRectF& box, CertificateBoxFit fit)
{
    // The clip must end with this picture, or it would cut whatever is drawn next.
    canvas.save();
    canvas.clip(box);
    canvas.drawPicture(picture, fitRect(QSizeF(picture->size()), box, fit));
    canvas.restore();
}

// An archive written to a file by libzip, its entries read from files when it
// is closed, so a run of many rows never holds all their PDFs in memory.
class ZipFileWriter {
public:
    // Opens the archive, discarding what a file at that path held. On failure there is no handle
    // to ask for the reason, so the error code is turned into text through a zip_error_t of its
    // own.
    explicit ZipFileWriter(const QString& path)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!m_zip) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            const QString reason = QString::fromUtf8(zip_error_strerror(&e));
            zip_error_fini(&e);
            throw VordaError(QStringLiteral("Arsip ZIP tidak dapat dibuat: ") + reason);
        }
    }
    ~ZipFileWriter()
    {
        // Still set only when close() did not succeed: the archive is then dropped without being
        // written.
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipFileWriter(const ZipFileWriter&) = delete;
    ZipFileWriter& operator=(const ZipFileWriter&) = delete;

    void addFile(const QString& entryName, const QString& filePath)
    {
        // Start 0 and length -1 stand for the whole file. libzip reads it at zip_close, so the
        // file must stay in place until then.
        zip_source_t* source = zip_source_file(m_zip, QFile::encodeName(filePath).constData(), 0, -1);
        if (!source)
            fail();
        const zip_int64_t index =
            zip_file_add(m_zip, entryName.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when the add succeeds; after a failure it is
            // still ours to free.
            zip_source_free(source);
            fail();
        }
        if (zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0)
            fail();
    }

    void close()
    {
        // A failed zip_close leaves the archive open, so m_zip stays set: fail() can read its
        // error and the destructor then discards it.
        if (zip_close(m_zip) != 0)
            fail();
        m_zip = nullptr;
    }

private:
    [[noreturn]] void fail() const
    {
        throw VordaError(QStringLiteral("Arsip ZIP tidak dapat ditulis: ") + QString::fromUtf8(zip_strerror(m_zip)));
    }

    zip_t* m_zip = nullptr;
};

// The encoded PDF of one row, or the error text of its encoding (a pool step
// hands its error back itself).
struct EncodedRow {
    QByteArray bytes;
    QString error;
};

// Runs on a pool thread. The error travels back as text and is thrown again by the row loop, where
// the trace can be set to the row it belongs to.
EncodedRow encodeOnPool(const CertificatePdfService::Page& page, const std::shared_ptr<CertificatePdfFontSet>& fonts)
{
    try {
        return {CertificatePdfService::_encodeSingle(page, fonts), {}};
    } catch (const std::exception& e) {
        return {{}, errorText(e)};
    }
}

// The pause between rows, kept to its length: a coarse timer may stretch it
// by a twentieth.
QCoro::Task<void> pauseBetweenRows()
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(5));
    co_await timer;
}

// However slow the rows, the interface thread gets a turn at least this often
// between them, so the window repaints and a cancel click is seen.
constexpr qint64 kTurnMs = 25;

// Two hops: the first lets due timers (the progress frame) run, the second
// the paints and input they posted.
QCoro::Task<void> giveTurn()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// One hook shared by all service objects; the function-local static gives the setter and the
// caller the same object.
std::function<void(int)>& rowFilledHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// Called once a row's page is built and before its pictures are checked. Without a hook it does
// nothing.
void rowFilled(int row)
{
    if (const auto& hook = rowFilledHook())
        hook(row);
}

// The combined document's pages are rendered by a few threads, which keep
// up with the row loop while leaving the interface thread's core alone.
QThreadPool* pagePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // Half the ideal thread count, kept within 1 to 3: eight threads give 4, cut to 3, and a
        // single one gives 0, raised to 1.
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 3));
        return p;
    }();
    return pool;
}

struct RenderedPage {
    CertificatePdfPageContent content;
    QString error;
};

// Gives only the page's content, not a document, because the pages are rendered in parallel and
// may finish in any order; the export loop adds them to the document in row order.
RenderedPage renderOnPool(const CertificatePdfService::Page& page, const std::shared_ptr<CertificatePdfFontSet>& fonts)
{
    try {
        return {CertificatePdfService::_renderPage(page, *fonts), {}};
    } catch (const std::exception& e) {
        return {{}, errorText(e)};
    }
}

struct PendingRow {
    int number = 0;
    QString fileName;
    QFuture<EncodedRow> encoding;
};

// Per-row PDFs are encoded on the pool a few rows ahead of the one being
// written, so the interface thread only lays out pages and writes files.
int encodingWindow()
{
    // One less than the ideal thread count, kept within 1 to 4: eight threads give 7, cut to 4,
    // and a single one gives 0, raised to 1.
    return std::clamp(QThread::idealThreadCount() - 1, 1, 4);
}

} // namespace

// Bytes and decoded pictures of one run. Template pictures stay for the
// whole run; per-row photos are kept up to a memory budget.
class CertificatePictureCache {
public:
    struct Decoded {
        QByteArray bytes; // pins the buffer whose address is part of the key
        std::shared_ptr<const CertificatePdfPicture> picture;
    };
    // A picture still being encoded, with where it was first met.
    struct Pending {
        std::shared_ptr<const CertificatePdfPicture> picture;
        // Row, element and step are copied because the trace may have moved on to a later row by
        // the time the decode ends.
        int row = 0;
        QString element;
        QString step;
    };

    // File bytes by path. A failed read is stored too, as an empty optional, so a missing template
    // file is not tried again for each row.
    QHash<QString, std::optional<QByteArray>> files;
    // Template pictures are keyed by their content, so copies of one picture
    // are decoded once; the hash of a buffer is worked out once per run (the
    // pinned bytes keep its address from being reused).
    struct Hashed {
        QByteArray bytes;
        QString key;
    };
    QHash<QString, Hashed> hashes;
    // Holds content keys and, for background files, path keys; a path key may carry a null
    // picture.
    QHash<QString, Decoded> fixed;
    // 256 × 1024 KiB is 256 MiB of file bytes. When an insert goes over that, QCache deletes the
    // entries used least recently.
    QCache<QString, Decoded> photos{256 * 1024}; // cost in KiB
    QList<Pending> pending;
};

namespace {

// Looks the buffer up by address first, so a template picture met again in the next row costs no
// new hash. Storing the bytes beside the key shares the buffer and so keeps its address taken.
QString fixedKey(CertificatePictureCache& cache, const QByteArray& bytes)
{
    const QString address = addressKey(bytes);
    if (const auto known = cache.hashes.constFind(address); known != cache.hashes.constEnd())
        return known->key;
    QString key = contentHash(bytes);
    cache.hashes.insert(address, {bytes, key});
    return key;
}

} // namespace

// The cache exists from the start, because building a page dereferences it whether or not an
// export has run.
CertificatePdfService::CertificatePdfService()
    : m_pictures(std::make_unique<CertificatePictureCache>())
{
}

// Defined here, where CertificatePictureCache is a complete type, as deleting it through the
// unique_ptr requires.
CertificatePdfService::~CertificatePdfService() = default;

// Just sets a flag, which the export loops read as each row starts. A cancel that comes after the
// last row has been laid out therefore lets the run finish.
void CertificatePdfService::cancel()
{
    isCancelled = true;
}

void CertificatePdfService::setRowFilledHookForTesting(std::function<void(int row)> hook)
{
    rowFilledHook() = std::move(hook);
}

QString CertificatePdfService::_interpolate(const QString& text, const CertificateRowValues& row)
{
    return certificate_placeholders::_interpolate(text, row);
}

// Fills the row's values in before cleaning the name, so characters from cells go through the same
// replacement as those of the pattern.
QString CertificatePdfService::_resolveFileName(const QString& pattern, const CertificateRowValues& row, int number)
{
    QString name = pattern;
    if (!name.endsWith(QStringLiteral(".pdf")))
        name += QStringLiteral(".pdf");
    name = _interpolate(name, row);
    // The number goes in after the row's values, so it fills each "{Index}" or "{index}" still in
    // the name at this point, even one that came from a cell.
    name.replace(QStringLiteral("{Index}"), QString::number(number));
    name.replace(QStringLiteral("{index}"), QString::number(number));
    // Replaces control characters and those that Windows refuses in names. Slashes are among them,
    // so a cell cannot add a folder level: "A/B: C" becomes "A_B_ C".
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'\\' || u == u'/' || u == u':' || u == u'*' || u == u'?' || u == u'"' || u == u'<'
            || u == u'>' || u == u'|')
            c = u'_';
    }
    name = name.trimmed();
    // The pattern always ends in ".pdf"; the stem follows the output name rules.
    const QString extension = QStringLiteral(".pdf");
    const QString fallback = QStringLiteral("Sertifikat_") + QString::number(number);
    const QString stem = name.chopped(extension.size());
    // An empty pattern becomes ".pdf" and leaves no stem; row 3 is then named "Sertifikat_3.pdf".
    if (stem.isEmpty())
        return fallback + extension;
    // The length limit covers the whole name, so the stem gets what the extension leaves.
    return safeFileComponent(stem, fallback, kMaxNameBytes - int(extension.size())) + extension;
}

// Names are compared case-folded, because "Ana.pdf" and "ana.pdf" are one file on a file system
// that ignores case. The name returned keeps its own case and is entered in used, which must be
// the same set for the whole run.
QString CertificatePdfService::_uniqueFileName(const QString& fileName, QSet<QString>& used)
{
    if (!used.contains(fileName.toCaseFolded())) {
        used.insert(fileName.toCaseFolded());
        return fileName;
    }
    const bool hasExtension = fileName.endsWith(QStringLiteral(".pdf"));
    const QString stem = hasExtension ? fileName.chopped(4) : fileName;
    // A third "Ana.pdf" finds "Ana_2.pdf" taken and becomes "Ana_3.pdf". The loop ends because
    // used is finite and each k gives a new suffix.
    for (int k = 2;; ++k) {
        const QString suffix = u'_' + QString::number(k) + QStringLiteral(".pdf");
        // The stem is shortened, never the suffix, so a name at the limit still gets its number.
        // The suffix is plain ASCII, so its size is also its byte count.
        const QString candidate = cutToUtf8Bytes(stem, kMaxNameBytes - int(suffix.size())) + suffix;
        if (!used.contains(candidate.toCaseFolded())) {
            used.insert(candidate.toCaseFolded());
            return candidate;
        }
    }
}

// "#1A73E8" gives red 26, green 115, blue 232. Text that does not have six characters after
// removing "#" gives black; six characters that are not a hex number throw.
QColor CertificatePdfService::_toPdfColor(const QString& hex)
{
    QString digits = hex;
    digits.remove(u'#');
    if (digits.size() != 6)
        return QColor(0, 0, 0);
    bool ok = false;
    const uint rgb = digits.toUInt(&ok, 16);
    if (!ok)
        throw VordaError(QStringLiteral("Warna tidak valid: \"") + hex + u'"');
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

double CertificatePdfService::_textFontSize(const CertificateElement& element, const QString& text)
{
    const double size = element.fontSize;
    const auto length = double(text.size());
    // Fifty characters at 20 points give 25 / 50 × 0.4 + 0.6 = 0.8, so 16 points. The factor sinks
    // towards 0.6 with length, and 9 is the floor. The test for a size above 12 also keeps the
    // bounds of clamp in order, which it requires.
    if (element.autoShrink && length > 25 && size > 12)
        return std::clamp((25.0 / length * 0.4 + 0.6) * size, 9.0, size);
    return size;
}

// Joins the parts that are set, for example: di baris 3, elemen "logo", langkah: membaca gambar.
// Row 0 stands for work on the run as a whole and is left out.
QString CertificatePdfService::_traceText() const
{
    QStringList parts;
    if (m_traceRow > 0)
        parts.append(QStringLiteral("di baris ") + QString::number(m_traceRow));
    if (!m_traceElement.isEmpty())
        parts.append(QStringLiteral("elemen \"") + m_traceElement + u'"');
    if (!m_traceStep.isEmpty())
        parts.append(QStringLiteral("langkah: ") + m_traceStep);
    return parts.join(QStringLiteral(", "));
}

// Returns the cached picture for the key or starts a new decode. The photo flag picks the store:
// photos can be evicted, template pictures stay. The returned picture may still be decoding, so a
// failure may show only later, in _checkPictures.
std::shared_ptr<const CertificatePdfPicture> CertificatePdfService::_decode(const QString& key,
                                                                          const QByteArray& bytes, bool photo)
{
    if (!photo) {
        if (const auto it = m_pictures->fixed.constFind(key); it != m_pictures->fixed.constEnd())
            return it->picture;
    } else if (const auto* hit = m_pictures->photos.object(key)) {
        return hit->picture;
    }
    // The header is read here; the decode runs on the pool while rows go on.
    std::shared_ptr<const CertificatePdfPicture> picture = CertificatePdfPicture::prepare(bytes);
    // Entered only on a miss, so a picture shared by many rows is checked once for each decode and
    // blamed on the row that first met it.
    m_pictures->pending.append({picture, m_traceRow, m_traceElement, m_traceStep});
    if (photo) {
        // Counted in KiB of file bytes; a 500-byte file would come to 0, so the least cost is 1.
        const auto cost = qsizetype(std::max<qint64>(1, bytes.size() / 1024));
        // QCache owns the entry and may delete it at a later insert. Pages hold the shared picture
        // itself, so eviction does not take it from them.
        m_pictures->photos.insert(key, new CertificatePictureCache::Decoded{bytes, picture}, cost);
    } else {
        m_pictures->fixed.insert(key, {bytes, picture});
    }
    return picture;
}

// Raises the errors of decodes started earlier. Without wait it passes over those still running,
// so layout is not held up; with wait it goes through all of them and leaves the list empty unless
// one throws.
void CertificatePdfService::_checkPictures(bool wait)
{
    auto& pending = m_pictures->pending;
    for (qsizetype i = 0; i < pending.size();) {
        if (!wait && !pending[i].picture->isFinished()) {
            ++i;
            continue;
        }
        // Taking the entry out moves the next one to index i, so i does not advance. It also means
        // a failing picture is no longer in the list when the error leaves.
        const CertificatePictureCache::Pending entry = pending.takeAt(i);
        try {
            entry.picture->encoded();
        } catch (const VordaError&) {
            // Layout may be at row 7 when a picture of row 3 fails; the message must name row 3.
            m_traceRow = entry.row;
            m_traceElement = entry.element;
            m_traceStep = entry.step;
            throw;
        }
    }
}

// Works out what one element shows for one row. An empty result means the element is left off the
// page; an exception ends the run.
std::optional<CertificatePdfService::ElementContent> CertificatePdfService::_buildElementPdfWidget(
    const CertificateElement& element, const CertificateRowValues& row, const std::optional<QString>& excelDirectory)
{
    using certificate_placeholders::_lookupValue;
    ElementContent content;
    const auto fileBytes = [this](const QString& path) -> std::optional<QByteArray> {
        auto it = m_pictures->files.find(path);
        if (it == m_pictures->files.end())
            it = m_pictures->files.insert(path, readFile(path));
        return *it;
    };
    // The element's own picture: its bytes when present, else its file.
    const auto ownPicture = [&](bool skipEmptyBytes) -> std::optional<std::pair<QString, QByteArray>> {
        // With skipEmptyBytes, bytes that are present but empty give way to the file path. Without
        // it they are returned as they are, and the caller then finds no picture and does not try
        // the path.
        if (element.imageBytes && !(skipEmptyBytes && element.imageBytes->isEmpty()))
            return std::pair{fixedKey(*m_pictures, *element.imageBytes), *element.imageBytes};
        if (element.imagePath && !element.imagePath->isEmpty()) {
            if (auto bytes = fileBytes(*element.imagePath))
                return std::pair{fixedKey(*m_pictures, *bytes), *bytes};
        }
        return std::nullopt;
    };
    const auto asImage = [&](const std::pair<QString, QByteArray>& picture, bool photo) {
        // Set before _decode, which copies the step into the pending entry.
        m_traceStep = QStringLiteral("membaca gambar");
        content.kind = ElementContent::Kind::image;
        content.picture = _decode(picture.first, picture.second, photo);
        return content;
    };

    switch (element.type) {
    case CertificateElementType::text:
        content.text = _interpolate(element.text, row);
        return content;
    case CertificateElementType::variable:
        // A variable the row does not have is printed as its name in braces, so the gap shows on
        // the certificate.
        content.text = _lookupValue(row, element.variableName).value_or(u'{' + element.variableName + u'}');
        return content;
    case CertificateElementType::image:
        if (const auto picture = ownPicture(false); picture && !picture->second.isEmpty())
            return asImage(*picture, false);
        return std::nullopt;
    case CertificateElementType::signature:
        if (const auto picture = ownPicture(false); picture && !picture->second.isEmpty())
            return asImage(*picture, false);
        // The text stands in for a signature without a picture and is used as written, without
        // filling in row values.
        if (element.text.isEmpty())
            return std::nullopt;
        content.text = element.text;
        return content;
    case CertificateElementType::imageVariable: {
        const QString value = _lookupValue(row, element.variableName).value_or(QString());
        if (const auto path = element.resolveDynamicImagePath(value, excelDirectory)) {
            // Read directly, not through the files map, which would hold each row's photo until
            // the run ends. Keying by content lets rows with the same photo share one decode even
            // from different paths.
            if (auto bytes = readFile(*path, kMaxPhotoFileBytes); bytes && !bytes->isEmpty())
                return asImage({contentHash(*bytes), *bytes}, true);
        }
        // A row without a usable photo falls back to the element's own picture.
        if (const auto picture = ownPicture(true); picture && !picture->second.isEmpty())
            return asImage(*picture, false);
        return std::nullopt;
    }
    case CertificateElementType::qrCode: {
        // The pattern comes first; the variable is asked only when the filled pattern is empty.
        QString text = _interpolate(element.qrPattern, row);
        if (text.isEmpty() && !element.variableName.isEmpty())
            text = _lookupValue(row, element.variableName).value_or(QString());
        if (text.isEmpty())
            return std::nullopt;
        m_traceStep = QStringLiteral("membuat QR Code");
        content.kind = ElementContent::Kind::qrCode;
        // During an export, encoding is left to the pool thread that draws the page. The size
        // check stays here so that a text too long for a code fails with this row and element in
        // the trace.
        if (m_deferQrCodes) {
            CertificateQrCode::checkFits(text);
            content.text = text;
        } else {
            content.qrCode = CertificateQrCode::encode(text);
        }
        return content;
    }
    }
    return std::nullopt;
}

// Resolves a row into a Page that carries copies of its elements and shared pointers to its
// pictures, so a pool thread can draw it without the row, the template or this object. Sets the
// trace as it goes and throws on the first colour or picture that fails.
CertificatePdfService::Page CertificatePdfService::_buildPdfPage(const CertificateRowValues& row,
                                                                 const CertificateTemplate& templ,
                                                                 const std::optional<QString>& excelDirectory)
{
    Page page;
    page.widthPt = templ.pageConfig.widthPt();
    page.heightPt = templ.pageConfig.heightPt();
    m_traceElement.clear();
    m_traceStep = QStringLiteral("warna latar");
    page.background = _toPdfColor(templ.backgroundColorHex);
    if (templ.backgroundImageBytes && !templ.backgroundImageBytes->isEmpty()) {
        m_traceStep = QStringLiteral("gambar latar");
        page.backgroundImage = _decode(fixedKey(*m_pictures, *templ.backgroundImageBytes), *templ.backgroundImageBytes, false);
    } else if (templ.backgroundImagePath && !templ.backgroundImagePath->isEmpty()) {
        const QString path = *templ.backgroundImagePath;
        auto it = m_pictures->files.find(path);
        if (it == m_pictures->files.end())
            it = m_pictures->files.insert(path, readFile(path));
        // An unreadable background file leaves the page without it.
        const QString key = QStringLiteral("p:") + path;
        // A failed background is stored as a null picture under its path, so later rows neither
        // decode it again nor fail on it.
        if (const auto known = m_pictures->fixed.constFind(key); known != m_pictures->fixed.constEnd()) {
            page.backgroundImage = known->picture;
        } else if (*it && !(*it)->isEmpty()) {
            try {
                auto picture = CertificatePdfPicture::prepare(**it);
                // Asking for the result here, instead of entering the picture in the pending list,
                // keeps a failure inside this try; _checkPictures would end the run with it.
                picture->encoded();
                page.backgroundImage = picture;
            } catch (const VordaError&) {
                page.backgroundImage = nullptr;
            }
            m_pictures->fixed.insert(key, {**it, page.backgroundImage});
        }
    }

    QList<CertificateElement> elements = templ.elements;
    // Works on a copy and keeps the template's order among equals: A, B, C with zIndex 1, 0, 1 are
    // drawn as B, A, C, the last on top.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const CertificateElement& a, const CertificateElement& b) { return a.zIndex < b.zIndex; });
    for (const CertificateElement& element : elements) {
        // Skipped before its content is resolved, so a hidden element with a broken picture cannot
        // stop the run.
        if (!element.isVisible)
            continue;
        m_traceElement = element.id;
        m_traceStep = QStringLiteral("isi elemen");
        auto content = _buildElementPdfWidget(element, row, excelDirectory);
        if (!content)
            continue;
        m_traceStep = QStringLiteral("warna elemen");
        _toPdfColor(element.colorHex); // a colour that does not parse fails here, with this trace
        page.items.append({element, std::move(*content)});
    }

    // Copies of one picture share one decode; distinct ones add up.
    qint64 pixels = 0;
    // Counted by pointer. One 6000 × 4000 picture used five times counts 24 million pixels; five
    // different ones reach 96 million at the fourth and fail at the fifth with 120 million.
    QSet<const CertificatePdfPicture*> counted;
    const auto count = [&](const std::shared_ptr<const CertificatePdfPicture>& picture, const QString& elementId) {
        if (!picture || counted.contains(picture.get()))
            return;
        counted.insert(picture.get());
        // Widened before multiplying, since the product of two ints could overflow. A total of
        // exactly the limit still passes.
        pixels += qint64(picture->size().width()) * picture->size().height();
        if (pixels <= kMaxPagePixels)
            return;
        m_traceElement = elementId;
        m_traceStep = QStringLiteral("membaca gambar");
        throw VordaError(QStringLiteral("Gambar %1 (%2 × %3 piksel) melampaui batas %4 megapiksel untuk semua gambar satu sertifikat.")
                             .arg(elementId.isEmpty() ? QStringLiteral("latar") : u'"' + elementId + u'"')
                             .arg(picture->size().width())
                             .arg(picture->size().height())
                             .arg(kMaxPagePixels / 1000000));
    };
    // The background has no element id; the empty one makes the message say "latar".
    count(page.backgroundImage, {});
    for (const auto& item : page.items)
        count(item.content.picture, item.element.id);
    // Cleared so that a later error is not blamed on the last element of this page.
    m_traceElement.clear();
    m_traceStep.clear();
    return page;
}

// Lays the text out in the box's own coordinates and draws the glyph runs. Text whose layout is
// empty draws nothing.
void CertificatePdfService::_buildTextPdfWidget(CertificatePdfCanvas& canvas, const CertificateElement& element,
                                                const QString& text, const QRectF& box)
{
    const CertificateTextLayout laid(element, text, box.size());
    if (laid.isEmpty())
        return;
    const QColor color = _toPdfColor(element.colorHex);
    // Qt applies the left transform first: from layout to box, then from box to its place on the
    // page.
    const QTransform toPoints = laid.toBox() * QTransform::fromTranslate(box.left(), box.top());
    for (const QGlyphRun& run : laid.layout().glyphRuns())
        canvas.drawGlyphRun(run, color, toPoints);
}

// Paints from back to front: colour, background picture, then the items in the order _buildPdfPage
// gave them. It runs on pool threads during an export, so it takes what it draws from the page
// alone.
void CertificatePdfService::_drawPage(CertificatePdfCanvas& canvas, const Page& page)
{
    const QRectF pageRect(0, 0, page.widthPt, page.heightPt);
    canvas.save();
    canvas.clip(pageRect);
    canvas.fillRects({pageRect}, page.background);
    if (page.backgroundImage)
        drawPicture(canvas, page.backgroundImage, pageRect, CertificateBoxFit::cover);

    for (const PageItem& item : page.items) {
        const CertificateElement& e = item.element;
        const QRectF box(e.x * kCertificatePointsPerMm, e.y * kCertificatePointsPerMm, e.width * kCertificatePointsPerMm,
                         e.height * kCertificatePointsPerMm);
        // Each item has its own saved state, so its opacity does not carry over to the next.
        canvas.save();
        canvas.setOpacity(e.opacity);
        switch (item.content.kind) {
        case ElementContent::Kind::text:
            _buildTextPdfWidget(canvas, e, item.content.text, box);
            break;
        case ElementContent::Kind::image:
            if (item.content.picture)
                drawPicture(canvas, item.content.picture, box, e.boxFit());
            break;
        case ElementContent::Kind::qrCode: {
            // A code must stay square: a box of 40 × 30 gives a side of 30, with 5 free on the
            // left and right.
            const double side = std::min(box.width(), box.height());
            const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
            // Size 0 marks a code whose encoding was put off, so it is made here from the text.
            const CertificateQrCode qr =
                item.content.qrCode.size > 0 ? item.content.qrCode : CertificateQrCode::encode(item.content.text);
            canvas.fillRects(qr.rects(square), _toPdfColor(e.colorHex));
            break;
        }
        }
        canvas.restore();
    }
    canvas.restore();
}

// Several threads may be in here at once. Each has its own canvas, and the font set is what they
// share.
CertificatePdfPageContent CertificatePdfService::_renderPage(const Page& page, CertificatePdfFontSet& fonts)
{
    CertificatePdfCanvas canvas(page.widthPt, page.heightPt, fonts);
    _drawPage(canvas, page);
    return canvas.finish();
}

// Makes a complete one-page document, which is why the row's pictures should be encoded before
// this is queued.
QByteArray CertificatePdfService::_encodeSingle(const Page& page, const std::shared_ptr<CertificatePdfFontSet>& fonts)
{
    CertificatePdfDocument document(fonts);
    document.addPage(_renderPage(page, *fonts));
    return document.finish();
}

// Takes its arguments by value because the coroutine outlives the call and references could dangle
// across a co_await. Standard exceptions from the export steps come back as a failed result. Two
// runs on one object must not overlap: they would share the cache, the trace and the cancel flag.
QCoro::Task<CertificatePdfResult> CertificatePdfService::exportCertificates(QList<CertificateRowValues> rows,
                                                                            std::optional<QString> excelDirectory,
                                                                            CertificateExportConfig config,
                                                                            ProgressCallback progress,
                                                                            CertificateTemplate templ)
{
    // Clears a cancel left from an earlier run; one requested before this point has no effect.
    isCancelled = false;
    if (rows.isEmpty())
        co_return CertificatePdfResult::failure(QStringLiteral("Tidak ada data peserta untuk diekspor."));
    const QString outputDirectory = config.outputDirectory;
    // A relative path would depend on the process's working directory, so it counts as no folder
    // chosen.
    if (outputDirectory.trimmed().isEmpty() || QDir::isRelativePath(outputDirectory))
        co_return CertificatePdfResult::failure(kFailurePrefix + QStringLiteral("folder tujuan belum dipilih"));

    const auto report = [&progress](int step, int total, const QString& message) {
        if (progress)
            progress(step, total, message);
    };
    const int total = int(rows.size());
    // A new cache makes the run read files that changed since the last one.
    m_pictures = std::make_unique<CertificatePictureCache>();
    const auto fonts = std::make_shared<CertificatePdfFontSet>();
    m_deferQrCodes = true;
    // Resets the flag on each way out, early returns included, so pages built outside a run get
    // their codes encoded at once.
    const auto undefer = qScopeGuard([this] { m_deferQrCodes = false; });
    m_traceRow = 0;
    m_traceElement.clear();
    m_traceStep.clear();
    CertificatePdfFonts::registerBundled();
    QElapsedTimer turn; // since the interface thread last had a turn
    turn.start();

    try {
        switch (config.exportMode) {
        case CertificateExportMode::singlePdf: {
            const QString target = QDir(outputDirectory).filePath(kCombinedName);
            // Kept in row order whatever order the rendering ends in, so page n belongs to row n.
            QList<QFuture<RenderedPage>> pages;
            pages.reserve(total);
            for (int i = 0; i < total; ++i) {
                const int n = i + 1;
                // Pages still rendering own copies of their data and a share of the fonts, so the
                // run can return without waiting for them.
                if (isCancelled)
                    co_return CertificatePdfResult::failure(kCancelled);
                report(n, total, QStringLiteral("Merender sertifikat ") + QString::number(n) + QStringLiteral(" dari ")
                                     + QString::number(total) + QStringLiteral("..."));
                m_traceRow = n;
                const Page page = _buildPdfPage(rows[i], templ, excelDirectory);
                rowFilled(n);
                // Looks only at decodes that are done, so a broken picture stops the run early
                // without making layout wait.
                _checkPictures(false);
                pages.append(QtConcurrent::run(pagePool(), &renderOnPool, page, fonts));
                // Rows 1, 11, 21 and so on are followed by the fixed pause; the others yield only
                // when 25 ms have passed since the last turn.
                if (i % 10 == 0) {
                    co_await pauseBetweenRows();
                    turn.restart();
                } else if (turn.elapsed() >= kTurnMs) {
                    co_await giveTurn();
                    turn.restart();
                }
            }
            // Waits for the remaining decodes first, so a broken picture is reported with its own
            // row and element and not as a drawing error.
            _checkPictures(true);
            report(total, total, QStringLiteral("Menyimpan berkas PDF gabungan..."));
            CertificatePdfDocument document(fonts);
            for (int i = 0; i < total; ++i) {
                QFuture<RenderedPage> rendering = pages[i];
                if (!rendering.isFinished()) {
                    co_await rendering;
                    turn.restart();
                } else if (turn.elapsed() >= kTurnMs) {
                    co_await giveTurn();
                    turn.restart();
                }
                // Moves the page out of the future instead of copying it, so it can be done only
                // once for each future.
                RenderedPage rendered = rendering.takeResult();
                if (!rendered.error.isEmpty()) {
                    m_traceRow = i + 1;
                    m_traceElement.clear();
                    m_traceStep = QStringLiteral("menggambar halaman");
                    throw VordaError(rendered.error);
                }
                document.addPage(std::move(rendered.content));
            }
            pages.clear();
            // From here on an error concerns the whole file, so no row is named.
            m_traceRow = 0;
            m_traceStep = QStringLiteral("menyimpan berkas PDF gabungan");
            writeFileAtomically(target, document.finish());
            co_return CertificatePdfResult{true, total, target, outputDirectory, std::nullopt};
        }
        case CertificateExportMode::individualFolder:
        case CertificateExportMode::zipArchive: {
            const bool folderMode = config.exportMode == CertificateExportMode::individualFolder;
            // Every name is made and checked before the first file: a name
            // the disk refuses must not stop the run halfway.
            QStringList fileNames;
            {
                // One set for all rows: two rows that both resolve to "Ana.pdf" get "Ana.pdf" and
                // "Ana_2.pdf".
                QSet<QString> used;
                for (int i = 0; i < total; ++i)
                    fileNames.append(_uniqueFileName(_resolveFileName(config.fileNamePattern, rows[i], i + 1), used));
            }
            // Only folder mode creates files under these names; the archive's staged files are
            // named by row number.
            if (folderMode)
                for (const QString& name : fileNames)
                    checkCreatablePath(QDir(outputDirectory).filePath(name));
            if (folderMode) {
                m_traceStep = QStringLiteral("membuat folder tujuan");
                if (!QDir().mkpath(outputDirectory))
                    throw VordaError(QStringLiteral("Folder tujuan tidak dapat dibuat: ") + outputDirectory);
            }
            // The archive's PDFs wait in a private folder until it is packed.
            std::optional<QTemporaryDir> staging;
            // QTemporaryDir deletes its folder when destroyed, so the staged PDFs go away on
            // success, cancel and error alike. It must outlive the closing of the archive, which
            // reads them.
            if (!folderMode) {
                staging.emplace();
                if (!staging->isValid())
                    throw VordaError(QStringLiteral("Folder sementara tidak dapat dibuat"));
            }
            QList<std::pair<QString, QString>> entries; // entry name, staged file
            QList<PendingRow> pending;
            int written = 0;
            bool cancelled = false;
            int next = 0;
            // Fills the window with laid-out rows, writes the oldest, then fills up again. With a
            // window of 4, rows 1 to 4 are queued, row 1 is written, and then row 5 is laid out,
            // so at most four encoded rows wait in memory.
            while (written < total) {
                // Lay out the next rows (the cancel is checked as each row starts).
                while (!cancelled && next < total && pending.size() < encodingWindow()) {
                    const int i = next++;
                    const int n = i + 1;
                    // A cancel stops new rows, but those already queued are still written. If it
                    // is seen as row 7 starts, rows 1 to 6 end up written and the outer loop then
                    // leaves on an empty queue.
                    if (isCancelled) {
                        cancelled = true;
                        break;
                    }
                    const QString& fileName = fileNames.at(i);
                    report(n, total,
                           (folderMode ? QStringLiteral("Menyimpan ") : QStringLiteral("Mengemas ")) + fileName
                               + QStringLiteral("..."));
                    m_traceRow = n;
                    // The workbook's folder serves photos in the archive too.
                    const Page page = _buildPdfPage(rows[i], templ, excelDirectory);
                    rowFilled(n);
                    // Each file carries its pictures: have them encoded before it is.
                    _checkPictures(true);
                    pending.append({n, fileName, QtConcurrent::run(&encodeOnPool, page, fonts)});
                    if (i % 5 == 0) {
                        co_await pauseBetweenRows();
                        turn.restart();
                    } else if (turn.elapsed() >= kTurnMs) {
                        co_await giveTurn();
                        turn.restart();
                    }
                }
                if (pending.isEmpty())
                    break;
                // Write the oldest row.
                PendingRow row = pending.takeFirst();
                QFuture<EncodedRow> encoding = row.encoding;
                if (!encoding.isFinished()) {
                    co_await encoding;
                    turn.restart();
                }
                const EncodedRow encoded = encoding.result();
                // Layout has moved the trace on to later rows, so it is set back to the row being
                // written.
                m_traceRow = row.number;
                m_traceElement.clear();
                m_traceStep = (folderMode ? QStringLiteral("menyimpan ") : QStringLiteral("mengemas ")) + row.fileName;
                if (!encoded.error.isEmpty())
                    throw VordaError(encoded.error);
                if (folderMode) {
                    // The write syncs to disk, which a busy disk can stretch far past a row:
                    // it runs on the pool while the window keeps drawing.
                    const QString target = QDir(outputDirectory).filePath(row.fileName);
                    const QByteArray bytes = encoded.bytes;
                    QFuture<QString> writing = QtConcurrent::run([target, bytes]() -> QString {
                        // The error returns as text and is thrown again in the coroutine, where
                        // the catch adds the trace.
                        try {
                            writeFileAtomically(target, bytes);
                            return {};
                        } catch (const VordaError& e) {
                            return e.sentence();
                        }
                    });
                    const QString failed = co_await writing;
                    turn.restart();
                    if (!failed.isEmpty())
                        throw VordaError(failed);
                } else {
                    const QString staged = staging->filePath(QString::number(row.number) + QStringLiteral(".pdf"));
                    QFile file(staged);
                    // flush() brings out errors of data still in the buffer, such as a full disk;
                    // close() returns nothing that could be checked.
                    if (!file.open(QIODevice::WriteOnly) || file.write(encoded.bytes) != encoded.bytes.size()
                        || !file.flush())
                        throw VordaError(QStringLiteral("Berkas sementara tidak dapat ditulis"));
                    file.close();
                    entries.append({row.fileName, staged});
                }
                // Counted only after the file is written, so a cancelled folder run reports the
                // files that really exist.
                ++written;
                m_traceStep.clear();
                if (turn.elapsed() >= kTurnMs) {
                    co_await giveTurn();
                    turn.restart();
                }
            }
            // A cancelled archive run reports 0, since no archive has been made and the staged
            // files are deleted.
            if (cancelled)
                co_return CertificatePdfResult::failure(kCancelled, folderMode ? written : 0);
            if (folderMode)
                co_return CertificatePdfResult{true, total, std::nullopt, outputDirectory, std::nullopt};

            const QString target = QDir(outputDirectory).filePath(kArchiveName);
            report(total, total, QStringLiteral("Membuat arsip ZIP..."));
            m_traceRow = 0;
            m_traceStep = QStringLiteral("membuat arsip ZIP");
            // Made only now, so a cancelled archive run does not leave a new, empty folder behind.
            if (!QDir().mkpath(outputDirectory))
                throw VordaError(QStringLiteral("Folder tujuan tidak dapat dibuat: ") + outputDirectory);
            // The archive is built at the temporary path and takes its final name at commit(),
            // which must come after the writer has closed it.
            AtomicTarget archiveFile(target);
            {
                ZipFileWriter archive(archiveFile.temporaryPath());
                for (const auto& [entryName, staged] : entries)
                    archive.addFile(entryName, staged);
                archive.close();
            }
            archiveFile.commit();
            co_return CertificatePdfResult{true, total, target, outputDirectory, std::nullopt};
        }
        }
        co_return CertificatePdfResult::failure(QStringLiteral("Mode ekspor tidak dikenali."));
    } catch (const std::exception& error) {
        const QString where = _traceText();
        // Frees the run's file bytes and cached pictures now, not at the start of the next run.
        m_pictures = std::make_unique<CertificatePictureCache>();
        // The message gets a second line saying where the run stopped.
        co_return CertificatePdfResult::failure(kFailurePrefix + errorText(error) + u'\n' + where);
    }
}

} // namespace vorda
