#pragma once

#include <optional>

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/services/storage_service.h"
#include "features/certificate/models/certificate_element.h"
#include "features/certificate/models/certificate_page_config.h"

namespace vorda {

// One certificate design.
struct CertificateTemplate {
    QString id;
    QString name = QStringLiteral("Template Sertifikat");
    QString description;
    CertificatePageConfig pageConfig;
    QString backgroundColorHex = QStringLiteral("FFFFFF");
    std::optional<QString> backgroundImagePath;
    std::optional<QByteArray> backgroundImageBytes;
    QList<CertificateElement> elements;
    QDateTime createdAt;
    QDateTime updatedAt;

    struct Changes {
        std::optional<QString> id = std::nullopt;
        std::optional<QString> name = std::nullopt;
        std::optional<QString> description = std::nullopt;
        std::optional<CertificatePageConfig> pageConfig = std::nullopt;
        std::optional<QString> backgroundColorHex = std::nullopt;
        std::optional<QString> backgroundImagePath = std::nullopt;
        std::optional<QByteArray> backgroundImageBytes = std::nullopt;
        bool clearBackground = false;
        std::optional<QList<CertificateElement>> elements = std::nullopt;
        std::optional<QDateTime> createdAt = std::nullopt;
        std::optional<QDateTime> updatedAt = std::nullopt;
    };
    // clearBackground empties the picture path and bytes whatever else is
    // given, and leaves the colour.
    CertificateTemplate copyWith(Changes changes) const;

    // Keys in their fixed order; dates as local ISO text without a zone.
    Json toJson() const;
    // Tolerant; raises VordaError for a wrong-kind number field, an
    // "elements" that is not an array, or an entry that is not an object.
    static CertificateTemplate fromJson(const Json& json);

    // From backgroundColorHex; white when its length fits neither 6 nor 8 digits.
    QColor backgroundColor() const;
    // The distinct placeholder and variable names used, sorted by character code.
    QStringList variableNames() const;

    bool operator==(const CertificateTemplate&) const = default;
};

} // namespace vorda
