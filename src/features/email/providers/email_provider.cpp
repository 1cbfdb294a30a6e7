/*
 * Holds the state of the email feature and does its long work: restoring settings, reading a
 * sheet, sending, writing statuses back and exporting the report. selectSource turns a file into a
 * table, _buildRecipients turns the table into recipients, startSend works through them and
 * _writeback puts the results into a file. Changes reach the screen through setState with a
 * modified copy of the state. Coroutines keep a copy of m_alive to learn after a wait whether the
 * object still exists, and the read flags hold back saves until the stored files have been read.
 */
#include "features/email/providers/email_provider.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <QCoroTimer>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/services/config_json.h"
#include "core/utils/file_dialogs.h"
#include "core/utils/vorda_error.h"
#include "features/email/services/credential_store.h"
#include "features/email/services/email_service.h"
#include "features/email/services/status_writeback.h"

namespace vorda {

const QString EmailNotifier::smtpSettingsFile = QStringLiteral("smtp_settings.json");
const QString EmailNotifier::emailStateFile = QStringLiteral("email_state.json");

namespace {

// A precise timer: the delay between messages is a promise to the user (and
// to the server's rate limit), and a coarse timer may end it 5 % early.
QCoro::Task<void> timerSleep(int milliseconds)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    // Has to be started before the wait: QCoro takes an inactive timer as already done, and the
    // delay would vanish.
    timer.start(milliseconds);
    co_await timer; // the timer's own awaiter: a signal awaiter on timeout() binds a null private-signal tag
}

// Cuts the first "Exception: " (11 characters) wherever it stands and leaves later ones alone.
// "Exception: timeout" becomes "timeout"; a text without it comes back unchanged.
QString withoutFirstException(QString text)
{
    const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

// Adds a history entry without waiting; a failing store is dropped.
QCoro::Task<void> addHistoryDetached(HistoryService* service, HistoryItem item)
{
    // The item was taken by value, so it lives in the coroutine frame after the caller has gone
    // on.
    try {
        co_await service->addHistoryItem(std::move(item));
    } catch (const std::exception&) {
    }
}

// Runs a save that nobody waits for and drops its errors, so a failed save leaves the state in
// memory untouched. The flag is checked once before self is used; a step that waits has to check
// again on its own. The step is held by value, which keeps its captures in this frame until it
// ends.
QCoro::Task<void> persistDetached(std::shared_ptr<bool> alive, EmailNotifier* self,
                                  std::function<QCoro::Task<void>(EmailNotifier*)> step)
{
    try {
        if (*alive)
            co_await step(self);
    } catch (const std::exception&) {
    }
}

} // namespace

// Collects the services from the scope. The constructor below takes them directly, so other
// instances can be put in their place.
EmailNotifier::EmailNotifier(ProviderScope& scope)
    : EmailNotifier(scope, emailServiceProvider(scope), ExcelService(), workspaceFilesProvider(scope),
                    credentialStoreProvider(scope))
{
}

// Service, workspace and credential store are kept as references and have to outlive the notifier.
EmailNotifier::EmailNotifier(ProviderScope& scope, EmailService& service, ExcelService excel,
                             WorkspaceFilesNotifier& workspace, CredentialStore& credentials)
    : m_scope(scope)
    , m_service(service)
    , m_excel(std::move(excel))
    , m_storage(scope.options().dataDirectory)
    , m_history(scope)
    , m_drafts(scope.options().dataDirectory,
               [clock = scope.options().clock] { return QDateTime::fromMSecsSinceEpoch(clock()); })
    , m_workspace(workspace)
    , m_credentials(credentials)
    , m_sleep(&timerSleep)
    , m_alive(std::make_shared<bool>(true))
{
    // The coroutine runs inside the constructor up to its first real wait, so it needs the members
    // above, m_alive among them, to be set already.
    _initAndRestore();
}

// The coroutines own copies of the shared pointer, so they can still read the flag when the
// notifier is gone.
EmailNotifier::~EmailNotifier()
{
    *m_alive = false;
}

// An empty function brings the real timer back, so m_sleep can be called without a check.
void EmailNotifier::setSleeperForTesting(Sleeper sleeper)
{
    m_sleep = sleeper ? std::move(sleeper) : Sleeper(&timerSleep);
}

// Takes the time from the clock of the scope instead of the system, so that a replaced clock
// governs the stored times as well.
QDateTime EmailNotifier::_now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_scope.options().clock());
}

// ---- restore ----

QCoro::Task<void> EmailNotifier::_initAndRestore()
{
    // The local copy matters: after a wait this may be destroyed, and reading the member m_alive
    // would then touch freed memory. The three steps below have a try block each, so that one
    // failing step does not keep the next from running.
    auto alive = m_alive;
    try {
        co_await _restoreSavedSmtpConfig();
    } catch (const std::exception&) {
    }
    if (!*alive)
        co_return;
    // Set here as well as inside the step, because an exception may have left it early. If the
    // flags stayed false, _persistSmtpConfig would refuse to save for the whole session. The same
    // holds for m_emailStateRead below.
    m_smtpFileRead = true;
    m_credentialRead = true;
    try {
        co_await _restoreSavedEmailState();
    } catch (const std::exception&) {
    }
    if (!*alive)
        co_return;
    m_emailStateRead = true;
    try {
        co_await loadSavedDrafts();
    } catch (const std::exception&) {
    }
    if (!*alive)
        co_return;
    // Comes after all three steps, so whoever waits for the signal sees settings, source and
    // drafts together.
    m_restoring = false;
    emit restoreFinished();
}

