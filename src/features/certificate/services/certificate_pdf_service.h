#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include "features/certificate/models/certificate_export_config.h"
#include "features/certificate/models/certificate_row_values.h"
#include "features/certificate/models/certificate_template.h"
#include "features/certificate/services/certificate_pdf_result.h"
#include "features/certificate/services/certificate_pdf_writer.h"
#include "features/certificate/services/certificate_qr_code.h"

namespace vorda {

class CertificatePictureCache;

// Renders one page per data row and writes a combined PDF, one PDF per row,
// or a ZIP archive of per-row PDFs. Rows are filled on the calling
// (interface) thread, which gives way between rows so progress repaints and
// a cancel is served; their pages are laid out and encoded on the thread pool.
class CertificatePdfService {
public:
    // (current step, total, message): the step is the 1-based row about to be
    // processed, or the total for the closing step.
    using ProgressCallback = std::function<void(int, int, const QString&)>;

    // What one element contributes; none when it draws nothing.
    struct ElementContent {
        enum class Kind { text, image, qrCode };
        Kind kind = Kind::text;
        QString text; // also a QR code's content while its encoding waits for the page
        std::shared_ptr<const CertificatePdfPicture> picture;
        CertificateQrCode qrCode;
    };

    struct PageItem {
        CertificateElement element;
        ElementContent content;
    };

    // One laid-out page in points; the items in drawing order.
    struct Page {
        double widthPt = 0;
        double heightPt = 0;
        QColor background;
        std::shared_ptr<const CertificatePdfPicture> backgroundImage;
        QList<PageItem> items;
    };

    CertificatePdfService();
    ~CertificatePdfService();

    bool isCancelled = false;

    // Never raises: every failure, a cancel included, is a failed result
    // with its message.
    QCoro::Task<CertificatePdfResult> exportCertificates(QList<CertificateRowValues> rows,
                                                         std::optional<QString> excelDirectory,
                                                         CertificateExportConfig config, ProgressCallback progress,
                                                         CertificateTemplate templ);
    void cancel();
    // Runs after each row is filled on the interface thread (tests make a row slow with it).
    static void setRowFilledHookForTesting(std::function<void(int row)> hook);

    static QString _resolveFileName(const QString& pattern, const CertificateRowValues& row, int number);
    static QString _interpolate(const QString& text, const CertificateRowValues& row);
    // Reads and decodes the pictures of the page (each once per run).
    // Raises VordaError for pictures that do not decode and QR contents too
    // long for a code.
    Page _buildPdfPage(const CertificateRowValues& row, const CertificateTemplate& templ,
                       const std::optional<QString>& excelDirectory = std::nullopt);
    std::optional<ElementContent> _buildElementPdfWidget(const CertificateElement& element,
                                                         const CertificateRowValues& row,
                                                         const std::optional<QString>& excelDirectory);
    // The size the text prints at after the auto-shrink rule.
    static double _textFontSize(const CertificateElement& element, const QString& text);
    // Draws the text fitted into `box` (points): wrapped at the box width,
    // then scaled down as a whole when taller than the box.
    static void _buildTextPdfWidget(CertificatePdfCanvas& canvas, const CertificateElement& element,
                                    const QString& text, const QRectF& box);
    // Raises VordaError for six characters that are not hexadecimal digits.
    static QColor _toPdfColor(const QString& hex);

    // Later duplicates within one run get "_2", "_3"... before ".pdf",
    // compared ignoring case.
    static QString _uniqueFileName(const QString& fileName, QSet<QString>& used);
    static void _drawPage(CertificatePdfCanvas& canvas, const Page& page);
    // The page's content stream; safe on a pool thread.
    static CertificatePdfPageContent _renderPage(const Page& page, CertificatePdfFontSet& fonts);
    // One page as its own PDF; safe on a pool thread.
    static QByteArray _encodeSingle(const Page& page, const std::shared_ptr<CertificatePdfFontSet>& fonts);

private:
    std::shared_ptr<const CertificatePdfPicture> _decode(const QString& key, const QByteArray& bytes, bool photo);
    // Raises, with the trace of the row that first showed it, for a picture
    // found not to decode; with `wait`, waits for every picture to be encoded.
    void _checkPictures(bool wait);
    QString _traceText() const;

    // During a run QR codes are only checked for size as rows are filled and
    // encoded with their page on the pool.
    bool m_deferQrCodes = false;

    std::unique_ptr<CertificatePictureCache> m_pictures;
    // Where the run is, for the failure message.
    int m_traceRow = 0;
    QString m_traceElement;
    QString m_traceStep;
};

} // namespace vorda
