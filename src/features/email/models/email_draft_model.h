#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

#include "core/services/storage_service.h"
#include "features/email/models/email_template.h"
#include "features/email/models/excel_status_writeback_config.h"
#include "features/email/models/row_filter_config.h"

namespace vorda {

// A saved preset of email_drafts.json.
struct EmailDraftModel {
    QString id; // milliseconds since the epoch at the first save
    QString title = QStringLiteral("Untitled Draft");
    QDateTime createdAt;
    QDateTime updatedAt; // the list is ordered by it, newest first
    EmailTemplate template_; // "template" (a C++ keyword) in JSON
    RowFilterConfig rowFilter;
    ExcelStatusWritebackConfig writebackConfig;
    std::optional<QString> selectedFilePath;
    std::optional<QString> selectedFileName;
    std::optional<QString> selectedSheetName;
    int headerRow = 1;
    QString emailColumnName;
    QString nameColumnName; // always written empty; nothing reads it

    struct Changes {
        std::optional<QString> id = std::nullopt;
        std::optional<QString> title = std::nullopt;
        std::optional<QDateTime> createdAt = std::nullopt;
        std::optional<QDateTime> updatedAt = std::nullopt;
        std::optional<EmailTemplate> template_ = std::nullopt;
        std::optional<RowFilterConfig> rowFilter = std::nullopt;
        std::optional<ExcelStatusWritebackConfig> writebackConfig = std::nullopt;
        std::optional<QString> selectedFilePath = std::nullopt;
        std::optional<QString> selectedFileName = std::nullopt;
        std::optional<QString> selectedSheetName = std::nullopt;
        std::optional<int> headerRow = std::nullopt;
        std::optional<QString> emailColumnName = std::nullopt;
        std::optional<QString> nameColumnName = std::nullopt;
    };
    EmailDraftModel copyWith(Changes changes) const;

    Json toJson() const;
    // Missing or unparsable times read as `now` (default: the current time).
    // Raises VordaError for a non-number headerRow and for the nested records' rules.
    static EmailDraftModel fromJson(const Json& json, std::optional<QDateTime> now = std::nullopt);
};

// Local time as "2026-03-05T14:07:09.123" (no zone), the stored form.
QString emailIsoDateTime(const QDateTime& value);
// Lenient ISO-8601 reading; invalid when it does not parse.
QDateTime parseEmailIsoDateTime(const QString& text);

} // namespace vorda