QCoro::Task<void> EmailNotifier::_restoreSavedSmtpConfig()
{
    auto alive = m_alive;
    const std::optional<Json> stored = co_await m_storage.readJson(smtpSettingsFile);
    if (!*alive)
        co_return;
    m_smtpFileRead = true;
    if (!stored || !stored->is_object())
        co_return;
    SmtpConfig config;
    try {
        config = SmtpConfig::fromJson(*stored);
    } catch (const std::exception&) {
        co_return; // an unreadable file changes nothing
    }
    // A password found in the file is moved to the credential store; otherwise it is fetched from
    // there.
    if (!config.password.isEmpty()) {
        // The file is rewritten without the password only once the store
        // holds it, so a failing store cannot lose it.
        const bool stored = co_await m_credentials.writePassword(config.password);
        if (!*alive)
            co_return;
        m_credentialRead = true;
        // This stored is the result of the write and hides the file content of the same name.
        if (stored)
            co_await _writeSmtpFile(config);
        if (!*alive)
            co_return;
    } else {
        const std::optional<QString> password = co_await m_credentials.readPassword();
        if (!*alive)
            co_return;
        // From here on a save may write the credential entry, since the old one has been read.
        m_credentialRead = true;
        // A store without an entry yields an empty password, not an error.
        config.password = password.value_or(QString());
    }
    setState(state().copyWith({.smtpConfig = config}));
}

QCoro::Task<void> EmailNotifier::_restoreSavedEmailState()
{
    auto alive = m_alive;
    const std::optional<Json> stored = co_await m_storage.readJson(emailStateFile);
    if (!*alive)
        co_return;
    m_emailStateRead = true;
    if (!stored || !stored->is_object())
        co_return;
    // Stays empty for a key that is missing or not an object, and the current value is then kept.
    // An object with a bad value inside makes fromJson throw, which rejects the whole file.
    std::optional<SheetSourceConfig> source;
    std::optional<EmailTemplate> emailTemplate;
    std::optional<RowFilterConfig> filter;
    std::optional<ExcelStatusWritebackConfig> writeback;
    std::optional<QString> emailColumn;
    int delay = 1;
    try {
        // Everything is read before anything applies: one bad value ignores the file.
        const Json& j = *stored;
        if (const Json* v = config_json::find(j, "selectedSource"); v && v->is_object())
            source = SheetSourceConfig::fromJson(*v);
        if (const Json* v = config_json::find(j, "template"); v && v->is_object())
            emailTemplate = EmailTemplate::fromJson(*v);
        if (const Json* v = config_json::find(j, "rowFilter"); v && v->is_object())
            filter = RowFilterConfig::fromJson(*v);
        if (const Json* v = config_json::find(j, "writebackConfig"); v && v->is_object())
            writeback = ExcelStatusWritebackConfig::fromJson(*v);
        emailColumn = config_json::optionalText(j, "selectedEmailColumn");
        delay = config_json::integer(j, "delaySeconds", 1, "\"delaySeconds\" bukan angka.");
    } catch (const std::exception&) {
        co_return;
    }
    // Template and filter are applied before the source is loaded, because selectSource reads the
    // filter from the state when it builds the recipients.
    if (emailTemplate)
        setState(state().copyWith({.template_ = *emailTemplate}));
    if (filter)
        setState(state().copyWith({.rowFilter = *filter}));
    if (writeback)
        setState(state().copyWith({.writebackConfig = *writeback}));
    setState(state().copyWith({.delaySeconds = delay})); // not clamped: a stored value is used as it is
    // A source whose file has gone is not restored, while the other settings stay. The false
    // avoids saving what has just been read, and passing the template keeps selectSource from
    // putting an automatic one in its place.
    if (source && QFileInfo::exists(source->filePath))
        co_await selectSource(*source, false, emailColumn, emailTemplate);
}

// ---- source and recipients ----

