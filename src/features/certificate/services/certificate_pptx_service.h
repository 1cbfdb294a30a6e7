#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include "features/certificate/models/certificate_template.h"

namespace vorda {

// What presentation software itself can tell about slide 1: a rendering
// without the texts, and the text shapes as it measures them. Either may be missing.
struct PptxAids {
    std::optional<QByteArray> bgBytes;
    std::optional<QList<QVariantMap>> comShapes;
};

// Asks an installed presentation program for the aids. Never fails: a
// problem gives no aids.
class PowerPointExtractor {
public:
    virtual ~PowerPointExtractor() = default;
    virtual QCoro::Task<PptxAids> extract(QString pptxPath) = 0;
};

// This platform has no presentation program to ask: the package alone decides.
class NoPowerPointExtractor final : public PowerPointExtractor {
public:
    QCoro::Task<PptxAids> extract(QString pptxPath) override;
};

// Writes a certificate design as a one-slide PresentationML package, and
// reads slide 1 of a presentation into a new design. Stateless.
class CertificatePptxService {
public:
    // The whole package in memory: every visible element one shape, pictures
    // as pictures, the page as the slide background. Placeholders stay as
    // written. Raises VordaError when a picture file cannot be read or the
    // archive cannot be built.
    static QByteArray exportToPptx(const CertificateTemplate& tmpl);

    // Reads the package; raises VordaError "Gagal membaca berkas PowerPoint."
    // when the bytes are no ZIP archive. Every later problem ends in defaults.
    static CertificateTemplate importFromPptx(const QByteArray& bytes, const std::optional<QList<QVariantMap>>& comShapes,
                                              const QString& name, const std::optional<QByteArray>& powerPointBackground);
    // Asks the extractor first, then reads the package.
    static QCoro::Task<CertificateTemplate> importFromPptxAsync(QByteArray bytes, QString name, QString path);
    static QCoro::Task<PptxAids> _extractViaPowerPoint(QString path);
    // The extractor used by imports (PowerShell and PowerPoint on Windows,
    // none elsewhere); none puts the default back.
    static void setPowerPointExtractor(std::shared_ptr<PowerPointExtractor> extractor);

    static QString _buildContentTypesXml();
    // elementRelIds: element position in the list -> relationship id.
    static QString _buildSlide1Xml(const std::optional<QString>& backgroundRelId, const QHash<int, QString>& elementRelIds,
                                   const CertificateTemplate& tmpl);
    // Each entry holds "id", "type" and "target".
    static QString _buildSlide1RelsXml(const QList<QMap<QString, QString>>& relationships);
    static QString _safeShapeName(const QString& label, int shapeNumber);
    // The five markup characters as entities; characters XML cannot carry are
    // dropped (a vertical tab becomes a line feed).
    static QString _escapeXml(const QString& text);

    // Six hex digits for a:srgbClr from a colour text: 6 digits as written, 8
    // digits their last 6 (the first two give the alpha), else the fallback.
    struct XmlColor {
        QString rgb;
        std::optional<int> alphaPercent1000; // a:alpha val, 0..100000
    };
    static XmlColor _xmlColor(const QString& hex, const QString& fallback);

    // The file extension of picture bytes that decode (png, jpg, gif, webp), else none.
    static std::optional<QString> _pictureExtension(const QByteArray& bytes);
};

} // namespace vorda
