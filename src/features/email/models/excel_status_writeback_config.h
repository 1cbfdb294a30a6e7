#pragma once

#include <optional>

#include <QString>

#include "core/services/storage_service.h"

namespace vorda {

// Whether and how each row's delivery status is written into the workbook
// after a run.
struct ExcelStatusWritebackConfig {
    bool isEnabled = true;
    bool isNewColumn = true; // false: write into existingColumnName
    QString newColumnName = QStringLiteral("Status_Kirim_Email");
    bool includeTimestamp = true;
    QString timestampColumnName = QStringLiteral("Waktu_Kirim_Email");
    QString existingColumnName;
    QString successText = QStringLiteral("TERKIRIM");
    QString failedPrefix = QStringLiteral("GAGAL");
    bool overwriteOriginalFile = true; // false: a "_StatusUpdated" copy

    struct Changes {
        std::optional<bool> isEnabled = std::nullopt;
        std::optional<bool> isNewColumn = std::nullopt;
        std::optional<QString> newColumnName = std::nullopt;
        std::optional<bool> includeTimestamp = std::nullopt;
        std::optional<QString> timestampColumnName = std::nullopt;
        std::optional<QString> existingColumnName = std::nullopt;
        std::optional<QString> successText = std::nullopt;
        std::optional<QString> failedPrefix = std::nullopt;
        std::optional<bool> overwriteOriginalFile = std::nullopt;
    };
    ExcelStatusWritebackConfig copyWith(Changes changes) const;

    Json toJson() const;
    // A stored object without isEnabled reads disabled. Raises VordaError for a
    // present non-bool isNewColumn, includeTimestamp or overwriteOriginalFile.
    static ExcelStatusWritebackConfig fromJson(const Json& json);
};

} // namespace vorda