QList<EmailRecipientItem> EmailNotifier::_buildRecipients(const TableData& table, const QString& emailColumn,
                                                          const RowFilterConfig& filter) const
{
    // Gives one item per table row in table order, with unusable rows marked as skipped rather
    // than left out, so the log and the report can show a reason for each.
    QList<EmailRecipientItem> out;
    // The header has to match exactly, which is why selectSource keeps the column names untrimmed.
    // An unknown column gives an empty list.
    const qsizetype column = table.headers.indexOf(emailColumn);
    if (column < 0)
        return out;
    out.reserve(table.rows.size());
    // The two emptiness operators compare with nothing, so their reason leaves out the target
    // value. The text is the same for each row and is built once, before the loop.
    const bool showsTarget = filter.operator_ != RowFilterOperator::isNotEmpty && filter.operator_ != RowFilterOperator::isEmpty;
    const QString filterReason = QStringLiteral("Dilewati oleh filter (") + filter.column + QStringLiteral(" ")
        + filter.operator_.label()
        + (showsTarget ? QStringLiteral(" \"") + filter.targetValue + QStringLiteral("\"") : QString())
        + QStringLiteral(")");
    for (qsizetype i = 0; i < table.rows.size(); ++i) {
        const Row& row = table.rows[i];
        EmailRecipientItem item;
        // Counts data rows from 1 and leaves out the header row.
        item.rowIndex = int(i + 1);
        // A row can be shorter than the header; its missing cells count as empty, here and in the
        // row data below.
        item.email = column < row.size() ? row[column].toText().trimmed() : QString();
        for (qsizetype h = 0; h < table.headers.size(); ++h) {
            // A column without a name cannot be used as a placeholder.
            if (table.headers[h].isEmpty())
                continue;
            item.rowData.set(table.headers[h], h < row.size() ? row[h] : CellValue());
        }
        // One cell may hold several addresses. With two valid ones out of three the row is still
        // sent and carries the note "2 dari 3 email valid"; only a cell without a valid address is
        // skipped.
        const QStringList found = EmailService::parseEmailAddresses(item.email);
        qsizetype valid = 0;
        for (const QString& a : found)
            valid += EmailService::isValidEmail(a) ? 1 : 0;
        // The order decides which reason is shown: a missing or invalid address comes before the
        // filter, so a row that fails both reports the address.
        if (item.email.isEmpty()) {
            item.status = EmailSendStatus::skipped;
            item.errorMessage = QStringLiteral("Alamat email kosong");
        } else if (valid == 0) {
            item.status = EmailSendStatus::skipped;
            item.errorMessage = QStringLiteral("Format email tidak valid");
        } else if (filter.matches(item.rowData)) {
            item.status = EmailSendStatus::pending;
            if (valid < found.size())
                item.errorMessage = QString::number(valid) + QStringLiteral(" dari ") + QString::number(found.size())
                    + QStringLiteral(" email valid");
        } else {
            item.status = EmailSendStatus::skipped;
            item.errorMessage = filterReason;
        }
        out.append(std::move(item));
    }
    return out;
}

// Builds the list again and applies it together with the changes of the caller in a single
// setState, so no listener sees new recipients with an old preview index or old counts. Results of
// an earlier run are lost, as the items are new.
void EmailNotifier::_rebuildRecipients(EmailState::Changes changes, const RowFilterConfig& filter, const QString& column)
{
    // A table in the changes comes before the one in the state. Callers have to make sure that one
    // of them exists, because the state's table is used without a check.
    const TableData& table = changes.currentTableData ? *changes.currentTableData : *state().currentTableData;
    QList<EmailRecipientItem> recipients = _buildRecipients(table, column, filter);
    EmailSendProgress progress;
    progress.total = int(recipients.size());
    changes.recipients = std::move(recipients);
    changes.previewRowIndex = 0;
    changes.progress = progress;
    setState(state().copyWith(std::move(changes)));
}

// Reads a sheet and derives the whole form from it: columns, email column, filter, template and
// recipients. These are applied together after the read, so the previous table stays in place
// until then.
QCoro::Task<void> EmailNotifier::selectSource(SheetSourceConfig source, bool shouldPersist,
                                              std::optional<QString> targetEmailCol,
                                              std::optional<EmailTemplate> preservedTemplate)
{
    if (state().isSendRunActive)
        co_return; // the run writes back into the source it started with
    auto alive = m_alive;
    // Each call takes the next number. If a second sheet is chosen while the first is being read,
    // the first finds 1 where the member is already 2 and leaves without touching the state.
    const quint64 generation = ++m_selectGeneration;
    // The source is set before the read succeeds. After a failed read it stands beside the table
    // of the previous source, a case _writeback checks for.
    setState(state().copyWith({.selectedSource = source, .isLoadingSource = true, .clearStatus = true}));
    // The header row counts from 1 for the user and from 0 for the reader: 1 gives 0, 0 also gives
    // 0, and 80 is held at 50.
    const int headerIndex = std::clamp(source.headerRow - 1, 0, 50);
    try {
        const std::optional<TableData> table
            = co_await m_excel.readSpecificSheet(source.filePath, headerIndex, source.sheetName);
        if (!*alive || generation != m_selectGeneration)
            co_return; // a newer choice owns the state
        if (!table) {
            setState(state().copyWith(
                {.isLoadingSource = false, .statusMessage = QStringLiteral("Gagal membaca sheet atau data kosong.")}));
            co_return;
        }
        // Blank headers are left out of the choices, but the kept names are not trimmed, so they
        // still match the table.
        QStringList columns;
        for (const QString& h : table->headers)
            if (!h.trimmed().isEmpty())
                columns.append(h);
        QString emailColumn;
        // A wanted column is taken only if the sheet has it. Otherwise the first match in sheet
        // order wins: with Nama, Alamat Surel and Email it is Alamat Surel. If nothing matches,
        // the first column is used.
        if (targetEmailCol && columns.contains(*targetEmailCol)) {
            emailColumn = *targetEmailCol;
        } else {
            for (const QString& c : columns) {
                const QString lower = c.toLower();
                if (lower == QStringLiteral("email") || lower == QStringLiteral("e-mail")
                    || lower.contains(QStringLiteral("mail")) || lower.contains(QStringLiteral("surel"))) {
                    emailColumn = c;
                    break;
                }
            }
            if (emailColumn.isEmpty() && !columns.isEmpty())
                emailColumn = columns.first();
        }
        // The filter is dropped only if the previous table had its column. Right after a start
        // there is no previous table, so a restored filter stays.
        RowFilterConfig filter = state().rowFilter;
        // A filter on a column the new header row no longer has (a title row
        // taken as header before) cannot match anything meaningful: dropped.
        if (!filter.column.isEmpty() && !columns.contains(filter.column) && state().currentTableData
            && state().currentTableData->headers.contains(filter.column))
            filter = RowFilterConfig();
        if (filter.column.isEmpty() && !columns.isEmpty())
            filter.column = columns.first();

        EmailTemplate emailTemplate;
        const EmailTemplate& current = state().template_;
        const EmailTemplate automatic = _automaticTemplate(columns);
        // Still the message built for the previous header row: follows the new one.
        const QString sheetKey = source.filePath + QLatin1Char('\n') + source.sheetName;
        // Leaves out the header row, so the same sheet read with another header row still counts
        // as the same. One change to subject or body makes the message the user's own.
        const bool stillAutomatic = m_automaticTemplate && m_automaticFor == sheetKey
            && current.subject == m_automaticTemplate->subject && current.body == m_automaticTemplate->body;
        // In order of precedence: a template handed in by a restore or a preset, an untouched
        // automatic message, a subject of the user's own, and last a new automatic message.
        if (preservedTemplate) {
            emailTemplate = *preservedTemplate;
        } else if (stillAutomatic) {
            // Only subject and body follow the new columns; attachments, CC and the other fields
            // stay as they are.
            emailTemplate = current.copyWith({.subject = automatic.subject, .body = automatic.body});
            m_automaticTemplate = automatic;
        } else if (!current.subject.isEmpty() && current.subject != EmailTemplate::defaultSubject) {
            emailTemplate = current;
        } else {
            // The message is remembered with its sheet, so that a later call can tell whether it
            // was edited.
            emailTemplate = automatic;
            m_automaticTemplate = automatic;
            m_automaticFor = sheetKey;
        }
        _rebuildRecipients({.currentTableData = *table,
                            .selectedEmailColumn = emailColumn,
                            .availableColumns = columns,
                            .template_ = emailTemplate,
                            .rowFilter = filter,
                            .isLoadingSource = false},
                           filter, emailColumn);
        // Saved without waiting, so the caller gets control back as soon as the state is set.
        if (shouldPersist)
            _startPersistEmailState();
    } catch (const std::exception& e) {
        // An error of an outdated read is ignored, as it would end the loading display of the
        // newer one.
        if (*alive && generation == m_selectGeneration)
            setState(state().copyWith(
                {.isLoadingSource = false, .statusMessage = QStringLiteral("Error membaca file: ") + errorText(e)}));
    }
}

