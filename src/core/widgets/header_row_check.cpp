/*
 * Compares the header row in a field with the row detection approves and words the outcome. of()
 * picks the kind and keeps the approved row; text() must then get the same result and field row,
 * because it reads them again.
 */
#include "core/widgets/header_row_check.h"

#include "core/localization/app_strings.h"

namespace vorda {

int approvedHeaderRow(const HeaderDetectionResult& result)
{
    return result.isRow1Valid ? 1 : result.headerRow;
}

HeaderRowCheck HeaderRowCheck::of(const std::optional<HeaderDetectionResult>& result, int fieldRow)
{
    if (!result)
        return {};
    const int approved = approvedHeaderRow(*result);
    if (fieldRow == approved)
        return {result->isRow1Valid ? Kind::valid : Kind::banner, approved};
    // A valid row 1 has returned above, so a field of 1 here was not approved: headerRow 3 gives
    // banner with approvedRow 3.
    if (fieldRow == 1)
        return {Kind::banner, approved};
    return {Kind::differs, approved};
}

QString HeaderRowCheck::text(const HeaderDetectionResult& result, int fieldRow, const AppStrings& strings) const
{
    switch (kind) {
    case Kind::none:
        break;
    case Kind::valid: {
        int named = 0;
        // Blank headers are not counted: "Name", "", "City" gives 2.
        for (const QString& h : result.headers)
            named += h.isEmpty() ? 0 : 1;
        return strings.bestHeaderDetectedBadge(approvedRow, named);
    }
    case Kind::banner:
        return strings.row1LooksEmptyOrBanner(result.headerRow);
    case Kind::differs:
        return strings.headerRowDiffersFromDetected(fieldRow, approvedRow);
    }
    return {};
}

} // namespace vorda
