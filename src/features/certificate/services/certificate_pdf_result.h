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
    // The message of a run the user cancelled; its totalCertificates counts
    // the files a per-row run had already written.
    static QString cancelledMessage();
    bool wasCancelled() const;

    bool operator==(const CertificatePdfResult&) const = default;
};

} // namespace vorda