EmailTemplate EmailNotifier::_automaticTemplate(const QStringList& columns)
{
    // Uses at most the first four columns. For Nama and Kota the subject is "Halo {Nama},
    // Informasi dari Kami" and the body lists "Nama: {Nama}" and "Kota: {Kota}". Without columns
    // the placeholder is {Nama}.
    EmailTemplate t;
    const QString first = columns.isEmpty() ? QStringLiteral("Nama") : columns.first();
    QStringList lines;
    for (qsizetype i = 0; i < std::min<qsizetype>(4, columns.size()); ++i)
        lines.append(columns[i] + QStringLiteral(": {") + columns[i] + QStringLiteral("}"));
    t.subject = QStringLiteral("Halo {") + first + QStringLiteral("}, Informasi dari Kami");
    t.body = QStringLiteral("Halo {") + first + QStringLiteral("},\n\nBerikut adalah informasi data Anda:\n")
        + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nTerima kasih.");
    return t;
}

// Refused during a run, because startSend publishes its own copy of the rows after each message
// and would overwrite the rebuilt list.
void EmailNotifier::setEmailColumn(const QString& column)
{
    if (!state().currentTableData || state().isSendRunActive)
        return;
    _rebuildRecipients({.selectedEmailColumn = column}, state().rowFilter, column);
    _startPersistEmailState();
}

void EmailNotifier::setRowFilter(RowFilterConfig filter)
{
    if (state().isSendRunActive)
        return;
    // Without a table the filter is only stored; selectSource applies it when a sheet is loaded.
    if (state().currentTableData && !state().selectedEmailColumn.isEmpty())
        _rebuildRecipients({.rowFilter = filter}, filter, state().selectedEmailColumn);
    else
        setState(state().copyWith({.rowFilter = filter}));
    _startPersistEmailState();
}

// Allowed during a run: startSend looks at this setting only after the last message, so a change
// made before then counts.
void EmailNotifier::setWritebackConfig(ExcelStatusWritebackConfig config)
{
    setState(state().copyWith({.writebackConfig = std::move(config)}));
    _startPersistEmailState();
}

// Has no check for a run either, since startSend reads the template again for each row and the
// edit applies from the next one on.
void EmailNotifier::updateTemplate(EmailTemplate::Changes changes)
{
    setState(state().copyWith({.template_ = state().template_.copyWith(std::move(changes))}));
    _startPersistEmailState();
}

void EmailNotifier::removeAttachment(const QString& path)
{
    QStringList paths = state().template_.attachmentPaths;
    // Removes one entry only, so a path that was added twice stays once; an unknown path changes
    // nothing.
    paths.removeOne(path);
    updateTemplate({.attachmentPaths = paths});
}

void EmailNotifier::setDelaySeconds(int seconds)
{
    // Values outside 0 to 30 are moved to the nearest end: 45 becomes 30 and -5 becomes 0.
    setState(state().copyWith({.delaySeconds = std::clamp(seconds, 0, 30)}));
    _startPersistEmailState();
}

void EmailNotifier::setPreviewRowIndex(int index)
{
    // With an empty list the upper bound below would be -1, a range std::clamp does not accept.
    if (state().recipients.isEmpty())
        return;
    setState(state().copyWith({.previewRowIndex = std::clamp(index, 0, int(state().recipients.size()) - 1)}));
}

