#pragma once

#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include "features/certificate/models/certificate_template.h"

namespace vorda {

// Writes a certificate design as a one-slide PresentationML package. Stateless.
class CertificatePptxService {
public:
    // The whole package in memory: every visible element one shape, pictures
    // as pictures, the page as the slide background. Placeholders stay as
    // written. Raises VordaError when a picture file cannot be read or the
    // archive cannot be built.
    static QByteArray exportToPptx(const CertificateTemplate& tmpl);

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
