#pragma once

#include <optional>

#include "core/services/storage_service.h"

namespace vorda {

// The shell's two remembered fields, as kept in dashboard_settings.json.
struct DashboardSettings {
    static constexpr int pageCount = 6;

    int selectedIndex = 0;
    bool isSidebarCollapsed = false;

    Json toJson() const;

    // Nothing when the load must be dropped as a whole: no object, or a
    // selectedIndex that is present but not a number. An absent or null index
    // gives 0; a number is truncated and clamped to the six pages; only the
    // boolean true collapses.
    static std::optional<DashboardSettings> fromJson(const std::optional<Json>& stored);

    bool operator==(const DashboardSettings&) const = default;
};

inline constexpr const char* kDashboardSettingsFile = "dashboard_settings.json";

} // namespace vorda