// Clears template, filter and writeback settings but keeps the source, the email column, the delay
// and the SMTP settings. The recipients are rebuilt, since the old filter no longer applies.
// Letting go of the active draft makes the next save create a new one instead of overwriting it.
void EmailNotifier::resetFormToBlank()
{
    if (state().isSendRunActive)
        return;
    const RowFilterConfig filter;
    EmailState::Changes changes{.template_ = EmailTemplate(),
                                .rowFilter = filter,
                                .writebackConfig = ExcelStatusWritebackConfig(),
                                .statusMessage = QStringLiteral("Formulir template email telah dibersihkan."),
                                .clearActiveDraft = true};
    if (state().currentTableData && !state().selectedEmailColumn.isEmpty())
        _rebuildRecipients(std::move(changes), filter, state().selectedEmailColumn);
    else
        setState(state().copyWith(std::move(changes)));
    _startPersistEmailState();
}

// ---- persistence ----

void EmailNotifier::_startPersistEmailState()
{
    persistDetached(m_alive, this, [](EmailNotifier* self) { return self->_persistEmailState(); });
}

QCoro::Task<void> EmailNotifier::_persistEmailState()
{
    // Until then the state holds defaults, and saving them would overwrite the user's stored
    // values.
    if (!m_emailStateRead)
        co_return; // the restore has not read the stored state yet
    const EmailState& s = state();
    // The JSON is complete before the wait below, so nothing of the notifier's state is read after
    // it. The keys have to match those in _restoreSavedEmailState.
    Json j = Json::object();
    j["selectedSource"] = s.selectedSource ? s.selectedSource->toJson() : Json(nullptr);
    j["selectedEmailColumn"] = config_json::utf8(s.selectedEmailColumn);
    j["template"] = s.template_.toJson();
    j["rowFilter"] = s.rowFilter.toJson();
    j["writebackConfig"] = s.writebackConfig.toJson();
    j["delaySeconds"] = s.delaySeconds;
    co_await m_storage.writeJson(emailStateFile, std::move(j));
}

QCoro::Task<void> EmailNotifier::_writeSmtpFile(SmtpConfig config)
{
    co_await m_storage.writeJson(smtpSettingsFile, config.toJson());
}

QCoro::Task<void> EmailNotifier::_persistSmtpConfig(SmtpConfig config)
{
    // Both have to be known: a save during the restore could replace the stored settings or
    // password with the empty defaults.
    if (!m_smtpFileRead || !m_credentialRead)
        co_return; // the restore has not read the file and the entry yet
    auto alive = m_alive;
    co_await _writeSmtpFile(config);
    if (!*alive)
        co_return;
    // Password writes go one at a time, so two quick edits do not write the entry at the same
    // moment. Waiting for the lock can take time, hence another check of the flag.
    AsyncMutex::Lock lock = co_await m_credentialQueue.lock();
    if (!*alive)
        co_return;
    co_await m_credentials.writePassword(config.password);
}

// ---- SMTP ----

void EmailNotifier::updateSmtpConfig(SmtpConfig config)
{
    // A test result belongs to the settings it was made with, so any edit removes it.
    setState(state().copyWith({.smtpConfig = config, .clearTestResult = true}));
    // The lambda holds its own copy, so each save writes the settings of its own call even if the
    // state has moved on.
    persistDetached(m_alive, this, [config](EmailNotifier* self) { return self->_persistSmtpConfig(config); });
}

QCoro::Task<void> EmailNotifier::testSmtpConnection()
{
    // Incomplete settings are reported without contacting the server.
    if (!state().smtpConfig.isValid()) {
        setState(state().copyWith(
            {.testConnectionResult = QStringLiteral("Konfigurasi SMTP belum lengkap. Mohon isi semua bidang."),
             .testConnectionSuccess = false}));
        co_return;
    }
    auto alive = m_alive;
    setState(state().copyWith({.isTestingConnection = true, .clearTestResult = true}));
    // The outcome is only noted inside the try block. The state is set after the check below,
    // because the notifier may have been destroyed during the test.
    QString failure;
    bool ok = false;
    try {
        co_await m_service.testSmtpConnection(state().smtpConfig);
        ok = true;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!*alive)
        co_return;
    if (ok)
        setState(state().copyWith(
            {.isTestingConnection = false,
             .testConnectionResult = QStringLiteral("Koneksi Berhasil! Server SMTP terhubung dan email test terkirim."),
             .testConnectionSuccess = true}));
    else
        setState(state().copyWith({.isTestingConnection = false,
                                   .testConnectionResult = QStringLiteral("Koneksi Gagal: ") + failure,
                                   .testConnectionSuccess = false}));
}

// ---- presets ----

