/*
 * Turns a template and a table row into a mail and hands it to SMTP. `prepareRowMessage` fills the
 * placeholders and checks the attachments without sending. `sendSingleEmail` takes finished texts
 * and paths, builds the server settings and the message from the config, and passes both to
 * `_send`, which uses an injected transport or `sendMail`. Attachment files are tested in both
 * stages, because the sending path does not rely on an earlier check. Standard exceptions raised
 * while building or sending leave as a `VordaError` with a text meant for the user.
 */
#include "features/email/services/email_service.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

#include "core/providers/provider_scope.h"
#include "core/utils/vorda_error.h"

namespace vorda {

const QString EmailService::gmailHost = QStringLiteral("smtp.gmail.com");
const QString EmailService::outlookHost = QStringLiteral("smtp.office365.com");
const QString EmailService::yahooHost = QStringLiteral("smtp.mail.yahoo.com");

namespace {

const QRegularExpression& emailPattern()
{
    // Anchored as a whole: PCRE's "$" would also match before a final newline.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+[.][a-zA-Z]{2,}")));
    return pattern;
}

QString joinFolder(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return QDir(folder).filePath(name);
}

QStringList validParts(const QString& text)
{
    QStringList out;
    for (const QString& part : EmailService::parseEmailAddresses(text))
        if (EmailService::isValidEmail(part))
            out.append(part);
    return out;
}

QString localStampWithMicros()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const qint64 micros = duration_cast<microseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    QString text = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // QDateTime stops at milliseconds, so the microseconds are appended as text. A remainder of 7
    // after `.123` gives `.123007`; a remainder of 0 adds nothing and leaves three digits.
    if (const qint64 rest = micros % 1000; rest != 0)
        text += QString::asprintf("%03lld", static_cast<long long>(rest));
    return text;
}

QString asIs(const QString& value)
{
    return value;
}

// The fill rule of renderTemplate ("\\{([^{}]+)\\}", leftmost first, one pass),
// scanned by hand: it runs for every field of every recipient. A hook sees
// every value used; `shape` gives the text that goes in for it.
template <class OnValue, class Shape = QString (*)(const QString&)>
QString fill(const QString& text, const EmailRowData& row, OnValue&& onValue, Shape shape = &asIs)
{
    if (text.isEmpty())
        return {};
    const qsizetype n = text.size();
    QString out;
    out.reserve(n + n / 2);
    qsizetype copied = 0;
    // In `Hi {Name}!` the brace is at 3 and `j` stops at 8. The text before the brace goes out,
    // then the value, and `copied` becomes 9. The inserted value is not scanned again, so braces
    // inside a cell are not taken as placeholders.
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != QLatin1Char('{'))
            continue;
        qsizetype j = i + 1;
        while (j < n && text[j] != QLatin1Char('{') && text[j] != QLatin1Char('}'))
            ++j;
        // In `{{Name}` the first brace meets another one at once, so it stays as text and the
        // match starts at the second. `{}` and a brace that is not closed stay as well.
        if (j >= n || text[j] != QLatin1Char('}') || j == i + 1)
            continue; // no match starting here; the scan goes on after the brace
        const QString key = text.mid(i + 1, j - i - 1).trimmed();
        const CellValue* value = key.isEmpty() ? nullptr : row.lookup(key);
        if (!value) {
            // `copied` does not move here, so the unknown placeholder goes out unchanged with the
            // next piece of plain text.
            i = j;
            continue; // stays as written
        }
        out.append(QStringView(text).mid(copied, i - copied));
        const QString valueText = value->toText();
        // The hook gets the value before `shape` changes it, so a check sees what the row really
        // holds.
        onValue(valueText);
        out.append(shape(valueText));
        copied = j + 1;
        i = j;
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

} // namespace

EmailService::EmailService(SmtpTransportOptions options)
    : m_options(std::move(options))
{
}

EmailService::EmailService(Transport transport)
    : m_transport(std::move(transport))
{
}

// A transport given to the constructor replaces the network completely; `m_options` matters only
// for `sendMail`.
QCoro::Task<void> EmailService::_send(SmtpServerSettings server, MailMessage message) const
{
    if (m_transport)
        co_await m_transport(std::move(server), std::move(message));
    else
        co_await sendMail(std::move(server), std::move(message), m_options);
}

