/*
 * Builds a mail message as MIME text and uploads it through libcurl, reading attachments slice by
 * slice. sendMail hands its arguments to perform on the thread pool; perform checks host and port,
 * opens the attachments by constructing a MessageStream, then lets libcurl pull bytes through
 * readUpload. The stream yields headers and body first, then a header block and base64 slices for
 * each part, then the closing boundary; an empty chunk means the end. Failures leave the pool as
 * an Outcome and become a VordaError only in sendMail. buildMessage drains the same stream into
 * one byte array.
 */
#include "features/email/services/smtp_transport.h"

#include <memory>
#include <mutex>
#include <utility>

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QUrl>
#include <QRegularExpression>
#include <QtConcurrent>

#include <QCoroFuture>
#include <curl/curl.h>

#include "core/utils/vorda_error.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vorda {

namespace mime {

namespace {

bool isAscii(const QByteArray& bytes)
{
    // Plain char may be signed, so without the cast a byte such as 0xC3 would compare as negative
    // and pass for ASCII.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Cuts UTF-8 bytes into pieces of at most `limit` bytes, only between whole characters.
QList<QByteArray> utf8Pieces(const QByteArray& bytes, int limit)
{
    QList<QByteArray> pieces;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = std::min(bytes.size(), start + limit);
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the byte that
        // starts one. With 60 two-byte characters and a limit of 45, byte 45 is a continuation, so
        // the pieces are 44, 44 and 32 bytes long.
        while (end < bytes.size() && end > start && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        // A run of continuation bytes with no start byte would take the cut back to the start;
        // cutting at the full limit instead keeps the loop moving forward.
        if (end == start)
            end = std::min(bytes.size(), start + limit);
        pieces.append(bytes.mid(start, end - start));
        start = end;
    }
    return pieces;
}

// The order matters: all breaks become a bare LF before any becomes CRLF. "a\r\nb\rc" turns into
// "a\nb\nc" and then "a\r\nb\r\nc"; without the first two steps, an existing CRLF would end up as
// CR CR LF.
QByteArray crlfLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t.toUtf8();
}

// The result goes between quotes with no escaping, so quotes and backslashes are replaced along
// with control and non-ASCII characters. Each UTF-16 unit gives one underscore, so a character
// outside the basic plane gives two.
QByteArray asciiFallbackName(const QString& name)
{
    QByteArray out;
    for (const QChar ch : name) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || u >= 0x7F || u == u'"' || u == u'\\')
            out.append('_');
        else
            out.append(char(u));
    }
    return out.isEmpty() ? QByteArray("attachment") : out;
}

// The apostrophe separates charset, language and value in the extended form, so it must be escaped
// although QUrl would leave it alone, as it would the brackets and the asterisk. "a'b.pdf" becomes
// "a%27b.pdf".
QByteArray percentEncoded(const QString& name)
{
    return QUrl::toPercentEncoding(name, QByteArray(), QByteArray("'()*"));
}

// A boundary must not turn up inside a part. "=_" cannot occur in quoted-printable text, where "="
// is followed by hex digits or a line break, and base64 has no underscore; the random numbers make
// a clash with other text unlikely.
QByteArray boundary()
{
    return "=_vorda_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "_"
        + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

} // namespace

// A line break in a subject or name would otherwise start a new header line: "Halo\r\nBcc: x"
// becomes "Halo Bcc: x".
QString neutralizeHeaderText(const QString& text)
{
    static const QRegularExpression controls(QStringLiteral("[\\x{0000}-\\x{001F}\\x{007F}-\\x{009F}\\x{2028}\\x{2029}]+"));
    QString t = text;
    return t.replace(controls, QStringLiteral(" "));
}

QByteArray encodeHeaderText(const QString& text, int used)
{
    const QByteArray bytes = neutralizeHeaderText(text).toUtf8();
    // Mail lines may hold at most 998 characters, so ASCII text stays plain only while the line is
    // well below that; longer text is cut into encoded words, which can be folded.
    if (isAscii(bytes) && used + bytes.size() <= 900)
        return bytes;
    QByteArray out;
    // 45 bytes make 60 base64 characters: a word of 72, within the limit of 75.
    const QList<QByteArray> pieces = utf8Pieces(bytes, 45);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Readers drop the white space between two adjacent encoded words, so the fold adds no
        // space to the displayed text.
        if (i > 0)
            out.append("\r\n ");
        out.append("=?UTF-8?B?" + pieces[i].toBase64() + "?=");
    }
    return out;
}