QCoro::Task<EmailDraftModel> EmailNotifier::saveCurrentDraft(QString title)
{
    auto alive = m_alive;
    // A reference into the state, used only before the wait; later lines read draft instead.
    const EmailState& s = state();
    EmailDraftModel draft;
    // With an active draft the save keeps its id and so replaces it; otherwise the clock in
    // milliseconds gives a new id.
    draft.id = s.activeDraftId ? *s.activeDraftId : QString::number(m_scope.options().clock());
    draft.title = title.trimmed().isEmpty() ? QStringLiteral("Draft Template") : title.trimmed();
    draft.createdAt = _now();
    draft.updatedAt = draft.createdAt;
    draft.template_ = s.template_;
    draft.rowFilter = s.rowFilter;
    draft.writebackConfig = s.writebackConfig;
    if (s.selectedSource) {
        draft.selectedFilePath = s.selectedSource->filePath;
        draft.selectedFileName = s.selectedSource->fileName;
        draft.selectedSheetName = s.selectedSource->sheetName;
        draft.headerRow = s.selectedSource->headerRow;
    }
    draft.emailColumnName = s.selectedEmailColumn;
    QList<EmailDraftModel> drafts = co_await m_drafts.saveDraft(draft);
    // If the notifier is gone, the draft is still stored and returned, and only the state update
    // is left out.
    if (*alive) {
        // Named steps: g++ 12 mishandles aggregate temporaries of this size after a co_await.
        EmailState::Changes changes;
        changes.statusMessage = QStringLiteral("Draft \"") + draft.title + QStringLiteral("\" berhasil disimpan!");
        changes.drafts = std::move(drafts);
        changes.activeDraftId = draft.id;
        changes.activeDraftTitle = draft.title;
        setState(state().copyWith(std::move(changes)));
    }
    co_return draft;
}

// Loads a preset in two steps: first the settings, then, if its file still exists, the sheet. The
// settings come first because selectSource takes the filter from the state.
QCoro::Task<void> EmailNotifier::applyDraft(EmailDraftModel draft)
{
    if (state().isSendRunActive)
        co_return;
    auto alive = m_alive;
    {
        EmailState::Changes changes;
        changes.template_ = draft.template_;
        changes.rowFilter = draft.rowFilter;
        changes.writebackConfig = draft.writebackConfig;
        changes.statusMessage = QStringLiteral("Template \"") + draft.title + QStringLiteral("\" berhasil dimuat.");
        changes.activeDraftId = draft.id;
        changes.activeDraftTitle = draft.title;
        setState(state().copyWith(std::move(changes)));
    }
    if (draft.selectedFilePath && draft.selectedSheetName && QFileInfo::exists(*draft.selectedFilePath)) {
        SheetSourceConfig source;
        source.filePath = *draft.selectedFilePath;
        source.fileName = draft.selectedFileName ? *draft.selectedFileName : QFileInfo(source.filePath).fileName();
        source.sheetName = *draft.selectedSheetName;
        source.headerRow = draft.headerRow;
        // Left empty for a preset without a column name, so that selectSource picks the column
        // itself.
        std::optional<QString> emailColumn;
        if (!draft.emailColumnName.isEmpty())
            emailColumn = draft.emailColumnName;
        // Passed on so that selectSource keeps the template of the preset instead of an automatic
        // message.
        std::optional<EmailTemplate> kept = draft.template_;
        co_await selectSource(source, true, emailColumn, kept);
        if (!*alive)
            co_return;
    } else if (state().currentTableData && !state().selectedEmailColumn.isEmpty()) {
        // The file of the preset is gone or was never set: its filter is applied to the table that
        // is already loaded.
        _rebuildRecipients({}, draft.rowFilter, state().selectedEmailColumn);
    }
    // Needed for the paths without a source, where nothing has been saved yet.
    co_await _persistEmailState();
}

QCoro::Task<void> EmailNotifier::deleteDraft(QString id)
{
    auto alive = m_alive;
    QList<EmailDraftModel> drafts = co_await m_drafts.deleteDraft(id);
    if (!*alive)
        co_return;
    EmailState::Changes changes;
    changes.statusMessage = QStringLiteral("Draft berhasil dihapus.");
    changes.drafts = std::move(drafts);
    // Only the deletion of the active draft releases it; another draft leaves the link in place.
    changes.clearActiveDraft = state().activeDraftId && *state().activeDraftId == id;
    setState(state().copyWith(std::move(changes)));
}

QCoro::Task<void> EmailNotifier::loadSavedDrafts()
{
    // A failed read is dropped here and the current list of drafts stays.
    auto alive = m_alive;
    try {
        QList<EmailDraftModel> drafts = co_await m_drafts.loadDrafts();
        if (*alive) {
            EmailState::Changes changes;
            changes.drafts = std::move(drafts);
            setState(state().copyWith(std::move(changes)));
        }
    } catch (const std::exception&) {
    }
}

// ---- send run ----

void EmailNotifier::pauseSend()
{
    // Only asks for a pause. A message already on its way is finished, and startSend stops before
    // the next row.
    _pauseRequested = true;
    setState(state().copyWith(
        {.progress = state().progress.copyWith({.isPaused = true,
                                                .currentStatusMessage = QStringLiteral("Pengiriman dijeda.")})}));
}

void EmailNotifier::resumeSend()
{
    _pauseRequested = false;
    setState(state().copyWith({.progress = state().progress.copyWith(
                                   {.isPaused = false,
                                    .currentStatusMessage = QStringLiteral("Melanjutkan pengiriman...")})}));
}

void EmailNotifier::stopSend()
{
    // Like a pause this is a request that startSend notices at its next check. The pause is lifted
    // too, so that a paused run leaves its waiting loop.
    _cancelRequested = true;
    _pauseRequested = false;
}

