/*
 * Builds the failed outcome of an export run and recognises a cancelled one by comparing its
 * message, so that text doubles as the marker.
 */
#include "features/certificate/services/certificate_pdf_result.h"

namespace vorda {

CertificatePdfResult CertificatePdfResult::failure(const QString& message, int totalCertificates)
{
    return CertificatePdfResult{false, totalCertificates, std::nullopt, std::nullopt, message};
}

QString CertificatePdfResult::cancelledMessage()
{
    return QStringLiteral("Proses ekspor dibatalkan oleh pengguna.");
}

bool CertificatePdfResult::wasCancelled() const
{
    return !success && errorMessage == cancelledMessage();
}

} // namespace vorda