QByteArray formatAddress(const QString& name, const QString& address)
{
    const QString clean = neutralizeHeaderText(name).trimmed();
    const QByteArray addr = address.toUtf8();
    if (clean.isEmpty())
        return addr;
    const QByteArray bytes = clean.toUtf8();
    QByteArray display;
    if (!isAscii(bytes) || bytes.size() > 200) {
        display = encodeHeaderText(clean, 6);
    } else {
        static const QByteArray specials("()<>[]:;@\\,.\"");
        bool special = false;
        for (const char c : bytes)
            special = special || specials.contains(c);
        // Characters with a meaning in address syntax force quotes: in Budi, Tim the comma would
        // otherwise end one address and begin another.
        if (special) {
            QByteArray quoted = bytes;
            // Backslashes are doubled first; the other way round, the ones added before quotes
            // would be doubled too.
            quoted.replace("\\", "\\\\").replace("\"", "\\\"");
            display = "\"" + quoted + "\"";
        } else {
            display = bytes;
        }
    }
    return display + " <" + addr + ">";
}

// Encodes through a raw pointer into a buffer sized for the worst case, then cuts it to the length
// used. Both LF and CRLF come out as CRLF, while a CR with no LF after it is escaped as "=0D".
QByteArray quotedPrintable(const QByteArray& utf8)
{
    static const char digits[] = "0123456789ABCDEF";
    const char* p = utf8.constData();
    const qsizetype n = utf8.size();
    // Worst case: every byte escaped, plus a soft break per 25 escapes.
    QByteArray out(n * 3 + (n / 25 + 1) * 3 + 2, Qt::Uninitialized);
    char* o = out.data();
    int column = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == '\n' || (c == '\r' && i + 1 < n && p[i + 1] == '\n')) {
            if (c == '\r')
                ++i;
            *o++ = '\r';
            *o++ = '\n';
            column = 0;
            continue;
        }
        // A space or tab at the end of a line may be stripped on the way, so it is escaped there:
        // "a \n" becomes "a=20" and a line break.
        const bool lineEnd = i + 1 == n || p[i + 1] == '\n' || (p[i + 1] == '\r' && i + 2 < n && p[i + 2] == '\n');
        const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnd);
        const int width = literal ? 1 : 3;
        // The limit is 75 because the soft break's own "=" takes the 76th column. An escape is
        // never split: at column 73 a three-character escape would reach 76, so the break comes
        // first.
        if (column + width > 75) {
            *o++ = '=';
            *o++ = '\r';
            *o++ = '\n';
            column = 0;
        }
        if (literal) {
            *o++ = char(c);
        } else {
            *o++ = '=';
            *o++ = digits[c >> 4];
            *o++ = digits[c & 0x0F];
        }
        column += width;
    }
    out.truncate(o - out.constData());
    return out;
}

QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    // Two bytes of CRLF for each 76 characters is one in 38, hence the extra reserve.
    out.reserve(encoded.size() + encoded.size() / 38 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        out.append(encoded.mid(i, 76));
        out.append("\r\n");
    }
    return out;
}

