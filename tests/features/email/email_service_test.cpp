/*
 * Checks how EmailService turns one spreadsheet row and an EmailTemplate into a mail, and how the
 * mime helpers put that mail into bytes. Rule tables run as parameterized tests, where each case
 * feeds one input through one service call; the placeholder and attachment tables share the row
 * from sampleRow(). The AttachmentFolder fixture builds a real directory tree, because its tests
 * depend on links, pipes and file sizes, while resolveAttachments is tested on path text alone.
 * The last tests follow the data further along, from row values placed in an HTML body to a
 * message stream drained until it returns an empty chunk.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include "core/utils/vorda_error.h"
#include "features/email/services/email_service.h"
#include "features/email/services/smtp_transport.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

// Builds the row that the placeholder and attachment tables expect by value, so changing a cell
// here changes expected strings in both. The order of the set calls is the header order that loose
// key matching depends on.
EmailRowData sampleRow()
{
    EmailRowData row;
    row.set(QStringLiteral("Nama"), CellValue::text(QStringLiteral("Budi")));
    // Differs from "Nama" only in case and padding. A loose lookup that picked this header instead
    // of the first one would print "lain" and not "Budi".
    row.set(QStringLiteral(" nama "), CellValue::text(QStringLiteral("lain")));
    row.set(QStringLiteral("ID"), CellValue::integer(17));
    row.set(QStringLiteral("Nilai"), CellValue::real(3.0));
    // A header that exists but has no value: its placeholder becomes empty text, whereas a
    // placeholder with an unknown name stays as written.
    row.set(QStringLiteral("Kosong"), CellValue());
    // Packs the splitting rules into one cell: both separators, padding, an empty piece between
    // the two commas, an absolute path and a repeated name. Only a.pdf and /abs/b.pdf should come
    // out of it.
    row.set(QStringLiteral("Berkas"), CellValue::text(QStringLiteral(" a.pdf ; /abs/b.pdf,, a.pdf")));
    row.set(QStringLiteral("Jahat"), CellValue::text(QStringLiteral("../../etc/passwd")));
    row.set(QStringLiteral("Titik"), CellValue::text(QStringLiteral("..")));
    return row;
}

// One template text and the output expected for sampleRow(). The name also becomes part of the
// test name, so it must be unique within the table and hold only characters that are valid there.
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

// Compares the whole output, so braces and text around a placeholder are checked as well as the
// value put in.
TEST_P(Placeholders, FillOnePassLeftToRight)
{
    EXPECT_EQ(EmailService::renderTemplate(QString::fromUtf8(GetParam().text), sampleRow()),
              QString::fromUtf8(GetParam().expected));
}

// In "ExactBeforeLoose", {nama} has no exact header because the stored one is padded, so the loose
// match takes the first candidate, "Nama", and yields "Budi". In "DoubleBraces" the inner {Nama}
// is replaced and the outer pair stays, giving {Budi}.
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
    // The second address passes with spaces around it, so validation trims before matching.
    for (const char* ok : {"a.b%c+d-e@x-y.example.com", "  padded@example.org  ", "A_1@EXAMPLE.IO"})
        EXPECT_TRUE(EmailService::isValidEmail(QString::fromUtf8(ok))) << ok;
    // Each entry breaks one rule: no text, no dot in the domain, a one-letter or digit-bearing
    // last label, a non-ASCII letter, a second line, a doubled '@', an inner space. The entry with
    // a line break shows that the pattern must cover the whole string and not just its first line.
    for (const char* bad : {"", "nodot@localhost", "short@tld.c", "digits@x.c0m", "åsa@example.com",
                            "a@b.co\nx@y.zz", "two@@b.co", "a b@c.co"})
        EXPECT_FALSE(EmailService::isValidEmail(QString::fromUtf8(bad))) << bad;
}

// One change to a template and the attachment paths that must result. The setup function alters a
// template that already holds the static paths, so a row states only what differs.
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
    // Three entries that reduce to one path: the second equals the first once trimmed, and the
    // third is blank. Each expected list therefore starts with a single /s/x.pdf.
    t.attachmentPaths = {QStringLiteral("/s/x.pdf"), QStringLiteral(" /s/x.pdf "), QStringLiteral(" ")};
    // Runs after the static paths are set and before resolving, so a setup could also replace
    // those paths.
    GetParam().setup(t);
    EXPECT_EQ(EmailService::resolveAttachments(sampleRow(), t), GetParam().expected);
}

const QString kStatic = QStringLiteral("/s/x.pdf");

// Paths are resolved as text here; none of these files has to exist. Rows that set no mode get
// column handling, which is therefore the template's default.
INSTANTIATE_TEST_SUITE_P(
    Rule, Attachments,
    testing::Values(
        AttachmentCase{"StaticOnceEach", [](EmailTemplate&) {}, {kStatic}},
        AttachmentCase{"DynamicOffIgnoresColumn",
                       [](EmailTemplate& t) { t.dynamicAttachmentColumn = QStringLiteral("Berkas"); }, {kStatic}},
        AttachmentCase{"ColumnJoinedToFolderUnlessAbsolute",
                       [](EmailTemplate& t) {
                           t.useDynamicAttachment = true;
                           // Lower case on purpose: the header is "Berkas", so the column is found
                           // by the same loose match as a placeholder. The cell then gives
                           // /f/a.pdf and /abs/b.pdf, the absolute path skipping the folder and
                           // the second a.pdf being dropped.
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
                           // Resolving joins the cell to the folder and leaves the dots in place.
                           // Whether the result stays inside the folder is decided in
                           // checkAttachments, which the AttachmentFolder tests cover.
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
                           // Sets no pattern, so the expected /f/17.pdf also pins the template's
                           // default pattern, which has to turn the ID 17 into 17.pdf.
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
                           // A separator written in the pattern itself is accepted, and an
                           // absolute result ignores the folder. The next two cases differ because
                           // there the separator or the dots come from the row's value.
                           t.dynamicAttachmentPattern = QStringLiteral("/other/{ID}.pdf");
                           t.dynamicAttachmentFolder = QStringLiteral("/f");
                       },
                       {kStatic, QStringLiteral("/other/17.pdf")}},
        AttachmentCase{"RowValueWithSeparatorIsNotFound",
                       [](EmailTemplate& t) {
                           t.useDynamicAttachment = true;
                           t.dynamicAttachmentMode = QStringLiteral("pattern");
                           // The cell holds "../../etc/passwd". In pattern mode a row value that
                           // contains a separator adds no path at all, so only the static file is
                           // left.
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
                           // The capital letter matters: modes are compared exactly, and an
                           // unknown one adds nothing instead of falling back to column handling.
                           t.dynamicAttachmentMode = QStringLiteral("Column");
                           t.dynamicAttachmentColumn = QStringLiteral("Berkas");
                       },
                       {kStatic}}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts from one config and varies it through copyWith, which keeps the fields that are not
// named. No provider or isSsl is set at first, so the test also relies on the defaults being Gmail
// and SSL on.
TEST(SmtpServerSettings, PerProvider)
{
    SmtpConfig c;
    // Host and port are set to values that the Gmail and Outlook results must not show; only the
    // custom provider takes them over.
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
    // For Gmail the inner space goes too, so " ab cd " becomes "abcd". Outlook below only trims
    // the ends and keeps "ab cd", since a space may belong to the password there.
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
    // Username is an optional, and an optional without a value does not equal QString(), so this
    // passes only if an empty login is really set.
    EXPECT_EQ(gmailEmpty.username, QString()); // passed even when empty
    EXPECT_TRUE(gmailEmpty.password.has_value());

    const SmtpConfig custom = c.copyWith({.providerType = SmtpProviderType::custom, .host = QStringLiteral(" mail.lan ")});
    const auto ssl = EmailService::createSmtpServer(custom);
    EXPECT_EQ(ssl.host, QStringLiteral("mail.lan"));
    EXPECT_EQ(ssl.port, 2525);
    EXPECT_TRUE(ssl.implicitTls);
    // With SSL off but a login present, the connection starts plain and must be upgraded, so both
    // flags are false.
    const auto startTls = EmailService::createSmtpServer(custom.copyWith({.isSsl = false}));
    EXPECT_FALSE(startTls.implicitTls);
    EXPECT_FALSE(startTls.allowInsecure); // a login never goes over a plain connection
    // Only with SSL off and no login may the connection stay plain. Here both credentials are
    // absent instead of set to empty text, the opposite of the Gmail case above.
    const auto anonymous
        = EmailService::createSmtpServer(custom.copyWith({.isSsl = false, .username = QString(), .password = QString()}));
    EXPECT_TRUE(anonymous.allowInsecure);
    EXPECT_FALSE(anonymous.username);
    EXPECT_FALSE(anonymous.password);
}

// A raw failure text from the mailer and the sentence the user should read for it.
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

// "535" counts wherever it occurs, even inside a host name, so that text gets the login sentence.
// A failure that matches neither group passes through unchanged, which keeps sentences already
// written for the user intact.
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
    // The CR LF pair must give one <br/>, not two, and the text must sit directly between the
    // opening body tag and its end.
    const QString wrapped = EmailService::_htmlBodyFor(QStringLiteral("satu\r\ndua"));
    EXPECT_TRUE(wrapped.contains(QStringLiteral("\">\nsatu<br/>\ndua\n</body>\n</html>")));
    EXPECT_TRUE(wrapped.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\"></head>\n")));
    // Inline markup such as <b> still gets line breaks added, while a body with <p> or <hr> is
    // taken as laid out already and keeps its newlines. A body that brings its own <html> is
    // returned without the wrapper.
    EXPECT_TRUE(EmailService::_htmlBodyFor(QStringLiteral("<b>a</b>\nb")).contains(QStringLiteral("<b>a</b><br/>\nb")));
    EXPECT_TRUE(EmailService::_htmlBodyFor(QStringLiteral("<p>a</p>\nb")).contains(QStringLiteral("<p>a</p>\nb")));
    EXPECT_TRUE(EmailService::_htmlBodyFor(QStringLiteral("a<hr>\nb")).contains(QStringLiteral("a<hr>\nb")));
    EXPECT_EQ(EmailService::_htmlBodyFor(QStringLiteral("<html><p>x</p></html>")), QStringLiteral("<html><p>x</p></html>"));
}

TEST(MimeHeaders, EncodedWordsQuotingAndLineLimits)
{
    // The line break and the tab collapse into one space. If the break survived, the rest of the
    // subject would be read as a new header line.
    EXPECT_EQ(mime::encodeHeaderText(QStringLiteral("Plain\r\n\tsubject"), 9), QByteArray("Plain subject"));
    // Forces a split: 40 two-byte letters and a four-byte emoji make 84 bytes, or 112 base64
    // characters, while one encoded word has room for 63. The emoji is two QChars, so cutting by
    // QChar could tear it apart.
    const QByteArray encoded = mime::encodeHeaderText(QString(40, QChar(0x00C5)) + QStringLiteral("😀"), 9);
    for (const QByteArray& line : encoded.split('\n')) {
        const QByteArray word = line.trimmed();
        EXPECT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.constData();
        // 75 characters is the limit for one encoded word, including its markers: 10 in front and
        // 2 behind, which the mid() call below strips off.
        EXPECT_LE(word.size(), 75);
        // Whole characters only: every word decodes on its own.
        const QByteArray payload = QByteArray::fromBase64(word.mid(10, word.size() - 12));
        // A character cut in half would decode to a replacement character and come back as
        // different bytes, so the round trip detects a bad split.
        EXPECT_EQ(QString::fromUtf8(payload).toUtf8(), payload);
    }
    // The comma forces the quotes, since an unquoted one would separate two addresses. Quotes
    // inside a name are escaped, and a blank name leaves the bare address.
    EXPECT_EQ(mime::formatAddress(QStringLiteral("PT Lentera Kriya, Tbk"), QStringLiteral("a@b.co")),
              QByteArray("\"PT Lentera Kriya, Tbk\" <a@b.co>"));
    EXPECT_EQ(mime::formatAddress(QStringLiteral("Say \"hi\""), QStringLiteral("a@b.co")),
              QByteArray("\"Say \\\"hi\\\"\" <a@b.co>"));
    EXPECT_EQ(mime::formatAddress(QStringLiteral(" "), QStringLiteral("a@b.co")), QByteArray("a@b.co"));
    // Covers a run too long for one line, a literal '=', a line starting with a dot and a space at
    // the very end. Splitting at '\n' leaves the '\r' on each line, hence 77 for a limit of 76.
    const QByteArray qp = mime::quotedPrintable(QByteArray(200, 'x') + "= \r\n.end ");
    for (const QByteArray& line : qp.split('\n'))
        EXPECT_LE(line.size(), 77);
    EXPECT_TRUE(qp.contains("=3D"));
    EXPECT_TRUE(qp.endsWith(".end=20"));
    // A line break inside the address would end the SMTP command early and start a second one, so
    // such an address is refused.
    EXPECT_FALSE(isSafeEnvelopeAddress(QStringLiteral("a@b.co\r\nRCPT TO:<x@y.zz>")));
    EXPECT_TRUE(isSafeEnvelopeAddress(QStringLiteral("a@b.co")));
}

// A folder of attachments with the ways out of it a row could try.
class AttachmentFolder : public testing::Test {
protected:
    // Lays out lampiran with two real files, one link to a file outside it, one link to a file
    // inside it and a pipe. rahasia.txt and data.xlsx lie one level up, so they are outside when
    // lampiran is the base and inside when the workbook's folder is.
    void SetUp() override
    {
        QDir(root.path()).mkpath(QStringLiteral("lampiran/sub"));
        folder = root.file(QStringLiteral("lampiran"));
        root.write(QStringLiteral("lampiran/ok.pdf"), "pdf");
        root.write(QStringLiteral("lampiran/sub/dalam.pdf"), "sub");
        root.write(QStringLiteral("rahasia.txt"), "secret");
        root.write(QStringLiteral("data.xlsx"), "x");
        QFile::link(root.file(QStringLiteral("rahasia.txt")), root.file(QStringLiteral("lampiran/tautan.pdf")));
        QFile::link(root.file(QStringLiteral("lampiran/ok.pdf")), root.file(QStringLiteral("lampiran/tautan-dalam.pdf")));
        // Creating a pipe can fail on some file systems, so the result is remembered and the pipe
        // case is skipped instead of failing.
        fifoMade = ::mkfifo(QFile::encodeName(root.file(QStringLiteral("lampiran/pipa.pdf"))).constData(), 0600) == 0;
    }

    // Runs one cell through column mode, with data.xlsx as the workbook. An empty attachmentFolder
    // makes the workbook's folder the base.
    QList<EmailService::AttachmentCheck> check(const QString& cell, const QString& attachmentFolder)
    {
        EmailRowData row;
        row.set(QStringLiteral("Berkas"), CellValue::text(cell));
        EmailTemplate t;
        t.useDynamicAttachment = true;
        t.dynamicAttachmentColumn = QStringLiteral("Berkas");
        t.dynamicAttachmentFolder = attachmentFolder;
        return EmailService::checkAttachments(row, t, root.file(QStringLiteral("data.xlsx")));
    }

    // The test framework builds a new fixture object for each test, so every test gets its own
    // tree.
    test::TempDir root;
    QString folder;
    bool fifoMade = false;
};

TEST_F(AttachmentFolder, PerRowPathsStayInsideTheBaseFolder)
{
    using P = EmailService::AttachmentProblem;
    // Paths are judged by where they lead: sub/../ok.pdf is accepted because it ends inside, and
    // tautan.pdf is refused although its own name lies inside.
    const struct {
        const char* cell;
        P expected;
    } cases[] = {
        {"ok.pdf", P::none},
        {"sub/../ok.pdf", P::none},
        {"sub/dalam.pdf", P::none},
        {"tautan-dalam.pdf", P::none},
        {"../rahasia.txt", P::outsideFolder},
        {"../../../../../../etc/passwd", P::outsideFolder},
        {"/etc/passwd", P::outsideFolder},
        {"/proc/self/environ", P::outsideFolder},
        {"tautan.pdf", P::outsideFolder}, // a link that leads out
        {"hilang.pdf", P::missing},
        {"sub", P::notRegularFile},
        {"pipa.pdf", P::notRegularFile},
    };
    for (const auto& c : cases) {
        if (QByteArray(c.cell) == "pipa.pdf" && !fifoMade)
            continue;
        const auto checks = check(QString::fromUtf8(c.cell), folder);
        // Has to stop the test on failure, because first() below must not be called on an empty
        // list.
        ASSERT_EQ(checks.size(), 1) << c.cell;
        EXPECT_EQ(int(checks.first().problem), int(c.expected)) << c.cell;
        EXPECT_TRUE(checks.first().perRow);
    }
    // An absolute path inside the folder is fine.
    EXPECT_TRUE(check(folder + QStringLiteral("/ok.pdf"), folder).first().found());
}

TEST_F(AttachmentFolder, WithoutAFolderTheWorkbookFolderIsTheBase)
{
    // rahasia.txt was refused with lampiran as the base; here the base is the folder of data.xlsx,
    // so the same file is found.
    const auto inside = check(QStringLiteral("lampiran/ok.pdf; rahasia.txt"), QString());
    ASSERT_EQ(inside.size(), 2);
    EXPECT_TRUE(inside[0].found());
    EXPECT_EQ(inside[0].path, root.file(QStringLiteral("lampiran/ok.pdf")));
    EXPECT_TRUE(inside[1].found());
    // The test creates no such file, yet the answer is outsideFolder and not missing.
    EXPECT_EQ(check(QStringLiteral("../x.txt"), QString()).first().problem, EmailService::AttachmentProblem::outsideFolder);
}

TEST_F(AttachmentFolder, StaticFilesMustBeRegularAndTheNoteNamesWhatIsLeftOut)
{
    EmailTemplate t;
    t.attachmentPaths = {root.file(QStringLiteral("rahasia.txt")), QStringLiteral("/dev/zero"),
                         QStringLiteral("/proc/self/environ"), root.file(QStringLiteral("tidak_ada.pdf"))};
    // No row values and no workbook path are given: static paths are absolute and need no base
    // folder.
    const auto checks = EmailService::checkAttachments(EmailRowData(), t, QString());
    ASSERT_EQ(checks.size(), 4);
    EXPECT_TRUE(checks[0].found()); // the user's own pick may lie anywhere
    EXPECT_EQ(checks[1].problem, EmailService::AttachmentProblem::notRegularFile);
    // On Linux this entry reports itself as a regular file of size 0, so looking at the file type
    // alone would not give this result.
    EXPECT_EQ(checks[2].problem, EmailService::AttachmentProblem::notRegularFile);
    EXPECT_EQ(checks[3].problem, EmailService::AttachmentProblem::missing);
    // The note shows file names without their folders, keeps the order of the checks and skips the
    // one that was found. With only that one passed in, the note is empty.
    EXPECT_EQ(EmailService::missingAttachmentsNote(checks),
              QStringLiteral("Lampiran tidak ditemukan: zero (bukan berkas biasa); environ (bukan berkas biasa); "
                             "tidak_ada.pdf (tidak ditemukan)"));
    EXPECT_TRUE(EmailService::missingAttachmentsNote(checks.mid(0, 1)).isEmpty());
}

TEST_F(AttachmentFolder, MessagesOverTheSizeLimitAreNotBuilt)
{
    QFile big(root.file(QStringLiteral("lampiran/besar.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Leaves room for 5 more bytes. ok.pdf takes 3, so the pair fits; adding the 6 bytes of
    // rahasia.txt brings the sum to 4 over the limit. The limit thus applies to the total, not to
    // a single file.
    ASSERT_TRUE(big.resize(EmailService::maxAttachmentBytes - 5)); // sparse: no disk used
    big.close();
    SmtpConfig config;
    config.username = QStringLiteral("me@example.com");
    const QString small = root.file(QStringLiteral("lampiran/ok.pdf"));
    EXPECT_EQ(EmailService::_buildMessage(config, QStringLiteral("a@b.co"), {}, {}, false, {}, {}, {big.fileName(), small})
                  .attachments.size(),
              2); // 25 MB less 2 bytes
    // Catches by hand because the sentence is checked too: it has to tell the user the limit.
    try {
        EmailService::_buildMessage(config, QStringLiteral("a@b.co"), {}, {}, false, {}, {}, {big.fileName(), small, root.file(QStringLiteral("rahasia.txt"))});
        FAIL() << "over the limit";
    } catch (const VordaError& e) {
        EXPECT_TRUE(e.sentence().contains(QStringLiteral("25 MB"))) << e.sentence().toStdString();
    }
}

TEST(HtmlValues, RowValuesAreTextInAnHtmlBody)
{
    EmailRowData row;
    // Holds the five characters that need escaping and both kinds of line break. Each break
    // becomes one space, so the CR LF pair must not leave two.
    row.set(QStringLiteral("Nama"), CellValue::text(QStringLiteral("<a href=\"http://x\">Ani</a> & 'Co'\r\nBaris\ndua")));
    row.set(QStringLiteral("ID"), CellValue::integer(7));
    const QString tpl = QStringLiteral("<p><b>{Nama}</b> #{ID}</p>");
    // The tags of the template stay live while those from the cell turn into visible text, so
    // escaping has to happen per value and not on the finished body.
    EXPECT_EQ(EmailService::renderTemplateHtml(tpl, row),
              QStringLiteral("<p><b>&lt;a href=&quot;http://x&quot;&gt;Ani&lt;/a&gt; &amp; &#39;Co&#39; Baris dua</b> #7</p>"));
    EXPECT_EQ(EmailService::renderTemplate(QStringLiteral("{ID}: {Nama}"), row).left(4), QStringLiteral("7: <"));
    EmailTemplate t;
    t.subject = QStringLiteral("Halo {Nama}");
    t.body = tpl;
    t.isHtml = true;
    const EmailService::RowMessage m = EmailService::prepareRowMessage(t, row, QString());
    EXPECT_TRUE(m.subject.startsWith(QStringLiteral("Halo <a href"))); // a subject is plain text
    EXPECT_FALSE(m.body.contains(QStringLiteral("<a ")));
    // The same template sent as plain text must show the cell as typed; escaping there would put
    // entities in front of the reader.
    t.isHtml = false;
    EXPECT_TRUE(EmailService::prepareRowMessage(t, row, QString()).body.contains(QStringLiteral("<a href")));
}

TEST(MessageStream, AttachmentsComeInSlicesThatDecodeToTheFile)
{
    test::TempDir dir;
    QByteArray bytes;
    for (int i = 0; i < 200000; ++i)
        bytes.append(char((i * 31) % 251));
    MailMessage m;
    m.fromAddress = QStringLiteral("me@example.com");
    m.to = QStringList{QStringLiteral("a@b.co")};
    m.body = QStringLiteral("isi");
    m.attachments.append(MailAttachment{dir.write(QStringLiteral("a.bin"), bytes), QStringLiteral("application/octet-stream"),
                                        QStringLiteral("a.bin")});
    mime::MessageStream stream(m, QDateTime::currentDateTime());
    QByteArray all;
    int chunks = 0;
    // An empty chunk marks the end of the stream. 200000 bytes become 266668 base64 characters
    // before line breaks, so with the size bound below the message has to arrive in several
    // pieces.
    for (QByteArray chunk = stream.nextChunk(); !chunk.isEmpty(); chunk = stream.nextChunk(), ++chunks) {
        EXPECT_LE(chunk.size(), 80 * 1024 + 8192) << "a slice, not the whole file";
        all += chunk;
    }
    EXPECT_GT(chunks, 4);
    // The marker is 37 characters long, so start is the first base64 character. If the marker is
    // absent, indexOf gives -1 and start is 36, which the assertion below catches.
    const qsizetype start = all.indexOf("Content-Transfer-Encoding: base64\r\n\r\n") + 37;
    // The boundary has '-' and '_', which are not in the base64 alphabet used here, so the search
    // cannot stop inside the data.
    const qsizetype end = all.indexOf("--=_vorda_", start);
    ASSERT_GT(start, 37);
    QByteArray encoded = all.mid(start, end - start);
    for (const QByteArray& line : encoded.split('\n'))
        EXPECT_LE(line.size(), 77);
    encoded.replace("\r\n", "");
    EXPECT_EQ(QByteArray::fromBase64(encoded), bytes);

    m.attachments.append(MailAttachment{QStringLiteral("/dev/zero"), QStringLiteral("application/octet-stream"),
                                        QStringLiteral("zero")});
    // The refusal has to come from the constructor, before a chunk is asked for: /dev/zero never
    // ends, so reading it would not finish.
    EXPECT_THROW({ mime::MessageStream refused(m, QDateTime::currentDateTime()); }, VordaError);
}


} // namespace
} // namespace vorda
