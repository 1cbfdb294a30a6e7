/*
 * Pins down how the header row of a table is found, from a single label up to whole files. The
 * first tests fix which texts count as numbers, since the scoring of rows depends on that. The
 * next feed rows built in memory to the detector and compare the chosen row, its labels, the
 * verdict on row 1, the reason text and the confidence. The last write CSV and workbook files to a
 * temporary folder and await the same kind of result, including what gives the fallback and what
 * throws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/services/excel/header_detection.h"
#include "core/services/excel_service.h"
#include "core/utils/vorda_error.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

using namespace vorda;

namespace {

struct NumberCase {
    const char* name;
    const char* label;
    bool numeric;
};

// GoogleTest finds this through argument-dependent lookup and prints the case name in failures,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeaderNumberGrammar : public ::testing::TestWithParam<NumberCase> {};

TEST_P(HeaderNumberGrammar, ReadsTheLabel)
{
    EXPECT_EQ(header_detection::isNumericLabel(QString::fromUtf8(GetParam().label)), GetParam().numeric);
}

// Commas are dropped first, wherever they stand, so ",1,,2," reads as 12 while ",," leaves nothing
// and fails. What remains must match as a whole: at most one sign, then ASCII digits with at most
// one point and at least one digit, then optionally an exponent with digits of its own. NaN and
// Infinity count only in exactly this spelling, with or without a sign.
INSTANTIATE_TEST_SUITE_P(Labels, HeaderNumberGrammar,
    ::testing::Values(
        NumberCase{"integer", "42", true},
        NumberCase{"negative", "-1", true},
        NumberCase{"plus_sign", "+7", true},
        NumberCase{"leading_point", ".5", true},
        NumberCase{"trailing_point", "5.", true},
        NumberCase{"signed_leading_point", "-.5", true},
        NumberCase{"exponent", "1e5", true},
        NumberCase{"upper_exponent_negative", "1E-5", true},
        NumberCase{"fraction_and_signed_exponent", "1.5e+10", true},
        NumberCase{"thousands_comma", "1,234", true},
        NumberCase{"decimal_comma", "12,5", true},
        NumberCase{"commas_anywhere", ",1,,2,", true},
        NumberCase{"nan", "NaN", true},
        NumberCase{"signed_nan", "-NaN", true},
        NumberCase{"infinity", "Infinity", true},
        NumberCase{"signed_infinity", "+Infinity", true},
        NumberCase{"empty", "", false},
        NumberCase{"only_commas", ",,", false},
        NumberCase{"lone_point", ".", false},
        NumberCase{"lone_sign", "-", false},
        NumberCase{"double_sign", "--1", false},
        NumberCase{"exponent_without_mantissa", "e5", false},
        NumberCase{"exponent_without_digits", "1e", false},
        NumberCase{"exponent_sign_without_digits", "1e+", false},
        NumberCase{"fractional_exponent", "1e5.5", false},
        NumberCase{"two_points", "1.2.3", false},
        NumberCase{"hexadecimal", "0x1A", false},
        NumberCase{"short_inf", "inf", false},
        NumberCase{"lower_nan", "nan", false},
        NumberCase{"nan_payload", "nan(1)", false},
        NumberCase{"lower_infinity", "infinity", false},
        NumberCase{"word_after_nan", "NaNa", false},
        NumberCase{"inner_blank", "1 000", false},
        NumberCase{"underscore", "1_000", false},
        NumberCase{"arabic_indic_digits", "\xD9\xA1\xD9\xA2", false},
        NumberCase{"text", "Jumlah", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A row of cells from texts; "#n" makes an integer, "" an empty cell.
Row row(std::initializer_list<const char*> cells)
{
    Row out;
    for (const char* c : cells) {
        const QString text = QString::fromUtf8(c);
        // A text that itself begins with # cannot be built here, and a whole number must follow
        // the mark, since toLongLong gives 0 on failure: "#12" becomes the integer 12, but "#x"
        // would become 0.
        if (text.startsWith(u'#'))
            out.append(CellValue::integer(text.mid(1).toLongLong()));
        else
            out.append(CellValue::text(text));
    }
    return out;
}

// Expected reason when a row other than 1 is chosen, with the row counted from 1. The wording is
// the same when row 1 is blank or still passes as valid, so it says nothing about row1Valid.
QString bannerReason(int row)
{
    return QStringLiteral("Baris 1 terindikasi sebagai judul/banner. Baris ") + QString::number(row)
        + QStringLiteral(" terdeteksi memiliki label kolom terlengkap.");
}

// The count covers the non-empty cells of row 1, repeats and numbers included: "A", "a", "B" gives
// 3 although only two labels are distinct.
QString rowOneReason(int labels)
{
    return QStringLiteral("Baris 1 memiliki ") + QString::number(labels) + QStringLiteral(" label kolom yang valid.");
}

// One detector call and its full expected result. The table below fills the fields by position, so
// their order matters.
struct DetectCase {
    const char* name;
    QList<Row> rows;
    // Counted from 1, and 1 as well when no row qualifies.
    int headerRow;
    // Trimmed texts of the chosen row in column order. An empty cell keeps its place as an empty
    // string, so an index still points to the same column.
    QStringList headers;
    // Independent of headerRow: row 1 stays valid when its score is no more than 15 below the
    // best, even if a lower row is chosen.
    bool row1Valid;
    QString reason;
    // Score of the chosen row, held to at most 100, or 50 when no row qualifies.
    int confidence;
};

void PrintTo(const DetectCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeaderDetection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(HeaderDetection, ScoresTheRows)
{
    const DetectCase& c = GetParam();
    const HeaderDetectionResult result = ExcelService::detectHeaderRowFromRows(c.rows);
    EXPECT_EQ(result.headerRow, c.headerRow);
    EXPECT_EQ(result.headers, c.headers);
    EXPECT_EQ(result.isRow1Valid, c.row1Valid);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.confidence, c.confidence);
}

// Twenty rows that show where scoring stops. The fourteen single-cell rows are no candidates. Row
// 15 earns a position bonus of 1, which fits only if fifteen rows are scored, and row 16 matters
// just for holding a number. Rows 17 to 20 would each reach 75 + 50 = 125 before any bonus and
// beat the 66 of row 15.
QList<Row> sixteenthRowIsLookedAt()
{
    QList<Row> rows;
    for (int i = 1; i <= 14; ++i)
        rows.append(row({"catatan"}));
    rows.append(row({"a", "b"}));           // row 15: 30 + 20 + 15 + 1 = 66
    rows.append(row({"#1", "#2"}));         // row 16: numeric, so row 15 gets +15
    for (int i = 17; i <= 20; ++i)
        rows.append(row({"p", "q", "r", "s", "t"})); // would win if scored
    return rows;
}

// The expected confidences add up per row: 15 for each non-empty cell, 10 for each distinct text
// regardless of case, minus 23 for each numeric cell, plus 15 if the next row holds a number, plus
// the count of scored rows less the rows above. The banner row also loses 40 for its single value.
// Row 3 of the first case, with Ani, Bandung and 12 among four rows, gives 45 + 30 - 23 + 15 + 2 =
// 69. The Rows prefix keeps these cases in a suite apart from the plain HeaderDetection tests.
INSTANTIATE_TEST_SUITE_P(Rows, HeaderDetection,
    ::testing::Values(
        // Row 1: 15 + 10 - 40 + 4 = -11; row 2: 45 + 30 + 15 + 3 = 93; row 3: 69; row 4: 53.
        DetectCase{"banner_above_labels",
            {row({"Laporan Penjualan", "", ""}), row({"Nama", "Kota", "Jumlah"}), row({"Ani", "Bandung", "#12"}), row({"Budi", "Solo", "#7"})},
            2, {QStringLiteral("Nama"), QStringLiteral("Kota"), QStringLiteral("Jumlah")}, false, bannerReason(2), 93},
        DetectCase{"labels_in_row_one",
            {row({"Nama", "Kota", "Jumlah"}), row({"Ani", "Bandung", "#12"}), row({"Budi", "Solo", "#7"})},
            1, {QStringLiteral("Nama"), QStringLiteral("Kota"), QStringLiteral("Jumlah")}, true, rowOneReason(3), 93},
        // 45 + 30 - 69 + 15 + 2 = 23
        DetectCase{"numbers_only", {row({"#1", "#2", "#3"}), row({"#4", "#5", "#6"})},
            1, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, true, rowOneReason(3), 23},
        DetectCase{"one_value_per_row_gives_no_candidate", {row({" Judul ", ""}), row({"b"}), row({"c"})},
            1, {QStringLiteral("Judul"), QString()}, true, rowOneReason(1), 50},
        // A, a, B: 45 + 20 + 1 = 66 (two distinct labels)
        DetectCase{"labels_differing_in_case_count_once", {row({"A", "a", "B"})},
            1, {QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("B")}, true, rowOneReason(3), 66},
        // Row 1: 30 + 20 + 15 + 2 = 67, which needs both texts of row 2 read as numbers.
        DetectCase{"commas_removed_before_reading", {row({"x", "y"}), row({"1,234", "12,5"})},
            1, {QStringLiteral("x"), QStringLiteral("y")}, true, rowOneReason(2), 67},
        // Row 1: 90 + 40 - 69 + 15 + 4 = 80; row 2: 75 + 20 - 23 + 15 + 3 = 90; 80 >= 90 - 15.
        DetectCase{"first_row_close_to_the_best_stays_valid",
            {row({"Kode", "kode", "Nama", "#1", "#2", "#2"}), row({"x", "X", "x", "x", "#9"}), row({"#5"}), row({"akhir"})},
            2, {QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("9")}, true, bannerReason(2), 90},
        DetectCase{"blank_first_row_is_passed_over", {row({"", "  "}), row({"a", "b"}), row({"#1", "#2"})},
            2, {QStringLiteral("a"), QStringLiteral("b")}, false, bannerReason(2), 67},
        // 8 * 15 + 8 * 10 + 1 = 201
        DetectCase{"confidence_is_clamped", {row({"a", "b", "c", "d", "e", "f", "g", "h"})},
            1, QStringLiteral("a,b,c,d,e,f,g,h").split(u','), true, rowOneReason(8), 100},
        DetectCase{"only_fifteen_rows_scored_but_sixteenth_looked_at", sixteenthRowIsLookedAt(),
            15, {QStringLiteral("a"), QStringLiteral("b")}, false, bannerReason(15), 66}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderDetection, NoRowsGiveTheFallback)
{
    // The element type is spelled out because the function is overloaded for both kinds of row,
    // and a bare {} would not say which one is meant.
    const HeaderDetectionResult result = ExcelService::detectHeaderRowFromRows(QList<Row>{});
    EXPECT_EQ(result.headerRow, 1);
    EXPECT_TRUE(result.headers.isEmpty());
    EXPECT_TRUE(result.isRow1Valid);
    // This text marks input without rows. Rows that merely hold no candidate also give confidence
    // 50, but their reason names the label count of row 1.
    EXPECT_EQ(result.reason, QStringLiteral("Default Baris 1"));
    EXPECT_EQ(result.confidence, 50);
    EXPECT_EQ(ExcelService::detectHeaderRowFromRows(QList<RawRow>{}).reason, QStringLiteral("Default Baris 1"));
}

TEST(HeaderDetection, AbsentValuesAreNoLabelsAndGiveEmptyHeaders)
{
    const QList<RawRow> rows = {
        {std::nullopt, CellValue::text(QStringLiteral(" Nama ")), CellValue::text(QStringLiteral("Nilai"))},
        {std::nullopt, CellValue::text(QStringLiteral("Ani")), CellValue::real(87.5)},
    };
    const HeaderDetectionResult result = ExcelService::detectHeaderRowFromRows(rows);
    // 30 + 20 + 15 + 2: the absent values count for nothing.
    EXPECT_EQ(result.confidence, 67);
    // The absent first cell keeps its column as an empty header, while the reason below counts
    // just the two real labels.
    EXPECT_EQ(result.headers, (QStringList{QString(), QStringLiteral("Nama"), QStringLiteral("Nilai")}));
    EXPECT_EQ(result.reason, rowOneReason(2));
}

TEST(HeaderDetection, NumbersAreJudgedOnTheirTextForm)
{
    // A real NaN reads "NaN" and counts as a number; a boolean reads "true" and does not.
    const QList<RawRow> numeric = {
        {CellValue::text(QStringLiteral("a")), CellValue::text(QStringLiteral("b"))},
        {CellValue::real(std::nan("")), CellValue::boolean(true)},
    };
    // One number in row 2 is enough for the 15 points, so the NaN earns them although its
    // neighbour is a boolean.
    EXPECT_EQ(ExcelService::detectHeaderRowFromRows(numeric).confidence, 30 + 20 + 15 + 2);
    const QList<RawRow> text = {
        {CellValue::text(QStringLiteral("a")), CellValue::text(QStringLiteral("b"))},
        {CellValue::boolean(false), CellValue::boolean(true)},
    };
    // With no number below it, row 1 gets 52 against 30 + 20 + 1 = 51 for row 2, so only the
    // position bonus keeps it ahead.
    EXPECT_EQ(ExcelService::detectHeaderRowFromRows(text).confidence, 30 + 20 + 2);
}

// Builds one sheet row of inline strings. An empty text writes no cell but still uses up its
// column, so "a", "", "b" fills A and C. Texts go in unescaped and must hold no XML markup, and
// columns are single letters, which limits a row to 26 cells.
QByteArray inlineRow(int number, std::initializer_list<const char*> cells)
{
    QByteArray xml = "<row r=\"" + QByteArray::number(number) + "\">";
    char column = 'A';
    for (const char* cell : cells) {
        const QByteArray ref = QByteArray(1, column++) + QByteArray::number(number);
        if (*cell)
            xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + cell + "</t></is></c>";
    }
    return xml + "</row>";
}

TEST(HeaderDetectionFromFile, ReadsTheFirstRowsOfACsvFile)
{
    test::TempDir dir;
    // Same table as banner_above_labels, here separated by semicolons, so 93 is expected again.
    // The sheet name passed below must have no effect on a CSV file.
    const QString path = dir.write(QStringLiteral("laporan.csv"), "Laporan Penjualan;;\r\nNama;Kota;Jumlah\r\nAni;Bandung;12\r\nBudi;Solo;7\r\n");
    const HeaderDetectionResult result = test::await(ExcelService().detectHeaderRow(path, QStringLiteral("ignored")));
    EXPECT_EQ(result.headerRow, 2);
    EXPECT_EQ(result.headers, (QStringList{QStringLiteral("Nama"), QStringLiteral("Kota"), QStringLiteral("Jumlah")}));
    EXPECT_FALSE(result.isRow1Valid);
    EXPECT_EQ(result.confidence, 93);
}

TEST(HeaderDetectionFromFile, ReadsTheNamedSheetOfAWorkbook)
{
    test::TempDir dir;
    const QByteArray first = inlineRow(1, {"Satu", "Dua"}) + inlineRow(2, {"x", "y"});
    // Rows 3 and 4 are written out because inlineRow makes only strings, while column C needs
    // numeric cells here. The 12 in row 3 is what gives row 2 its 15 points.
    const QByteArray second = inlineRow(1, {"Laporan", "", ""}) + inlineRow(2, {"Nama", "Kota", "Jumlah"})
        + "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>Ani</t></is></c><c r=\"B3\" t=\"inlineStr\"><is><t>Solo</t></is></c><c r=\"C3\"><v>12</v></c></row>"
        + "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>Budi</t></is></c><c r=\"B4\" t=\"inlineStr\"><is><t>Solo</t></is></c><c r=\"C4\"><v>7</v></c></row>";
    const QString path = dir.write(QStringLiteral("book.xlsx"),
        test::makeWorkbook({{QStringLiteral("Ringkas"), first}, {QStringLiteral("Data"), second}}));

    const HeaderDetectionResult data = test::await(ExcelService().detectHeaderRow(path, QStringLiteral("Data")));
    EXPECT_EQ(data.headerRow, 2);
    EXPECT_EQ(data.confidence, 93);
    EXPECT_EQ(data.reason, bannerReason(2));

    // Without a sheet name the first sheet is read. Its rows score 30 + 20 + 2 = 52 and 51, so row
    // 1 wins, whereas the Data sheet would give row 2.
    const HeaderDetectionResult firstSheet = test::await(ExcelService().detectHeaderRow(path));
    EXPECT_EQ(firstSheet.headerRow, 1);
    EXPECT_EQ(firstSheet.headers, (QStringList{QStringLiteral("Satu"), QStringLiteral("Dua")}));
}

TEST(HeaderDetectionFromFile, NothingToReadGivesTheFallback)
{
    test::TempDir dir;
    const QString book = dir.write(QStringLiteral("book.xlsx"), test::makeWorkbook({{QStringLiteral("Data"), inlineRow(1, {"a", "b"})}}));
    const QString text = dir.write(QStringLiteral("notes.txt"), "a,b\n1,2\n");
    const QString empty = dir.write(QStringLiteral("empty.csv"), "");
    // A missing file, an extension that is not handled and a file without content all end in the
    // fallback without an exception. The text file holds a proper two-column table, so its content
    // is not what rules it out.
    for (const QString& path : {dir.file(QStringLiteral("missing.csv")), text, empty}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(test::await(ExcelService().detectHeaderRow(path)).reason, QStringLiteral("Default Baris 1"));
    }
    // The workbook itself is readable; only the sheet name matches nothing, and that gives the
    // fallback instead of the result of another sheet.
    EXPECT_EQ(test::await(ExcelService().detectHeaderRow(book, QStringLiteral("Lain"))).reason, QStringLiteral("Default Baris 1"));
}

TEST(HeaderDetectionFromFile, AnUnreadableWorkbookRaises)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("broken.xlsx"), "this is not a zip archive");
    // Content that cannot be opened as a workbook is an error, unlike the missing or empty files
    // above. The exception has to come out through await to reach this check.
    EXPECT_THROW(test::await(ExcelService().detectHeaderRow(path)), VordaError);
}

} // namespace
