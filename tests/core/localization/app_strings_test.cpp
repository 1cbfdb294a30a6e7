/*
 * Checks the language codes and the table of interface texts, in Indonesian and English. Language
 * codes and a sample of texts run as parameterised cases, each compared exactly with a literal.
 * The remaining tests walk the member list from test::allStringsMembers() and look for blank
 * texts, texts shared by both languages and duplicated entries. An AppStrings value is built from
 * nothing but a language, so the tests share no state and can run in any order. A change to a
 * wording or to the set of members has to be matched by the literals, the count or the name list
 * here.
 */
#include "core/localization/app_strings.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "core/localization/app_language.h"
#include "core/localization/all_strings_members.h"

namespace vorda {
namespace {

// Turns a QString into UTF-8 bytes, so that it compares directly with the narrow literals here and
// a failed check prints readable text, including the emoji and arrows.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

// One language code and the language it must give. The name becomes the suffix of the generated
// test, so it must be unique within the suite and hold only letters, digits and underscores.
struct CodeCase {
    const char* name;
    QString code;
    AppLanguage expected;
};

// GoogleTest finds this overload by argument-dependent lookup, which is why it sits in the
// namespace of the type. Without it a case would be listed as a dump of its raw bytes.
void PrintTo(const CodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class AppLanguageFromCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(AppLanguageFromCodeTest, OnlyExactlyEnIsEnglish)
{
    // No code is rejected: whatever is not recognised gives a language too, so a caller gets no
    // sign that the code was unknown.
    EXPECT_EQ(AppLanguage::fromCode(GetParam().code), GetParam().expected);
}

// Indonesian is the fallback. The match neither folds case nor trims nor cuts off a region: "EN",
// " en" and "en-US" all give Indonesian, as do the unrelated "fr" and the empty code.
INSTANTIATE_TEST_SUITE_P(Codes, AppLanguageFromCodeTest,
                         ::testing::Values(CodeCase{"En", QStringLiteral("en"), AppLanguage::en},
                                           CodeCase{"Id", QStringLiteral("id"), AppLanguage::id},
                                           CodeCase{"UpperCaseEn", QStringLiteral("EN"), AppLanguage::id},
                                           CodeCase{"EnUs", QStringLiteral("en-US"), AppLanguage::id},
                                           CodeCase{"PaddedEn", QStringLiteral(" en"), AppLanguage::id},
                                           CodeCase{"French", QStringLiteral("fr"), AppLanguage::id},
                                           CodeCase{"Empty", QString(), AppLanguage::id}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppLanguageTest, DescribesBothLanguages)
{
    const AppLanguage indonesian = AppLanguage::id;
    const AppLanguage english = AppLanguage::en;
    EXPECT_EQ(utf8(indonesian.languageCode()), "id");
    EXPECT_EQ(utf8(english.languageCode()), "en");
    EXPECT_EQ(utf8(indonesian.displayName()), "Bahasa Indonesia");
    EXPECT_EQ(utf8(english.displayName()), "English");
    EXPECT_EQ(utf8(indonesian.shortLabel()), "ID");
    EXPECT_EQ(utf8(english.shortLabel()), "EN");
    EXPECT_EQ(utf8(indonesian.flag()), "🇮🇩");
    EXPECT_EQ(utf8(english.flag()), "🇺🇸");
    // A default-constructed language is Indonesian, the same value that an unknown code falls back
    // to.
    EXPECT_EQ(AppLanguage(), AppLanguage::id);
}

// One member call with its exact text in both languages. The call is wrapped in a function taking
// the strings object, so members with different parameters fit in one table and the same arguments
// serve both languages.
struct TextCase {
    const char* name;
    std::function<QString(const AppStrings&)> text;
    const char* indonesian;
    const char* english;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class AppStringsTextTest : public ::testing::TestWithParam<TextCase> {};

// Runs the same call against two separate strings objects. The comparison is byte for byte, so a
// lost trailing blank or a changed bullet, quote or emoji fails.
TEST_P(AppStringsTextTest, GivesTheExactTextInEachLanguage)
{
    EXPECT_EQ(utf8(GetParam().text(AppStrings(AppLanguage::id))), GetParam().indonesian);
    EXPECT_EQ(utf8(GetParam().text(AppStrings(AppLanguage::en))), GetParam().english);
}

// The samples are picked for what is easily damaged in editing: blanks at the end of a label,
// quotes, symbols outside ASCII, markup and the order of arguments. For example recipientCount(1,
// 20) must read "Recipient 1 of 20"; swapped arguments would give "Recipient 20 of 1". Markup is
// passed through unescaped, so "<b>x</b>" comes back as it went in.
INSTANTIATE_TEST_SUITE_P(
    Samples, AppStringsTextTest,
    ::testing::Values(
        TextCase{"NavFile", [](const AppStrings& s) { return s.navFile(); }, "Berkas", "Files"},
        TextCase{"AddNSheets", [](const AppStrings& s) { return s.addNSheets(3); }, "Tambahkan 3 Sheet",
                 "Add 3 Sheets"},
        TextCase{"FileDetails", [](const AppStrings& s) { return s.fileDetails(QStringLiteral("data.xlsx"), 2, 150); },
                 "data.xlsx • 2 Sheet • Total 150 baris data", "data.xlsx • 2 Sheets • Total 150 data rows"},
        // No group separators, whatever the locale.
        TextCase{"ReadyToMergeSummary", [](const AppStrings& s) { return s.readyToMergeSummary(3, 1200); },
                 "3 Sheet • Estimasi 1200 Baris", "3 Sheets • Est. 1200 Rows"},
        TextCase{"LargeNumbersStayPlain", [](const AppStrings& s) { return s.livePreviewStats(1234567, 12, 500000); },
                 "Total: 1234567 baris • 12 kolom (dari 500000 baris sumber)",
                 "Total: 1234567 rows • 12 cols (from 500000 source rows)"},
        TextCase{"ZeroCount", [](const AppStrings& s) { return s.fileCountLabel(0); }, "0 Berkas Dimuat",
                 "0 Files Loaded"},
        TextCase{"TrailingBlankPreset", [](const AppStrings& s) { return s.presetInUse(); }, "Preset Digunakan: ",
                 "Active Preset: "},
        TextCase{"TrailingBlankDelay", [](const AppStrings& s) { return s.sendDelayLabel(); }, "Jeda Kirim: ",
                 "Send Delay: "},
        TextCase{"TrailingBlankDuplicateRule", [](const AppStrings& s) { return s.duplicateRuleLabel(); },
                 "Aturan Simpan Duplikat: ", "Duplicate Retention Rule: "},
        TextCase{"BlankBeforeColon", [](const AppStrings& s) { return s.attachmentsPreview(); }, "Lampiran :",
                 "Attachments :"},
        TextCase{"JoinTypeColon", [](const AppStrings& s) { return s.joinTypeTitle(); },
                 "Tipe Relasi Penggabungan :", "Merge Relation Type :"},
        TextCase{"CheckMark", [](const AppStrings& s) { return s.headerValidBadge(4); }, "✅ Header Valid (4 Kolom)",
                 "✅ Valid Header (4 Columns)"},
        TextCase{"Sparkle", [](const AppStrings& s) { return s.bestHeaderDetectedBadge(2, 5); },
                 "✨ Baris 2 terdeteksi sebagai Header (5 kolom)", "✨ Row 2 detected as Header (5 columns)"},
        TextCase{"Warning", [](const AppStrings& s) { return s.selectMinTwoSheetsWarning(); },
                 "⚠️ Harap pilih minimal 2 sheet untuk dapat diekstrak menjadi berkas terpisah.",
                 "⚠️ Please select at least 2 sheets to extract into separate files."},
        TextCase{"Bulb", [](const AppStrings& s) { return s.splitSimulationRowCountNote(1000); },
                 "💡 Simulasi: Tiap blok warna pastel mewakili 1 potongan file/sheet berkapasitas maksimal 1000 baris.",
                 "💡 Simulation: Each pastel color block represents 1 output file/sheet chunk (max 1000 rows)."},
        TextCase{"Arrows", [](const AppStrings& s) { return s.swapSheetsTooltip(); },
                 "Tukar Posisi Sheet Utama ⇄ Sheet Referensi", "Swap Main Sheet ⇄ Reference Sheet"},
        TextCase{"QuotedArgument", [](const AppStrings& s) { return s.allSheetsInFile(QStringLiteral("Q1.xlsx"), 4); },
                 "+ Semua Sheet di \"Q1.xlsx\" (4)", "+ All Sheets in \"Q1.xlsx\" (4)"},
        TextCase{"QuotesInside", [](const AppStrings& s) { return s.writebackDialogSubtitle(); },
                 "Tulis status \"TERKIRIM\" atau \"GAGAL\" kembali ke berkas Excel/CSV setelah dikirim.",
                 "Write status \"SENT\" or \"FAILED\" back to Excel/CSV file after dispatch."},
        TextCase{"StartsWithQuote", [](const AppStrings& s) { return s.singleSheetWorkbookWarningDesc(); },
                 "Mode \"Pecah Sheet Workbook\" membutuhkan buku kerja Excel dengan minimal 2 sheet. Untuk berkas 1 "
                 "sheet atau CSV, silakan gunakan mode \"Pecah per Kategori\" atau \"Potong per Baris\".",
                 "\"Split Workbook Sheets\" mode requires an Excel workbook with at least 2 sheets. For single-sheet or "
                 "CSV files, please use \"Split by Category\" or \"Split by Row Count\"."},
        // The percentage arrives already formatted; only the words around it are added.
        TextCase{"PercentText", [](const AppStrings& s) { return s.categoryRowPercent(12, QStringLiteral("42,5")); },
                 "12 baris data (42,5%)", "12 data rows (42,5%)"},
        TextCase{"TextArgumentUnchanged", [](const AppStrings& s) { return s.sheetTooltip(QStringLiteral("<b>x</b>")); },
                 "Klik untuk melihat & mengedit <b>x</b>", "Click to view & edit <b>x</b>"},
        TextCase{"TwoNumbersInOrder", [](const AppStrings& s) { return s.recipientCount(1, 20); }, "Penerima 1 dari 20",
                 "Recipient 1 of 20"},
        TextCase{"Dimensions", [](const AppStrings& s) { return s.sheetDimensions(150, 6); }, "(150 baris, 6 kolom)",
                 "(150 rows, 6 cols)"},
        TextCase{"SameInBoth", [](const AppStrings& s) { return s.statusPillActive(QStringLiteral("Status Kirim")); },
                 "Status: Status Kirim", "Status: Status Kirim"},
        TextCase{"ColumnWidthMenu", [](const AppStrings& s) { return s.columnWidthMenu(); }, "Lebar Kolom",
                 "Column Width"},
        TextCase{"CertificateCount", [](const AppStrings& s) { return s.exportSuccessCount(25); },
                 "25 sertifikat berhasil dibuat dalam format PDF.",
                 "25 certificates generated successfully in PDF format."},
        TextCase{"HtmlTagsInText", [](const AppStrings& s) { return s.formatBreakTooltip(); }, "Pindah Baris (<br/>)",
                 "Line Break (<br/>)"},
        TextCase{"StartButton", [](const AppStrings& s) { return s.startEmailBlastButton(8); }, "KIRIM EMAIL BLAST (8)",
                 "START EMAIL BLAST (8)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppStringsTest, EveryMemberHasATextInBothLanguages)
{
    const auto members = test::allStringsMembers();
    // The count pins the size of the list, so an entry that drops out of it cannot silently escape
    // the checks below. Adding or removing a member means changing this number as well.
    EXPECT_EQ(members.size(), 419u);
    for (const auto& member : members) {
        // Trimming makes a text of blanks alone count as empty. The check does not stop at the
        // first failure, and the streamed name tells which member is at fault.
        EXPECT_FALSE(member.text(AppStrings(AppLanguage::id)).trimmed().isEmpty()) << member.name;
        EXPECT_FALSE(member.text(AppStrings(AppLanguage::en)).trimmed().isEmpty()) << member.name;
    }
}

// Catches an English text left in Indonesian (or the reverse) anywhere in the table.
TEST(AppStringsTest, ExactlyTheKnownMembersShareOneTextForBothLanguages)
{
    // Members whose two texts are meant to be equal. Some are equal only through their wording
    // with an argument, such as statusPillActive, which gives "Status: Status Kirim" in both
    // languages.
    const std::set<std::string> shared{
        "bodyEditorTabEdit", "statusPending",     "livePreviewTab",     "smtpPortLabel",      "columnWidthDefault",
        "antiJoinTitle",     "fullOuterJoinTitle", "innerJoinTitle",    "leftJoinTitle",      "lookupTableBadge",
        "primaryTableBadge", "modeJoinSubtitle",   "modeAppendSubtitle", "addQrCode",         "statusPillActive",
        "filterPillActive",  "splitFilterCount",   "mergeFilterCount"};
    std::set<std::string> same;
    for (const auto& member : test::allStringsMembers()) {
        if (member.text(AppStrings(AppLanguage::id)) == member.text(AppStrings(AppLanguage::en)))
            same.insert(member.name);
    }
    // Comparing whole sets works in both directions: a member that newly has equal texts fails,
    // and so does a listed name whose texts have come to differ or that has been renamed.
    EXPECT_EQ(same, shared);
}

// A member pasted with its neighbour's texts shows up as a pair of twins.
TEST(AppStringsTest, NoTwoMembersGiveTheSameTextsInBothLanguages)
{
    // Maps each pair of Indonesian and English texts to the member that first gave it. Both halves
    // must match to count as a clash, so two members may share a wording in one language as long
    // as the other language tells them apart.
    std::map<std::pair<std::string, std::string>, std::string> seen;
    std::vector<std::string> clashes;
    for (const auto& member : test::allStringsMembers()) {
        const auto key = std::make_pair(utf8(member.text(AppStrings(AppLanguage::id))),
                                        utf8(member.text(AppStrings(AppLanguage::en))));
        // The first holder stays in the map and later ones are reported against it. Three members
        // A, B and C with the same texts therefore give "A/B" and "A/C".
        if (auto it = seen.find(key); it != seen.end())
            clashes.push_back(it->second + "/" + member.name);
        else
            seen.emplace(key, member.name);
    }
    // Clashes are gathered first and printed together, so one run names every pair.
    EXPECT_TRUE(clashes.empty()) << ::testing::PrintToString(clashes);
}

} // namespace
} // namespace vorda