// Sends to the pending rows one after the other, publishes the state around each message and ends
// with the summary, the history entry and, if enabled, the writeback. Whatever happens to a single
// message, the loop goes on to the next row.
QCoro::Task<void> EmailNotifier::startSend()
{
    if (!state().canStartSend())
        co_return;
    auto alive = m_alive;
    // Left over from an earlier run, these flags would stop or pause this one at once.
    _cancelRequested = false;
    _pauseRequested = false;
    // A working copy: the loop changes it and publishes it as a whole, so it does not depend on a
    // state that others may replace during a wait.
    QList<EmailRecipientItem> rows = state().recipients;
    int success = 0;
    int failed = 0;
    int skipped = 0;
    // The counts start from what the rows already show. After a stopped run with 4 of 10 sent, the
    // next one starts at 4 and goes on with the pending rows; failed ones are not tried again.
    for (const auto& r : rows) {
        success += r.status == EmailSendStatus::success ? 1 : 0;
        failed += r.status == EmailSendStatus::failed ? 1 : 0;
        skipped += r.status == EmailSendStatus::skipped ? 1 : 0;
    }
    // Kept for the whole run, so that attachments and the writeback refer to the file the
    // recipients came from.
    m_runSource = state().selectedSource;
    m_runTable = state().currentTableData;
    EmailSendProgress start;
    start.total = int(rows.size());
    start.successCount = success;
    start.failedCount = failed;
    start.skippedCount = skipped;
    start.isRunning = true;
    start.currentStatusMessage = QStringLiteral("Memulai pengiriman...");
    // isSendRunActive blocks changes of source, column and filter until the method ends, which is
    // longer than isRunning.
    setState(state().copyWith({.progress = start, .isSendRunActive = true}));

    const auto cancelled = [this] {
        setState(state().copyWith({.progress = state().progress.copyWith(
                                       {.isRunning = false,
                                        .currentStatusMessage = QStringLiteral("Pengiriman dibatalkan oleh pengguna.")})}));
    };
    for (qsizetype j = 0; j < rows.size(); ++j) {
        if (_cancelRequested) {
            cancelled();
            // Leaves the loop but not the method: summary, history and writeback still cover the
            // rows handled so far.
            break;
        }
        bool stopped = false;
        while (_pauseRequested) {
            // A pause is polled every 300 ms, so resuming or stopping takes effect within about
            // that time.
            co_await m_sleep(300);
            if (!*alive)
                co_return;
            if (_cancelRequested) {
                cancelled();
                // The break below ends only the waiting loop; this flag carries the stop to the
                // loop over the rows.
                stopped = true;
                break;
            }
        }
        if (stopped)
            break;
        if (rows[j].status != EmailSendStatus::pending)
            continue;
        rows[j].status = EmailSendStatus::sending;
        setState(state().copyWith(
            {.recipients = rows,
             .progress = state().progress.copyWith(
                 {.currentIndex = int(j),
                  .currentStatusMessage = QStringLiteral("Mengirim email ke ") + rows[j].email + QStringLiteral(" (Baris ")
                      + QString::number(rows[j].rowIndex) + QStringLiteral(")...")})}));
        QString failure;
        bool sent = false;
        // Declared outside the try block, because the row records them after a successful send.
        QString cc;
        QString bcc;
        QStringList attachments;
        QString missingNote;
        try {
            // Read anew for every row: edits made during the run apply to the rows that follow.
            const EmailTemplate t = state().template_;
            const EmailRowData& data = rows[j].rowData;
            const EmailService::RowMessage prepared
                = EmailService::prepareRowMessage(t, data, m_runSource ? m_runSource->filePath : QString());
            cc = prepared.cc;
            bcc = prepared.bcc;
            attachments = prepared.attachments;
            missingNote = prepared.missingNote;
            co_await m_service.sendSingleEmail(state().smtpConfig, rows[j].email, prepared.subject, prepared.body,
                                               t.isHtml, cc, bcc, attachments);
            // Reached only if neither the preparation nor the sending threw.
            sent = true;
        } catch (const std::exception& e) {
            failure = withoutFirstException(errorText(e));
        }
        // Has to come before _now() and setState, which both need the living object.
        if (!*alive)
            co_return;
        if (sent) {
            rows[j].status = EmailSendStatus::success;
            rows[j].sentAt = _now();
            rows[j].resolvedAttachments = attachments;
            // An earlier note is kept: "2 dari 3 email valid" and the new one are joined with a
            // semicolon.
            if (!missingNote.isEmpty()) // sent without them: the log and the report say so
                rows[j].errorMessage = rows[j].errorMessage && !rows[j].errorMessage->isEmpty()
                    ? *rows[j].errorMessage + QStringLiteral("; ") + missingNote
                    : missingNote;
            if (!cc.isEmpty())
                rows[j].cc = cc;
            if (!bcc.isEmpty())
                rows[j].bcc = bcc;
            ++success;
        } else {
            rows[j].status = EmailSendStatus::failed;
            // Replaces an earlier note, since the reason for the failure matters more.
            rows[j].errorMessage = failure;
            ++failed;
        }
        // While a row is being sent currentIndex is its position, afterwards one more: for the
        // third row 2, then 3, so it works as the number of rows done.
        setState(state().copyWith({.recipients = rows,
                                   .progress = state().progress.copyWith({.successCount = success,
                                                                          .failedCount = failed,
                                                                          .skippedCount = skipped,
                                                                          .currentIndex = int(j + 1)})}));
        // No wait after the last row or after a stop. The delay is read each time, so a change
        // during the run applies to the next gap.
        if (j != rows.size() - 1 && state().delaySeconds > 0 && !_cancelRequested) {
            co_await m_sleep(state().delaySeconds * 1000);
            if (!*alive)
                co_return;
        }
    }

    const QString summary = QStringLiteral("Selesai: ") + QString::number(success) + QStringLiteral(" Berhasil, ")
        + QString::number(failed) + QStringLiteral(" Gagal, ") + QString::number(skipped) + QStringLiteral(" Dilewati.");
    setState(state().copyWith({.progress = state().progress.copyWith(
                                   {.isRunning = false, .isFinished = true, .currentStatusMessage = summary})}));

    const QString subject = state().template_.subject;
    Json metadata = Json::object();
    metadata["total"] = rows.size();
    metadata["success"] = success;
    metadata["failed"] = failed;
    metadata["skipped"] = skipped;
    metadata["subject"] = config_json::utf8(subject);
    HistoryItem item(QString::number(m_scope.options().clock()), ActivityType::sendEmail,
                     QStringLiteral("Send Email: ") + subject,
                     summary + QStringLiteral(" (Total: ") + QString::number(rows.size()) + QStringLiteral(" penerima)"),
                     _now(), failed == 0, std::nullopt, std::nullopt, std::move(metadata));
    // Not awaited, so a slow history store does not hold up the end of the run.
    addHistoryDetached(&m_history, std::move(item));

    if (state().writebackConfig.isEnabled) {
        // An error here must not keep the line at the end from running, or the screen would stay
        // locked.
        try {
            co_await _writeback(m_runSource, m_runTable);
        } catch (const std::exception&) {
        }
        if (!*alive)
            co_return;
    }
    // Comes last, so that source and recipients cannot change while the statuses are being
    // written.
    setState(state().copyWith({.isSendRunActive = false}));
}

