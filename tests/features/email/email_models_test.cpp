/*
 * Pins the rules of the e-mail records: how templates, SMTP settings, row filters, status
 * write-back and drafts are written to JSON and read back, how a password is cleaned for each
 * provider, which rows a filter lets through, and when sending may start. The writing test
 * compares keys in order and then reads the result back. Reading, passwords and filters are tables
 * of named cases, each run by a small parameterised test. The last test covers copying of the
 * screen state and the conditions it must meet.
 */
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/utils/vorda_error.h"
#include "features/email/models/email_state.h"

namespace vorda {
namespace {

// Lists the keys in the order the object gives them, so comparing with a fixed list checks the
// order as well as the names.
std::vector<std::string> keysOf(const Json& j)
{
    std::vector<std::string> keys;
    for (const auto& item : j.items())
        keys.push_back(item.key());
    return keys;
}

EmailRowData rowOf(std::initializer_list<std::pair<const char*, CellValue>> cells)
{
    EmailRowData row;
    for (const auto& [k, v] : cells)
        row.set(QString::fromUtf8(k), v);
    return row;
}

// Each record is changed away from its defaults in a few fields, written, and compared as JSON
// after being read back. Adding or moving a field means changing the key list here.
TEST(EmailRecordsJson, KeysInFieldOrderAndRoundTrip)
{
    EmailTemplate t;
    t.subject = QStringLiteral("S {A}");
    t.cc = QStringLiteral("a@b.co");
    t.isHtml = true;
    t.attachmentPaths = {QStringLiteral("/x/y.pdf")};
    t.useDynamicAttachment = true;
    t.dynamicAttachmentMode = QStringLiteral("pattern");
    EXPECT_EQ(keysOf(t.toJson()),
              (std::vector<std::string>{"subject", "cc", "bcc", "body", "isHtml", "attachmentPaths", "useDynamicAttachment",
                                        "dynamicAttachmentMode", "dynamicAttachmentColumn", "dynamicAttachmentFolder",
                                        "dynamicAttachmentPattern"}));
    // Goes through text and back, as a stored file would, instead of handing the JSON object
    // straight over.
    const EmailTemplate back = EmailTemplate::fromJson(Json::parse(t.toJson().dump()));
    EXPECT_EQ(back.toJson(), t.toJson());

    SmtpConfig s;
    s.password = QStringLiteral("secret");
    s.providerType = SmtpProviderType::custom;
    const Json sj = s.toJson();
    EXPECT_EQ(keysOf(sj), (std::vector<std::string>{"providerType", "host", "port", "isSsl", "isTls", "username",
                                                    "senderName", "senderEmail"}));
    // Searches the whole text and not just the keys, so the password cannot turn up under another
    // name either.
    EXPECT_EQ(sj.dump().find("secret"), std::string::npos);
    EXPECT_EQ(sj["providerType"], "custom");
    EXPECT_EQ(SmtpConfig::fromJson(sj).toJson(), sj);

    RowFilterConfig f;
    f.operator_ = RowFilterOperator::lessThanOrEqual;
    EXPECT_EQ(keysOf(f.toJson()), (std::vector<std::string>{"isEnabled", "column", "operator", "targetValue"}));
    EXPECT_EQ(f.toJson()["operator"], "lessThanOrEqual");
    EXPECT_EQ(RowFilterConfig::fromJson(f.toJson()).operator_, RowFilterOperator::lessThanOrEqual);

    ExcelStatusWritebackConfig w;
    // Set to false because a missing key reads as true; the round trip then fails if the value is
    // not really written.
    w.overwriteOriginalFile = false;
    EXPECT_EQ(keysOf(w.toJson()),
              (std::vector<std::string>{"isEnabled", "isNewColumn", "newColumnName", "includeTimestamp",
                                        "timestampColumnName", "existingColumnName", "successText", "failedPrefix",
                                        "overwriteOriginalFile"}));
    EXPECT_EQ(ExcelStatusWritebackConfig::fromJson(w.toJson()).toJson(), w.toJson());

    EmailDraftModel d;
    d.id = QStringLiteral("17");
    // Has a millisecond part because the written form keeps three decimals and carries no time
    // zone.
    d.createdAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 123));
    d.updatedAt = d.createdAt.addSecs(60);
    d.selectedFilePath = QStringLiteral("/d/a.xlsx");
    d.headerRow = 3;
    const Json dj = d.toJson();
    EXPECT_EQ(keysOf(dj), (std::vector<std::string>{"id", "title", "createdAt", "updatedAt", "template", "rowFilter",
                                                    "writebackConfig", "selectedFilePath", "selectedFileName",
                                                    "selectedSheetName", "headerRow", "emailColumnName", "nameColumnName"}));
    EXPECT_EQ(dj["createdAt"], "2026-03-05T14:07:09.123");
    // A value that is not set is written as null and its key stays, which keeps the list of keys
    // the same for each draft.
    EXPECT_TRUE(dj["selectedSheetName"].is_null());
    const EmailDraftModel db = EmailDraftModel::fromJson(dj);
    EXPECT_EQ(db.createdAt, d.createdAt);
    EXPECT_EQ(db.toJson(), dj);
}

