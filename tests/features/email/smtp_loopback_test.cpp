/*
 * Sends mail through EmailService and EmailNotifier to a real SMTP server on the loopback and
 * checks what arrived. A test that needs the server starts its own with START_PEER, points
 * customConfig at its port, and gets a service from serviceTrusting that accepts the chosen
 * certificate authority. After the send it reads the peer's records: messages() for parsed mail
 * and authLog() for login attempts. Failure tests compare the sentence caught by sendFailure. The
 * SmtpLoopbackRun tests drive the notifier from sheet to written statuses, and must select the
 * source and set the configuration before startSend.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/utils/vorda_error.h"
#include "features/email/providers/email_provider.h"
#include "features/email/services/credential_store.h"
#include "features/email/services/email_service.h"
#include "features/email/services/status_writeback.h"
#include "smtp_peer.h"
#include "support/await.h"
#include "support/python_peer.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

using test::SmtpPeer;

// Leaves senderEmail unset, so a message built from this configuration goes out under the login
// name; tests that need another sender add it with copyWith.
SmtpConfig customConfig(const SmtpPeer& peer, bool implicitTls)
{
    SmtpConfig c;
    c.providerType = SmtpProviderType::custom;
    c.host = QStringLiteral("127.0.0.1");
    c.port = peer.port();
    c.isSsl = implicitTls;
    c.username = QString::fromLatin1(SmtpPeer::user);
    c.password = QString::fromLatin1(SmtpPeer::password);
    // The comma matters: unless the display name is quoted in the From header, it would split the
    // header into two addresses.
    c.senderName = QStringLiteral("PT Lentera Kriya, Tbk");
    return c;
}

// The short timeouts make a stalled peer fail the test instead of holding up the suite.
EmailService serviceTrusting(const QString& ca)
{
    SmtpTransportOptions options;
    options.testCaFile = ca;
    options.connectTimeoutSeconds = 10;
    options.responseTimeoutSeconds = 20;
    return EmailService(options);
}

// Returns the sentence of the VordaError, or an empty string when the send succeeds. Any other
// exception passes through and fails the calling test.
QString sendFailure(const EmailService& service, const SmtpConfig& config, const QString& to = QStringLiteral("to@example.com"))
{
    try {
        test::await(service.sendSingleEmail(config, to, QStringLiteral("s"), QStringLiteral("b"), false, {}, {}, {}));
    } catch (const VordaError& e) {
        return e.sentence();
    }
    return {};
}

// A value that is not an array gives an empty list, and an element that is not a string gives an
// empty entry, so a malformed record shows up as a failed comparison.
QStringList texts(const QJsonValue& array)
{
    QStringList out;
    for (const QJsonValue& v : array.toArray())
        out.append(v.toString());
    return out;
}

// Lower-case hex, the form in which the attachment digests of the peer are compared.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Expands to several statements, so it cannot be the body of an if without braces. GTEST_SKIP
// returns from the surrounding function, which is why this must stand directly in a test body and
// not in a helper that returns a value. The peer lives until the end of the enclosing scope.
#define START_PEER(name, mode)                                                                                        \
    SmtpPeer name(QString::fromLatin1(mode));                                                                           \
    if (!name.started())                                                                                              \
    GTEST_SKIP() << name.startError().toStdString()

class SmtpLoopback : public testing::TestWithParam<bool> {};

// STARTTLS with login (false) and implicit TLS with login (true).
TEST_P(SmtpLoopback, DeliversTheRenderedMessage)
{
    const bool implicitTls = GetParam();
    START_PEER(peer, implicitTls ? "implicit" : "starttls");
    test::TempDir dir;
    QByteArray binary;
    // 7 and 256 share no factor, so the bytes run through all 256 values before repeating: 0, 7,
    // 14, and at i = 37, 259 % 256 = 3. NUL, CR and LF are thus among them, and an attachment
    // treated as text would not keep its digest.
    for (int i = 0; i < 5000; ++i)
        binary.append(char(i * 7 % 256));
    const QString pdf = dir.write(QStringLiteral("Laporan Ümit 😀.pdf"), binary);
    const QString txt = dir.write(QStringLiteral("catatan.txt"), "baris satu\nbaris dua\n");

    EmailRowData row;
    // The line break in the cell would start a Bcc header of its own if it reached the subject
    // unchanged. The subject check below expects one space in its place.
    row.set(QStringLiteral("Nama"), CellValue::text(QStringLiteral("Åsa 😀\r\nBcc: x@y.z")));
    const QString subject = EmailService::renderTemplate(QStringLiteral("Halo {Nama}"), row);
    // One line of over 3000 characters exceeds what a mail line may hold, and the lines that begin
    // with a dot need escaping in the SMTP data phase.
    const QString body = QStringLiteral("Baris satu\nBaris dua ") + QString(3000, QLatin1Char('x'))
        + QStringLiteral("\n.\n.titik di awal baris");
    const EmailService service = serviceTrusting(peer.caFile());
    // Covers both separators and drops what is no address: "bukan-alamat" and "x" disappear, which
    // leaves two To, one Cc and one Bcc recipient. The last attachment path was never created.
    test::await(service.sendSingleEmail(customConfig(peer, implicitTls),
                                        QStringLiteral("to1@example.com; bukan-alamat; to2@example.com"), subject, body,
                                        true, QStringLiteral("cc@example.com"), QStringLiteral("bcc@example.com, x"),
                                        {pdf, txt, dir.file(QStringLiteral("hilang.pdf"))}));

    const QList<QJsonObject> received = peer.messages();
    ASSERT_EQ(received.size(), 1);
    const QJsonObject& m = received.first();
    EXPECT_EQ(m[QStringLiteral("mail_from")].toString(), QString::fromLatin1(SmtpPeer::user));
    // The envelope holds all four recipients in the order To, Cc, Bcc, while the headers checked
    // next must not reveal the Bcc one.
    EXPECT_EQ(texts(m[QStringLiteral("rcpt_tos")]),
              (QStringList{QStringLiteral("to1@example.com"), QStringLiteral("to2@example.com"),
                           QStringLiteral("cc@example.com"), QStringLiteral("bcc@example.com")}));
    const QStringList headers = texts(m[QStringLiteral("header_names")]);
    EXPECT_FALSE(headers.contains(QStringLiteral("bcc")));
    EXPECT_EQ(m[QStringLiteral("subject")].toString(), QStringLiteral("Halo Åsa 😀 Bcc: x@y.z"));
    EXPECT_EQ(m[QStringLiteral("from_name")].toString(), QStringLiteral("PT Lentera Kriya, Tbk"));
    EXPECT_EQ(texts(m[QStringLiteral("to")]), (QStringList{QStringLiteral("to1@example.com"), QStringLiteral("to2@example.com")}));
    EXPECT_EQ(texts(m[QStringLiteral("cc")]), QStringList{QStringLiteral("cc@example.com")});
    EXPECT_TRUE(m[QStringLiteral("has_date")].toBool());
    EXPECT_TRUE(m[QStringLiteral("message_id")].toString().contains(QLatin1Char('@')));
    EXPECT_TRUE(m[QStringLiteral("crlf_only")].toBool());
    // 998 characters, without the CRLF, is the line limit of the Internet message format; the 3000
    // x characters only meet it when the body is encoded or folded.
    EXPECT_LE(m[QStringLiteral("max_line")].toInt(), 998);
    EXPECT_EQ(m[QStringLiteral("body_type")].toString(), QStringLiteral("text/html"));
    // Mail lines end in CRLF, so the body is brought back to LF before it is compared with the
    // HTML built locally.
    QString html = m[QStringLiteral("body")].toString();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(html, EmailService::_htmlBodyFor(body));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"></head>\n<body style=")));
    EXPECT_TRUE(html.contains(QStringLiteral("Baris satu<br/>\nBaris dua")));

    const QJsonArray attachments = m[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 2); // the missing file is passed over
    EXPECT_EQ(attachments[0][QStringLiteral("name")].toString(), QStringLiteral("Laporan Ümit 😀.pdf"));
    // The bytes are a number pattern and no PDF, so this type can only come from the file name.
    EXPECT_EQ(attachments[0][QStringLiteral("type")].toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(attachments[0][QStringLiteral("sha256")].toString(), sha256(binary));
    EXPECT_EQ(attachments[1][QStringLiteral("name")].toString(), QStringLiteral("catatan.txt"));
    EXPECT_EQ(attachments[1][QStringLiteral("type")].toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(attachments[1][QStringLiteral("sha256")].toString(), sha256("baris satu\nbaris dua\n"));
    // Must be an ASSERT, because first() on an empty list is not allowed.
    ASSERT_FALSE(peer.authLog().isEmpty());
    EXPECT_TRUE(peer.authLog().first().contains(QStringLiteral(" ok")));
}

// The generator replaces the index in the test name, giving
// Modes/SmtpLoopback.DeliversTheRenderedMessage/StartTls and the same with /ImplicitTls.
INSTANTIATE_TEST_SUITE_P(Modes, SmtpLoopback, testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("ImplicitTls") : std::string("StartTls"); });

// Only the password differs from a configuration that works, so the failure can come from nothing
// but the login.
TEST(SmtpLoopbackFailures, WrongPasswordReadsAsAuthentication)
{
    START_PEER(peer, "starttls");
    SmtpConfig c = customConfig(peer, false).copyWith({.password = QStringLiteral("salah")});
    EXPECT_EQ(sendFailure(serviceTrusting(peer.caFile()), c),
              QStringLiteral("Autentikasi gagal (Username/Password salah). Untuk Gmail gunakan App Password 16 karakter."));
    EXPECT_TRUE(peer.messages().isEmpty());
}

TEST(SmtpLoopbackFailures, ClosedPortReadsAsNoConnection)
{
    // Bound without listening: connections are refused, and no server of a
    // test running alongside can take the port meanwhile.
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(held, 0);
    // Set up before the next ASSERTs, since a failing ASSERT returns at once and the socket must
    // still be closed.
    const auto release = qScopeGuard([held] { ::close(held); });
    // The zeroed structure asks for port 0, so bind takes a free port that the kernel picks, and
    // getsockname reads back which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(held, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    SmtpConfig c;
    c.providerType = SmtpProviderType::custom;
    c.host = QStringLiteral("127.0.0.1");
    c.port = port;
    c.isSsl = false;
    EXPECT_EQ(sendFailure(EmailService(), c),
              QStringLiteral("Tidak dapat terhubung ke server SMTP. Periksa Host, Port, dan koneksi internet."));
}

// Trusts the peer's other authority, so the server certificate cannot be verified. The wording of
// the failure is left open; what counts is that neither a login nor a message reached the server.
TEST(SmtpLoopbackFailures, UnknownCertificateAuthorityStopsBeforeLogin)
{
    // Each pass gets a fresh peer with empty logs, destroyed at the end of the pass. A skip inside
    // the loop ends the whole test.
    for (const bool implicitTls : {false, true}) {
        START_PEER(peer, implicitTls ? "implicit" : "starttls");
        const QString failure = sendFailure(serviceTrusting(peer.otherCaFile()), customConfig(peer, implicitTls));
        EXPECT_FALSE(failure.isEmpty());
        EXPECT_TRUE(peer.authLog().isEmpty()) << peer.authLog().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(peer.messages().isEmpty());
    }
}

// With a login configured, a server that offers no STARTTLS must be refused before the password is
// sent. The same server then accepts a message without login, which shows that the refusal depends
// on the credentials.
TEST(SmtpLoopbackFailures, PlainServerNeverSeesTheLogin)
{
    START_PEER(peer, "plain");
    const QString failure = sendFailure(serviceTrusting(peer.caFile()), customConfig(peer, false));
    EXPECT_TRUE(failure.contains(QStringLiteral("STARTTLS"))) << failure.toStdString();
    EXPECT_TRUE(peer.authLog().isEmpty());
    EXPECT_TRUE(peer.messages().isEmpty());

    // Without a login the plain connection is still allowed.
    SmtpConfig anonymous = customConfig(peer, false).copyWith({.username = QString(), .password = QString(),
                                                               .senderEmail = QStringLiteral("noreply@example.com")});
    // A line holding only a dot must not end the message early.
    test::await(serviceTrusting(peer.caFile())
                    .sendSingleEmail(anonymous, QStringLiteral("to@example.com"), QStringLiteral("s"),
                                     QStringLiteral("satu\n.\ndua"), false, {}, {}, {}));
    // Exactly one message also confirms that the refused attempt above delivered nothing.
    ASSERT_EQ(peer.messages().size(), 1);
    EXPECT_EQ(peer.messages().first()[QStringLiteral("mail_from")].toString(), QStringLiteral("noreply@example.com"));
    QString text = peer.messages().first()[QStringLiteral("body")].toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The text sent had no newline at its end; the one expected here comes from the line end that
    // closes the last line in transit.
    EXPECT_EQ(text, QStringLiteral("satu\n.\ndua\n"));
}

TEST(SmtpLoopbackFailures, NoValidRecipientOrUnsafeSenderFailBeforeConnecting)
{
    SmtpConfig c;
    c.providerType = SmtpProviderType::custom;
    c.host = QStringLiteral("127.0.0.1");
    // No server is expected here. An error about the recipient or the sender, and not about the
    // connection, shows that the check comes first.
    c.port = 1;
    c.username = QStringLiteral("me@example.com");
    // Neither "a" nor "b@c" passes as an address, and the sentence quotes the field as it was
    // typed.
    EXPECT_EQ(sendFailure(EmailService(), c, QStringLiteral("a; b@c")),
              QStringLiteral("Tidak ada alamat email penerima yang valid: \"a; b@c\""));
    // Put into MAIL FROM unchanged, this value would close the address and begin a second command
    // line, so the sender has to be rejected as a whole.
    c.senderEmail = QStringLiteral("me@example.com>\r\nRCPT TO:<x@y.zz");
    EXPECT_TRUE(sendFailure(EmailService(), c).startsWith(QStringLiteral("Alamat pengirim tidak valid")));
}

// No senderEmail is set, so the login name is both sender and recipient. A name of blanks counts
// as empty and gives way to "Test Connection".
TEST(SmtpLoopbackTest, TestMessageGoesFromTheSenderToItself)
{
    START_PEER(peer, "starttls");
    SmtpConfig c = customConfig(peer, false).copyWith({.senderName = QStringLiteral("  ")});
    EXPECT_TRUE(test::await(serviceTrusting(peer.caFile()).testSmtpConnection(c)));
    ASSERT_EQ(peer.messages().size(), 1);
    const QJsonObject m = peer.messages().first();
    EXPECT_EQ(texts(m[QStringLiteral("rcpt_tos")]), QStringList{QString::fromLatin1(SmtpPeer::user)});
    EXPECT_EQ(m[QStringLiteral("from_name")].toString(), QStringLiteral("Test Connection"));
    EXPECT_EQ(m[QStringLiteral("subject")].toString(), QStringLiteral("[Test Connection] Verifikasi SMTP Vorda"));
    EXPECT_TRUE(m[QStringLiteral("body")].toString().startsWith(
        QStringLiteral("Koneksi SMTP berhasil terhubung dan kredensial valid pada ")));
}

// The whole road once, with the real timer: a sheet, a run with a delay of one
// second, the server's mail, and the statuses written beside the source.
TEST(SmtpLoopbackRun, NotifierSendsEveryPendingRowWithTheDelay)
{
    START_PEER(peer, "starttls");
    test::TempDir data;
    test::TempDir files;
    // Budi's address has no @, so this row must be skipped while the two around it are sent.
    const QString path = files.write(QStringLiteral("kontak.csv"),
                                     "Nama,Email\nAni,ani@example.com\nBudi,salah\nCitra,citra@example.com\n");
    ProviderScope scope(ScopeOptions{data.path()});
    MemoryCredentialStore store;
    EmailService service = serviceTrusting(peer.caFile());
    EmailNotifier notifier(scope, service, ExcelService(), workspaceFilesProvider(scope), store);
    // The last value is the header row counted from 1; the workbook test below passes 2 because a
    // title stands above its header.
    test::await(notifier.selectSource(SheetSourceConfig{path, QStringLiteral("kontak.csv"), QStringLiteral("kontak"), 1}));
    notifier.updateSmtpConfig(customConfig(peer, false));
    notifier.setDelaySeconds(1);
    // With overwriting off, the statuses go to a copy named after the source with _StatusUpdated,
    // here kontak_StatusUpdated.csv.
    notifier.setWritebackConfig(ExcelStatusWritebackConfig().copyWith({.overwriteOriginalFile = false}));
    QElapsedTimer timer;
    timer.start();
    test::await(notifier.startSend());
    // Two messages leave one pause between them. 995 instead of 1000 allows for a timer that fires
    // a little early, and the wide upper bound only catches a run that hangs.
    EXPECT_GE(timer.elapsed(), 995);
    EXPECT_LT(timer.elapsed(), 10000);
    const QList<QJsonObject> received = peer.messages();
    ASSERT_EQ(received.size(), 2);
    // No template was set, so this is the subject the notifier starts with, filled in from the
    // Nama column.
    EXPECT_EQ(received[0][QStringLiteral("subject")].toString(), QStringLiteral("Halo Ani, Informasi dari Kami"));
    EXPECT_EQ(received[1][QStringLiteral("to")].toArray().first().toString(), QStringLiteral("citra@example.com"));
    EXPECT_EQ(notifier.state().progress.currentStatusMessage, QStringLiteral("Selesai: 2 Berhasil, 0 Gagal, 1 Dilewati."));
    const QString copy = files.file(QStringLiteral("kontak_StatusUpdated.csv"));
    EXPECT_EQ(notifier.state().writebackResultPath, copy);
    // The status is appended behind the row's own cells, and the skipped row gets its reason too.
    EXPECT_TRUE(QString::fromUtf8(test::readAll(copy)).contains(QStringLiteral("Budi,salah,DILEWATI: Format email tidak valid")));
}

// Builds a sheet with a merged title in row 1, the header in row 2 and six recipients in rows 3 to
// 8. The Berkas cells cover a plain file, a path that climbs out of the folder, a link, a FIFO and
// a mix of two paths; the last row has a good file but no valid address. The raw string leaves
// \r\n for Python to turn into a real line break in the cell.
const char* const kMakeRecipients = R"py(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Penerima"
ws["A1"] = "Daftar Penerima Newsletter"
ws.merge_cells("A1:D1")
ws.append(["Nama", "Email", "Berkas", "Catatan"])
ws.append(["Ani", "ani@example.com", "ok.pdf", "Budi\r\nBcc"])
ws.append(["Budi <b>&</b>", "budi@example.com", "../rahasia.txt", None])
ws.append(["Citra", "citra@example.com", "tautan.pdf", None])
ws.append(["Dedi", "dedi@example.com", "pipa.pdf", None])
ws.append(["Eka", "eka@example.com", "/etc/passwd; ok.pdf", None])
ws.append(["Fajar", "bukan-alamat", "ok.pdf", None])
wb.save(sys.argv[1])
)py";

// Prints the rows as arrays, so sheet row n is index n - 1. Columns A to D are the original ones;
// index 4 holds the written status and index 5 its time. default=str turns values JSON cannot
// hold, such as dates, into strings.
const char* const kReadStatuses = R"py(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Penerima"]
print(json.dumps({"rows": [[c.value for c in row] for row in ws.iter_rows()],
                  "merged": [str(r) for r in ws.merged_cells.ranges]}, default=str))
)py";

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A script that
// prints nothing, like kMakeRecipients, yields an empty object, which the caller ignores.
QJsonObject runJson(const QString& python, const char* script, const QString& path)
{
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), path});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Keeps the order of the attachments in the message, so callers can compare whole lists.
QStringList attachmentNames(const QJsonObject& message)
{
    QStringList names;
    for (const QJsonValue& a : message[QStringLiteral("attachments")].toArray())
        names.append(a[QStringLiteral("name")].toString());
    return names;
}

// A sheet from outside names files for its rows: only files inside the
// attachment folder go out, values are text in the HTML body, the log tells
// what was left out, and a stopped second run keeps the first run's statuses.
TEST(SmtpLoopbackRun, RowsCannotReachOutsideTheFolderAndAStoppedRerunKeepsStatuses)
{
    const QString python = test::pythonWith(QStringLiteral("openpyxl"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl is missing";
    START_PEER(peer, "starttls");
    test::TempDir data;
    test::TempDir files;
    QDir(files.path()).mkpath(QStringLiteral("att"));
    const QString folder = files.file(QStringLiteral("att"));
    files.write(QStringLiteral("att/ok.pdf"), "%PDF-ok");
    files.write(QStringLiteral("rahasia.txt"), "secret");
    const QString brochure = files.write(QStringLiteral("Brosur.txt"), "brosur");
    // By its path the link lies inside the folder; only following it shows that the target is
    // outside.
    QFile::link(QStringLiteral("/etc/passwd"), files.file(QStringLiteral("att/tautan.pdf")));
    // Opening a FIFO for reading blocks until a writer comes, so a send that opened it without
    // checking its type would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(files.file(QStringLiteral("att/pipa.pdf"))).constData(), 0600), 0);
    const QString path = files.file(QStringLiteral("penerima.xlsx"));
    runJson(python, kMakeRecipients, path);

    ProviderScope scope(ScopeOptions{data.path()});
    MemoryCredentialStore store;
    EmailService service = serviceTrusting(peer.caFile());
    EmailNotifier notifier(scope, service, ExcelService(), workspaceFilesProvider(scope), store);
    const SheetSourceConfig source{path, QStringLiteral("penerima.xlsx"), QStringLiteral("Penerima"), 2};
    test::await(notifier.selectSource(source));
    notifier.updateSmtpConfig(customConfig(peer, false));
    notifier.setDelaySeconds(0);
    // The brochure lies outside the attachment folder and still goes out: the folder limits only
    // the names taken from the Berkas column. /dev/zero never reaches an end when read, so it has
    // to be turned away as not being a regular file.
    notifier.updateTemplate({.subject = QStringLiteral("Halo {Nama}"),
                             .body = QStringLiteral("<p>Halo <b>{Nama}</b></p>"),
                             .isHtml = true,
                             .attachmentPaths = QStringList{brochure, QStringLiteral("/dev/zero")},
                             .useDynamicAttachment = true,
                             .dynamicAttachmentMode = QStringLiteral("column"),
                             .dynamicAttachmentColumn = QStringLiteral("Berkas"),
                             .dynamicAttachmentFolder = folder});
    test::await(notifier.startSend());

    const QList<QJsonObject> received = peer.messages();
    // Five of the six rows, because Fajar's address is not valid.
    ASSERT_EQ(received.size(), 5);
    const QStringList justBrochure{QStringLiteral("Brosur.txt")};
    const QStringList withOk{QStringLiteral("Brosur.txt"), QStringLiteral("ok.pdf")};
    EXPECT_EQ(attachmentNames(received[0]), withOk);
    EXPECT_EQ(attachmentNames(received[1]), justBrochure); // ../rahasia.txt
    EXPECT_EQ(attachmentNames(received[2]), justBrochure); // a link to /etc/passwd
    EXPECT_EQ(attachmentNames(received[3]), justBrochure); // a FIFO
    EXPECT_EQ(attachmentNames(received[4]), withOk);       // /etc/passwd left out, ok.pdf kept
    const QString budi = received[1][QStringLiteral("body")].toString();
    // In the HTML body the cell's markup is escaped while the template's own tags stay. The
    // subject below is plain text and keeps the name as it is.
    EXPECT_TRUE(budi.contains(QStringLiteral("<p>Halo <b>Budi &lt;b&gt;&amp;&lt;/b&gt;</b></p>"))) << budi.toStdString();
    EXPECT_EQ(received[1][QStringLiteral("subject")].toString(), QStringLiteral("Halo Budi <b>&</b>"));

    const QList<EmailRecipientItem> rows = notifier.state().recipients;
    // Recipients count from 0 and include the skipped one, so rows[1] is Budi, in sheet row 4 and
    // at index 3 of the JSON rows.
    ASSERT_EQ(rows.size(), 6);
    // Attachments left out do not make a row fail: it counts as sent, and errorMessage carries the
    // note.
    EXPECT_EQ(rows[1].status, EmailSendStatus::success);
    EXPECT_EQ(rows[1].resolvedAttachments, QStringList{brochure});
    ASSERT_TRUE(rows[1].errorMessage);
    // Template attachments come before those of the row, and each is named by its file name
    // without the folder.
    EXPECT_EQ(*rows[1].errorMessage, QStringLiteral("Lampiran tidak ditemukan: zero (bukan berkas biasa); "
                                                    "rahasia.txt (di luar folder lampiran)"));
    EXPECT_TRUE(rows[4].errorMessage->contains(QStringLiteral("passwd (di luar folder lampiran)")));
    const TableData report = buildDeliveryReport(rows, notifier.state().template_);
    // Column 8 of the report lists what was really attached, column 9 the note about what was not.
    EXPECT_EQ(report.rows[1][8].toText(), QStringLiteral("Brosur.txt"));
    EXPECT_TRUE(report.rows[1][9].toText().startsWith(QStringLiteral("Lampiran tidak ditemukan: ")));

    // No writeback configuration was set, so by default the statuses are written into the source
    // workbook itself.
    const QJsonObject first = runJson(python, kReadStatuses, path);
    const QJsonArray afterRun1 = first[QStringLiteral("rows")].toArray();
    ASSERT_EQ(afterRun1.size(), 8);
    EXPECT_EQ(afterRun1[0][0].toString(), QStringLiteral("Daftar Penerima Newsletter"));
    EXPECT_EQ(first[QStringLiteral("merged")].toArray().first().toString(), QStringLiteral("A1:D1"));
    EXPECT_EQ(afterRun1[2][3].toString(), QStringLiteral("Budi\r\nBcc")); // other cells byte for byte
    // Indexes 2 to 6 are the five rows that were sent; index 7 is Fajar, who was skipped.
    for (int r = 2; r <= 6; ++r)
        EXPECT_EQ(afterRun1[r][4].toString(), QStringLiteral("TERKIRIM")) << r;

    // Run 2 over the reloaded sheet, stopped after its first row.
    test::await(notifier.selectSource(source));
    // The pause comes after the first message. Replacing the sleeper makes the run stop itself
    // there, with no real waiting and no race over when the stop arrives.
    notifier.setDelaySeconds(1);
    notifier.setSleeperForTesting([&notifier](int) -> QCoro::Task<void> {
        notifier.stopSend();
        co_return;
    });
    test::await(notifier.startSend());
    // Five messages from the first run and one from the second.
    EXPECT_EQ(peer.messages().size(), 6);
    const QJsonArray afterRun2 = runJson(python, kReadStatuses, path)[QStringLiteral("rows")].toArray();
    ASSERT_EQ(afterRun2.size(), 8);
    EXPECT_EQ(afterRun2[2][4].toString(), QStringLiteral("TERKIRIM"));
    // The rows the second run never reached must keep both cells, including Fajar's at index 7;
    // writing blanks or a pending status there would lose the first run's result.
    for (int r = 3; r <= 7; ++r) {
        EXPECT_EQ(afterRun2[r][4], afterRun1[r][4]) << "row " << r << " keeps run 1's status";
        EXPECT_EQ(afterRun2[r][5], afterRun1[r][5]) << "row " << r << " keeps run 1's time";
    }
    EXPECT_EQ(afterRun2[2][3].toString(), QStringLiteral("Budi\r\nBcc"));
}

} // namespace
} // namespace vorda
