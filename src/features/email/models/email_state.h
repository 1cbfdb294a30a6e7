#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "core/models/sheet_source_config.h"
#include "core/models/table_data.h"
#include "features/email/models/email_draft_model.h"
#include "features/email/models/email_recipient_item.h"
#include "features/email/models/email_template.h"
#include "features/email/models/excel_status_writeback_config.h"
#include "features/email/models/row_filter_config.h"
#include "features/email/models/smtp_config.h"

namespace vorda {

// The state of the mail-merge notifier, watched by the Email page.
struct EmailState {
    std::optional<SheetSourceConfig> selectedSource;
    std::optional<TableData> currentTableData;
    QString selectedEmailColumn;
    QStringList availableColumns; // headers whose trimmed text is not empty
    EmailTemplate template_;      // "template" is a C++ keyword
    SmtpConfig smtpConfig;
    RowFilterConfig rowFilter;
    ExcelStatusWritebackConfig writebackConfig;
    int delaySeconds = 2;
    bool isLoadingSource = false;
    bool isTestingConnection = false;
    std::optional<QString> testConnectionResult;
    std::optional<bool> testConnectionSuccess;
    QList<EmailRecipientItem> recipients; // in row order
    EmailSendProgress progress;
    int previewRowIndex = 0;
    std::optional<QString> statusMessage;
    std::optional<QString> writebackResultPath;
    QList<EmailDraftModel> drafts; // newest first
    std::optional<QString> activeDraftId;
    std::optional<QString> activeDraftTitle;
    // A run goes on (the run's own flag beside `progress`). Stays true for the
    // whole run even when a recipient rebuild resets `progress`, so the start
    // button and startSend stay closed until the run has ended.
    bool isSendRunActive = false;

    struct Changes {
        std::optional<SheetSourceConfig> selectedSource = std::nullopt;
        std::optional<TableData> currentTableData = std::nullopt;
        std::optional<QString> selectedEmailColumn = std::nullopt;
        std::optional<QStringList> availableColumns = std::nullopt;
        std::optional<EmailTemplate> template_ = std::nullopt;
        std::optional<SmtpConfig> smtpConfig = std::nullopt;
        std::optional<RowFilterConfig> rowFilter = std::nullopt;
        std::optional<ExcelStatusWritebackConfig> writebackConfig = std::nullopt;
        std::optional<int> delaySeconds = std::nullopt;
        std::optional<bool> isLoadingSource = std::nullopt;
        std::optional<bool> isTestingConnection = std::nullopt;
        std::optional<QString> testConnectionResult = std::nullopt;
        std::optional<bool> testConnectionSuccess = std::nullopt;
        std::optional<QList<EmailRecipientItem>> recipients = std::nullopt;
        std::optional<EmailSendProgress> progress = std::nullopt;
        std::optional<int> previewRowIndex = std::nullopt;
        std::optional<QString> statusMessage = std::nullopt;
        std::optional<QString> writebackResultPath = std::nullopt;
        std::optional<QList<EmailDraftModel>> drafts = std::nullopt;
        std::optional<QString> activeDraftId = std::nullopt;
        std::optional<QString> activeDraftTitle = std::nullopt;
        std::optional<bool> isSendRunActive = std::nullopt;
        bool clearTestResult = false;  // wins over the two test fields
        bool clearStatus = false;      // wins over statusMessage
        bool clearActiveDraft = false; // wins over activeDraftId and activeDraftTitle
        bool clearWritebackResult = false; // a write-back starts: no stale success
    };
    EmailState copyWith(Changes changes) const;

    // A table is loaded, an e-mail column chosen and there are recipients.
    bool hasValidData() const;
    // hasValidData, valid SMTP settings, subject and body not blank, no run going on.
    bool canStartSend() const;
};

} // namespace vorda