// ---- outputs ----

QCoro::Task<std::optional<QString>> EmailNotifier::performWritebackStatus()
{
    // The call on request uses the current selection, whereas startSend passes what it kept at its
    // start.
    co_return co_await _writeback(state().selectedSource, state().currentTableData);
}

QCoro::Task<std::optional<QString>> EmailNotifier::_writeback(std::optional<SheetSourceConfig> source,
                                                              std::optional<TableData> table)
{
    // A full copy, not a reference: the state is replaced below and may change during the waits,
    // while the plan needs one consistent view.
    const EmailState s = state();
    if (!s.writebackConfig.isEnabled || !table || !source || s.recipients.isEmpty())
        co_return std::nullopt;
    // A table that came from another file than the chosen source (a later
    // read failed) is never written over that source.
    if (table->sourcePath && QFileInfo(*table->sourcePath) != QFileInfo(source->filePath))
        co_return std::nullopt;
    auto alive = m_alive;
    // Removes the previous path first, so that a failed write does not leave an old file on
    // display as the new result.
    setState(state().copyWith({.clearWritebackResult = true}));
    try {
        const StatusWriteback plan = buildStatusWriteback(*table, s.recipients, s.writebackConfig);
        const QString output = statusWritebackOutputPath(*source, s.writebackConfig);
        // The same conversion as in selectSource, so the statuses go under the header row the
        // table was read with.
        const int headerIndex = std::clamp(source->headerRow - 1, 0, 50);
        if (s.writebackConfig.overwriteOriginalFile)
            co_await writeStatusInPlace(source->filePath, source->sheetName, headerIndex, *table, plan);
        else
            co_await writeStatusCopy(source->filePath, output, source->sheetName, headerIndex, *table, plan);
        if (!*alive)
            co_return std::nullopt;
        EmailState::Changes changes{.writebackResultPath = output};
        // The selection may have changed during the write. Only if it is still the same source
        // does the state take over the table with the status columns, so the next writeback builds
        // on them.
        if (state().selectedSource && state().selectedSource->id() == source->id()) {
            changes.currentTableData = plan.table;
            changes.availableColumns = plan.table.headers;
        }
        setState(state().copyWith(std::move(changes)));
        // An overwritten file is read again to refresh its entry in the workspace; a copy is a new
        // file and is added.
        if (s.writebackConfig.overwriteOriginalFile) {
            ParsedFileModel file = co_await m_excel.readFile(output);
            if (!*alive)
                co_return std::nullopt;
            m_workspace.updateFileByPath(output, std::move(file));
        } else {
            QStringList added;
            added.append(output);
            co_await m_workspace.addFiles(added);
        }
        co_return output;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> EmailNotifier::exportDeliveryReport(bool asExcel)
{
    // Copied before the dialog opens, so the report shows the deliveries as they were at the call,
    // however long the dialog stays open.
    const EmailState s = state();
    if (s.recipients.isEmpty())
        co_return std::nullopt;
    const QString name = QStringLiteral("Laporan_Pengiriman_Email_") + _now().toString(QStringLiteral("yyyyMMdd_HHmm"))
        + (asExcel ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
    const std::optional<QString> path = co_await FileDialogs::pickSaveSpreadsheetPath(name);
    // The dialog was cancelled; the caller gets an empty result and no file is written.
    if (!path)
        co_return std::nullopt;
    const TableData report = buildDeliveryReport(s.recipients, s.template_);
    if (asExcel) {
        QList<TableData> sheets;
        sheets.append(report);
        // Errors of the export are not caught here but reach the caller through the task.
        co_await m_excel.exportToExcelFile(*path, sheets);
    } else {
        co_await m_excel.exportToCsvFile(*path, report);
    }
    co_return path;
}

EmailNotifier& emailProvider(ProviderScope& scope)
{
    return scope.get<EmailNotifier>();
}

} // namespace vorda
