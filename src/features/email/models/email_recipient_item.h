#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "features/email/models/email_row_data.h"

namespace vorda {

// Lives only in memory; never stored.
enum class EmailSendStatus { pending, sending, success, failed, skipped };

// One data row of the loaded sheet as a recipient.
struct EmailRecipientItem {
    int rowIndex = 0; // 1 = first row after the header row
    QString email;    // trimmed cell text; may hold several addresses
    std::optional<QString> cc;  // the rendered CC of a successful send, when not empty
    std::optional<QString> bcc;
    EmailRowData rowData;
    EmailSendStatus status = EmailSendStatus::pending;
    std::optional<QString> errorMessage; // skip reason, partial-validity note or failure
    std::optional<QDateTime> sentAt;     // local time
    QStringList resolvedAttachments;     // passed to the successful send

    struct Changes {
        std::optional<int> rowIndex = std::nullopt;
        std::optional<QString> email = std::nullopt;
        std::optional<QString> cc = std::nullopt;
        std::optional<QString> bcc = std::nullopt;
        std::optional<EmailRowData> rowData = std::nullopt;
        std::optional<EmailSendStatus> status = std::nullopt;
        std::optional<QString> errorMessage = std::nullopt;
        std::optional<QDateTime> sentAt = std::nullopt;
        std::optional<QStringList> resolvedAttachments = std::nullopt;
    };
    EmailRecipientItem copyWith(Changes changes) const;
};

// The progress of a send run.
struct EmailSendProgress {
    int total = 0; // rows of the run, whatever their status
    int successCount = 0;
    int failedCount = 0;
    int skippedCount = 0;
    int currentIndex = 0; // row being sent, or one past the last handled
    bool isRunning = false;
    bool isPaused = false;
    bool isFinished = false;
    std::optional<QString> currentStatusMessage;

    struct Changes {
        std::optional<int> total = std::nullopt;
        std::optional<int> successCount = std::nullopt;
        std::optional<int> failedCount = std::nullopt;
        std::optional<int> skippedCount = std::nullopt;
        std::optional<int> currentIndex = std::nullopt;
        std::optional<bool> isRunning = std::nullopt;
        std::optional<bool> isPaused = std::nullopt;
        std::optional<bool> isFinished = std::nullopt;
        std::optional<QString> currentStatusMessage = std::nullopt;
    };
    EmailSendProgress copyWith(Changes changes) const;
};

} // namespace vorda