// The C locale gives the English day and month names the header needs, whatever the user's
// language. The sign is written apart from the digits, so an offset of -12600 seconds, or -210
// minutes, becomes "-0330".
QByteArray rfc5322Date(const QDateTime& local)
{
    const QLocale c = QLocale::c();
    const int offset = local.offsetFromUtc() / 60;
    const int magnitude = std::abs(offset);
    const QString zone = QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return (c.toString(local, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

namespace {

// Opens a file for reading only when it is a regular file; a FIFO or device
// swapped in after the check is refused without blocking on it.
std::unique_ptr<QFile> openRegular(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // The check is made on the open descriptor, not on the path, so the file examined is the very
    // one read later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // On success the QFile owns the descriptor and closes it; on failure it must be closed by
    // hand.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
#else
    if (!file->open(QIODevice::ReadOnly) || file->isSequential())
        return nullptr;
#endif
    return file;
}

QByteArray headersOf(const MailMessage& message, const QDateTime& now)
{
    QByteArray h;
    h.append("Date: " + rfc5322Date(now) + "\r\n");
    h.append("From: " + formatAddress(message.fromName, message.fromAddress) + "\r\n");
    const auto addressList = [](const QStringList& list) {
        QByteArray out;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out.append(",\r\n ");
            out.append(list[i].toUtf8());
        }
        return out;
    };
    h.append("To: " + addressList(message.to) + "\r\n");
    if (!message.cc.isEmpty())
        h.append("Cc: " + addressList(message.cc) + "\r\n");
    // The 9 is the length of "Subject: ", which shares the line with the text; formatAddress
    // passes 6 for "From: " in the same way.
    h.append("Subject: " + encodeHeaderText(message.subject, 9) + "\r\n");
    const qsizetype at = message.fromAddress.lastIndexOf(QLatin1Char('@'));
    QByteArray domain = at >= 0 ? message.fromAddress.mid(at + 1).toUtf8() : QByteArray();
    // An address with no "@", or with nothing after it, still needs a right-hand side for the
    // Message-ID.
    if (domain.isEmpty())
        domain = "vorda.local";
    h.append("Message-ID: <" + QByteArray::number(now.toMSecsSinceEpoch()) + "."
             + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "@" + domain + ">\r\n");
    h.append("MIME-Version: 1.0\r\n");
    return h;
}

// 57 input bytes make one base64 line of 76 characters.
constexpr qint64 kSliceBytes = 57 * 1024;

} // namespace

// One attachment and its open file, which stays open from construction until its last slice is
// read or the stream is destroyed.
struct MessageStream::Part {
    MailAttachment attachment;
    std::unique_ptr<QFile> file;
};

MessageStream::MessageStream(const MailMessage& message, const QDateTime& now, bool skipUnreadable)
{
    for (const MailAttachment& a : message.attachments) {
        std::unique_ptr<QFile> file = openRegular(a.filePath);
        if (!file) {
            if (skipUnreadable)
                continue;
            // The destructor does not run when a constructor throws, so the parts opened so far
            // are freed here.
            for (Part* p : m_parts)
                delete p;
            m_parts.clear();
            throw VordaError(QStringLiteral("Lampiran tidak dapat dibaca: ") + a.fileName);
        }
        m_parts.append(new Part{a, std::move(file)});
    }
    const QByteArray bodyType = message.isHtml ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8";
    const QByteArray body = quotedPrintable(crlfLines(message.body));
    QByteArray h = headersOf(message, now);
    // Also the case when skipUnreadable dropped every attachment. The whole message is then
    // pending, and m_done stops nextChunk from adding a closing boundary.
    if (m_parts.isEmpty()) {
        h.append("Content-Type: " + bodyType + "\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n");
        m_pending = h + body + "\r\n";
        m_done = true;
        return;
    }
    m_boundary = boundary();
    h.append("Content-Type: multipart/mixed; boundary=\"" + m_boundary + "\"\r\n\r\n");
    h.append("This is a multi-part message in MIME format.\r\n");
    h.append("--" + m_boundary + "\r\nContent-Type: " + bodyType + "\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n");
    h.append(body + "\r\n");
    m_pending = h;
}

MessageStream::~MessageStream()
{
    for (Part* p : m_parts)
        delete p;
}

QByteArray MessageStream::nextChunk()
{
    // Hands over what the constructor prepared, or the unread rest of a chunk that read has partly
    // used, so calls to read and nextChunk can be mixed without losing bytes.
    if (m_pendingOffset < m_pending.size()) {
        QByteArray out = m_pendingOffset == 0 ? m_pending : m_pending.mid(m_pendingOffset);
        m_pending.clear();
        m_pendingOffset = 0;
        return out;
    }
    if (m_done)
        return {};
    if (m_partIndex >= m_parts.size()) {
        m_done = true;
        return "--" + m_boundary + "--\r\n";
    }
    Part& part = *m_parts[m_partIndex];
    if (!m_inBody) {
        const MailAttachment& a = part.attachment;
        const QByteArray fallback = asciiFallbackName(a.fileName);
        QByteArray h = "--" + m_boundary + "\r\n";
        h.append("Content-Type: " + a.contentType.toLatin1() + ";\r\n name=\"" + fallback + "\"\r\n");
        // The encoded name first: readers take the first of the two, and the
        // plain one stays for those that know no RFC 2231.
        h.append("Content-Disposition: attachment;\r\n filename*=UTF-8''" + percentEncoded(a.fileName)
                 + ";\r\n filename=\"" + fallback + "\"\r\n");
        h.append("Content-Transfer-Encoding: base64\r\n\r\n");
        m_inBody = true;
        return h;
    }
    QByteArray slice(kSliceBytes, Qt::Uninitialized);
    qint64 filled = 0;
    // One read may return less than asked, so the slice is filled up before encoding. A full slice
    // is a multiple of 57 bytes and gives 1024 complete lines; a short one in mid-file would put
    // "=" padding inside the attachment.
    while (filled < kSliceBytes) {
        const qint64 n = part.file->read(slice.data() + filled, kSliceBytes - filled);
        if (n < 0)
            throw VordaError(QStringLiteral("Lampiran tidak dapat dibaca: ") + part.attachment.fileName);
        if (n == 0)
            break;
        filled += n;
    }
    // The loop stops short only at the end of the file, so this was the part's last slice.
    if (filled < kSliceBytes) {
        part.file->close();
        m_inBody = false;
        ++m_partIndex;
    }
    slice.truncate(filled);
    // Happens with an empty file or one whose size is an exact multiple of the slice, such as
    // 58368 bytes. Returning the empty slice would look like the end of the message, so the next
    // part's headers or the closing boundary are returned instead.
    if (slice.isEmpty())
        return nextChunk();
    return base64Lines(slice);
}

qsizetype MessageStream::read(char* buffer, qsizetype size)
{
    if (m_pendingOffset >= m_pending.size()) {
        m_pending = nextChunk();
        m_pendingOffset = 0;
        if (m_pending.isEmpty())
            return 0;
    }
    // May give fewer bytes than asked for, since one call never spans two chunks; only 0 means the
    // end.
    const qsizetype n = std::min(size, m_pending.size() - m_pendingOffset);
    memcpy(buffer, m_pending.constData() + m_pendingOffset, size_t(n));
    m_pendingOffset += n;
    return n;
}

// Boundary and Message-ID are random, so two builds of the same message differ even with the same
// `now`.
QByteArray buildMessage(const MailMessage& message, const QDateTime& now)
{
    MessageStream stream(message, now, true);
    QByteArray out;
    for (QByteArray chunk = stream.nextChunk(); !chunk.isEmpty(); chunk = stream.nextChunk())
        out.append(chunk);
    return out;
}

} // namespace mime

// CR and LF would end the SMTP line, a zero would cut the C string passed to libcurl, and angle
// brackets would break the "<...>" around the address. The form of the address is not checked: an
// empty string passes.
bool isSafeEnvelopeAddress(const QString& address)
{
    for (const QChar ch : address) {
        const char16_t u = ch.unicode();
        if (u == u'\r' || u == u'\n' || u == 0 || u == u'<' || u == u'>')
            return false;
    }
    return true;
}

namespace {

// As built by default it means success, which is what perform returns with {}.
struct Outcome {
    bool ok = true;
    QString error;
};

// What readUpload gets through its user pointer. The stream is borrowed from perform and must
// outlive the transfer.
struct Upload {
    mime::MessageStream* stream = nullptr;
    QString failure;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* up = static_cast<Upload*>(user);
    try {
        return size_t(up->stream->read(buffer, qsizetype(size * count)));
    } catch (const VordaError& e) {
        up->failure = e.sentence();
        return CURL_READFUNC_ABORT;
    }
}

// The whole string must match: dot-separated labels that neither start nor end with a hyphen, with
// an optional final dot, or an IPv6 address in square brackets. "a..b", "-a.com" and "host/path"
// are refused.
bool isValidHost(const QString& host)
{
    static const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?([.][A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*[.]?")));
    static const QRegularExpression ipv6(QRegularExpression::anchoredPattern(QStringLiteral("\\[[0-9A-Fa-f:.]+\\]")));
    return name.match(host).hasMatch() || ipv6.match(host).hasMatch();
}

Outcome perform(const SmtpServerSettings& server, const MailMessage& message, const SmtpTransportOptions& options)
{
    // Several sends may run on pool threads at once, and the global set-up must happen only once.
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    if (!isValidHost(server.host))
        return {false, QStringLiteral("Host SMTP tidak valid: \"") + server.host + QStringLiteral("\"")};
    if (server.port <= 0 || server.port > 65535)
        return {false, QStringLiteral("Port SMTP tidak valid: ") + QString::number(server.port)};

    // Opened before any connection is made, so an unreadable attachment fails the send without
    // contacting the server.
    std::unique_ptr<mime::MessageStream> stream;
    try {
        stream = std::make_unique<mime::MessageStream>(message, QDateTime::currentDateTime());
    } catch (const VordaError& e) {
        return {false, e.sentence()};
    }
    Upload upload{stream.get(), {}};

    CURLU* url = curl_url();
    CURL* curl = curl_easy_init();
    curl_slist* recipients = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    // Captures by reference, so it frees the recipient list as it stands when called. The three
    // libcurl calls accept null, so it also serves the early exits.
    const auto cleanup = [&] {
        curl_slist_free_all(recipients);
        curl_easy_cleanup(curl);
        curl_url_cleanup(url);
    };
    if (!url || !curl) {
        cleanup();
        return {false, QStringLiteral("Klien SMTP tidak dapat dimulai.")};
    }
    const QByteArray host = server.host.toUtf8();
    const QByteArray port = QByteArray::number(server.port);
    if (curl_url_set(url, CURLUPART_SCHEME, server.implicitTls ? "smtps" : "smtp", 0) != CURLUE_OK
        || curl_url_set(url, CURLUPART_HOST, host.constData(), 0) != CURLUE_OK
        || curl_url_set(url, CURLUPART_PORT, port.constData(), 0) != CURLUE_OK) {
        cleanup();
        return {false, QStringLiteral("Host SMTP tidak valid: \"") + server.host + QStringLiteral("\"")};
    }
    // libcurl keeps using this URL handle rather than a copy, so it is freed only after the
    // transfer.
    curl_easy_setopt(curl, CURLOPT_CURLU, url);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Signals act on the whole process, and this code runs on a pool thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(options.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(options.responseTimeoutSeconds));
    // Less than one byte a second for the response time-out ends the transfer. There is no limit
    // on the total time, so a large attachment on a slow line can still finish.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(options.responseTimeoutSeconds));
    // With "smtps" encryption starts with the connection; with "smtp" it comes from STARTTLS.
    // CURLUSESSL_ALL fails when the server does not offer it, while CURLUSESSL_TRY goes on
    // unencrypted.
    if (!server.implicitTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(server.allowInsecure ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    const QByteArray caFile = options.testCaFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    const QByteArray user = server.username.value_or(QString()).toUtf8();
    const QByteArray password = server.password.value_or(QString()).toUtf8();
    if (server.username)
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    if (server.password)
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    const QByteArray from = "<" + message.fromAddress.toUtf8() + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    // The envelope takes all three lists, which is how BCC recipients are reached. libcurl copies
    // each string, so the temporary may go at the end of the statement.
    for (const QStringList* list : {&message.to, &message.cc, &message.bcc})
        for (const QString& address : *list)
            recipients = curl_slist_append(recipients, QByteArray("<" + address.toUtf8() + ">").constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);

    const CURLcode code = curl_easy_perform(curl);
    // Both values are read before cleanup frees the handle. errorBuffer is a local array and stays
    // readable afterwards.
    long reply = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
    cleanup();
    if (code == CURLE_OK)
        return {};
    // An abort from readUpload reaches here as a general libcurl error, so the sentence it stored,
    // naming the file, takes precedence.
    if (!upload.failure.isEmpty())
        return {false, upload.failure};

    QString detail = QString::fromUtf8(errorBuffer).trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return {false, QStringLiteral("Authentication failed (535): ") + detail};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {false, QStringLiteral("Failed host lookup: ") + detail};
    case CURLE_COULDNT_CONNECT:
        return {false, QStringLiteral("SocketException: ") + detail};
    case CURLE_OPERATION_TIMEDOUT:
        // No connect time means the connection was never made, so this counts as a connection
        // failure; a time-out later in the session keeps libcurl's own text.
        if (connectTime == 0)
            return {false, QStringLiteral("SocketException: ") + detail};
        break;
    case CURLE_USE_SSL_FAILED:
        return {false, QStringLiteral("Server SMTP tidak menawarkan STARTTLS; kredensial tidak dikirim tanpa enkripsi. (")
                    + detail + QStringLiteral(")")};
    default:
        break;
    }
    // Adds the server's code only when the text lacks it: with reply 550, a detail that already
    // contains "550" stays as it is, and another gets " (balasan server 550)".
    if (reply > 0 && !detail.contains(QString::number(reply)))
        detail += QStringLiteral(" (balasan server ") + QString::number(reply) + QStringLiteral(")");
    return {false, detail};
}

} // namespace

// The arguments are taken by value and moved into the task, so the caller's objects need not
// outlive the call. perform blocks its pool thread for the whole session while the coroutine
// waits.
QCoro::Task<void> sendMail(SmtpServerSettings server, MailMessage message, SmtpTransportOptions options)
{
    QFuture<Outcome> running = QtConcurrent::run(&perform, std::move(server), std::move(message), std::move(options));
    const Outcome outcome = co_await running;
    if (!outcome.ok)
        throw VordaError(outcome.error);
}

} // namespace vorda
