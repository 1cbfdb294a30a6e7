/*
 * Turns an export mode into its text name and builds changed copies of a run's settings, leaving
 * the original untouched.
 */
#include "features/certificate/models/certificate_export_config.h"

namespace vorda {

QString name(CertificateExportMode value)
{
    switch (value) {
    case CertificateExportMode::singlePdf:
        return QStringLiteral("singlePdf");
    case CertificateExportMode::individualFolder:
        return QStringLiteral("individualFolder");
    case CertificateExportMode::zipArchive:
        return QStringLiteral("zipArchive");
    }
    // Reached only by a value outside the three enumerators, such as one cast from an integer.
    return {};
}

CertificateExportConfig CertificateExportConfig::copyWith(Changes c) const
{
    // c was passed by value, so its strings can be moved from. A set but empty string still
    // overwrites; only an unset optional keeps the old value.
    CertificateExportConfig e = *this;
    if (c.exportMode)
        e.exportMode = *c.exportMode;
    if (c.outputDirectory)
        e.outputDirectory = std::move(*c.outputDirectory);
    if (c.outputFileName)
        e.outputFileName = std::move(*c.outputFileName);
    if (c.fileNamePattern)
        e.fileNamePattern = std::move(*c.fileNamePattern);
    if (c.variableMappings)
        e.variableMappings = std::move(*c.variableMappings);
    return e;
}

} // namespace vorda
