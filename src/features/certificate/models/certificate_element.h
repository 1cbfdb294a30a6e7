#pragma once

#include <optional>

#include <QByteArray>
#include <QColor>
#include <QString>

#include "core/services/storage_service.h"

namespace vorda {

enum class CertificateElementType { text, variable, image, imageVariable, signature, qrCode };
enum class CertificateTextAlign { left, center, right };
// How a picture fills its box (from `imageFit`).
enum class CertificateBoxFit { contain, cover, fill };

QString name(CertificateElementType value);
QString name(CertificateTextAlign value);

// The content of new QR elements and of the first preset's QR code.
QString certificateVerificationQrPattern();

// One placed item of a certificate; millimetres from the page's top-left corner.
struct CertificateElement {
    QString id;
    CertificateElementType type = CertificateElementType::text;
    QString text;
    QString variableName;
    double x = 0;
    double y = 0;
    double width = 50;
    double height = 20;
    double fontSize = 14;
    QString fontFamily = QStringLiteral("Montserrat");
    QString colorHex = QStringLiteral("1A1A1A");
    bool isBold = false;
    bool isItalic = false;
    CertificateTextAlign textAlign = CertificateTextAlign::center;
    bool autoShrink = true;
    std::optional<QString> imagePath;
    std::optional<QByteArray> imageBytes;
    std::optional<QString> imageDirectory;
    QString imageFit = QStringLiteral("contain");
    QString qrPattern;
    double opacity = 1.0;
    bool isLocked = false;
    bool isVisible = true;
    int zIndex = 0;

    struct Changes {
        std::optional<QString> id = std::nullopt;
        std::optional<CertificateElementType> type = std::nullopt;
        std::optional<QString> text = std::nullopt;
        std::optional<QString> variableName = std::nullopt;
        std::optional<double> x = std::nullopt;
        std::optional<double> y = std::nullopt;
        std::optional<double> width = std::nullopt;
        std::optional<double> height = std::nullopt;
        std::optional<double> fontSize = std::nullopt;
        std::optional<QString> fontFamily = std::nullopt;
        std::optional<QString> colorHex = std::nullopt;
        std::optional<bool> isBold = std::nullopt;
        std::optional<bool> isItalic = std::nullopt;
        std::optional<CertificateTextAlign> textAlign = std::nullopt;
        std::optional<bool> autoShrink = std::nullopt;
        std::optional<QString> imagePath = std::nullopt;
        std::optional<QByteArray> imageBytes = std::nullopt;
        bool clearImage = false;
        std::optional<QString> imageDirectory = std::nullopt;
        bool clearImageDirectory = false;
        std::optional<QString> imageFit = std::nullopt;
        std::optional<QString> qrPattern = std::nullopt;
        std::optional<double> opacity = std::nullopt;
        std::optional<bool> isLocked = std::nullopt;
        std::optional<bool> isVisible = std::nullopt;
        std::optional<int> zIndex = std::nullopt;
    };
    // clearImage wins over a given imagePath/imageBytes, clearImageDirectory
    // over a given imageDirectory.
    CertificateElement copyWith(Changes changes) const;

    // The 24 keys in their fixed order.
    Json toJson() const;
    // Tolerant; raises VordaError when a number field holds another kind.
    // A missing id becomes the clock's milliseconds + "_" + indexInTemplate.
    static CertificateElement fromJson(const Json& json, int indexInTemplate = 0);

    QString displayLabel() const;
    // From colorHex; black when its length fits neither 6 nor 8 digits.
    QColor color() const;
    CertificateBoxFit boxFit() const;

    // The photo file of a row for this element, or none; never raises.
    std::optional<QString> resolveDynamicImagePath(const std::optional<QString>& value,
                                                   const std::optional<QString>& excelDirectory) const;
    // A file in `directory` (no descent) whose name matches `name` loosely.
    static std::optional<QString> _findFileInDirectory(const QString& directory, const QString& name);

    bool operator==(const CertificateElement&) const = default;
};

// The colour-text rule of elements and templates: "#" ignored, 6 digits
// opaque, 8 digits alpha first; any other length or a non-hex digit gives
// the fallback.
QColor certificateColorFromHex(const QString& hex, const QColor& fallback);

} // namespace vorda
