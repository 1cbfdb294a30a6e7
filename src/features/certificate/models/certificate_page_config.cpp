/*
 * Works out the size of a page from its paper kind and orientation, and moves the settings to and
 * from JSON. basePair yields two side lengths without regard to orientation; widthMm and heightMm
 * pick the longer or shorter one, and the point versions scale those results.
 */
#include "features/certificate/models/certificate_page_config.h"

#include <algorithm>
#include <utility>

#include "features/certificate/models/certificate_json.h"

namespace vorda {

namespace {

// Order must match the enumerators in both tables: name uses the enum value as index, and
// enumByName casts the found index back to the enum. Reordering would change what stored records
// mean.
const char* const kPaperNames[] = {"a4", "letter", "custom"};
const char* const kOrientationNames[] = {"landscape", "portrait"};

std::pair<double, double> basePair(const CertificatePageConfig& page)
{
    switch (page.paperSize) {
    case CertificatePaperSize::a4:
        return {297.0, 210.0};
    case CertificatePaperSize::letter:
        return {279.4, 215.9};
    // Custom leaves the switch for the stored sizes, the only branch that reads them.
    case CertificatePaperSize::custom:
        break;
    }
    return {page.customWidthMm, page.customHeightMm};
}

} // namespace

QString name(CertificatePaperSize value)
{
    return QString::fromLatin1(kPaperNames[int(value)]);
}

QString name(CertificateOrientation value)
{
    return QString::fromLatin1(kOrientationNames[int(value)]);
}

CertificatePageConfig CertificatePageConfig::copyWith(Changes c) const
{
    CertificatePageConfig p = *this;
    if (c.paperSize)
        p.paperSize = *c.paperSize;
    if (c.orientation)
        p.orientation = *c.orientation;
    if (c.customWidthMm)
        p.customWidthMm = *c.customWidthMm;
    if (c.customHeightMm)
        p.customHeightMm = *c.customHeightMm;
    return p;
}

Json CertificatePageConfig::toJson() const
{
    Json j = Json::object();
    j["paperSize"] = certificate_json::utf8(name(paperSize));
    j["orientation"] = certificate_json::utf8(name(orientation));
    // Both custom sizes are written for every paper kind, so they survive saving while a4 or
    // letter is selected.
    j["customWidthMm"] = customWidthMm;
    j["customHeightMm"] = customHeightMm;
    return j;
}

CertificatePageConfig CertificatePageConfig::fromJson(const Json& json)
{
    using namespace certificate_json;
    CertificatePageConfig p;
    // Names match by exact case: "Letter" finds nothing and gives the a4 fallback, with no error
    // raised.
    p.paperSize = enumByName(json, "paperSize", kPaperNames, CertificatePaperSize::a4);
    p.orientation = enumByName(json, "orientation", kOrientationNames, CertificateOrientation::landscape);
    p.customWidthMm = real(json, "customWidthMm", 297);
    p.customHeightMm = real(json, "customHeightMm", 210);
    return p;
}

double CertificatePageConfig::widthMm() const
{
    const auto [w, h] = basePair(*this);
    // Sorting the sides means the order of the custom sizes does not matter: 100 by 200 and 200 by
    // 100 are both 200 wide in landscape and 100 wide in portrait.
    return orientation == CertificateOrientation::landscape ? std::max(w, h) : std::min(w, h);
}

double CertificatePageConfig::heightMm() const
{
    const auto [w, h] = basePair(*this);
    return orientation == CertificateOrientation::landscape ? std::min(w, h) : std::max(w, h);
}

double CertificatePageConfig::widthPt() const
{
    // A4 landscape gives 297 * 72 / 25.4, about 841.9 points.
    return widthMm() * kCertificatePointsPerMm;
}

double CertificatePageConfig::heightPt() const
{
    return heightMm() * kCertificatePointsPerMm;
}

} // namespace vorda