EmailService::EmailService(ProviderScope&)
    : EmailService(SmtpTransportOptions{})
{
}

QStringList EmailService::parseEmailAddresses(const QString& text)
{
    QStringList out;
    if (text.trimmed().isEmpty())
        return out;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString& part : text.split(separators)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

// Surrounding blanks are ignored for the test only. A caller that keeps the text must trim it
// itself, as `parseEmailAddresses` already does.
bool EmailService::isValidEmail(const QString& text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && emailPattern().match(t).hasMatch();
}

QString EmailService::renderTemplate(const QString& templateText, const EmailRowData& row)
{
    return fill(templateText, row, [](const QString&) {});
}

// Escapes the row values but not the template, whose own markup has to survive. Line breaks in a
// value become spaces, so that `_htmlBodyFor` later turns only the template's own breaks into
// `<br/>`.
QString EmailService::renderTemplateHtml(const QString& templateText, const EmailRowData& row)
{
    return fill(templateText, row, [](const QString&) {}, [](const QString& value) {
        QString out;
        out.reserve(value.size() + 8);
        for (qsizetype i = 0; i < value.size(); ++i) {
            const QChar ch = value[i];
            switch (ch.unicode()) {
            case u'<': out += QStringLiteral("&lt;"); break;
            case u'>': out += QStringLiteral("&gt;"); break;
            case u'&': out += QStringLiteral("&amp;"); break;
            case u'"': out += QStringLiteral("&quot;"); break;
            case u'\'': out += QStringLiteral("&#39;"); break;
            case u'\r':
                out += QLatin1Char(' ');
                if (i + 1 < value.size() && value[i + 1] == QLatin1Char('\n'))
                    ++i; // CR LF is one break, one space
                break;
            case u'\n': out += QLatin1Char(' '); break;
            default: out += ch;
            }
        }
        return out;
    });
}

std::optional<CellValue> EmailService::_extractRowValue(const EmailRowData& row, const QString& columnName)
{
    if (const CellValue* v = row.lookup(columnName))
        return *v;
    return std::nullopt;
}

// Lists paths without looking at the disk: the fixed ones first, then those the row adds by column
// or by pattern. Blank and repeated paths are left out. Whether a file exists and lies in the
// permitted folder is decided in `checkAttachments`.
QStringList EmailService::resolveAttachments(const EmailRowData& row, const EmailTemplate& t)
{
    QStringList list;
    const auto add = [&list](const QString& path) {
        if (!path.isEmpty() && !list.contains(path))
            list.append(path);
    };
    for (const QString& p : t.attachmentPaths)
        add(p.trimmed());
    if (!t.useDynamicAttachment)
        return list;
    if (t.dynamicAttachmentMode == QStringLiteral("column") && !t.dynamicAttachmentColumn.isEmpty()) {
        const auto value = _extractRowValue(row, t.dynamicAttachmentColumn);
        const QString cell = value ? value->toText().trimmed() : QString();
        if (cell.isEmpty())
            return list;
        static const QRegularExpression separators(QStringLiteral("[,;]"));
        for (const QString& part : cell.split(separators)) {
            const QString name = part.trimmed();
            if (name.isEmpty())
                continue;
            // Relative names are placed in the folder and absolute ones are kept. With folder
            // `/data/out`, a cell `a.pdf; /tmp/b.pdf` gives `/data/out/a.pdf` and `/tmp/b.pdf`;
            // `checkAttachments` then reports the second as outside the folder.
            const bool joined = !QDir::isAbsolutePath(name) && !t.dynamicAttachmentFolder.isEmpty();
            add(joined ? joinFolder(t.dynamicAttachmentFolder, name) : name);
        }
    } else if (t.dynamicAttachmentMode == QStringLiteral("pattern") && !t.dynamicAttachmentPattern.isEmpty()) {
        // A row value must not steer the path out of the chosen folder: a
        // value holding a separator, or "." / "..", makes the file not found.
        bool steers = false;
        // Only the inserted values are tested, not the finished name, so a pattern such as
        // `2024/{Name}.pdf` may name a subfolder of its own.
        const QString name = fill(t.dynamicAttachmentPattern, row, [&steers](const QString& v) {
                                 const QString trimmed = v.trimmed();
                                 if (v.contains(QLatin1Char('/')) || v.contains(QLatin1Char('\\'))
                                     || trimmed == QStringLiteral(".") || trimmed == QStringLiteral(".."))
                                     steers = true;
                             }).trimmed();
        if (name.isEmpty() || steers)
            return list;
        add(t.dynamicAttachmentFolder.isEmpty() ? name : joinFolder(t.dynamicAttachmentFolder, name));
    }
    return list;
}

namespace {

// Expects a canonical path: a link elsewhere that leads into one of these trees would not match
// the prefixes by its own name.
bool isPseudoFile(const QString& canonical)
{
#ifdef Q_OS_LINUX
    // Kernel files (/proc, /sys) claim to be regular but are views of the
    // running system; devices live under /dev.
    for (const char* root : {"/proc/", "/sys/", "/dev/"})
        if (canonical.startsWith(QLatin1String(root)))
            return true;
#else
    Q_UNUSED(canonical);
#endif
    return false;
}

// Follows links and rejects folders, sockets, FIFOs and devices. A missing file has an empty
// canonical path and fails here too, as does a status that cannot be read.
bool isRegularFile(const QString& canonical)
{
    std::error_code error;
    const auto status = std::filesystem::status(canonical.toStdString(), error);
    return !error && std::filesystem::is_regular_file(status) && !isPseudoFile(canonical);
}

Qt::CaseSensitivity pathCase()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

// Compares text only, so both paths must already be cleaned or canonical. The added slash keeps
// `/data/outer/a.pdf` from counting as inside `/data/out`. An empty folder, which is what
// `canonicalFilePath` gives for one that does not exist, contains nothing.
bool isInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix, pathCase());
}

} // namespace

