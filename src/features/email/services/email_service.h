#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "core/models/cell_value.h"
#include "features/email/models/email_row_data.h"
#include "features/email/models/email_template.h"
#include "features/email/models/smtp_config.h"
#include "features/email/services/smtp_transport.h"

namespace vorda {

class ProviderScope;

// The per-message work of the mail merge. Holds no state; the class
// operations need no instance. Sending runs the SMTP session on the thread
// pool and completes on the caller's thread.
class EmailService {
public:
    static const QString gmailHost;   // "smtp.gmail.com"
    static const QString outlookHost; // "smtp.office365.com"
    static const QString yahooHost;   // "smtp.mail.yahoo.com"

    // Hands one built message to the server; the default is sendMail over libcurl.
    using Transport = std::function<QCoro::Task<void>(SmtpServerSettings server, MailMessage message)>;

    // options: time-outs, and for tests only the CA file that signs the
    // loopback server's certificate (verification is never switched off).
    explicit EmailService(SmtpTransportOptions options = {});
    // Tests: a recording transport in place of the network.
    explicit EmailService(Transport transport);
    explicit EmailService(ProviderScope& scope);

    // Parts separated by "," or ";", trimmed, empty ones left out, in order.
    static QStringList parseEmailAddresses(const QString& text);
    // ASCII local part of letters, digits and ._%+- ; a dotted domain whose
    // last label has two or more letters. Trims first.
    static bool isValidEmail(const QString& text);
    // Fills "{Column}" placeholders in one left-to-right pass; a placeholder
    // that matches no column stays as written.
    static QString renderTemplate(const QString& templateText, const EmailRowData& row);
    // Exact key, else the first key equal after trimming and lower-casing.
    static std::optional<CellValue> _extractRowValue(const EmailRowData& row, const QString& columnName);
    // Static paths, then the row's column or pattern paths; no existence check.
    static QStringList resolveAttachments(const EmailRowData& row, const EmailTemplate& emailTemplate);

    // Why an attachment is left out of the message.
    enum class AttachmentProblem { none, missing, outsideFolder, notRegularFile };
    struct AttachmentCheck {
        QString path;     // as resolved; per-row relative names joined to the base folder
        QString fileName; // last path component
        bool perRow = false;
        AttachmentProblem problem = AttachmentProblem::none;
        bool found() const { return problem == AttachmentProblem::none; }
    };
    // The row's attachments with what the send will do with each. Every one
    // must be a regular file; a per-row one must also lie, after "..",
    // symbolic links and case are resolved, inside the base folder: the
    // dynamic attachment folder when set, else the folder of `workbookPath`.
    static QList<AttachmentCheck> checkAttachments(const EmailRowData& row, const EmailTemplate& emailTemplate,
                                                   const QString& workbookPath);
    // "tidak ditemukan", "di luar folder lampiran"... (English when !indonesian).
    static QString attachmentProblemText(AttachmentProblem problem, bool indonesian = true);
    // "Lampiran tidak ditemukan: a.pdf (di luar folder lampiran); b.pdf (tidak ditemukan)", or empty.
    static QString missingAttachmentsNote(const QList<AttachmentCheck>& checks);
    // Attachments of one message together may not exceed this.
    static constexpr qint64 maxAttachmentBytes = 25LL * 1024 * 1024;

    // Everything the send run fills in for one row, before the message is built.
    struct RowMessage {
        QString subject;
        QString cc;
        QString bcc;
        QString body;
        QList<AttachmentCheck> checks;
        QStringList attachments; // the found ones, in order
        QString missingNote;     // missingAttachmentsNote of the checks
    };
    static RowMessage prepareRowMessage(const EmailTemplate& emailTemplate, const EmailRowData& row,
                                        const QString& workbookPath);

    // renderTemplate for an HTML body: each filled-in value is text, its
    // markup characters escaped and its line breaks made spaces.
    static QString renderTemplateHtml(const QString& templateText, const EmailRowData& row);
    // The connection settings of a provider (fixed servers for the named ones).
    static SmtpServerSettings createSmtpServer(const SmtpConfig& config);

    // Sends one message. Raises VordaError whose sentence is the readable
    // text of _formatMailerError (the missing-recipient sentence unchanged).
    QCoro::Task<void> sendSingleEmail(SmtpConfig config, QString recipient, QString subject, QString body,
                                      bool isHtml, QString cc, QString bcc, QStringList attachmentPaths) const;
    // One test message from the sender to the sender; true, or raises as sendSingleEmail.
    QCoro::Task<bool> testSmtpConnection(SmtpConfig config) const;

    // The readable Indonesian sentence for a failure: authentication,
    // connection, or the failure's text without its first "Exception: ".
    static QString _formatMailerError(const std::exception& failure);
    static QString _formatMailerError(const QString& failureText);

    // The HTML body actually sent for `body` (line breaks, the wrapper).
    static QString _htmlBodyFor(const QString& body);
    // The message handed to the transport (for the benchmarks and tests).
    static MailMessage _buildMessage(const SmtpConfig& config, const QString& recipient, const QString& subject,
                                     const QString& body, bool isHtml, const QString& cc, const QString& bcc,
                                     const QStringList& attachmentPaths);

    const SmtpTransportOptions& transportOptions() const { return m_options; }

private:
    QCoro::Task<void> _send(SmtpServerSettings server, MailMessage message) const;

    SmtpTransportOptions m_options;
    Transport m_transport;
};

// The one service of the run.
EmailService& emailServiceProvider(ProviderScope& scope);

} // namespace vorda
