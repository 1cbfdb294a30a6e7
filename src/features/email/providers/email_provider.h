#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include <QCoroTask>

#include "core/models/sheet_source_config.h"
#include "core/providers/notifier.h"
#include "core/services/excel_service.h"
#include "core/services/storage_service.h"
#include "core/utils/async_mutex.h"
#include "features/email/models/email_state.h"
#include "features/email/services/email_draft_service.h"
#include "features/history/services/history_service.h"

namespace vorda {

class CredentialStore;
class EmailService;
class ProviderScope;
class WorkspaceFilesNotifier;

// The state notifier of the Email page: source sheet, recipients, template,
// filter, write-back setting, SMTP settings and their test, presets, and the
// send run with its status write-back and delivery report. Messages it
// publishes are Indonesian in both interface languages. Restores
// smtp_settings.json, the credential entry, email_state.json and the presets
// at construction without waiting.
class EmailNotifier final : public Notifier<EmailState> {
    Q_OBJECT
public:
    // The send run's waits (the delay, the 300 ms pause poll); tests count them.
    using Sleeper = std::function<QCoro::Task<void>(int milliseconds)>;

    // Uses emailServiceProvider, workspaceFilesProvider and credentialStoreProvider.
    explicit EmailNotifier(ProviderScope& scope);
    EmailNotifier(ProviderScope& scope, EmailService& service, ExcelService excel,
                  WorkspaceFilesNotifier& workspace, CredentialStore& credentials);
    ~EmailNotifier() override;

    // ---- source and recipients ----
    // Reads the sheet (header row clamped to 1..51) and sets the table, the
    // columns, the e-mail column, the recipients and (unless kept) an automatic
    // template. Failures go to statusMessage. Only the newest call's outcome
    // applies; refused while a send run goes on.
    QCoro::Task<void> selectSource(SheetSourceConfig source, bool shouldPersist = true,
                                   std::optional<QString> targetEmailCol = std::nullopt,
                                   std::optional<EmailTemplate> preservedTemplate = std::nullopt);
    // These rebuild the recipients; refused while a send run goes on.
    void setEmailColumn(const QString& column);
    void setRowFilter(RowFilterConfig filter);
    void resetFormToBlank();

    // ---- editing (saved at once) ----
    void setWritebackConfig(ExcelStatusWritebackConfig config);
    void updateTemplate(EmailTemplate::Changes changes);
    void removeAttachment(const QString& path);
    // Clamped to 0..30.
    void setDelaySeconds(int seconds);
    // Clamped to the recipients; not saved.
    void setPreviewRowIndex(int index);

    // ---- SMTP ----
    // Replaces the settings, clears the test result, saves the file and the
    // credential entry without waiting.
    void updateSmtpConfig(SmtpConfig config);
    // Result in testConnectionResult / testConnectionSuccess.
    QCoro::Task<void> testSmtpConnection();

    // ---- presets ----
    QCoro::Task<EmailDraftModel> saveCurrentDraft(QString title);
    QCoro::Task<void> applyDraft(EmailDraftModel draft);
    QCoro::Task<void> deleteDraft(QString id);
    QCoro::Task<void> loadSavedDrafts();

    // ---- send run ----
    // Does nothing unless canStartSend. Completes after the run, the history
    // entry's start and the write-back (when enabled).
    QCoro::Task<void> startSend();
    void pauseSend();
    void resumeSend();
    void stopSend();

    // ---- outputs ----
    // The written file, or nothing (disabled, nothing loaded, or any failure).
    QCoro::Task<std::optional<QString>> performWritebackStatus();
    // The saved report, or nothing (no recipients, folder choice cancelled).
    // Raises VordaError when writing fails.
    QCoro::Task<std::optional<QString>> exportDeliveryReport(bool asExcel);

    // True until the start-up restore has ended (restoreFinished then).
    bool isRestoring() const { return m_restoring; }

    static const QString smtpSettingsFile; // "smtp_settings.json"
    static const QString emailStateFile;   // "email_state.json"

    // Tests: the waits of the send run.
    void setSleeperForTesting(Sleeper sleeper);

signals:
    void restoreFinished();

private:
    QCoro::Task<void> _initAndRestore();
    QCoro::Task<void> _restoreSavedSmtpConfig();
    QCoro::Task<void> _restoreSavedEmailState();
    QList<EmailRecipientItem> _buildRecipients(const TableData& table, const QString& emailColumn,
                                               const RowFilterConfig& filter) const;
    // The subject and body made from a sheet's headers when the user has not written one.
    static EmailTemplate _automaticTemplate(const QStringList& columns);
    QCoro::Task<void> _persistEmailState();
    QCoro::Task<void> _persistSmtpConfig(SmtpConfig config);
    void _rebuildRecipients(EmailState::Changes changes, const RowFilterConfig& filter, const QString& column);
    void _startPersistEmailState();
    QCoro::Task<std::optional<QString>> _writeback(std::optional<SheetSourceConfig> source,
                                                   std::optional<TableData> table);
    QCoro::Task<void> _writeSmtpFile(SmtpConfig config);
    QDateTime _now() const;

    ProviderScope& m_scope;
    EmailService& m_service;
    ExcelService m_excel;
    StorageService m_storage;
    HistoryService m_history;
    EmailDraftService m_drafts;
    WorkspaceFilesNotifier& m_workspace;
    CredentialStore& m_credentials;
    Sleeper m_sleep;

    bool _cancelRequested = false;
    bool _pauseRequested = false;

    bool m_restoring = true;
    bool m_smtpFileRead = false;      // no SMTP write before the restore read it
    bool m_credentialRead = false;    // no credential write before the restore read it
    bool m_emailStateRead = false;    // no email_state.json write before the restore read it
    quint64 m_selectGeneration = 0;   // only the newest selectSource applies
    quint64 m_smtpWriteGeneration = 0;
    std::shared_ptr<bool> m_alive;
    AsyncMutex m_credentialQueue; // keychain writes land in the order they were made
    // The run's own source and table, for its write-back.
    std::optional<SheetSourceConfig> m_runSource;
    std::optional<TableData> m_runTable;
    // The automatic message last put in the template; a header-row change rebuilds it while unchanged.
    std::optional<EmailTemplate> m_automaticTemplate;
    QString m_automaticFor; // file and sheet it was made for
};

EmailNotifier& emailProvider(ProviderScope& scope);

} // namespace vorda
