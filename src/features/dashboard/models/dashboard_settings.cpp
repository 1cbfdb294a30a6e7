/*
 * Converts the shell's remembered page and sidebar state to and from a JSON object: toJson writes
 * two keys, and fromJson reads them back and brings the page index into range.
 */
#include "features/dashboard/models/dashboard_settings.h"

#include <algorithm>
#include <cmath>

namespace vorda {

Json DashboardSettings::toJson() const
{
    Json out = Json::object();
    out["selectedIndex"] = selectedIndex;
    out["isSidebarCollapsed"] = isSidebarCollapsed;
    return out;
}

std::optional<DashboardSettings> DashboardSettings::fromJson(const std::optional<Json>& stored)
{
    if (!stored || !stored->is_object())
        return std::nullopt;
    DashboardSettings settings;
    if (const auto it = stored->find("selectedIndex"); it != stored->end() && !it->is_null()) {
        if (!it->is_number())
            return std::nullopt;
        // Clamp as a double first: 1e300 or -1e300 must not overflow the cast.
        const double clamped = std::clamp(std::trunc(it->get<double>()), 0.0, double(pageCount - 1));
        // The upper bound is 5, so 9 gives 5, 2.7 gives 2 and -3 gives 0.
        settings.selectedIndex = static_cast<int>(clamped);
    }
    if (const auto it = stored->find("isSidebarCollapsed"); it != stored->end())
        settings.isSidebarCollapsed = it->is_boolean() && it->get<bool>();
    return settings;
}

} // namespace vorda
