#pragma once

#include <optional>

#include <QString>

namespace vorda {

// The outcome of one certificate export run.
struct CertificatePdfResult {
    bool success = false;
    int totalCertificates = 0;
    std::optional<QString> outputPath;
    std::optional<QString> outputDirectory;
    std::optional<QString> errorMessage;

    static CertificatePdfResult failure(const QString& message, int totalCertificates = 0);

    bool operator==(const CertificatePdfResult&) const = default;
};

} // namespace vorda
