#include "features/certificate/services/certificate_pdf_result.h"

namespace vorda {

CertificatePdfResult CertificatePdfResult::failure(const QString& message, int totalCertificates)
{
    return CertificatePdfResult{false, totalCertificates, std::nullopt, std::nullopt, message};
}

} // namespace vorda