// Gives one result per distinct path, problems included, so that the caller can name the files
// that will not go out. Fixed paths from the template may lie anywhere, while paths that come from
// the row must stay inside the base folder. The base is the template's attachment folder or, if
// that is blank, the folder of the workbook.
QList<EmailService::AttachmentCheck> EmailService::checkAttachments(const EmailRowData& row, const EmailTemplate& t,
                                                                    const QString& workbookPath)
{
    QList<AttachmentCheck> out;
    QStringList seen;
    const auto check = [&](const QString& path, bool perRow, const QString& base) {
        AttachmentCheck c;
        c.perRow = perRow;
        c.path = path;
        if (perRow && QDir::isRelativePath(path) && !base.isEmpty())
            c.path = QDir(base).filePath(path);
        // Both separators are searched on every platform, so `sub\a.pdf` is shown as `a.pdf` on
        // Linux as well.
        const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        c.fileName = path.mid(cut + 1);
        const QFileInfo info(c.path);
        if (perRow) {
            const QString baseCanonical = QFileInfo(base).canonicalFilePath();
            const QString lexical = QDir::cleanPath(info.absoluteFilePath());
            const QString baseLexical = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
            // Tested on the cleaned text before the disk is asked, so a path that climbs out is
            // reported as outside whether or not the file exists. With base `/data/out`,
            // `../x.pdf` becomes `/data/x.pdf` and fails. The canonical base is accepted too, for
            // absolute paths written with the real location of a linked folder.
            if (!isInside(lexical, baseLexical) && !isInside(lexical, baseCanonical)) {
                c.problem = AttachmentProblem::outsideFolder;
            } else if (!info.exists()) {
                c.problem = AttachmentProblem::missing;
            } else if (!isInside(info.canonicalFilePath(), baseCanonical)) {
                c.problem = AttachmentProblem::outsideFolder; // a link that leads out
            }
        } else if (!info.exists()) {
            c.problem = AttachmentProblem::missing;
        }
        // Comes last because it needs an existing file, and a more telling problem found above
        // must not be replaced.
        if (c.problem == AttachmentProblem::none && !isRegularFile(info.canonicalFilePath()))
            c.problem = AttachmentProblem::notRegularFile;
        out.append(c);
    };
    for (const QString& p : t.attachmentPaths) {
        const QString path = p.trimmed();
        if (path.isEmpty() || seen.contains(path))
            continue;
        // Recorded before the row's paths are handled, so a file named both ways gives one entry,
        // the fixed one.
        seen.append(path);
        check(path, false, QString());
    }
    if (!t.useDynamicAttachment)
        return out;
    const QString base = !t.dynamicAttachmentFolder.trimmed().isEmpty()
        ? t.dynamicAttachmentFolder.trimmed()
        : (workbookPath.isEmpty() ? QString() : QFileInfo(workbookPath).absolutePath());
    // A copy without the fixed paths makes `resolveAttachments` return only what the row adds.
    // Those paths need the folder check, and its plain string list does not tell the two kinds
    // apart.
    EmailTemplate dynamicOnly = t;
    dynamicOnly.attachmentPaths.clear();
    for (const QString& path : resolveAttachments(row, dynamicOnly)) {
        if (seen.contains(path))
            continue;
        seen.append(path);
        check(path, true, base);
    }
    return out;
}

