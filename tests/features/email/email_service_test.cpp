#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <QDir>

#include "core/utils/vorda_error.h"
#include "features/email/services/email_service.h"

namespace vorda {
namespace {

EmailRowData sampleRow()
{
    EmailRowData row;
    row.set(QStringLiteral("Nama"), CellValue::text(QStringLiteral("Budi")));
    row.set(QStringLiteral(" nama "), CellValue::text(QStringLiteral("lain")));
    row.set(QStringLiteral("ID"), CellValue::integer(17));
    row.set(QStringLiteral("Nilai"), CellValue::real(3.0));
    row.set(QStringLiteral("Kosong"), CellValue());
    row.set(QStringLiteral("Berkas"), CellValue::text(QStringLiteral(" a.pdf ; /abs/b.pdf,, a.pdf")));
    row.set(QStringLiteral("Jahat"), CellValue::text(QStringLiteral("../../etc/passwd")));
    row.set(QStringLiteral("Titik"), CellValue::text(QStringLiteral("..")));
    return row;
}

struct RenderCase {
    const char* name;
    const char* text;
    const char* expected;
};

// Rows print by name (their padding bytes are no value).
void PrintTo(const RenderCase& c, std::ostream* os)
{
    *os << c.name;
}

class Placeholders : public testing::TestWithParam<RenderCase> {};

TEST_P(Placeholders, FillOnePassLeftToRight)
{
    EXPECT_EQ(EmailService::renderTemplate(QString::fromUtf8(GetParam().text), sampleRow()),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rule, Placeholders,
    testing::Values(RenderCase{"TrimmedKey", "Halo { Nama }!", "Halo Budi!"},
                    RenderCase{"ExactBeforeLoose", "{Nama}/{nama}", "Budi/Budi"},
                    RenderCase{"LooseMatchFirstInHeaderOrder", "{NAMA}", "Budi"},
                    RenderCase{"UnknownStaysAsWritten", "{Alamat} {ID}", "{Alamat} 17"},
                    RenderCase{"BlankBracesStay", "{} { } x", "{} { } x"},
                    RenderCase{"DoubleBraces", "{{Nama}}", "{Budi}"},
                    RenderCase{"ReplacedTextNotRescanned", "{Berkas}{ID}", " a.pdf ; /abs/b.pdf,, a.pdf17"},
                    RenderCase{"RealKeepsItsTextForm", "{Nilai}", "3.0"},
                    RenderCase{"EmptyCellGivesEmpty", "[{Kosong}]", "[]"},
                    RenderCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmailAddresses, SplitAndValidate)
{
    EXPECT_EQ(EmailService::parseEmailAddresses(QStringLiteral(" a@b.co ;, c@d.co;a@b.co ")),
              (QStringList{QStringLiteral("a@b.co"), QStringLiteral("c@d.co"), QStringLiteral("a@b.co")}));
    EXPECT_TRUE(EmailService::parseEmailAddresses(QStringLiteral("  ")).isEmpty());
    for (const char* ok : {"a.b%c+d-e@x-y.example.com", "  padded@example.org  ", "A_1@EXAMPLE.IO"})
        EXPECT_TRUE(EmailService::isValidEmail(QString::fromUtf8(ok))) << ok;
    for (const char* bad : {"", "nodot@localhost", "short@tld.c", "digits@x.c0m", "åsa@example.com",
                            "a@b.co\nx@y.zz", "two@@b.co", "a b@c.co"})
        EXPECT_FALSE(EmailService::isValidEmail(QString::fromUtf8(bad))) << bad;
}

struct AttachmentCase {
    const char* name;
    std::function<void(EmailTemplate&)> setup;
    QStringList expected;
};

// Rows print by name (their padding bytes are no value).
void PrintTo(const AttachmentCase& c, std::ostream* os)
{
    *os << c.name;
}

class Attachments : public testing::TestWithParam<AttachmentCase> {};

TEST_P(Attachments, Resolve)
{
    EmailTemplate t;
    t.attachmentPaths = {QStringLiteral("/s/x.pdf"), QStringLiteral(" /s/x.pdf "), QStringLiteral(" ")};
    GetParam().setup(t);
    EXPECT_EQ(EmailService::resolveAttachments(sampleRow(), t), GetParam().expected);
}

const QString kStatic = QStringLiteral("/s/x.pdf");

INSTANTIATE_TEST_SUITE_P(
    Rule, Attachments,
    testing::Values(
        AttachmentCase{"StaticOnceEach", [](EmailTemplate&) {}, {kStatic}},
        AttachmentCase{"DynamicOffIgnoresColumn",
                       [](EmailTemplate& t) { t.dynamicAttachmentColumn = QStringLiteral("Berkas"); }, {kStatic}},
        AttachmentCase{"ColumnJoinedToFolderUnlessAbsolute",
                       [](EmailTemplate& t) {
                           t.useDynamicAttachment = true;
                           t.dynamicAttachmentColumn = QStringLiteral("berkas");
                           t.dynamicAttachmentFolder = QStringLiteral("/f");
                       },
                       {kStatic, QStringLiteral("/f/a.pdf"), QStringLiteral("/abs/b.pdf")}},
        AttachmentCase{"ColumnWithoutFolderKeepsNames",
                       [](EmailTemplate& t) {
                           t.useDynamicAttachment = true;
                           t.dynamicAttachmentColumn = QStringLiteral("Berkas");
                       },
                       {kStatic, QStringLiteral("a.pdf"), QStringLiteral("/abs/b.pdf")}},
        AttachmentCase{"ColumnModeKeepsPathsAsWritten",
                       [](EmailTemplate& t) {
                           t.useDynamicAttachment = true;
                           t.dynamicAttachmentColumn = QStringLiteral("Jahat");
                           t.dynamicAttachmentFolder = QStringLiteral("/f");
                       },
                       {kStatic, QStringLiteral("/f/../../etc/passwd")}},
        AttachmentCase{"EmptyCellAddsNothing",
                       [](EmailTemplate& t) {
                           t.useDynamicAttachment = true;
                           t.dynamicAttachmentColumn = QStringLiteral("Kosong");
                       },
                       {kStatic}},
        AttachmentCase{"PatternInFolder",
                       [](EmailTemplate& t) {
                           t.useDynamicAttachment = true;
                           t.dynamicAttachmentMode = QStringLiteral("pattern");
                           t.dynamicAttachmentFolder = QStringLiteral("/f");
                       },
                       {kStatic, QStringLiteral("/f/17.pdf")}},
        AttachmentCase{"PatternWithoutColumnStaysWritten",
                       [](EmailTemplate& t) {
                           t.useDynamicAttachment = true;
                           t.dynamicAttachmentMode = QStringLiteral("pattern");
                           t.dynamicAttachmentPattern = QStringLiteral("{NoSuch}.pdf");
                           t.dynamicAttachmentFolder = QStringLiteral("/f");
                       },
                       {kStatic, QStringLiteral("/f/{NoSuch}.pdf")}},
        AttachmentCase{"AbsolutePatternReplacesFolder",
                       [](EmailTemplate& t) {
                           t.useDynamicAttachment = true;
                           t.dynamicAttachmentMode = QStringLiteral("pattern");
                           t.dynamicAttachmentPattern = QStringLiteral("/other/{ID}.pdf");
                           t.dynamicAttachmentFolder = QStringLiteral("/f");
                       },
                       {kStatic, QStringLiteral("/other/17.pdf")}},
        AttachmentCase{"RowValueWithSeparatorIsNotFound",
                       [](EmailTemplate& t) {
                           t.useDynamicAttachment = true;
                           t.dynamicAttachmentMode = QStringLiteral("pattern");
                           t.dynamicAttachmentPattern = QStringLiteral("{Jahat}");
                           t.dynamicAttachmentFolder = QStringLiteral("/f");
                       },
                       {kStatic}},
        AttachmentCase{"RowValueDotDotIsNotFound",
                       [](EmailTemplate& t) {
                           t.useDynamicAttachment = true;
                           t.dynamicAttachmentMode = QStringLiteral("pattern");
                           t.dynamicAttachmentPattern = QStringLiteral("{Titik}");
                           t.dynamicAttachmentFolder = QStringLiteral("/f");
                       },
                       {kStatic}},
        AttachmentCase{"UnknownModeAddsNothing",
                       [](EmailTemplate& t) {
                           t.useDynamicAttachment = true;
                           t.dynamicAttachmentMode = QStringLiteral("Column");
                           t.dynamicAttachmentColumn = QStringLiteral("Berkas");
                       },
                       {kStatic}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmtpServerSettings, PerProvider)
{
    SmtpConfig c;
    c.host = QStringLiteral("ignored.example.com");
    c.port = 2525;
    c.username = QStringLiteral("  me@example.com ");
    c.password = QStringLiteral(" ab cd ");
    const auto gmail = EmailService::createSmtpServer(c);
    EXPECT_EQ(gmail.host, EmailService::gmailHost);
    EXPECT_EQ(gmail.port, 465);
    EXPECT_TRUE(gmail.implicitTls);
    EXPECT_FALSE(gmail.allowInsecure);
    EXPECT_EQ(gmail.username, QStringLiteral("me@example.com"));
    EXPECT_EQ(gmail.password, QStringLiteral("abcd"));

    const auto outlook = EmailService::createSmtpServer(c.copyWith({.providerType = SmtpProviderType::outlook}));
    EXPECT_EQ(outlook.host, EmailService::outlookHost);
    EXPECT_EQ(outlook.port, 587);
    EXPECT_FALSE(outlook.implicitTls);
    EXPECT_FALSE(outlook.allowInsecure);
    EXPECT_EQ(outlook.password, QStringLiteral("ab cd"));

    const auto yahoo = EmailService::createSmtpServer(c.copyWith({.providerType = SmtpProviderType::yahoo}));
    EXPECT_EQ(yahoo.host, EmailService::yahooHost);
    EXPECT_TRUE(yahoo.implicitTls);
    const auto gmailEmpty = EmailService::createSmtpServer(c.copyWith({.username = QString(), .password = QString()}));
    EXPECT_EQ(gmailEmpty.username, QString()); // passed even when empty
    EXPECT_TRUE(gmailEmpty.password.has_value());

    const SmtpConfig custom = c.copyWith({.providerType = SmtpProviderType::custom, .host = QStringLiteral(" mail.lan ")});
    const auto ssl = EmailService::createSmtpServer(custom);
    EXPECT_EQ(ssl.host, QStringLiteral("mail.lan"));
    EXPECT_EQ(ssl.port, 2525);
    EXPECT_TRUE(ssl.implicitTls);
    const auto startTls = EmailService::createSmtpServer(custom.copyWith({.isSsl = false}));
    EXPECT_FALSE(startTls.implicitTls);
    EXPECT_FALSE(startTls.allowInsecure); // a login never goes over a plain connection
    const auto anonymous
        = EmailService::createSmtpServer(custom.copyWith({.isSsl = false, .username = QString(), .password = QString()}));
    EXPECT_TRUE(anonymous.allowInsecure);
    EXPECT_FALSE(anonymous.username);
    EXPECT_FALSE(anonymous.password);
}

struct ErrorCase {
    const char* name;
    const char* failure;
    const char* expected;
};

// Rows print by name (their padding bytes are no value).
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class MailerErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(MailerErrors, ReadableSentence)
{
    EXPECT_EQ(EmailService::_formatMailerError(VordaError(QString::fromUtf8(GetParam().failure))),
              QString::fromUtf8(GetParam().expected));
}

const char* const kAuth = "Autentikasi gagal (Username/Password salah). Untuk Gmail gunakan App Password 16 karakter.";
const char* const kConnect = "Tidak dapat terhubung ke server SMTP. Periksa Host, Port, dan koneksi internet.";

INSTANTIATE_TEST_SUITE_P(
    Rule, MailerErrors,
    testing::Values(ErrorCase{"ReplyCode535", "535 5.7.8 credentials invalid", kAuth},
                    ErrorCase{"CodeInsideAHostName", "Host mx535.example.com said no", kAuth},
                    ErrorCase{"AuthenticationWord", "Authentication failed (535): Login denied", kAuth},
                    ErrorCase{"Refused", "SocketException: Failed to connect: Connection refused", kConnect},
                    ErrorCase{"HostLookup", "Failed host lookup: nowhere", kConnect},
                    ErrorCase{"OtherKeepsTextWithoutPrefix", "550 mailbox unavailable", "550 mailbox unavailable"},
                    ErrorCase{"RecipientSentenceUnchanged", "Tidak ada alamat email penerima yang valid: \"x\"",
                              "Tidak ada alamat email penerima yang valid: \"x\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlBody, LineBreaksAndWrapper)
{
    const QString wrapped = EmailService::_htmlBodyFor(QStringLiteral("satu\r\ndua"));
    EXPECT_TRUE(wrapped.contains(QStringLiteral("\">\nsatu<br/>\ndua\n</body>\n</html>")));
    EXPECT_TRUE(wrapped.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"></head>\n")));
    EXPECT_TRUE(EmailService::_htmlBodyFor(QStringLiteral("<b>a</b>\nb")).contains(QStringLiteral("<b>a</b><br/>\nb")));
    EXPECT_TRUE(EmailService::_htmlBodyFor(QStringLiteral("<p>a</p>\nb")).contains(QStringLiteral("<p>a</p>\nb")));
    EXPECT_TRUE(EmailService::_htmlBodyFor(QStringLiteral("a<hr>\nb")).contains(QStringLiteral("a<hr>\nb")));
    EXPECT_EQ(EmailService::_htmlBodyFor(QStringLiteral("<html><p>x</p></html>")), QStringLiteral("<html><p>x</p></html>"));
}

TEST(MimeHeaders, EncodedWordsQuotingAndLineLimits)
{
    EXPECT_EQ(mime::encodeHeaderText(QStringLiteral("Plain\r\n\tsubject"), 9), QByteArray("Plain subject"));
    const QByteArray encoded = mime::encodeHeaderText(QString(40, QChar(0x00C5)) + QStringLiteral("😀"), 9);
    for (const QByteArray& line : encoded.split('\n')) {
        const QByteArray word = line.trimmed();
        EXPECT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.constData();
        EXPECT_LE(word.size(), 75);
        // Whole characters only: every word decodes on its own.
        const QByteArray payload = QByteArray::fromBase64(word.mid(10, word.size() - 12));
        EXPECT_EQ(QString::fromUtf8(payload).toUtf8(), payload);
    }
    EXPECT_EQ(mime::formatAddress(QStringLiteral("PT Lentera Kriya, Tbk"), QStringLiteral("a@b.co")),
              QByteArray("\"PT Lentera Kriya, Tbk\" <a@b.co>"));
    EXPECT_EQ(mime::formatAddress(QStringLiteral("Say \"hi\""), QStringLiteral("a@b.co")),
              QByteArray("\"Say \\\"hi\\\"\" <a@b.co>"));
    EXPECT_EQ(mime::formatAddress(QStringLiteral(" "), QStringLiteral("a@b.co")), QByteArray("a@b.co"));
    const QByteArray qp = mime::quotedPrintable(QByteArray(200, 'x') + "= \r\n.end ");
    for (const QByteArray& line : qp.split('\n'))
        EXPECT_LE(line.size(), 77);
    EXPECT_TRUE(qp.contains("=3D"));
    EXPECT_TRUE(qp.endsWith(".end=20"));
    EXPECT_FALSE(isSafeEnvelopeAddress(QStringLiteral("a@b.co\r\nRCPT TO:<x@y.zz>")));
    EXPECT_TRUE(isSafeEnvelopeAddress(QStringLiteral("a@b.co")));
}

} // namespace
} // namespace vorda
