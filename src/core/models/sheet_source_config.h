#pragma once

#include <optional>

#include <QString>

#include "core/services/storage_service.h"

namespace vorda {

// One chosen sheet of a file on disk; also the stored source of split and
// mail merge.
struct SheetSourceConfig {
    QString filePath;
    QString fileName;
    QString sheetName;
    int headerRow = 1; // 1-based

    // Two configs with the same id are the same source, whatever their header rows.
    QString id() const;

    struct Changes {
        std::optional<QString> filePath = std::nullopt;
        std::optional<QString> fileName = std::nullopt;
        std::optional<QString> sheetName = std::nullopt;
        std::optional<int> headerRow = std::nullopt;
    };
    SheetSourceConfig copyWith(Changes changes) const;

    Json toJson() const;
    // Missing keys read as "" and 1; raises VordaError when "headerRow" is
    // present but not a number.
    static SheetSourceConfig fromJson(const Json& json);

    bool operator==(const SheetSourceConfig&) const = default;
};

} // namespace vorda