QString EmailService::attachmentProblemText(AttachmentProblem problem, bool indonesian)
{
    switch (problem) {
    case AttachmentProblem::none:
        return indonesian ? QStringLiteral("ada") : QStringLiteral("found");
    case AttachmentProblem::missing:
        return indonesian ? QStringLiteral("tidak ditemukan") : QStringLiteral("not found");
    case AttachmentProblem::outsideFolder:
        return indonesian ? QStringLiteral("di luar folder lampiran") : QStringLiteral("outside the attachment folder");
    case AttachmentProblem::notRegularFile:
        return indonesian ? QStringLiteral("bukan berkas biasa") : QStringLiteral("not a regular file");
    }
    // Reached only for a value outside the enum, since each listed case returns.
    return {};
}

// Gives an empty string when every file was found, so callers can test the note itself. Otherwise
// the file names, each with its reason in brackets, are joined by semicolons.
QString EmailService::missingAttachmentsNote(const QList<AttachmentCheck>& checks)
{
    QStringList parts;
    for (const AttachmentCheck& c : checks)
        if (!c.found())
            parts.append(c.fileName + QStringLiteral(" (") + attachmentProblemText(c.problem) + QStringLiteral(")"));
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Lampiran tidak ditemukan: ") + parts.join(QStringLiteral("; "));
}

// Does the whole row in one step but sends nothing. Only an HTML body gets escaped values;
// subject, cc and bcc are plain text, where `&amp;` would show up literally.
EmailService::RowMessage EmailService::prepareRowMessage(const EmailTemplate& t, const EmailRowData& row,
                                                         const QString& workbookPath)
{
    RowMessage m;
    m.subject = renderTemplate(t.subject, row);
    m.cc = renderTemplate(t.cc, row);
    m.bcc = renderTemplate(t.bcc, row);
    m.body = t.isHtml ? renderTemplateHtml(t.body, row) : renderTemplate(t.body, row);
    m.checks = checkAttachments(row, t, workbookPath);
    // Takes the path from the check, already joined to the base folder, and not the text of the
    // cell. Files with a problem are left out here and named in `missingNote` instead.
    for (const AttachmentCheck& c : m.checks)
        if (c.found())
            m.attachments.append(c.path);
    m.missingNote = missingAttachmentsNote(m.checks);
    return m;
}