// Each case carries its own check, since the records under test have different types and share no
// common result to compare.
struct ReadCase {
    const char* name;
    std::function<bool()> check;
};

// Rows print by name (their padding bytes are no value).
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class EmailRecordsRead : public testing::TestWithParam<ReadCase> {};

TEST_P(EmailRecordsRead, FollowsTheKeyRules)
{
    EXPECT_TRUE(GetParam().check());
}

Json j(const char* text)
{
    return Json::parse(text);
}

// Only a VordaError counts as raising. Another kind of exception passes through and fails the
// test, so a reader has to turn bad input into the app's own error.
bool raises(const std::function<void()>& f)
{
    try {
        f();
    } catch (const VordaError&) {
        return true;
    }
    return false;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmailRecordsRead,
    testing::Values(
        ReadCase{"TemplateWithoutSubjectOrBodyReadsEmpty",
                 [] {
                     // An object without keys reads with an empty subject and body, while the
                     // attachment mode and pattern still get their defaults.
                     const auto t = EmailTemplate::fromJson(j("{}"));
                     return t.subject.isEmpty() && t.body.isEmpty() && t.dynamicAttachmentMode == QStringLiteral("column")
                         && t.dynamicAttachmentPattern == QStringLiteral("{ID}.pdf") && !t.isHtml;
                 }},
        ReadCase{"TemplateTextFormsAndTrueOnlyWhenTrue",
                 [] {
                     // Text fields accept other values in their text form, so 12 becomes "12", and
                     // list items likewise. A flag is stricter: the text "true" does not switch
                     // HTML on.
                     const auto t = EmailTemplate::fromJson(j(R"({"subject":12,"isHtml":"true","attachmentPaths":[1,"a"]})"));
                     return t.subject == QStringLiteral("12") && !t.isHtml
                         && t.attachmentPaths == QStringList{QStringLiteral("1"), QStringLiteral("a")};
                 }},
        ReadCase{"TemplateAttachmentsNotAnArrayRaise",
                 [] { return raises([] { EmailTemplate::fromJson(j(R"({"attachmentPaths":"a"})")); }); }},
        ReadCase{"SmtpIsSslAbsentTrueFalseFalseTextFalse",
                 [] {
                     // A missing key means SSL is on, but a key that is present must be a real
                     // true: the text "true" reads as off.
                     return SmtpConfig::fromJson(j("{}")).isSsl && !SmtpConfig::fromJson(j(R"({"isSsl":false})")).isSsl
                         && !SmtpConfig::fromJson(j(R"({"isSsl":"true"})")).isSsl;
                 }},
        ReadCase{"SmtpDefaultsAndUnknownProvider",
                 [] {
                     // An unknown provider falls back to gmail and the port loses its fraction,
                     // 587.9 giving 587. A port written as text is a different matter and raises,
                     // as a later case shows.
                     const auto s = SmtpConfig::fromJson(j(R"({"providerType":"hotmail","port":587.9})"));
                     return s.providerType == SmtpProviderType::gmail && s.port == 587 && s.host == SmtpConfig::defaultHost
                         && s.senderName == QStringLiteral("Vorda Sender") && s.password.isEmpty();
                 }},
        ReadCase{"SmtpReadsAPasswordStillInTheFile",
                 [] { return SmtpConfig::fromJson(j(R"({"password":"pw"})")).password == QStringLiteral("pw"); }},
        ReadCase{"SmtpPortNotANumberRaises", [] { return raises([] { SmtpConfig::fromJson(j(R"({"port":"465"})")); }); }},
        ReadCase{"FilterUnknownOperatorIsEquals",
                 [] { return RowFilterConfig::fromJson(j(R"({"operator":"between"})")).operator_ == RowFilterOperator::equals; }},
        ReadCase{"WritebackWithoutIsEnabledIsDisabled",
                 [] {
                     // An empty object reads as disabled. This differs from a draft that has no
                     // write-back object at all, which gets a default with write-back enabled.
                     const auto w = ExcelStatusWritebackConfig::fromJson(j("{}"));
                     return !w.isEnabled && w.isNewColumn && w.includeTimestamp && w.overwriteOriginalFile
                         && w.newColumnName == QStringLiteral("Status_Kirim_Email");
                 }},
        ReadCase{"WritebackStrictBoolsRaise",
                 [] {
                     return raises([] { ExcelStatusWritebackConfig::fromJson(j(R"({"isNewColumn":1})")); })
                         && raises([] { ExcelStatusWritebackConfig::fromJson(j(R"({"includeTimestamp":"no"})")); })
                         && raises([] { ExcelStatusWritebackConfig::fromJson(j(R"({"overwriteOriginalFile":[]})")); });
                 }},
        ReadCase{"DraftMissingKeys",
                 [] {
                     // A fixed "now" is passed in so the fallback can be compared exactly; it
                     // replaces both the unreadable creation time and the missing update time. A
                     // template that is not an object gives the default one, with its default
                     // subject, unlike "{}", which gives an empty subject.
                     const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
                     const auto d = EmailDraftModel::fromJson(j(R"({"createdAt":"yesterday","template":5})"), now);
                     return d.id.isEmpty() && d.title == QStringLiteral("Untitled Draft") && d.createdAt == now
                         && d.updatedAt == now && d.template_.subject == EmailTemplate::defaultSubject
                         && d.writebackConfig.isEnabled && d.headerRow == 1 && !d.selectedFilePath;
                 }},
        ReadCase{"DraftMicrosecondTimesParse",
                 [] {
                     // Six decimals are accepted and cut to milliseconds: .123456 becomes 123.
                     const auto d = EmailDraftModel::fromJson(j(R"({"updatedAt":"2026-03-05T14:07:09.123456"})"));
                     return d.updatedAt == QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 123));
                 }},
        ReadCase{"DraftHeaderRowNotANumberRaises",
                 [] { return raises([] { EmailDraftModel::fromJson(j(R"({"headerRow":"2"})")); }); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct PasswordCase {
    const char* name;
    SmtpProviderType provider;
    const char* typed;
    const char* sent;
};

// Rows print by name (their padding bytes are no value).
void PrintTo(const PasswordCase& c, std::ostream* os)
{
    *os << c.name;
}

class SmtpPassword : public testing::TestWithParam<PasswordCase> {};

// Checks what is sent to the server and leaves open what is stored, since the typed text stays in
// the password field of the record.
TEST_P(SmtpPassword, IsSanitizedPerProvider)
{
    SmtpConfig s;
    s.providerType = GetParam().provider;
    s.password = QString::fromUtf8(GetParam().typed);
    s.username = QStringLiteral("me@x.co");
    EXPECT_EQ(s.sanitizedPassword(), QString::fromUtf8(GetParam().sent));
}

// For Gmail and Yahoo the blanks inside go too, so "ab cd" becomes "abcd". For Outlook and custom
// servers a blank may belong to the password, so only the ends are trimmed and " ab cd " becomes
// "ab cd".
INSTANTIATE_TEST_SUITE_P(Cases, SmtpPassword,
                         testing::Values(PasswordCase{"Gmail", SmtpProviderType::gmail, " abcd efgh\tijkl  mnop ", "abcdefghijklmnop"},
                                         PasswordCase{"Yahoo", SmtpProviderType::yahoo, "ab cd", "abcd"},
                                         PasswordCase{"Outlook", SmtpProviderType::outlook, " ab cd ", "ab cd"},
                                         PasswordCase{"Custom", SmtpProviderType::custom, "\tab cd\n", "ab cd"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Starts from a valid configuration and spoils one field at a time in a copy, so each line shows
// that this field alone is enough to refuse it. Text made only of blanks counts as missing.
TEST(SmtpConfigValid, NeedsHostPortLoginPasswordAndSender)
{
    SmtpConfig s;
    s.username = QStringLiteral("me@x.co");
    s.password = QStringLiteral("pw");
    EXPECT_TRUE(s.isValid());
    EXPECT_FALSE(s.copyWith({.password = QStringLiteral("   ")}).isValid());
    EXPECT_FALSE(s.copyWith({.host = QStringLiteral(" ")}).isValid()); // tested even for gmail
    EXPECT_FALSE(s.copyWith({.port = 0}).isValid());
    EXPECT_FALSE(s.copyWith({.username = QStringLiteral(" ")}).isValid());
}

// One filter rule against one cell. The column and target are given as a user would type them, and
// the cell keeps its own type, so numbers and texts can be mixed.
struct FilterCase {
    const char* name;
    RowFilterOperator op;
    const char* column;
    const char* target;
    CellValue cell;
    bool expected;
};

// Rows print by name (their padding bytes are no value).
void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class RowFilterMatches : public testing::TestWithParam<FilterCase> {};

TEST_P(RowFilterMatches, Rule)
{
    const FilterCase& c = GetParam();
    RowFilterConfig f;
    f.isEnabled = true;
    f.column = QString::fromUtf8(c.column);
    f.operator_ = c.op;
    f.targetValue = QString::fromUtf8(c.target);
    // The key has blanks around it and is in lower case, so the cases asking for "Kota" also prove
    // that the lookup ignores both. The first cell is there to be passed over.
    const EmailRowData row = rowOf({{"Nama", CellValue::text(QStringLiteral("Ani"))}, {" kota ", c.cell}});
    EXPECT_EQ(f.matches(row), c.expected);
}

// Order comparisons use numbers when both sides read as numbers: 10 is greater than "9", though as
// text it would come first, and 999.5 is less than "1e3". If one side is not a number they compare
// as text, so "abc" is greater than "1". An empty target matches only blank cells for equals but
// matches any cell for contains, and a cell of blanks counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowFilterMatches,
    testing::Values(
        FilterCase{"EqualsIgnoresCaseAndSpaces", RowFilterOperator::equals, "Kota", " BANDUNG ", CellValue::text(QStringLiteral(" bandung")), true},
        FilterCase{"EqualsEmptyTargetOnlyBlank", RowFilterOperator::equals, "kota", "", CellValue::text(QStringLiteral("x")), false},
        FilterCase{"EqualsEmptyTargetBlankCell", RowFilterOperator::equals, "kota", "", CellValue(), true},
        FilterCase{"NotEquals", RowFilterOperator::notEquals, "Kota", "lunas", CellValue::text(QStringLiteral("Lunas")), false},
        FilterCase{"ContainsEmptyTargetMatchesAll", RowFilterOperator::contains, "Kota", "", CellValue::text(QStringLiteral("x")), true},
        FilterCase{"NotContains", RowFilterOperator::notContains, "Kota", "ND", CellValue::text(QStringLiteral("Bandung")), false},
        FilterCase{"GreaterThanReadsThousands", RowFilterOperator::greaterThan, "Kota", "1,000", CellValue::text(QStringLiteral("1,500")), true},
        FilterCase{"GreaterThanNumbersNotTexts", RowFilterOperator::greaterThan, "Kota", "9", CellValue::integer(10), true},
        FilterCase{"RealCellAndExponentTarget", RowFilterOperator::lessThan, "Kota", "1e3", CellValue::real(999.5), true},
        FilterCase{"TextsCompareInCodeUnitOrder", RowFilterOperator::greaterThan, "Kota", "1", CellValue::text(QStringLiteral("abc")), true},
        FilterCase{"GreaterOrEqualOnEqualNumbers", RowFilterOperator::greaterThanOrEqual, "Kota", "+5", CellValue::text(QStringLiteral("5.0")), true},
        FilterCase{"LessOrEqualText", RowFilterOperator::lessThanOrEqual, "Kota", "b", CellValue::text(QStringLiteral("B")), true},
        FilterCase{"InfinityIsNoNumber", RowFilterOperator::lessThan, "Kota", "2", CellValue::text(QStringLiteral("inf")), false},
        FilterCase{"IsNotEmpty", RowFilterOperator::isNotEmpty, "Kota", "ignored", CellValue::text(QStringLiteral("  ")), false},
        FilterCase{"IsEmpty", RowFilterOperator::isEmpty, "Kota", "ignored", CellValue(), true},
        FilterCase{"MissingColumnIsEmptyCell", RowFilterOperator::isEmpty, "Alamat", "", CellValue::text(QStringLiteral("x")), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The row holds both "Kota" and "kota". The exact key is taken even though its cell is empty, so
// the filled cell under the other spelling must not rescue the row.
TEST(RowFilterMatchesLookup, ExactKeyWinsEvenWhenEmptyAndOffMeansAll)
{
    RowFilterConfig f;
    f.column = QStringLiteral("Kota");
    f.operator_ = RowFilterOperator::isNotEmpty;
    const EmailRowData row = rowOf({{"Kota", CellValue()}, {"kota", CellValue::text(QStringLiteral("x"))}});
    EXPECT_TRUE(f.matches(row)); // off
    f.isEnabled = true;
    EXPECT_FALSE(f.matches(row)); // exact "Kota" is empty; does not look further
    // With a blank column name the filter lets the row through although it is switched on, as
    // there is nothing to test.
    EXPECT_TRUE(f.copyWith({.column = QStringLiteral("  ")}).matches(row));
    EXPECT_EQ(RowFilterOperator(RowFilterOperator::notEquals).label(), QStringLiteral("Tidak sama dengan (!=)"));
    EXPECT_EQ(RowFilterOperator::values().size(), 10);
    EXPECT_EQ(RowFilterOperator::values().last().label(), QStringLiteral("Kosong / Blank"));
}

// First the copying: a value left out is kept, and a clear flag is needed to empty an optional.
// Then the start conditions, again by spoiling one part of a ready state at a time.
TEST(EmailStateRules, CopyFlagsAndStartConditions)
{
    EmailState s;
    s = s.copyWith({.testConnectionResult = QStringLiteral("ok"), .testConnectionSuccess = true,
                    .statusMessage = QStringLiteral("m"), .activeDraftId = QStringLiteral("1"),
                    .activeDraftTitle = QStringLiteral("t")});
    // The clear flag wins over a value given in the same call, so "ignored" is not stored.
    // Clearing the test result drops its success flag too, and clearing the draft drops both its
    // id and its title.
    const EmailState cleared = s.copyWith({.testConnectionResult = QStringLiteral("ignored"), .clearTestResult = true,
                                           .clearStatus = true, .clearActiveDraft = true});
    EXPECT_FALSE(cleared.testConnectionResult);
    EXPECT_FALSE(cleared.testConnectionSuccess);
    EXPECT_FALSE(cleared.statusMessage);
    EXPECT_FALSE(cleared.activeDraftId);
    EXPECT_FALSE(cleared.activeDraftTitle);
    EXPECT_EQ(s.copyWith({}).statusMessage, QStringLiteral("m"));

    EXPECT_FALSE(s.hasValidData());
    EmailRecipientItem r;
    r.status = EmailSendStatus::skipped;
    // The smallest state that may send: a table, an e-mail column, a login with password on top of
    // the SMTP defaults, and one recipient. The template is left at its default, which has a
    // subject.
    EmailState ready = s.copyWith({.currentTableData = TableData(), .selectedEmailColumn = QStringLiteral("Email"),
                                   .smtpConfig = SmtpConfig().copyWith({.username = QStringLiteral("u@x.co"),
                                                                        .password = QStringLiteral("p")}),
                                   .recipients = QList<EmailRecipientItem>{r}});
    EXPECT_TRUE(ready.hasValidData());
    EXPECT_TRUE(ready.canStartSend()); // every recipient skipped still counts
    // The progress record and the separate run flag below each block a second start on their own,
    // so both have to be cleared before sending can begin again.
    EXPECT_FALSE(ready.copyWith({.progress = EmailSendProgress().copyWith({.isRunning = true})}).canStartSend());
    EXPECT_FALSE(ready.copyWith({.isSendRunActive = true}).canStartSend());
    // A template read from an empty object has neither subject nor body, which is enough to refuse
    // the start.
    EXPECT_FALSE(ready.copyWith({.template_ = EmailTemplate::fromJson(Json::object())}).canStartSend());
}

} // namespace
} // namespace vorda
