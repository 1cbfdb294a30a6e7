/*
 * Declares the settings of an export run, with defaults for the mode and both file names, and a
 * set of optional changes that copyWith lays over them.
 */
#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QString>

namespace vorda {

enum class CertificateExportMode { singlePdf, individualFolder, zipArchive };

QString name(CertificateExportMode value);

// The settings of one generation run; never stored.
struct CertificateExportConfig {
    using VariableMappings = QList<std::pair<QString, QString>>;

    CertificateExportMode exportMode = CertificateExportMode::singlePdf;
    QString outputDirectory;
    QString outputFileName = QStringLiteral("Sertifikat_Gabungan.pdf");
    QString fileNamePattern = QStringLiteral("Sertifikat_{Nama}.pdf");
    // A list of pairs rather than a map: order is kept and counts in operator==, and a repeated
    // first string is not rejected.
    VariableMappings variableMappings;

    struct Changes {
        // An unset optional here means "keep the current value", not "reset to the default".
        std::optional<CertificateExportMode> exportMode = std::nullopt;
        std::optional<QString> outputDirectory = std::nullopt;
        std::optional<QString> outputFileName = std::nullopt;
        std::optional<QString> fileNamePattern = std::nullopt;
        std::optional<VariableMappings> variableMappings = std::nullopt;
    };
    CertificateExportConfig copyWith(Changes changes) const;

    bool operator==(const CertificateExportConfig&) const = default;
};

} // namespace vorda