// For the named providers, host, port and TLS mode are fixed here and the values in the config are
// ignored. Gmail and Yahoo start with TLS on 465. Outlook connects on 587 without it, and with
// `allowInsecure` off the session may not go on unencrypted. Only a custom server uses the
// config's own host, port and TLS choice.
SmtpServerSettings EmailService::createSmtpServer(const SmtpConfig& config)
{
    SmtpServerSettings s;
    const QString user = config.username.trimmed();
    const QString password = config.sanitizedPassword();
    switch (config.providerType) {
    case SmtpProviderType::gmail:
    case SmtpProviderType::yahoo:
        s.host = config.providerType == SmtpProviderType::gmail ? gmailHost : yahooHost;
        s.port = 465;
        s.implicitTls = true;
        s.allowInsecure = false;
        s.username = user;
        s.password = password;
        break;
    case SmtpProviderType::outlook:
        s.host = outlookHost;
        s.port = 587;
        s.implicitTls = false;
        s.allowInsecure = false;
        s.username = user;
        s.password = password;
        break;
    case SmtpProviderType::custom:
        s.host = config.host.trimmed();
        s.port = config.port;
        s.implicitTls = config.isSsl;
        // Username and password stay unset when blank, because the `allowInsecure` rule below
        // tests whether they are set. For example, `isSsl` off with a username gives false, and
        // `isSsl` off with neither gives true.
        if (!user.isEmpty())
            s.username = user;
        if (!password.isEmpty())
            s.password = password;
        // A password never crosses a connection without TLS: the plain
        // connection stays only for servers used without login.
        s.allowInsecure = !config.isSsl && !s.username && !s.password;
        break;
    }
    return s;
}

// Runs on the body after the placeholders are filled. Row values were escaped by then, so a `<p`
// in a cell cannot make a plain text look like markup.
QString EmailService::_htmlBodyFor(const QString& body)
{
    QString html = body;
    // A body with block markup is taken to control its own breaks; adding `<br/>` at each source
    // line would space it out twice. The last test, `<h`, covers headings and also `<html`,
    // `<head` and `<hr`.
    const bool hasBlocks = html.contains(QStringLiteral("<br")) || html.contains(QStringLiteral("<p"))
        || html.contains(QStringLiteral("<div")) || html.contains(QStringLiteral("<table"))
        || html.contains(QStringLiteral("<h"));
    if (!hasBlocks) {
        // CR LF is reduced first so that no stray CR stays before the tag: `a`, CR LF, `b` becomes
        // `a<br/>`, LF, `b`.
        html.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        html.replace(QStringLiteral("\n"), QStringLiteral("<br/>\n"));
    }
    if (!html.contains(QStringLiteral("<html>")) && !html.contains(QStringLiteral("<body>"))) {
        html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"></head>\n"
                              "<body style=\"font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, "
                              "Helvetica, Arial, sans-serif; font-size: 14px; line-height: 1.6; color: #222222; "
                              "margin: 0; padding: 12px;\">\n")
            + html + QStringLiteral("\n</body>\n</html>");
    }
    return html;
}

// Throws when the sender address is refused, when no valid recipient is left, or when the
// attachments are too large, so such a mail fails before any connection is made. The texts must
// arrive already filled in, since no placeholder is replaced here.
MailMessage EmailService::_buildMessage(const SmtpConfig& config, const QString& recipient, const QString& subject,
                                        const QString& body, bool isHtml, const QString& cc, const QString& bcc,
                                        const QStringList& attachmentPaths)
{
    MailMessage m;
    // The login name stands in for a blank sender address, which works only where the login is
    // itself an address.
    m.fromAddress = config.senderEmail.trimmed().isEmpty() ? config.username.trimmed() : config.senderEmail.trimmed();
    m.fromName = config.senderName.trimmed();
    if (!isSafeEnvelopeAddress(m.fromAddress))
        throw VordaError(QStringLiteral("Alamat pengirim tidak valid: \"") + m.fromAddress + QStringLiteral("\""));
    m.to = validParts(recipient);
    if (m.to.isEmpty())
        throw VordaError(QStringLiteral("Tidak ada alamat email penerima yang valid: \"") + recipient
                         + QStringLiteral("\""));
    // Invalid cc and bcc entries just disappear, and the mail still goes to the others. Only the
    // main recipients are required.
    if (!cc.trimmed().isEmpty())
        m.cc = validParts(cc);
    if (!bcc.trimmed().isEmpty())
        m.bcc = validParts(bcc);
    m.subject = subject;
    m.isHtml = isHtml;
    m.body = isHtml ? _htmlBodyFor(body) : body;
    static const QMimeDatabase mimeTypes;
    qint64 total = 0;
    for (const QString& path : attachmentPaths) {
        const QFileInfo info(path);
        if (!info.exists() || !isRegularFile(info.canonicalFilePath()))
            continue; // the caller has said which files are missing; no device, FIFO or kernel file goes out
        // The limit applies to the sum of all files as they lie on disk, before any mail encoding
        // enlarges them. A sum exactly at the limit passes.
        total += info.size();
        if (total > maxAttachmentBytes)
            throw VordaError(QStringLiteral("Lampiran melebihi batas 25 MB per pesan (") + info.fileName()
                             + QStringLiteral("); email tidak dikirim."));
        // Decided from the name alone, without opening the file. An unknown extension falls back
        // to the general binary type.
        const QMimeType type = mimeTypes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        m.attachments.append(MailAttachment{path,
                                            type.isValid() && !type.isDefault() ? type.name()
                                                                                : QStringLiteral("application/octet-stream"),
                                            info.fileName()});
    }
    return m;
}

