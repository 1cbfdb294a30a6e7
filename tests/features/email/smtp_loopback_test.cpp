#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QTcpServer>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/utils/vorda_error.h"
#include "features/email/providers/email_provider.h"
#include "features/email/services/credential_store.h"
#include "features/email/services/email_service.h"
#include "smtp_peer.h"
#include "support/await.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

using test::SmtpPeer;

SmtpConfig customConfig(const SmtpPeer& peer, bool implicitTls)
{
    SmtpConfig c;
    c.providerType = SmtpProviderType::custom;
    c.host = QStringLiteral("127.0.0.1");
    c.port = peer.port();
    c.isSsl = implicitTls;
    c.username = QString::fromLatin1(SmtpPeer::user);
    c.password = QString::fromLatin1(SmtpPeer::password);
    c.senderName = QStringLiteral("PT Lentera Kriya, Tbk");
    return c;
}

EmailService serviceTrusting(const QString& ca)
{
    SmtpTransportOptions options;
    options.testCaFile = ca;
    options.connectTimeoutSeconds = 10;
    options.responseTimeoutSeconds = 20;
    return EmailService(options);
}

QString sendFailure(const EmailService& service, const SmtpConfig& config, const QString& to = QStringLiteral("to@example.com"))
{
    try {
        test::await(service.sendSingleEmail(config, to, QStringLiteral("s"), QStringLiteral("b"), false, {}, {}, {}));
    } catch (const VordaError& e) {
        return e.sentence();
    }
    return {};
}

QStringList texts(const QJsonValue& array)
{
    QStringList out;
    for (const QJsonValue& v : array.toArray())
        out.append(v.toString());
    return out;
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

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
    for (int i = 0; i < 5000; ++i)
        binary.append(char(i * 7 % 256));
    const QString pdf = dir.write(QStringLiteral("Laporan Ümit 😀.pdf"), binary);
    const QString txt = dir.write(QStringLiteral("catatan.txt"), "baris satu\nbaris dua\n");

    EmailRowData row;
    row.set(QStringLiteral("Nama"), CellValue::text(QStringLiteral("Åsa 😀\r\nBcc: x@y.z")));
    const QString subject = EmailService::renderTemplate(QStringLiteral("Halo {Nama}"), row);
    const QString body = QStringLiteral("Baris satu\nBaris dua ") + QString(3000, QLatin1Char('x'))
        + QStringLiteral("\n.\n.titik di awal baris");
    const EmailService service = serviceTrusting(peer.caFile());
    test::await(service.sendSingleEmail(customConfig(peer, implicitTls),
                                        QStringLiteral("to1@example.com; bukan-alamat; to2@example.com"), subject, body,
                                        true, QStringLiteral("cc@example.com"), QStringLiteral("bcc@example.com, x"),
                                        {pdf, txt, dir.file(QStringLiteral("hilang.pdf"))}));

    const QList<QJsonObject> received = peer.messages();
    ASSERT_EQ(received.size(), 1);
    const QJsonObject& m = received.first();
    EXPECT_EQ(m[QStringLiteral("mail_from")].toString(), QString::fromLatin1(SmtpPeer::user));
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
    EXPECT_LE(m[QStringLiteral("max_line")].toInt(), 998);
    EXPECT_EQ(m[QStringLiteral("body_type")].toString(), QStringLiteral("text/html"));
    QString html = m[QStringLiteral("body")].toString();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(html, EmailService::_htmlBodyFor(body));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"></head>\n<body style=")));
    EXPECT_TRUE(html.contains(QStringLiteral("Baris satu<br/>\nBaris dua")));

    const QJsonArray attachments = m[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 2); // the missing file is passed over
    EXPECT_EQ(attachments[0][QStringLiteral("name")].toString(), QStringLiteral("Laporan Ümit 😀.pdf"));
    EXPECT_EQ(attachments[0][QStringLiteral("type")].toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(attachments[0][QStringLiteral("sha256")].toString(), sha256(binary));
    EXPECT_EQ(attachments[1][QStringLiteral("name")].toString(), QStringLiteral("catatan.txt"));
    EXPECT_EQ(attachments[1][QStringLiteral("type")].toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(attachments[1][QStringLiteral("sha256")].toString(), sha256("baris satu\nbaris dua\n"));
    ASSERT_FALSE(peer.authLog().isEmpty());
    EXPECT_TRUE(peer.authLog().first().contains(QStringLiteral(" ok")));
}

INSTANTIATE_TEST_SUITE_P(Modes, SmtpLoopback, testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("ImplicitTls") : std::string("StartTls"); });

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
    int port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    SmtpConfig c;
    c.providerType = SmtpProviderType::custom;
    c.host = QStringLiteral("127.0.0.1");
    c.port = port;
    c.isSsl = false;
    EXPECT_EQ(sendFailure(EmailService(), c),
              QStringLiteral("Tidak dapat terhubung ke server SMTP. Periksa Host, Port, dan koneksi internet."));
}

