#pragma once

#include <optional>

#include <QString>

#include "core/services/storage_service.h"

namespace vorda {

enum class CertificatePaperSize { a4, letter, custom };
enum class CertificateOrientation { landscape, portrait };

QString name(CertificatePaperSize value);
QString name(CertificateOrientation value);

// Points per millimetre: 72 / 25.4.
inline constexpr double kCertificatePointsPerMm = 72.0 / 25.4;

// The paper of a template. The custom sizes are kept whatever the paper size
// and count only for `custom`.
struct CertificatePageConfig {
    CertificatePaperSize paperSize = CertificatePaperSize::a4;
    CertificateOrientation orientation = CertificateOrientation::landscape;
    double customWidthMm = 297;
    double customHeightMm = 210;

    struct Changes {
        std::optional<CertificatePaperSize> paperSize = std::nullopt;
        std::optional<CertificateOrientation> orientation = std::nullopt;
        std::optional<double> customWidthMm = std::nullopt;
        std::optional<double> customHeightMm = std::nullopt;
    };
    CertificatePageConfig copyWith(Changes changes) const;

    Json toJson() const;
    // Tolerant; raises VordaError when a size holds something other than a number.
    static CertificatePageConfig fromJson(const Json& json);

    // After orientation: landscape puts the longer side across.
    double widthMm() const;
    double heightMm() const;
    double widthPt() const;
    double heightPt() const;

    bool operator==(const CertificatePageConfig&) const = default;
};

} // namespace vorda