// Returns normally only once `_send` has finished. The parameters are taken by value because the
// coroutine may outlive the caller's own variables while it waits.
QCoro::Task<void> EmailService::sendSingleEmail(SmtpConfig config, QString recipient, QString subject, QString body,
                                                bool isHtml, QString cc, QString bcc, QStringList attachmentPaths) const
{
    QString failure;
    try {
        const SmtpServerSettings server = createSmtpServer(config);
        MailMessage message = _buildMessage(config, recipient, subject, body, isHtml, cc, bcc, attachmentPaths);
        co_await _send(server, std::move(message));
        co_return;
    } catch (const std::exception& e) {
        // Errors from `_buildMessage` come through here as well as those from the connection, so
        // both end in the same error type.
        failure = _formatMailerError(e);
    }
    throw VordaError(failure);
}

// Sends a real mail, because only that exercises the login and the acceptance of the sender. The
// result is true or an exception, never false.
QCoro::Task<bool> EmailService::testSmtpConnection(SmtpConfig config) const
{
    QString failure;
    try {
        const SmtpServerSettings server = createSmtpServer(config);
        MailMessage m;
        m.fromAddress = config.senderEmail.trimmed().isEmpty() ? config.username.trimmed() : config.senderEmail.trimmed();
        m.fromName = config.senderName.trimmed().isEmpty() ? QStringLiteral("Test Connection") : config.senderName.trimmed();
        if (!isSafeEnvelopeAddress(m.fromAddress))
            throw VordaError(QStringLiteral("Alamat pengirim tidak valid: \"") + m.fromAddress + QStringLiteral("\""));
        // The mail goes to the sender's own address, so a test reaches nobody else.
        m.to = QStringList{m.fromAddress};
        m.subject = QStringLiteral("[Test Connection] Verifikasi SMTP Vorda");
        m.body = QStringLiteral("Koneksi SMTP berhasil terhubung dan kredensial valid pada ") + localStampWithMicros()
            + QStringLiteral(".");
        co_await _send(server, std::move(m));
        co_return true;
    } catch (const std::exception& e) {
        failure = _formatMailerError(e);
    }
    throw VordaError(failure);
}

QString EmailService::_formatMailerError(const std::exception& failure)
{
    return _formatMailerError(errorText(failure));
}

// Looks for known fragments in the error text, and the order matters: a text holding both an
// authentication and a connection marker is reported as a failed login. Other texts are passed on
// nearly unchanged.
QString EmailService::_formatMailerError(const QString& text)
{
    const auto has = [&text](const char* marker) { return text.contains(QLatin1String(marker)); };
    if (has("535") || has("Authentication") || has("BadCredentials"))
        return QStringLiteral("Autentikasi gagal (Username/Password salah). Untuk Gmail gunakan App Password 16 karakter.");
    if (has("SocketException") || has("Failed host lookup") || has("Connection refused"))
        return QStringLiteral("Tidak dapat terhubung ke server SMTP. Periksa Host, Port, dan koneksi internet.");
    QString out = text;
    const qsizetype at = out.indexOf(QStringLiteral("Exception: "));
    // Removes the first `Exception: `, which is 11 characters long, so `Exception: timeout`
    // becomes `timeout`.
    if (at >= 0)
        out.remove(at, 11);
    return out;
}

// The scope owns the service, so the reference must not be kept longer than the scope lives.
EmailService& emailServiceProvider(ProviderScope& scope)
{
    return scope.get<EmailService>();
}

} // namespace vorda
