#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace vorda {

// Connection settings of one SMTP session. Server certificates are always
// verified; there is no switch to accept bad ones.
struct SmtpServerSettings {
    QString host;
    int port = 465;
    bool implicitTls = true;
    // A plain connection may go on when the server offers no STARTTLS. Never
    // true when a user name or password is sent.
    bool allowInsecure = false;
    std::optional<QString> username;
    std::optional<QString> password;
};

struct MailAttachment {
    QString filePath;
    QString contentType;
    QString fileName;
};

// What goes to the server: headers carry To and CC, never BCC, which lives
// in the envelope only.
struct MailMessage {
    QString fromAddress;
    QString fromName;
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;
    bool isHtml = false;
    QList<MailAttachment> attachments;
};

struct SmtpTransportOptions {
    int connectTimeoutSeconds = 20;
    int responseTimeoutSeconds = 60;
    // Tests only: the CA certificate file trusted instead of the system's
    // store (for the loopback server); verification stays on.
    QString testCaFile;
};

// Header layer: RFC 2047 words for non-ASCII text, quoted display names,
// RFC 2231 attachment names, Date and Message-ID, CRLF line ends,
// quoted-printable bodies and base64 attachments (lines of at most 76).
namespace mime {
// Runs of control characters become one space.
QString neutralizeHeaderText(const QString& text);
// "=?UTF-8?B?...?=" words of at most 75 characters, folded with CRLF + space;
// plain ASCII stays as it is. `used` counts the characters already on the line.
QByteArray encodeHeaderText(const QString& text, int used);
QByteArray formatAddress(const QString& name, const QString& address);
QByteArray quotedPrintable(const QByteArray& utf8);
QByteArray base64Lines(const QByteArray& bytes);
QByteArray rfc5322Date(const QDateTime& local);
// The whole message in memory (tests); missing attachments left out.
QByteArray buildMessage(const MailMessage& message, const QDateTime& now);

// The message as it goes to the server, produced piece by piece: the
// attachments are read and encoded a slice at a time, never whole. Opening
// every attachment happens at construction; one that cannot be opened as a
// regular file fails there (VordaError naming it) unless `skipUnreadable`.
class MessageStream {
public:
    MessageStream(const MailMessage& message, const QDateTime& now, bool skipUnreadable = false);
    ~MessageStream();
    MessageStream(const MessageStream&) = delete;
    MessageStream& operator=(const MessageStream&) = delete;

    // Up to `size` bytes; 0 at the end. Raises VordaError when a file read fails.
    qsizetype read(char* buffer, qsizetype size);
    // The next piece (empty at the end).
    QByteArray nextChunk();

private:
    struct Part;
    QByteArray m_pending;
    qsizetype m_pendingOffset = 0;
    QList<Part*> m_parts;
    qsizetype m_partIndex = 0;
    bool m_inBody = false;
    bool m_done = false;
    QByteArray m_boundary;
};
} // namespace mime

// Sends one message over libcurl on the thread pool. Raises VordaError with
// libcurl's reading of the failure ("Authentication failed (535)…",
// "…Connection refused", the server's reply) and never the password.
QCoro::Task<void> sendMail(SmtpServerSettings server, MailMessage message, SmtpTransportOptions options);

// Rejects an address that could add to an SMTP command or header line.
bool isSafeEnvelopeAddress(const QString& address);

} // namespace vorda
