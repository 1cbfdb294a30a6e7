#pragma once

#include <initializer_list>

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRawFont>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

class QGlyphRun;

namespace vorda {

// Deflates into a zlib stream (FlateDecode); level 0 to 3, fastest first.
QByteArray certificatePdfDeflate(const char* data, qsizetype size, int level = 1);

// A picture of one run, encoded once as PDF image data and shared by every
// page and every file that shows it.
class CertificatePdfPicture {
public:
    struct Image {
        QByteArray dictionary; // entries after /Subtype /Image, without /Length and /SMask
        QByteArray data;
    };
    struct Encoded {
        Image image;
        std::optional<Image> softMask;
    };

    // Reads the picture's header at once and decodes and encodes it on a
    // pool thread. Raises VordaError when the bytes hold no readable picture.
    static std::shared_ptr<CertificatePdfPicture> prepare(const QByteArray& bytes);

    // Pixels as drawn (after the orientation and any scaled-down decode).
    QSize size() const { return m_size; }
    quint64 serial() const { return m_serial; }
    bool isFinished() const { return m_future.isFinished(); }
    // Waits for the encoding; raises VordaError when the picture does not decode.
    const Encoded& encoded() const;

private:
    struct Result {
        std::shared_ptr<const Encoded> encoded;
        QString error;
    };
    QSize m_size;
    quint64 m_serial = 0;
    QFuture<Result> m_future;
};

// The fonts of one run: each face's tables read once, shared by every
// document of the run. Safe to use from several threads.
class CertificatePdfFontSet {
public:
    struct Face;
    CertificatePdfFontSet();
    ~CertificatePdfFontSet();
    CertificatePdfFontSet(const CertificatePdfFontSet&) = delete;
    CertificatePdfFontSet& operator=(const CertificatePdfFontSet&) = delete;

    int indexFor(const QRawFont& font);
    std::shared_ptr<const Face> face(int index) const;

private:
    mutable QMutex m_mutex;
    QHash<QByteArray, int> m_indexes;
    std::vector<std::shared_ptr<const Face>> m_faces;
};

// One page's content, ready to be placed in a document.
struct CertificatePdfPageContent {
    double widthPt = 0;
    double heightPt = 0;
    QByteArray stream; // deflated
    std::vector<quint32> glyphs; // face << 16 | glyph id, sorted, unique
    QList<std::shared_ptr<const CertificatePdfPicture>> pictures;
    QList<int> alphas; // opacities below one, in thousandths
};

// Draws one page in points from its top-left corner. Text comes as the
// glyph runs of a laid-out QTextLayout; pictures are referenced, not copied.
class CertificatePdfCanvas {
public:
    CertificatePdfCanvas(double widthPt, double heightPt, CertificatePdfFontSet& fonts);

    void save();
    void restore();
    void clip(const QRectF& rect);
    // Opacity for what follows up to the next restore.
    void setOpacity(double opacity);
    void fillRects(const QList<QRectF>& rects, const QColor& color);
    void drawPicture(const std::shared_ptr<const CertificatePdfPicture>& picture, const QRectF& target);
    // `toPoints` maps the layout's units to points (a scale and a translation).
    void drawGlyphRun(const QGlyphRun& run, const QColor& color, const QTransform& toPoints);

    CertificatePdfPageContent finish();

private:
    void setFill(const QColor& color);
    void number(double value);
    // Values separated by spaces, each followed by one.
    void numbers(std::initializer_list<double> values);
    void rect(const QRectF& r);

    CertificatePdfFontSet& m_fonts;
    CertificatePdfPageContent m_page;
    QByteArray m_out;
    QList<std::pair<QRawFont, int>> m_faceCache;
};

// A PDF document assembled from page contents: fonts subset and embedded
// once, each picture stored once however many pages show it.
class CertificatePdfDocument {
public:
    explicit CertificatePdfDocument(std::shared_ptr<CertificatePdfFontSet> fonts);
    void addPage(CertificatePdfPageContent page);
    // Waits for the pictures; raises VordaError when one does not decode.
    QByteArray finish();

private:
    std::shared_ptr<CertificatePdfFontSet> m_fonts;
    QList<CertificatePdfPageContent> m_pages;
    std::vector<std::vector<bool>> m_usedGlyphs; // per face
};

} // namespace vorda