TEST(SmtpLoopbackFailures, UnknownCertificateAuthorityStopsBeforeLogin)
{
    for (const bool implicitTls : {false, true}) {
        START_PEER(peer, implicitTls ? "implicit" : "starttls");
        const QString failure = sendFailure(serviceTrusting(peer.otherCaFile()), customConfig(peer, implicitTls));
        EXPECT_FALSE(failure.isEmpty());
        EXPECT_TRUE(peer.authLog().isEmpty()) << peer.authLog().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(peer.messages().isEmpty());
    }
}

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
    ASSERT_EQ(peer.messages().size(), 1);
    EXPECT_EQ(peer.messages().first()[QStringLiteral("mail_from")].toString(), QStringLiteral("noreply@example.com"));
    QString text = peer.messages().first()[QStringLiteral("body")].toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(text, QStringLiteral("satu\n.\ndua\n"));
}

TEST(SmtpLoopbackFailures, NoValidRecipientOrUnsafeSenderFailBeforeConnecting)
{
    SmtpConfig c;
    c.providerType = SmtpProviderType::custom;
    c.host = QStringLiteral("127.0.0.1");
    c.port = 1;
    c.username = QStringLiteral("me@example.com");
    EXPECT_EQ(sendFailure(EmailService(), c, QStringLiteral("a; b@c")),
              QStringLiteral("Tidak ada alamat email penerima yang valid: \"a; b@c\""));
    c.senderEmail = QStringLiteral("me@example.com>\r\nRCPT TO:<x@y.zz");
    EXPECT_TRUE(sendFailure(EmailService(), c).startsWith(QStringLiteral("Alamat pengirim tidak valid")));
}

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
    const QString path = files.write(QStringLiteral("kontak.csv"),
                                     "Nama,Email\nAni,ani@example.com\nBudi,salah\nCitra,citra@example.com\n");
    ProviderScope scope(ScopeOptions{data.path()});
    MemoryCredentialStore store;
    EmailService service = serviceTrusting(peer.caFile());
    EmailNotifier notifier(scope, service, ExcelService(), workspaceFilesProvider(scope), store);
    test::await(notifier.selectSource(SheetSourceConfig{path, QStringLiteral("kontak.csv"), QStringLiteral("kontak"), 1}));
    notifier.updateSmtpConfig(customConfig(peer, false));
    notifier.setDelaySeconds(1);
    notifier.setWritebackConfig(ExcelStatusWritebackConfig().copyWith({.overwriteOriginalFile = false}));
    QElapsedTimer timer;
    timer.start();
    test::await(notifier.startSend());
    EXPECT_GE(timer.elapsed(), 995);
    EXPECT_LT(timer.elapsed(), 10000);
    const QList<QJsonObject> received = peer.messages();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0][QStringLiteral("subject")].toString(), QStringLiteral("Halo Ani, Informasi dari Kami"));
    EXPECT_EQ(received[1][QStringLiteral("to")].toArray().first().toString(), QStringLiteral("citra@example.com"));
    EXPECT_EQ(notifier.state().progress.currentStatusMessage, QStringLiteral("Selesai: 2 Berhasil, 0 Gagal, 1 Dilewati."));
    const QString copy = files.file(QStringLiteral("kontak_StatusUpdated.csv"));
    EXPECT_EQ(notifier.state().writebackResultPath, copy);
    EXPECT_TRUE(QString::fromUtf8(test::readAll(copy)).contains(QStringLiteral("Budi,salah,DILEWATI: Format email tidak valid")));
}

} // namespace
} // namespace vorda
