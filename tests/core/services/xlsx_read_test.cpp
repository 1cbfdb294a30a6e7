/*
 * Builds .xlsx packages in memory as zip archives, runs them through the reader and compares the
 * outcome with expected cells, headers or error texts. Most cases go straight to
 * xlsx::decodeWorkbook or xlsx::decodeGrids; the later ones go through ExcelService, which adds
 * path checks, a repaired second attempt and the choice between workbook and CSV. Cells are
 * reduced to strings with a kind prefix, so a value of the right text but the wrong kind still
 * fails. Broken inputs are made by taking a good package apart, changing an entry or header bytes
 * and packing it again. The peer tests run Python and spreadsheet programs found on the machine,
 * and skip when these are absent.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

#include "core/services/excel/xlsx_read_cells.h"
#include "core/services/excel/xlsx_reader.h"
#include "core/services/excel_service.h"
#include "core/utils/vorda_error.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "support/python_peer.h"
#include "support/zip_fixture.h"

using namespace vorda;

namespace {

// "R:" rich text, "T:" text, "I:" integer, "D:" real, "B:" boolean, "" empty.
std::string describe(const CellValue& cell)
{
    // The switch has no default label, so a compiler that warns about unhandled enumerators points
    // here when a kind is added. The prefix is what separates equal texts: a numeric 5 gives
    // "I:5", while the text 5 gives "T:5". Dates that the reader has already turned into text come
    // out with "T:", not with "DT:".
    switch (cell.kind()) {
    case CellValue::Kind::Empty:
        return "";
    case CellValue::Kind::Text:
        return "T:" + cell.toText().toStdString();
    case CellValue::Kind::RichText:
        return "R:" + cell.toText().toStdString();
    case CellValue::Kind::Integer:
        return "I:" + cell.toText().toStdString();
    case CellValue::Kind::Real:
        return "D:" + cell.toText().toStdString();
    case CellValue::Kind::Boolean:
        return "B:" + cell.toText().toStdString();
    case CellValue::Kind::DateTime:
        return "DT:" + cell.toText().toStdString();
    }
    // Reached when the kind matches none of the cases. No expectation in these tests is "?", so
    // such a cell shows up as a mismatch instead of passing for an empty one.
    return "?";
}

// Keeps the row's own length, with no padding. A row that ends at its first cell gives {"I:1"} and
// a padded one gives {"I:1", ""}, so the expectations below also pin down where rows end.
std::vector<std::string> describe(const Row& row)
{
    std::vector<std::string> out;
    for (const CellValue& cell : row)
        out.push_back(describe(cell));
    return out;
}

// Built on the row overload above. A table with a header and no data gives an empty outer vector,
// which the grid cases write as {}.
std::vector<std::vector<std::string>> describe(const QList<Row>& rows)
{
    std::vector<std::vector<std::string>> out;
    for (const Row& row : rows)
        out.push_back(describe(row));
    return out;
}

// Headers are compared as std::string because the test library prints those readably when an
// expectation fails. Order, length and empty names are kept, so {"", ""} means two unnamed columns
// and not an absence of headers.
std::vector<std::string> toStd(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// Turns an exception into text so that tests can search it. When the action returns normally the
// result is "(no error)", which contains none of the searched phrases, so an error that fails to
// appear fails the test too. Anything thrown that does not derive from std::exception passes
// through and ends the test. The texts for VordaError begin with "Exception: ", as the exact
// comparisons further down rely on.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return errorText(error).toStdString();
    }
    return "(no error)";
}

// The text is pasted into the XML as it stands, so a caller must write markup characters as
// escapes, such as "&amp;" for an ampersand. The reference is not checked either; it has to agree
// with the row the cell is put in. Cells made this way are expected to read back as rich text,
// hence the "R:" in the results.
QByteArray inlineCell(const char* ref, const char* text)
{
    return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// A cell refers to an entry by its position, starting at 0, so reordering these breaks the cases
// that use them. Entry 1 must read "Bold Italic": the runs are joined and the phonetic text is
// left out. In entry 2, _x000D_ is a carriage return and _x005F_ is an escaped underscore, which
// leaves the following x0041_ as plain characters: "a\rb_x0041_". Entry 3 must keep its outer
// blanks as a cell, though they are trimmed when it serves as a header.
const QByteArray kSharedStrings
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<si><t>plain</t></si>"
      "<si><r><rPr><b/></rPr><t xml:space=\"preserve\">Bold </t></r><r><t>Italic</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh><phoneticPr fontId=\"1\"/></si>"
      "<si><t>a_x000D_b_x005F_x0041_</t></si>"
      "<si><t xml:space=\"preserve\">  padded  </t></si>"
      "</sst>";

// cellXfs index: 0 general, 1 id 14, 2 dd/mm/yyyy, 3 [$-409]d-mmm-yy;@, 4 0.00E+00,
// 5 "Day "0, 6 id 20 (h:mm), 7 id 15 redefined as 0.00, 8 [h]:mm:ss, 9 id 22, 10 [Red]0.00,
// 11 id 100 defined as a date (as Gnumeric writes them), 12 id 101 defined as a time
const QByteArray kStyles
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<numFmts count=\"7\">"
      "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
      "<numFmt formatCode=\"[$-409]d\\-mmm\\-yy;@\" numFmtId=\"165\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"0.00E+00\"/>"
      "<numFmt numFmtId=\"167\" formatCode=\"&quot;Day &quot;0\"/>"
      "<numFmt numFmtId=\"15\" formatCode=\"0.00\"/>"
      "<numFmt numFmtId=\"168\" formatCode=\"[h]:mm:ss\"/>"
      "<numFmt numFmtId=\"169\" formatCode=\"[Red]0.00\"/>"
      "<numFmt numFmtId=\"100\" formatCode=\"yyyy\\-mm\\-dd\"/>"
      "<numFmt numFmtId=\"101\" formatCode=\"h:mm\"/>"
      "</numFmts><cellXfs count=\"13\">"
      "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/>"
      "<xf numFmtId=\"167\"/><xf numFmtId=\"20\"/><xf numFmtId=\"15\"/><xf numFmtId=\"168\"/><xf numFmtId=\"22\"/>"
      "<xf numFmtId=\"169\"/><xf numFmtId=\"100\"/><xf numFmtId=\"101\"/>"
      "</cellXfs></styleSheet>";

// The XML fragment begins inside an opening tag that the test has already started, so it must
// supply the closing bracket of that tag and the end tag of the cell. A cell without attributes
// therefore starts with a bracket, as in "><v>5</v></c>".
struct CellCase {
    const char* name;
    const char* cellXml; // attributes and content of the cell at A2
    const char* expected;
};

class CellKinds : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellKinds, ReadAsTheTableShows)
{
    const CellCase& c = GetParam();
    // Row 1 becomes the headers, which makes the cell under test rows[0][0]. The neighbour "x" in
    // B2 keeps row 2 from being blank: a blank row is dropped, and the cases that expect an empty
    // cell would then have no row to look at.
    const QByteArray sheet = "<row r=\"1\">" + inlineCell("A1", "H") + inlineCell("B1", "M") + "</row><row r=\"2\"><c r=\"A2\" "
                             + QByteArray(c.cellXml) + inlineCell("B2", "x") + "</row>";
    const QList<TableData> tables
        = xlsx::decodeWorkbook(test::makeWorkbook({{QStringLiteral("S"), sheet}}, kSharedStrings, kStyles), QStringLiteral("p"));
    ASSERT_EQ(tables.size(), 1);
    // The checks that use ASSERT stop the test here, since the indexing that follows is valid only
    // when there is one table with one data row.
    ASSERT_EQ(tables[0].rows.size(), 1);
    EXPECT_EQ(describe(tables[0].rows[0][0]), c.expected);
}

// The s attribute is an index into the cellXfs of kStyles, not a format id: s="9" selects id 22. A
// serial's whole part is the day and its fraction the time: in 45356.604166666664, 45356 is
// 2024-03-05 and 0.604166666664 of 24 hours is 14:30. In 45356.999999999 the time rounds to
// 24:00:00.000, so the day has to move on to 2024-03-06. Each name becomes part of a test name,
// which allows letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cells, CellKinds,
    ::testing::Values(
        CellCase{"SharedPlain", "t=\"s\"><v>0</v></c>", "R:plain"},
        CellCase{"SharedRichRunsWithoutPhonetic", "t=\"s\"><v>1</v></c>", "R:Bold Italic"},
        CellCase{"SharedEscapes", "t=\"s\"><v>2</v></c>", "R:a\rb_x0041_"},
        CellCase{"SharedPreservedSpace", "t=\"s\"><v>3</v></c>", "R:  padded  "},
        CellCase{"InlinePlain", "t=\"inlineStr\"><is><t>inline &lt;a&amp;b&gt; &#233;</t></is></c>", "R:inline <a&b> \xC3\xA9"},
        CellCase{"InlineRuns", "t=\"inlineStr\"><is><r><t>one </t></r><r><t>two</t></r><rPh><t>x</t></rPh></is></c>",
                 "R:one two"},
        CellCase{"InlineCdata", "t=\"inlineStr\"><is><t><![CDATA[a<b]]></t></is></c>", "R:a<b"},
        CellCase{"BooleanTrue", "t=\"b\"><v>1</v></c>", "B:true"},
        CellCase{"BooleanFalse", "t=\"b\"><v>0</v></c>", "B:false"},
        CellCase{"ErrorCode", "t=\"e\"><v>#DIV/0!</v></c>", "T:#DIV/0!"},
        CellCase{"Integer", "><v>5</v></c>", "I:5"},
        CellCase{"IntegerWithZeroFraction", "><v>5.0</v></c>", "I:5"},
        CellCase{"NegativeInteger", "><v>-42</v></c>", "I:-42"},
        CellCase{"Real", "><v>2.5</v></c>", "D:2.5"},
        CellCase{"RealWithLeadingZeros", "><v>0.035</v></c>", "D:0.035"},
        CellCase{"NegativeRealBelowOne", "><v>-.5</v></c>", "D:-0.5"},
        CellCase{"RealOfSixteenDigits", "><v>84039.75999999999</v></c>", "D:84039.76"},
        CellCase{"LonePointIsText", "><v>.</v></c>", "T:."},
        CellCase{"NegativeZeroFractionIsInteger", "><v>-0.00</v></c>", "I:0"},
        CellCase{"ExponentIsReal", "><v>1E+3</v></c>", "D:1000.0"},
        CellCase{"PastInt64IsReal", "><v>123456789012345678901</v></c>", "D:123456789012345680000.0"},
        CellCase{"NotANumberIsText", "><v>abc</v></c>", "T:abc"},
        CellCase{"ExplicitNumberType", "t=\"n\"><v>7</v></c>", "I:7"},
        CellCase{"EmptyValueIsEmpty", "><v></v></c>", ""},
        CellCase{"ValueLessStyledCell", "s=\"1\"></c>", ""},
        CellCase{"Date", "s=\"1\"><v>45356</v></c>", "T:2024-03-05"},
        CellCase{"DateTime", "s=\"1\"><v>45356.604166666664</v></c>", "T:2024-03-05T14:30:00.000"},
        CellCase{"Time", "s=\"6\"><v>0.33680555555555558</v></c>", "T:08:05:00"},
        CellCase{"ZeroInDateFormat", "s=\"1\"><v>0</v></c>", "T:00:00:00"},
        CellCase{"MillisecondRoundingCarriesIntoNextDay", "s=\"9\"><v>45356.999999999</v></c>", "T:2024-03-06T00:00:00.000"},
        CellCase{"ExponentTakesDateTimeBranch", "s=\"1\"><v>4.5356E4</v></c>", "T:2024-03-05T00:00:00.000"},
        CellCase{"NegativeSerialStaysNumber", "s=\"1\"><v>-1</v></c>", "I:-1"},
        CellCase{"CustomCodeWithSlashes", "s=\"2\"><v>45356</v></c>", "T:2024-03-05"},
        CellCase{"CustomCodeWithLocaleBracket", "s=\"3\"><v>45356</v></c>", "T:2024-03-05"},
        CellCase{"ScientificCodeIsNoDate", "s=\"4\"><v>45356</v></c>", "I:45356"},
        CellCase{"QuotedTextIsNoDate", "s=\"5\"><v>7</v></c>", "I:7"},
        CellCase{"ColourBracketIsNoDate", "s=\"10\"><v>7.5</v></c>", "D:7.5"},
        CellCase{"BuiltinIdRedefinedAsNumber", "s=\"7\"><v>45356</v></c>", "I:45356"},
        CellCase{"LowIdDefinedAsDate", "s=\"11\"><v>45356</v></c>", "T:2024-03-05"},
        CellCase{"LowIdDefinedAsTime", "s=\"12\"><v>0.60416666666666663</v></c>", "T:14:30:00"},
        CellCase{"UndefinedBuiltinDateId", "s=\"9\"><v>45356</v></c>", "T:2024-03-05"},
        CellCase{"ElapsedHours", "s=\"8\"><v>0.5</v></c>", "T:12:00:00"},
        CellCase{"IsoDateCell", "t=\"d\"><v>2024-03-05T14:30:00Z</v></c>", "T:2024-03-05T14:30:00.000"},
        CellCase{"IsoDateOnlyCell", "t=\"d\"><v>2024-03-05</v></c>", "T:2024-03-05"},
        CellCase{"FormulaCachedNumber", "><f>SUM(1,2)</f><v>3</v></c>", "I:3"},
        CellCase{"FormulaCachedReal", "><f>1/4</f><v>0.25</v></c>", "D:0.25"},
        CellCase{"FormulaCachedDate", "s=\"1\"><f>TODAY()</f><v>45356</v></c>", "T:2024-03-05"},
        CellCase{"FormulaCachedText", "t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>", "T:ab"},
        CellCase{"FormulaCachedBoolean", "t=\"b\"><f>1=1</f><v>1</v></c>", "B:true"},
        CellCase{"FormulaCachedError", "t=\"e\"><f>NA()</f><v>#N/A</v></c>", "T:#N/A"},
        CellCase{"FormulaWithoutCachedValue", "><f>SUM(B1:C1)</f></c>", "T:SUM(B1:C1)"},
        CellCase{"FormulaWithEmptyCachedValue", "><f>SUM(B1:C1)</f><v></v></c>", "T:SUM(B1:C1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Decimals are read without a floating-point parse where that is exact; any
// rounding slip shows against the library's correctly rounded one.
TEST(XlsxRead, DecimalsReadToTheNearestDouble)
{
    // A fixed starting value makes the sequence the same on each run, so a failing text can be
    // reproduced. It must not be zero: shifting and xor-ing zero gives zero again, and the
    // generator would be stuck.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 200000; ++round) {
        const int digits = 1 + int(next() % 19);
        // The remainder has at most 19 digits, and the limit itself still fits an unsigned 64-bit
        // number. Cutting the text to the chosen count gives short and long mantissas alike;
        // std::to_string writes no leading zeros, so the text may be shorter than asked, which
        // substr accepts.
        std::string text = std::to_string(next() % 10'000'000'000'000'000'000ull).substr(0, std::size_t(digits));
        // The extra one lets the point land behind the last digit as well as before the first.
        // From "84039", position 0 gives ".84039", position 2 gives "84.039" and position 5 gives
        // "84039.".
        const std::size_t point = next() % (text.size() + 1);
        text.insert(point, ".");
        if (next() % 4 == 0)
            text.insert(0, "-");
        double expected = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
        // Skips texts that std::from_chars does not take in full, and values without a fraction. A
        // whole value such as "123." is left out because the reader makes it an integer, as "5.0"
        // becomes I:5 above, so the check for a real number below would not apply to it.
        if (ec != std::errc() || end != text.data() + text.size() || expected == std::trunc(expected))
            continue;
        const CellValue cell = xlsx::numberCell(text, false, false);
        ASSERT_EQ(cell.kind(), CellValue::Kind::Real) << text;
        // This is exact equality, not a comparison within a tolerance, so a result that is off by
        // the last bit of the double fails. The text is printed because the two values may look
        // the same when rounded for output.
        ASSERT_EQ(cell.realValue(), expected) << text;
    }
}

// The 1904 system numbers its days 1462 lower than the 1900 system: 43894 + 1462 = 45356, the
// serial that stands for 2024-03-05 elsewhere in these tests. Day 0 is 1904-01-01, so 1.5 is noon
// on 1904-01-02. The flag sits in the workbook part while the serials are in the sheet, so it has
// to reach the cell conversion.
TEST(XlsxRead, Date1904SystemCountsFrom1904)
{
    const QByteArray sheet = "<row r=\"1\">" + inlineCell("A1", "D") + "</row><row r=\"2\"><c r=\"A2\" s=\"1\"><v>43894</v></c></row>"
                             "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>1.5</v></c></row>";
    const QList<TableData> tables = xlsx::decodeWorkbook(
        test::makeWorkbook({{QStringLiteral("S"), sheet}}, {}, kStyles, "<workbookPr date1904=\"1\"/>"), {});
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(describe(tables[0].rows), (std::vector<std::vector<std::string>>{{"T:2024-03-05"}, {"T:1904-01-02T12:00:00.000"}}));
}

// The formula is written out only at A2; the others refer to it by si="0" and take it moved by
// their distance from A2. B2 lies one column to the right, so B2 becomes C2 and C2:D2 becomes
// D2:E2, while $C$1 stays. B3 lies one column right and one row down, giving C3*$C$1+SUM(D3:E3).
// A3 has a cached value, and that wins over the formula.
TEST(XlsxRead, SharedFormulaChildrenWithoutCachedValuesAreShifted)
{
    const QByteArray sheet = "<row r=\"1\">" + inlineCell("A1", "F") + "</row>"
                             "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" ref=\"A2:B3\" si=\"0\">B2*$C$1+SUM(C2:D2)</f></c>"
                             "<c r=\"B2\"><f t=\"shared\" si=\"0\"/></c></row>"
                             "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>9</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/></c></row>";
    const QList<TableData> tables = xlsx::decodeWorkbook(test::makeWorkbook({{QStringLiteral("S"), sheet}}), {});
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(describe(tables[0].rows),
              (std::vector<std::vector<std::string>>{{"T:B2*$C$1+SUM(C2:D2)", "T:C2*$C$1+SUM(D2:E2)"},
                                                     {"I:9", "T:C3*$C$1+SUM(D3:E3)"}}));
}

// ---- grids ----

struct GridCase {
    // Headers and rows are expected for the first table alone; names lists the tables that come
    // out, in order, so a sheet that is dropped or moved shows there.
    const char* name;
    QList<std::pair<QString, QByteArray>> sheets;
    std::vector<std::string> names;                    // tables read
    std::vector<std::string> firstHeaders;             // of the first table
    std::vector<std::vector<std::string>> firstRows;   // of the first table
};

class Grids : public ::testing::TestWithParam<GridCase> {};

// The path given to decodeWorkbook is not opened: the bytes come from memory and the path just has
// to come back as sourcePath. The check for an empty list must precede the uses of tables[0].
TEST_P(Grids, ShapeTheTables)
{
    const GridCase& c = GetParam();
    const QList<TableData> tables = xlsx::decodeWorkbook(test::makeWorkbook(c.sheets, kSharedStrings), QStringLiteral("/x.xlsx"));
    std::vector<std::string> names;
    for (const TableData& t : tables)
        names.push_back(t.name.toStdString());
    EXPECT_EQ(names, c.names);
    ASSERT_FALSE(tables.isEmpty());
    EXPECT_EQ(toStd(tables[0].headers), c.firstHeaders);
    EXPECT_EQ(describe(tables[0].rows), c.firstRows);
    EXPECT_EQ(tables[0].sourcePath, QStringLiteral("/x.xlsx"));
}

// The header is the grid's first row even when the file leaves it out: data that starts in row 3
// gives two empty headers and keeps both data rows. A cell without a reference takes the column
// after the one before it, so 2, C2=3 and 4 land in A, C and D. Width comes from cells with a
// value: the styled but empty XFD1 does not widen the table. A row that holds just blanks counts
// as blank and is dropped.
INSTANTIATE_TEST_SUITE_P(
    Sheets, Grids,
    ::testing::Values(
        GridCase{"DataStartingInRowThree",
                 {{QStringLiteral("Data"), "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"B3\" t=\"s\"><v>0</v></c></row>"
                                           "<row r=\"4\"><c r=\"B4\"><v>2</v></c></row>"}},
                 {"Data"},
                 {"", ""},
                 {{"I:1", "R:plain"}, {"", "I:2"}}},
        GridCase{"OnlyAHeaderRow",
                 {{QStringLiteral("Head"), "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c><c r=\"C1\"><v>7</v></c></row>"}},
                 {"Head"},
                 {"padded", "", "7"},
                 {}},
        GridCase{"EmptySheetsLeftOutOrderKept",
                 {{QStringLiteral("Empty"), "<row r=\"1\"/><row r=\"2\"><c r=\"A2\" s=\"0\"/></row>"},
                  {QStringLiteral("Zwei"), "<row r=\"1\">" + inlineCell("A1", "b") + "</row>"},
                  {QStringLiteral("Eins"), "<row r=\"1\">" + inlineCell("A1", "a") + "</row>"}},
                 {"Zwei", "Eins"},
                 {"b"},
                 {}},
        GridCase{"BlankRowsDroppedSpacesCountAsBlank",
                 {{QStringLiteral("S"), "<row r=\"1\">" + inlineCell("A1", "h") + "</row>"
                                        "<row r=\"2\">" + inlineCell("A2", "  ") + "</row>"
                                        "<row r=\"3\"><c r=\"A3\"><v>0</v></c></row>"}},
                 {"S"},
                 {"h"},
                 {{"I:0"}}},
        GridCase{"CellsAndRowsWithoutReference",
                 {{QStringLiteral("S"), "<row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>1</v></c></row>"
                                        "<row><c><v>2</v></c><c r=\"C2\"><v>3</v></c><c><v>4</v></c></row>"
                                        "<row><c r=\"B5\"><v>5</v></c></row>"}},
                 {"S"},
                 {"a", "1", "", ""},
                 {{"I:2", "", "I:3", "I:4"}, {"", "I:5"}}},
        GridCase{"FarOutValueLessCellsDoNotWidenOrLengthen",
                 {{QStringLiteral("S"), "<row r=\"1\">" + inlineCell("A1", "a") + "<c r=\"XFD1\" s=\"1\"/></row>"
                                        "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"
                                        "<row r=\"1048576\"><c r=\"XFD1048576\" s=\"1\"/></row>"}},
                 {"S"},
                 {"a"},
                 {{"I:1"}}},
        GridCase{"RowsOutOfOrderAreSorted",
                 {{QStringLiteral("S"), "<row r=\"3\"><c r=\"A3\"><v>3</v></c></row><row r=\"1\">" + inlineCell("A1", "h")
                                        + "</row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"}},
                 {"S"},
                 {"h"},
                 {{"I:2"}, {"I:3"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Grids keep what tables drop. Row 2 does not occur in the XML, yet rowAt(1) must give an empty
// row, so that index plus one remains the row number in the sheet. The width is 3 because of C3,
// and rowAt fills the short first row up to it, whereas table rows end at their last cell.
TEST(XlsxRead, GridKeepsBlankRowsAndPadsWidth)
{
    const QByteArray sheet = "<row r=\"1\">" + inlineCell("A1", "a") + "</row><row r=\"3\"><c r=\"C3\"><v>1</v></c></row>";
    const QList<xlsx::SheetGrid> grids = xlsx::decodeGrids(test::makeWorkbook({{QStringLiteral("S"), sheet}}));
    ASSERT_EQ(grids.size(), 1);
    EXPECT_EQ(grids[0].rowCount, 3);
    EXPECT_EQ(grids[0].columnCount, 3);
    EXPECT_EQ(describe(grids[0].rowAt(0)), (std::vector<std::string>{"R:a", "", ""}));
    EXPECT_EQ(describe(grids[0].rowAt(1)), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(describe(grids[0].rowAt(2)), (std::vector<std::string>{"", "", "I:1"}));
}

// Small workbooks are read on one thread and large ones on several: either
// way each sheet keeps its own rows, and a broken sheet's error is the one of
// the first broken sheet in workbook order.
class SheetsOnThreads : public ::testing::TestWithParam<int> {};

// The value encodes both sheet and row: sheet 2, row 5 holds 2000005. A row that ends up in the
// wrong sheet, or in the wrong place, is then visible from its number. This is unambiguous as long
// as a sheet has fewer than a million rows.
QByteArray numberRows(int sheet, int rows)
{
    QByteArray xml;
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + QByteArray::number(sheet * 1000000 + r) + "</v></c></row>";
    }
    return xml;
}

TEST_P(SheetsOnThreads, EachSheetKeepsItsRowsAndTheFirstErrorWins)
{
    const int rows = GetParam();
    QList<std::pair<QString, QByteArray>> sheets;
    for (int s = 1; s <= 4; ++s)
        sheets.append({QStringLiteral("S%1").arg(s), numberRows(s, rows)});
    const QList<xlsx::SheetGrid> grids = xlsx::decodeGrids(test::makeWorkbook(sheets));
    ASSERT_EQ(grids.size(), 4);
    // The first and last row of each sheet are enough here: with the row count checked before
    // them, rows lost at an end or taken from another sheet would change one of the two values.
    for (int s = 1; s <= 4; ++s) {
        const xlsx::SheetGrid& grid = grids[s - 1];
        EXPECT_EQ(grid.name, QStringLiteral("S%1").arg(s));
        ASSERT_EQ(grid.rowCount, rows);
        EXPECT_EQ(describe(grid.rowAt(0)), (std::vector<std::string>{"I:" + std::to_string(s * 1000000 + 1)}));
        EXPECT_EQ(describe(grid.rowAt(rows - 1)), (std::vector<std::string>{"I:" + std::to_string(s * 1000000 + rows)}));
    }

    // Both the second and the fourth sheet get a row with an impossible number at their end. With
    // several threads the fourth may fail before the second, so the error to report has to be
    // chosen by sheet order and not by which one came first. The trailing blank in the searched
    // text ends the sheet's name.
    sheets[1].second += "<row r=\"x\">";
    sheets[3].second += "<row r=\"y\">";
    const std::string error = errorOf([&] { xlsx::decodeGrids(test::makeWorkbook(sheets)); });
    EXPECT_NE(error.find("Sheet S2 "), std::string::npos) << error;
}

// 3 rows a sheet is far below the size where threads start; 12,000 rows make
// about 2 MB of sheets in all.
INSTANTIATE_TEST_SUITE_P(XlsxRead, SheetsOnThreads, ::testing::Values(3, 12000),
                         [](const auto& info) { return info.param == 3 ? "Small" : "Large"; });

// A package laid out the way other writers do it: prefixed elements, the
// Strict namespace, absolute and climbing targets, a chart sheet, parts in
// unusual places.
TEST(XlsxRead, RelationshipsDecideThePartsNotTheirNames)
{
    // Targets are resolved against the folder of the part that names them: from book/main.xml,
    // "../data/one.xml" is data/one.xml and "strings/sst.xml" is book/strings/sst.xml, while a
    // leading slash starts at the package root. The relationship type decides what a part is, so
    // the chart sheet is left out although the workbook lists it among its sheets.
    const QByteArray strict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
    const QByteArray rels = "http://purl.oclc.org/ooxml/officeDocument/relationships";
    const test::ZipEntries entries{
        {QStringLiteral("[Content_Types].xml"), "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {QStringLiteral("_rels/.rels"),
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"r1\" Type=\"" + rels + "/officeDocument\" Target=\"/book/main.xml\"/></Relationships>"},
        {QStringLiteral("book/main.xml"),
         "<x:workbook xmlns:x=\"" + strict + "\" xmlns:rr=\"" + rels + "\"><x:workbookPr/><x:sheets>"
         "<x:sheet name=\"Chart\" sheetId=\"3\" rr:id=\"c1\"/>"
         "<x:sheet name=\"Second\" sheetId=\"2\" rr:id=\"s2\"/>"
         "<x:sheet name=\"First\" sheetId=\"1\" rr:id=\"s1\"/>"
         "</x:sheets></x:workbook>"},
        {QStringLiteral("book/_rels/main.xml.rels"),
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"s1\" Type=\"" + rels + "/worksheet\" Target=\"../data/one.xml\"/>"
         "<Relationship Id=\"s2\" Type=\"" + rels + "/worksheet\" Target=\"/data/two.xml\"/>"
         "<Relationship Id=\"c1\" Type=\"" + rels + "/chartsheet\" Target=\"chart.xml\"/>"
         "<Relationship Id=\"t\" Type=\"" + rels + "/sharedStrings\" Target=\"strings/sst.xml\"/>"
         "</Relationships>"},
        {QStringLiteral("book/strings/sst.xml"), "<x:sst xmlns:x=\"" + strict + "\"><x:si><x:t>shared</x:t></x:si></x:sst>"},
        {QStringLiteral("data/one.xml"), "<x:worksheet xmlns:x=\"" + strict + "\"><x:sheetData><x:row r=\"1\">"
                                         "<x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>"},
        {QStringLiteral("data/two.xml"), "<x:worksheet xmlns:x=\"" + strict + "\"><x:sheetData><x:row r=\"1\">"
                                         "<x:c r=\"A1\"><x:v>2</x:v></x:c></x:row></x:sheetData></x:worksheet>"},
        {QStringLiteral("book/chart.xml"), "<chartsheet/>"},
    };
    const QList<TableData> tables = xlsx::decodeWorkbook(test::makeZip(entries), {});
    // Three sheets are listed and two remain. They follow the order of the workbook's sheet list,
    // Second before First, and not the sheetId numbers or the order of the relationships.
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0].name, QStringLiteral("Second"));
    EXPECT_EQ(toStd(tables[0].headers), (std::vector<std::string>{"2"}));
    EXPECT_EQ(tables[1].name, QStringLiteral("First"));
    EXPECT_EQ(toStd(tables[1].headers), (std::vector<std::string>{"shared"}));
}

// A part in UTF-16, as the package format allows: with a byte-order mark
// (little-endian) or without one (big-endian, told by its first "<").
QByteArray utf16(const QByteArray& utf8, bool bigEndian, bool mark)
{
    const QString text = QString::fromUtf8(utf8);
    QByteArray out;
    if (mark)
        out += bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    // QString already holds UTF-16 units, so a character outside the BMP arrives as its two
    // surrogates and both are written in the chosen byte order. The "<" that opens a part becomes
    // 00 3C in big-endian order and 3C 00 in little-endian order, which is how a part without a
    // mark can be told apart.
    for (const QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

TEST(XlsxRead, PartsInUtf16AreRead)
{
    // long enough that the sheet crosses the reader's chunks, with a
    // character outside the BMP (a surrogate pair) and escapes
    QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>" + inlineCell("B1", "caf\xC3\xA9 \xF0\x9F\x98\x80 &amp;") + "</row>";
    for (int r = 2; r <= 15000; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" + QByteArray::number(r) + "</v></c></row>";
    const QByteArray workbook = test::makeWorkbook({{QStringLiteral("S"), rows}}, kSharedStrings);
    for (const bool bigEndian : {false, true}) {
        test::ZipEntries entries = test::readZip(workbook);
        for (auto& [name, data] : entries) {
            // Parts ending in .rels and the content types stay in UTF-8, so one package mixes
            // encodings and each part has to be judged by itself. The shared strings still carry a
            // declaration that says UTF-8 after being recoded; the reader has to go by the bytes.
            // The mark is written for little-endian and left out for big-endian, which covers both
            // ways of detection.
            if (name.endsWith(QStringLiteral(".xml")) && name != QStringLiteral("[Content_Types].xml"))
                data = utf16(data, bigEndian, !bigEndian);
        }
        const QList<TableData> tables = xlsx::decodeWorkbook(test::makeZip(entries), {});
        ASSERT_EQ(tables.size(), 1) << bigEndian;
        EXPECT_EQ(toStd(tables[0].headers), (std::vector<std::string>{"plain", "caf\xC3\xA9 \xF0\x9F\x98\x80 &"}));
        // 15,000 rows less the one used for the headers. The last value is checked as well, since
        // a unit split at a chunk border and decoded wrongly would spoil the markup from there on.
        ASSERT_EQ(tables[0].rows.size(), 14999);
        EXPECT_EQ(describe(tables[0].rows.last()[0]), "I:15000");
    }
}

// Parts are inflated in chunks of 1 MiB: an escape cut by a chunk border,
// in the shared strings and in an inline string, still decodes.
TEST(XlsxRead, EscapesCutByAChunkBorderDecode)
{
    constexpr qsizetype kBorder = 1 << 20;
    const QByteArray sstHead = "<sst><si><t>";
    const QByteArray sstPad = "</t></si><si><t>";
    // The filler is computed so that the ampersand falls two bytes before the border. The head has
    // 12 bytes and the separator 16, so the filler is 1,048,576 - 2 - 12 - 16 = 1,048,546 bytes.
    // "&a" is then the end of the first chunk and "mp;" the start of the second. The filler is an
    // entry of its own, which is why the cell asks for entry 1.
    const QByteArray sst = sstHead + QByteArray(kBorder - 2 - sstHead.size() - sstPad.size(), 'y') + sstPad + "&amp;z</t></si></sst>";
    ASSERT_EQ(sst.indexOf("&amp;z"), kBorder - 2);
    const QByteArray rowsHead = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>";
    QByteArray sheet = rowsHead + QByteArray(1000, 'w') + "</t></is></c></row>";
    QByteArray workbook = test::makeWorkbook({{QStringLiteral("S"), sheet}}, sst);
    // the sheet part as the package holds it: pad its inline text so "&lt;" straddles the border
    test::ZipEntries entries = test::readZip(workbook);
    for (auto& [name, data] : entries) {
        if (name != QStringLiteral("xl/worksheets/sheet1.xml"))
            continue;
        // The run of w marks the place of the inline text. Its offset has to be measured in the
        // packed part, since makeWorkbook puts markup of its own in front of the rows. The
        // replacement is longer, but the text still begins at the same offset, so filling up to
        // two bytes before the border puts "&l" before it and "t;" after it.
        const qsizetype at = data.indexOf(QByteArray(1000, 'w'));
        const QByteArray padded = QByteArray(kBorder - 2 - at, 'w') + "&lt;q";
        data.replace(QByteArray(1000, 'w'), padded);
        ASSERT_EQ(data.indexOf("&lt;q"), kBorder - 2);
    }
    const QList<TableData> tables = xlsx::decodeWorkbook(test::makeZip(entries), {});
    ASSERT_EQ(tables.size(), 1);
    ASSERT_EQ(tables[0].headers.size(), 2);
    EXPECT_EQ(tables[0].headers[0].toStdString(), "&z");
    // The text is about a million characters long, so its end is compared instead of the whole:
    // the last filler character, the decoded bracket and the character behind it.
    EXPECT_TRUE(tables[0].headers[1].endsWith(QStringLiteral("w<q")));
}

// The list of shared strings is sized from the count the part declares: a
// count that is false, too large or missing reads the same strings.
TEST(XlsxRead, SharedStringsReadWhateverCountTheyDeclare)
{
    const QByteArray sheet = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>2</v></c></row>";
    // Three entries are present whatever the attribute says. B1 asks for entry 2, which lies past
    // a declared count of 1 or 0, so a list cut to the declared size would lose it. The largest
    // 32-bit count must not fail the read through the space it asks for, and a negative or
    // non-numeric one must be no worse than none.
    for (const QByteArray& declared : {QByteArray(), QByteArray(" uniqueCount=\"3\""), QByteArray(" uniqueCount=\"1\""),
                                       QByteArray(" uniqueCount=\"2147483647\""), QByteArray(" uniqueCount=\"-4\""),
                                       QByteArray(" uniqueCount=\"many\""), QByteArray(" count=\"9\" uniqueCount=\"0\"")}) {
        SCOPED_TRACE(declared.toStdString());
        const QByteArray sst = "<sst" + declared + "><si><t>a</t></si><si><t>b</t></si><si><t>c</t></si></sst>";
        const QList<TableData> tables = xlsx::decodeWorkbook(test::makeWorkbook({{QStringLiteral("S"), sheet}}, sst), {});
        ASSERT_EQ(tables.size(), 1);
        EXPECT_EQ(tables[0].headers, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    }
}

// ---- hostile and broken input ----

QByteArray withSheetTarget(const QByteArray& target, bool external = false)
{
    // Starts from a workbook that reads well and changes nothing but the relationship. The sheet
    // part stays in the package, so an error in these cases comes from the target and not from the
    // absence of sheet data in general.
    QByteArray bytes = test::makeWorkbook({{QStringLiteral("S"), "<row r=\"1\">" + inlineCell("A1", "a") + "</row>"}});
    test::ZipEntries entries = test::readZip(bytes);
    for (auto& [name, data] : entries) {
        if (name == QStringLiteral("xl/_rels/workbook.xml.rels")) {
            const QByteArray mode = external ? QByteArray(" TargetMode=\"External\"") : QByteArray();
            // The search text includes both quotation marks, so the optional TargetMode lands
            // behind the closing quote as an attribute of its own. The replacement depends on
            // makeWorkbook writing the target exactly as "worksheets/sheet1.xml"; with other
            // wording nothing would be replaced and the workbook would read without an error.
            const QByteArray replacement = "\"" + target + "\"" + mode;
            data.replace(QByteArray("\"worksheets/sheet1.xml\""), replacement);
        }
    }
    return test::makeZip(entries);
}

// Two entries of one name: the archive is built with a stand-in name of the
// same length, then renamed in both headers.
QByteArray withDuplicateEntry(const QByteArray& workbook, const QByteArray& entry)
{
    QByteArray standIn = entry;
    // For "xl/worksheets/sheet1.xml" the fifth character from the end is the 1, giving
    // "sheetZ.xml". Equal length is what makes the later rename possible: the name lengths and
    // offsets recorded in the archive stay true. The changed name must not occur elsewhere in the
    // archive, because the rename replaces it wherever it is found.
    standIn[standIn.size() - 5] = 'Z';
    test::ZipEntries entries = test::readZip(workbook);
    // The loop runs over a second, separate reading of the archive. Appending to the list that is
    // being iterated could move its storage and leave the loop with stale references.
    for (const auto& [name, data] : test::readZip(workbook))
        if (name.toUtf8() == entry)
            entries.append({QString::fromUtf8(standIn), data});
    QByteArray bytes = test::makeZip(entries);
    bytes.replace(standIn, entry);
    return bytes;
}

// A package whose directory declares a part far smaller than it inflates to.
QByteArray withLyingSize(const QByteArray& workbook, const QString& entry, const QByteArray& data, quint32 declared)
{
    test::ZipEntries entries = test::readZip(workbook);
    for (auto& [name, bytes] : entries)
        if (name == entry)
            bytes = data;
    QByteArray zip = test::makeZip(entries);
    const QByteArray wanted = entry.toUtf8();
    // The arguments are byte offsets from the start of a header: where the name's length, the name
    // and the uncompressed size are. The local header and the central directory entry hold the
    // same fields at different places, so one routine serves both.
    auto patch = [&](const char* signature, int nameLengthAt, int nameAt, int sizeAt) {
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            const auto* p = reinterpret_cast<const unsigned char*>(zip.constData() + at);
            const int nameLength = p[nameLengthAt] | (p[nameLengthAt + 1] << 8);
            // The signature's four bytes may turn up by chance, and the archive has other entries,
            // so a hit counts only when the entry's name follows at the right distance. The search
            // then goes on past the signature.
            if (zip.mid(at + nameAt, nameLength) != wanted)
                continue;
            // Zip fields are little-endian: a declared size of 200 is written as C8 00 00 00. The
            // field keeps its width, so nothing behind it moves.
            for (int k = 0; k < 4; ++k)
                zip[at + sizeAt + k] = static_cast<char>((declared >> (8 * k)) & 0xFF);
        }
    };
    // Both places must carry the same number. If just one were changed, a reader could refuse the
    // package because its headers disagree, and the check on inflating past the declared size
    // would not be reached.
    patch("PK\x03\x04", 26, 30, 22);
    patch("PK\x01\x02", 28, 46, 24);
    return zip;
}

// The entry's CRC or compressed size changed in both headers.
QByteArray withPatchedField(const QByteArray& workbook, const QByteArray& entry, int localAt, int centralAt,
                            const std::function<quint32(quint32)>& change)
{
    QByteArray zip = workbook;
    auto patch = [&](const char* signature, int nameLengthAt, int nameAt, int fieldAt) {
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            const auto* p = reinterpret_cast<const unsigned char*>(zip.constData() + at);
            const int nameLength = p[nameLengthAt] | (p[nameLengthAt + 1] << 8);
            if (zip.mid(at + nameAt, nameLength) != entry)
                continue;
            // Reads the four-byte field lowest byte first, lets the callback derive the new value
            // and writes that back in the same order. The callback runs once for every matching
            // header, so it must depend on nothing but its argument if the two headers are to stay
            // in agreement.
            quint32 value = 0;
            for (int k = 0; k < 4; ++k)
                value |= quint32(p[fieldAt + k]) << (8 * k);
            value = change(value);
            for (int k = 0; k < 4; ++k)
                zip[at + fieldAt + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
        }
    };
    patch("PK\x03\x04", 26, 30, localAt);
    patch("PK\x01\x02", 28, 46, centralAt);
    return zip;
}

QByteArray fillerSheet(qsizetype bytes)
{
    // The blanks sit between the end of a row and the end of the sheet data, so they belong to no
    // cell. They compress to very little and inflate to the full size, which makes a large part
    // from a small archive, and the one row tells whether the sheet was read.
    return "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + QByteArray(bytes, ' ')
           + "</sheetData></worksheet>";
}

TEST(XlsxRead, LyingSizeIsRefusedOnceWithoutTheRepairedRetry)
{
    // The part inflates to a little over 8 MiB while the headers say 200 bytes. The refusal has to
    // name the part and speak of the recorded size, which is what the Indonesian phrase searched
    // for below means.
    const QByteArray bytes = withLyingSize(test::makeWorkbook({{QStringLiteral("S"), "<row/>"}}),
                                           QStringLiteral("xl/worksheets/sheet1.xml"), fillerSheet(8 << 20), 200);
    int calls = 0;
    // Wraps the real reader to count the attempts. The count is taken before the call, so an
    // attempt that throws is counted too.
    const ExcelService::Decoder counting = [&](const QByteArray& b, const QString& path) {
        ++calls;
        return xlsx::decodeWorkbook(b, path);
    };
    const std::string error = errorOf([&] { ExcelService::_decodeExcelBytes(bytes, {}, counting); });
    EXPECT_NE(error.find("xl/worksheets/sheet1.xml"), std::string::npos) << error;
    EXPECT_NE(error.find("ukuran yang tercatat"), std::string::npos) << error;
    // no shared strings: the repair would add them, yet a size refusal is final
    EXPECT_EQ(calls, 1);
}

TEST(XlsxRead, HonestLargeFillerStreamsThrough)
{
    // 40 MB of blanks between tags inflate chunk by chunk and are never kept
    const QByteArray sheet = fillerSheet(40 << 20);
    // Here makeZip records the true sizes, unlike in the test before, so size alone is no ground
    // for refusal. The sheet's single row becomes the header row, which is why its value 1 is
    // looked for in the headers.
    QByteArray bytes = test::makeWorkbook({{QStringLiteral("S"), "<row/>"}});
    test::ZipEntries entries = test::readZip(bytes);
    for (auto& [name, data] : entries)
        if (name == QStringLiteral("xl/worksheets/sheet1.xml"))
            data = sheet;
    const QList<TableData> tables = xlsx::decodeWorkbook(test::makeZip(entries), {});
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(toStd(tables[0].headers), (std::vector<std::string>{"1"}));
}

// ---- hostile and broken input ----

QByteArray withEntry(const QByteArray& workbook, const QString& entry, const QByteArray& data)
{
    // An existing entry keeps its place and gets new data, and an unknown name is appended. The
    // result has one entry of that name either way; two would be refused for a different reason
    // than the case is about.
    test::ZipEntries entries = test::readZip(workbook);
    bool found = false;
    for (auto& [name, bytes] : entries) {
        if (name == entry) {
            bytes = data;
            found = true;
        }
    }
    if (!found)
        entries.append({entry, data});
    return test::makeZip(entries);
}

// The input is a function and not a byte array, so the cases of many megabytes are built when
// their test runs and not while the suite is being registered. Every listed text must occur in the
// error, which lets a case ask for the part, the cell and the reason together.
struct HostileCase {
    const char* name;
    std::function<QByteArray()> bytes;
    std::vector<std::string> mustContain;
};

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, GivesAClearError)
{
    const QByteArray bytes = GetParam().bytes();
    const std::string error = errorOf([&] { xlsx::decodeWorkbook(bytes, {}); });
    for (const std::string& part : GetParam().mustContain)
        EXPECT_NE(error.find(part), std::string::npos) << error;
    // the service's repaired retry does not change the verdict
    const std::string viaService = errorOf([&] { ExcelService::_decodeExcelBytes(bytes, {}, {}); });
    // Through the service the wording is left open and just the failure is required. The empty
    // decoder makes it use its own reader, and the repair may add shared strings or change the
    // styles before the second attempt, yet neither may turn one of these inputs into a readable
    // workbook.
    EXPECT_NE(viaService, "(no error)");
}

QByteArray plainWorkbook(const QByteArray& sheet = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")
{
    return test::makeWorkbook({{QStringLiteral("Sheet1"), sheet}});
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Hostile,
    ::testing::Values(
        HostileCase{"OldBinaryWorkbook",
                    []() -> QByteArray { return QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0'); },
                    {"bukan workbook .xlsx yang valid", ".xls"}},
        HostileCase{"RandomBytes", []() -> QByteArray {
                        QByteArray b;
                        // Computed bytes and not random ones, so each run gets the same input. The
                        // product stays below 40 million and fits an int.
                        for (int i = 0; i < 5000; ++i)
                            b.append(static_cast<char>((i * 7919) % 251));
                        return b;
                    },
                    {"bukan workbook .xlsx yang valid"}},
        HostileCase{"EmptyFile", []() -> QByteArray { return QByteArray(); }, {"bukan workbook .xlsx yang valid"}},
        HostileCase{"ZipWithoutWorkbook",
                    []() -> QByteArray { return test::makeZip({{QStringLiteral("hello.txt"), "hi"}}); },
                    {"bukan workbook .xlsx yang valid", "workbook"}},
        HostileCase{"MalformedWorkbookXmlNamesThePart",
                    []() -> QByteArray { return withEntry(plainWorkbook(), QStringLiteral("xl/workbook.xml"), "<workbook><sheets><sheet"); },
                    {"bukan workbook .xlsx yang valid", "xl/workbook.xml"}},
        HostileCase{"MalformedSharedStringsNamesThePart",
                    []() -> QByteArray {
                        // The workbook is first made with a shared strings part and that part is
                        // then replaced with one whose text element is closed by the wrong tag.
                        // The error has to name this part, although the sheet has no cell that
                        // uses it.
                        return withEntry(test::makeWorkbook({{QStringLiteral("S"), "<row/>"}}, "<sst><si>"),
                                         QStringLiteral("xl/sharedStrings.xml"), "<sst><si><t>x</si>");
                    },
                    {"xl/sharedStrings.xml"}},
        HostileCase{"TruncatedSheetXmlNamesThePart",
                    []() -> QByteArray {
                        // The first row is complete and the text breaks off inside an attribute of
                        // the second. The rows read up to there must not be returned as if the
                        // sheet had ended.
                        return withEntry(plainWorkbook(), QStringLiteral("xl/worksheets/sheet1.xml"),
                                         "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2");
                    },
                    {"xl/worksheets/sheet1.xml"}},
        HostileCase{"SheetPartOfBinaryGarbage",
                    []() -> QByteArray { return withEntry(plainWorkbook(), QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray(300, '\x01')); },
                    {"xl/worksheets/sheet1.xml"}},
        HostileCase{"WorkbookWithoutSheets",
                    []() -> QByteArray { return test::makeWorkbook({}); },
                    {"tidak memiliki sheet"}},
        HostileCase{"SharedStringIndexOutOfRange",
                    []() -> QByteArray {
                        // kSharedStrings has entries 0 to 3, so 9 points past its end. The message
                        // is expected to hold the sheet's name, the cell's address and the index,
                        // which together lead a user to the cell in a large workbook.
                        return test::makeWorkbook({{QStringLiteral("Daftar"), "<row r=\"4\"><c r=\"B4\" t=\"s\"><v>9</v></c></row>"}},
                                                  kSharedStrings);
                    },
                    {"Daftar", "B4", "9"}},
        HostileCase{"CellAddressPastTheLastColumn",
                    []() -> QByteArray { return plainWorkbook("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"); },
                    {"XFE1", "XFD1048576", "Sheet1"}},
        HostileCase{"RowNumberPastTheLastRow",
                    []() -> QByteArray { return plainWorkbook("<row r=\"1048577\"><c><v>1</v></c></row>"); },
                    {"1048577", "Sheet1"}},
        HostileCase{"CellAddressWithAbsurdRow",
                    []() -> QByteArray { return plainWorkbook("<row><c r=\"A99999999999\"><v>1</v></c></row>"); },
                    {"A99999999999"}},
        HostileCase{"SheetTargetClimbsOutOfThePackage",
                    []() -> QByteArray { return withSheetTarget("../../etc/passwd"); }, {"../../etc/passwd", "S", "tidak ditemukan"}},
        HostileCase{"AbsoluteSheetTargetIsLookedUpInside",
                    []() -> QByteArray { return withSheetTarget("/etc/passwd"); }, {"/etc/passwd", "tidak ditemukan"}},
        HostileCase{"ExternalSheetTarget",
                    []() -> QByteArray { return withSheetTarget("file:///etc/passwd", true); }, {"file:///etc/passwd"}},
        HostileCase{"SheetPartMissing",
                    []() -> QByteArray { return withSheetTarget("worksheets/gone.xml"); }, {"worksheets/gone.xml", "S"}},
        HostileCase{"DuplicateSheetEntry",
                    []() -> QByteArray { return withDuplicateEntry(plainWorkbook(), "xl/worksheets/sheet1.xml"); },
                    {"bukan workbook .xlsx yang valid", "xl/worksheets/sheet1.xml", "lebih dari sekali"}},
        HostileCase{"SharedStringsLargerThanDeclared",
                    []() -> QByteArray {
                        // The content is 4 MiB of blanks and holds no string, so it is the amount
                        // inflated, compared with the 100 bytes declared, that must be noticed and
                        // not the number or length of the strings.
                        return withLyingSize(test::makeWorkbook({{QStringLiteral("S"), "<row/>"}}, "<sst/>"),
                                             QStringLiteral("xl/sharedStrings.xml"),
                                             "<sst>" + QByteArray(4 << 20, ' ') + "</sst>", 100);
                    },
                    {"xl/sharedStrings.xml", "ukuran yang tercatat"}},
        HostileCase{"TagWithoutEnd",
                    []() -> QByteArray {
                        // The attribute's quote is opened and not closed, so 20 MiB belong to one
                        // tag. A reader that waits for the end of a tag has to give up at some
                        // length and say so, instead of collecting the whole part.
                        return withEntry(plainWorkbook(), QStringLiteral("xl/worksheets/sheet1.xml"),
                                         "<worksheet><sheetData><row r=\"1\" x=\"" + QByteArray(20 << 20, 'a'));
                    },
                    {"xl/worksheets/sheet1.xml", "tag tanpa akhir"}},
        HostileCase{"CellTextPastSixteenMegabytes",
                    []() -> QByteArray {
                        // One text of 17 MiB, or 17,825,792 characters, in a sheet that is
                        // otherwise sound. The error names the cell and not the part, since the
                        // XML itself has no defect.
                        return plainWorkbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(17 << 20, 'a')
                                             + "</t></is></c></row>");
                    },
                    {"A1", "terlalu panjang"}},
        HostileCase{"SheetCrcMismatch",
                    []() -> QByteArray {
                        // The CRC is at offset 14 of the local header and 16 of the directory
                        // entry. Flipping its lowest bit is certain to make it differ, while the
                        // data still inflates to well-formed XML, so the mismatch is the one thing
                        // to find.
                        return withPatchedField(plainWorkbook(), "xl/worksheets/sheet1.xml", 14, 16,
                                                [](quint32 crc) { return crc ^ 1u; });
                    },
                    {"xl/worksheets/sheet1.xml", "CRC"}},
        HostileCase{"SheetDeflateStreamCutShort",
                    []() -> QByteArray {
                        // The compressed size is at offset 18 of the local header and 20 of the
                        // directory entry. Halving it leaves the data in place but makes the
                        // deflate stream end before its final block is complete.
                        return withPatchedField(plainWorkbook(), "xl/worksheets/sheet1.xml", 18, 20,
                                                [](quint32 size) { return size / 2; });
                    },
                    {"xl/worksheets/sheet1.xml", "rusak"}},
        HostileCase{"EncryptedZipEntry", []() -> QByteArray {
                        // an entry flagged as encrypted cannot be opened without a password
                        QByteArray bytes = plainWorkbook();
                        // The lowest bit of the flags marks an entry as encrypted; the flags are
                        // at offset 6 in the local header and at offset 8 in the directory entry
                        // handled next. It is set for all entries, so the first part that is
                        // opened is already unreadable.
                        for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4))
                            bytes[at + 6] = static_cast<char>(bytes[at + 6] | 1);
                        for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4))
                            bytes[at + 8] = static_cast<char>(bytes[at + 8] | 1);
                        return bytes;
                    },
                    {"bukan workbook .xlsx yang valid"}},
        HostileCase{"SharedStringsNoCellCanUse",
                    []() -> QByteArray {
                        // The workbook has one cell, so it can show one of the 300,000 entries at
                        // most. The entries are tiny and the part is well-formed; it is their
                        // number against the number of cells that has to be refused.
                        QByteArray sst = "<sst>";
                        for (int i = 0; i < 300000; ++i)
                            sst += "<si><t>a</t></si>";
                        return test::makeWorkbook({{QStringLiteral("S"), "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}},
                                                  sst + "</sst>");
                    },
                    {"xl/sharedStrings.xml", "shared string"}},
        HostileCase{"RowsOfGapsToTheLastColumn",
                    []() -> QByteArray {
                        // Each row has a value in the last column and nothing before it, which
                        // makes 16,383 gaps a row and 4000 x 16,383 = 65,532,000 empty cells from
                        // a small file. Two such rows are accepted by the next test, so it is the
                        // total that counts.
                        QByteArray rows;
                        for (int r = 1; r <= 4000; ++r)
                            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
                        return plainWorkbook(rows);
                    },
                    {"Sheet1", "sel kosong"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows end at their last cell: the table reads a missing cell as empty, and
// the far-out cells that a sheet may hold stay cheap.
TEST(XlsxRead, RowsAreNotPaddedPastTheirLastCell)
{
    QByteArray rows = "<row r=\"1\">" + inlineCell("A1", "a") + inlineCell("B1", "b") + inlineCell("XFD1", "far") + "</row>";
    for (int r = 2; r <= 200; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>1</v></c></row>";
    rows += "<row r=\"201\"><c r=\"XFD201\"><v>2</v></c></row>";
    const QList<TableData> tables = xlsx::decodeWorkbook(plainWorkbook(rows), {});
    ASSERT_EQ(tables.size(), 1);
    // The header row has three cells but reaches XFD, column 16,384, and the headers are filled up
    // to that width. Data rows are not: the row for A2 keeps size 1, and the last one is long
    // because its own cell is far out.
    EXPECT_EQ(tables[0].headers.size(), 16384);
    EXPECT_EQ(tables[0].headers.last(), QStringLiteral("far"));
    ASSERT_EQ(tables[0].rows.size(), 200);
    EXPECT_EQ(tables[0].rows.at(0).size(), 1);
    EXPECT_EQ(tables[0].rows.last().size(), 16384);
    EXPECT_EQ(tables[0].rows.last().last().integerValue(), 2);
}

// ---- repair ----

const QByteArray kSst = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"0\" uniqueCount=\"0\"/>";

// The repair is compared byte by byte in its result, so this text must be the same on both sides
// of a case. An empty argument leaves out the whole numFmts element, which is also the form
// expected when the repair has removed its last entry.
QByteArray stylesWith(const QByteArray& numFmts)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           + numFmts + "<cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>";
}

struct RepairCase {
    const char* name;
    QByteArray styles;         // empty: no styles entry
    bool withSharedStrings;
    QByteArray expectedStyles; // empty: untouched
    bool expectIdentity;
};

class Repair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(Repair, MendsOnlyTheTwoDefects)
{
    const RepairCase& c = GetParam();
    // The third entry has nothing to do with either defect; it shows that a repaired archive
    // carries the other parts over with their content unchanged. The workbook part is a bare
    // element, which is enough because the repair is called directly and no reader sees this
    // package.
    test::ZipEntries entries{{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                             {QStringLiteral("xl/workbook.xml"), "<workbook/>"},
                             {QStringLiteral("docProps/app.xml"), QByteArray(2000, 'z')}};
    if (!c.styles.isEmpty())
        entries.append({QStringLiteral("xl/styles.xml"), c.styles});
    if (c.withSharedStrings)
        entries.append({QStringLiteral("xl/sharedStrings.xml"), "<sst/>"});
    const QByteArray input = test::makeZip(entries);
    const QByteArray output = ExcelService::_sanitizeExcelBytes(input);
    // Identity is tested on the archive's bytes. Comparing the unpacked entries would not notice
    // an archive that was packed again without need.
    if (c.expectIdentity) {
        EXPECT_EQ(output, input);
        return;
    }
    test::ZipEntries expected = entries;
    for (auto& [name, data] : expected) {
        if (name == QStringLiteral("xl/styles.xml") && !c.expectedStyles.isEmpty())
            data = c.expectedStyles;
    }
    // The added part is expected as the last entry and with exactly this content. Order matters
    // below, since the two lists are compared position by position.
    if (!c.withSharedStrings)
        expected.append({QStringLiteral("xl/sharedStrings.xml"), kSst});
    const test::ZipEntries got = test::readZip(output);
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, expected[i].first);
        EXPECT_EQ(got[i].second.toStdString(), expected[i].second.toStdString()) << got[i].first.toStdString();
    }
}

// Of the ids used here, 0, 14, 15, 22 and the non-numeric "x" are removed, while 164 and 170 stay.
// The count follows: three definitions with one survivor give count="1", and with no survivor the
// container goes too. In the last case C3 opens a two-byte UTF-8 sequence that 28 cannot continue,
// and the repair then leaves everything as it was, without adding the shared strings it would
// otherwise add.
INSTANTIATE_TEST_SUITE_P(
    Archives, Repair,
    ::testing::Values(
        RepairCase{"BuiltinIdRemovedAndCountLowered",
                   stylesWith("<numFmts  count=\"2\"><numFmt numFmtId=\"14\" formatCode=\"0.00\"/><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"),
                   true,
                   stylesWith("<numFmts  count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"),
                   false},
        RepairCase{"AnyAttributeOrderAndCodesWithSlashes",
                   stylesWith("<numFmts count=\"3\"><numFmt formatCode=\"d/m/yy\" numFmtId=\"15\"/><numFmt formatCode=\"m/d/yyyy\" numFmtId=\"170\"></numFmt><numFmt numFmtId=\"0\" formatCode=\"a&gt;b\"/></numFmts>"),
                   true,
                   stylesWith("<numFmts count=\"1\"><numFmt formatCode=\"m/d/yyyy\" numFmtId=\"170\"></numFmt></numFmts>"),
                   false},
        RepairCase{"AllRemovedDropsTheContainer",
                   stylesWith("<numFmts count=\"2\"><numFmt numFmtId=\"14\" formatCode=\"yyyy/mm/dd\"/><numFmt numFmtId=\"x\" formatCode=\"0\"/></numFmts>"),
                   true, stylesWith(""), false},
        RepairCase{"OnlyCustomIdsLeftAlone",
                   stylesWith("<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.0\"/></numFmts>"), true, {}, true},
        RepairCase{"MissingSharedStringsAdded",
                   stylesWith("<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.0\"/></numFmts>"), false, {}, false},
        RepairCase{"BothDefects",
                   stylesWith("<numFmts count=\"1\"><numFmt numFmtId=\"22\" formatCode=\"0.0\"/></numFmts>"), false, stylesWith(""),
                   false},
        RepairCase{"NeitherDefectIsIdentity", stylesWith(""), true, {}, true},
        RepairCase{"MalformedUtf8InStylesGivesUp",
                   stylesWith("<numFmts count=\"1\"><numFmt numFmtId=\"14\" formatCode=\"\xC3\x28\"/></numFmts>"), false, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The repair runs on bytes that a decoder has refused, so it meets input that is no archive. It
// must hand this back without throwing, the empty array included.
TEST(XlsxRepair, BytesThatAreNoZipComeBackUnchanged)
{
    const QByteArray junk("not a zip at all, not even close");
    EXPECT_EQ(ExcelService::_sanitizeExcelBytes(junk), junk);
    EXPECT_EQ(ExcelService::_sanitizeExcelBytes(QByteArray()), QByteArray());
}

// A strict decoder that refuses exactly the two defects the repair mends.
struct StrictDecoder {
    int calls = 0;
    QString otherError; // when set, every attempt fails with it and the attempt number
    // The returned function holds a pointer to this object, so the object has to live as long as
    // the function is in use. The tests keep it in a local variable for the length of the call and
    // read the count afterwards.
    ExcelService::Decoder decoder()
    {
        return [this](const QByteArray& bytes, const QString& path) {
            ++calls;
            // The attempt number becomes part of the text, so a test can tell the error of the
            // first attempt from that of the second: "boom 1" or "boom 2".
            if (!otherError.isEmpty())
                throw VordaError(otherError + QString::number(calls));
            const test::ZipEntries entries = test::readZip(bytes);
            bool sst = false;
            for (const auto& [name, data] : entries) {
                if (name == QStringLiteral("xl/sharedStrings.xml"))
                    sst = true;
                // The search includes the name of the following attribute, so it finds a format
                // definition and not a mere use of the id: kDefectStyles also contains an xf with
                // numFmtId="14", but there the tag ends behind it.
                if (name == QStringLiteral("xl/styles.xml") && data.contains("numFmtId=\"14\" formatCode"))
                    throw VordaError(QStringLiteral("strict: built-in id redefined"));
            }
            // Decided after the loop, because the part may be anywhere in the archive. The repair,
            // for one, adds it at the end.
            if (!sst)
                throw VordaError(QStringLiteral("strict: no shared strings"));
            return xlsx::decodeWorkbook(bytes, path);
        };
    }
};

// The style with index 1 uses id 14, which is a date format unless a definition overrides it, as
// the one here does with a plain number. The same cell therefore reads as 2024-03-05 or as 45356,
// depending on whether the definition is still there.
const QByteArray kDefectStyles
    = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"1\">"
      "<numFmt numFmtId=\"14\" formatCode=\"0.00\"/></numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
const QByteArray kDateSheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Tanggal</t></is></c></row>"
                              "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45356</v></c></row>";

TEST(XlsxRepairSeam, RefusedWorkbookIsRepairedAndDecodedOnce)
{
    // The first round has both defects and the second just the redefined format. Two calls are
    // expected in either round: the refused one and one more after the repair, which has to mend
    // both defects in one go.
    for (const QByteArray& sst : {QByteArray(), QByteArray("<sst><si><t>x</t></si></sst>")}) {
        const QByteArray bytes = test::makeWorkbook({{QStringLiteral("S"), kDateSheet}}, sst, kDefectStyles);
        StrictDecoder strict;
        const QList<TableData> repaired = ExcelService::_decodeExcelBytes(bytes, QStringLiteral("p"), strict.decoder());
        EXPECT_EQ(strict.calls, 2);
        ASSERT_EQ(repaired.size(), 1);
        // The date shows that the repair took the definition of id 14 away, so its built-in
        // meaning applies again. The service's own reader gets the unrepaired bytes below, honours
        // the definition and gives a number.
        EXPECT_EQ(describe(repaired[0].rows), (std::vector<std::vector<std::string>>{{"T:2024-03-05"}}));
        // our own reader accepts both defects; it takes the definition of id 14 as written
        const QList<TableData> direct = ExcelService::_decodeExcelBytes(bytes, QStringLiteral("p"), {});
        ASSERT_EQ(direct.size(), 1);
        EXPECT_EQ(describe(direct[0].rows), (std::vector<std::vector<std::string>>{{"I:45356"}}));
    }
}

TEST(XlsxRepairSeam, AcceptedWorkbookIsDecodedOnce)
{
    const QByteArray bytes = test::makeWorkbook({{QStringLiteral("S"), kDateSheet}}, "<sst/>", stylesWith(""));
    StrictDecoder strict;
    // A workbook that is accepted must not be repaired beforehand or decoded a second time for
    // comparison. For a large file a second pass would double the time.
    EXPECT_EQ(ExcelService::_decodeExcelBytes(bytes, {}, strict.decoder()).size(), 1);
    EXPECT_EQ(strict.calls, 1);
}

TEST(XlsxRepairSeam, OtherErrorsReachTheCallerUnchanged)
{
    // repairable: the second attempt's error comes through as it is
    {
        const QByteArray bytes = test::makeWorkbook({{QStringLiteral("S"), kDateSheet}}, {}, kDefectStyles);
        StrictDecoder strict;
        strict.otherError = QStringLiteral("boom ");
        // The package can be repaired, so a second attempt takes place, and it fails with a text
        // of its own. The caller gets this later error, with no mention of the first and nothing
        // added but the usual prefix.
        EXPECT_EQ(errorOf([&] { ExcelService::_decodeExcelBytes(bytes, {}, strict.decoder()); }), "Exception: boom 2");
        EXPECT_EQ(strict.calls, 2);
    }
    // nothing to repair: the error of the only attempt
    {
        const QByteArray bytes = test::makeWorkbook({{QStringLiteral("S"), kDateSheet}}, "<sst/>", stylesWith(""));
        StrictDecoder strict;
        strict.otherError = QStringLiteral("boom ");
        EXPECT_EQ(errorOf([&] { ExcelService::_decodeExcelBytes(bytes, {}, strict.decoder()); }), "Exception: boom 1");
        EXPECT_LE(strict.calls, 2);
    }
}

// ---- the service ----

class ReadService : public ::testing::Test {
protected:
    test::TempDir dir;
    ExcelService service;
    // Writes a workbook whose parts tell the reading methods apart: a header with outer blanks, a
    // row shorter than the header, a blank third row and a second sheet without content. Tables
    // trim the header and drop the blank row and the empty sheet; raw rows keep the blanks and the
    // row. The result is the path of the written file.
    QString workbook(const QString& name)
    {
        const QByteArray data = "<row r=\"1\">" + inlineCell("A1", "Nama") + inlineCell("B1", " Kota ") + "</row>"
                                "<row r=\"2\">" + inlineCell("A2", "Judul") + "</row>"
                                "<row r=\"3\"/>"
                                "<row r=\"4\">" + inlineCell("A4", "Ani") + inlineCell("B4", "Solo") + "</row>";
        return dir.write(name, test::makeWorkbook({{QStringLiteral("Data"), data},
                                                   {QStringLiteral("Kosong"), "<row r=\"1\"/>"}}));
    }
};

TEST_F(ReadService, ReadFileGivesTheModel)
{
    const QString path = workbook(QStringLiteral("Laporan.Final.XLSX"));
    const ParsedFileModel model = test::await(service.readFile(path));
    EXPECT_EQ(model.filePath, path);
    // The name has two dots and an extension in capitals. It must come back as written, while the
    // extension is matched without regard to case.
    EXPECT_EQ(model.fileName, QStringLiteral("Laporan.Final.XLSX"));
    EXPECT_EQ(model.fileSizeBytes, QFileInfo(path).size());
    ASSERT_EQ(model.sheets.size(), 1);
    EXPECT_EQ(model.sheets[0].name, QStringLiteral("Data"));
    EXPECT_EQ(toStd(model.sheets[0].headers), (std::vector<std::string>{"Nama", "Kota"}));
    // Row 3 of the sheet is blank and leaves no trace here. The row for "Judul" ends at its one
    // cell, and "Kota" in the headers has lost the blanks that it has in the file.
    EXPECT_EQ(describe(model.sheets[0].rows),
              (std::vector<std::vector<std::string>>{{"R:Judul"}, {"R:Ani", "R:Solo"}}));
    EXPECT_FALSE(model.sheets[0].rowHexColors.has_value());
}

TEST_F(ReadService, XlsExtensionIsReadAsWorkbook)
{
    // The extension merely selects the workbook reader, and the content is an ordinary .xlsx
    // package. A file with the same extension but other content is the subject of a later test.
    EXPECT_EQ(test::await(service.readFile(workbook(QStringLiteral("a.xls")))).sheets.size(), 1);
}

TEST_F(ReadService, RefusesWhatIsNotAFileOrNotSupported)
{
    const QString folder = dir.file(QStringLiteral("folder.xlsx"));
    QDir().mkpath(folder);
    const QString fifo = dir.file(QStringLiteral("pipe.xlsx"));
    // Opening a named pipe for reading waits until someone writes to it. If the service opened the
    // path before checking that it is a regular file, this test would hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString missing = dir.file(QStringLiteral("missing.xlsx"));
    for (const QString& path : {folder, fifo, missing, QString()}) {
        // The three methods report the same condition in different ways: readFile throws,
        // readSpecificSheet gives no value and readRawRows gives an empty list. The message ends
        // with the path, so for an empty path it ends with the colon and the blank.
        EXPECT_EQ(errorOf([&] { test::await(service.readFile(path)); }),
                  "Exception: File tidak ditemukan: " + path.toStdString());
        EXPECT_FALSE(test::await(service.readSpecificSheet(path, 0, QStringLiteral("Data"))).has_value());
        EXPECT_TRUE(test::await(service.readRawRows(path)).isEmpty());
    }
    // The message quotes the extension in lower case, ".txt" for "notes.TXT". A name without a dot
    // has an empty extension, which leaves a lone point in the text.
    const QString text = dir.write(QStringLiteral("notes.TXT"), "a,b");
    const QString bare = dir.write(QStringLiteral("README"), "a,b");
    EXPECT_EQ(errorOf([&] { test::await(service.readFile(text)); }),
              "Exception: Format file tidak didukung: .txt. Harap pilih file .xlsx atau .csv");
    EXPECT_EQ(errorOf([&] { test::await(service.readFile(bare)); }),
              "Exception: Format file tidak didukung: . Harap pilih file .xlsx atau .csv");
    EXPECT_FALSE(test::await(service.readSpecificSheet(text, 0, {})).has_value());
    EXPECT_TRUE(test::await(service.readRawRows(text)).isEmpty());
}

TEST_F(ReadService, BrokenWorkbookRaisesTheReadersError)
{
    const QString path = dir.write(QStringLiteral("old.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(512, '\0'));
    EXPECT_NE(errorOf([&] { test::await(service.readFile(path)); }).find("bukan workbook .xlsx yang valid"), std::string::npos)
        << errorOf([&] { test::await(service.readFile(path)); });
    // Content that cannot be read is an error for raw rows as well, unlike a path that is not a
    // file or has an unsupported extension, where the answer is an empty list. A caller can thus
    // tell a broken workbook from nothing to show.
    EXPECT_NE(errorOf([&] { test::await(service.readRawRows(path)); }).find("bukan workbook .xlsx yang valid"), std::string::npos);
}

TEST_F(ReadService, ReadSpecificSheetTakesTheGivenHeaderRow)
{
    const QString path = workbook(QStringLiteral("a.xlsx"));
    // The header index counts grid rows from 0 and includes blank ones. Index 1 is "Judul", which
    // is padded with an empty name to the width of the grid. The data starts below it, and the
    // blank third row is dropped, leaving one row.
    const auto second = test::await(service.readSpecificSheet(path, 1, QStringLiteral("Data")));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->name, QStringLiteral("Data"));
    EXPECT_EQ(second->sourcePath, path);
    EXPECT_EQ(toStd(second->headers), (std::vector<std::string>{"Judul", ""}));
    EXPECT_EQ(describe(second->rows), (std::vector<std::vector<std::string>>{{"R:Ani", "R:Solo"}}));
    // an index past the grid rows is taken as 0
    const auto past = test::await(service.readSpecificSheet(path, 4, QStringLiteral("Data")));
    ASSERT_TRUE(past.has_value());
    EXPECT_EQ(toStd(past->headers), (std::vector<std::string>{"Nama", "Kota"}));
    EXPECT_EQ(past->rows.size(), 2);
    // The sheet's name is compared with regard to case, so "data" does not find "Data". A sheet
    // without content gives no value either, just as it is left out of the model.
    EXPECT_FALSE(test::await(service.readSpecificSheet(path, 0, QStringLiteral("data"))).has_value());
    EXPECT_FALSE(test::await(service.readSpecificSheet(path, 0, QStringLiteral("Kosong"))).has_value());
}

TEST_F(ReadService, ReadRawRowsKeepsBlankRowsAndStopsAtTwenty)
{
    const QString path = workbook(QStringLiteral("a.xlsx"));
    // Raw rows are the sheet before it is made into a table: " Kota " keeps its blanks, the short
    // and the blank row are filled to the width of two, and the row in front is not treated as a
    // header.
    EXPECT_EQ(describe(test::await(service.readRawRows(path, QStringLiteral("Data")))),
              (std::vector<std::vector<std::string>>{{"R:Nama", "R: Kota "}, {"R:Judul", ""}, {"", ""}, {"R:Ani", "R:Solo"}}));
    EXPECT_EQ(test::await(service.readRawRows(path)).size(), 4); // first sheet
    EXPECT_TRUE(test::await(service.readRawRows(path, QStringLiteral("Nope"))).isEmpty());
    EXPECT_TRUE(test::await(service.readRawRows(path, QStringLiteral("Kosong"))).isEmpty());

    QByteArray rows;
    // The cells have no reference and take column A of their row. Of the 30 rows the first 20 are
    // wanted, so the last one returned must hold 20 and not 30.
    for (int r = 1; r <= 30; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c><v>" + QByteArray::number(r) + "</v></c></row>";
    const QString tall = dir.write(QStringLiteral("tall.xlsx"), test::makeWorkbook({{QStringLiteral("T"), rows}}));
    const QList<Row> raw = test::await(service.readRawRows(tall, QStringLiteral("T")));
    ASSERT_EQ(raw.size(), 20);
    EXPECT_EQ(describe(raw.last()), (std::vector<std::string>{"I:20"}));
}

TEST_F(ReadService, RawRowsAfterAReadAreThoseOfTheFileAsItStands)
{
    // Gaps, a row wider than the first, and more than twenty rows.
    QByteArray tall;
    // Rows 3 and 7 are left out of the XML and row 5 reaches column C, while the first row has one
    // cell. Counting, padding and the limit of twenty can thus each go wrong in a visible way.
    for (int r = 1; r <= 25; ++r) {
        if (r == 3 || r == 7)
            continue;
        const QByteArray n = QByteArray::number(r);
        tall += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>"
            + (r == 5 ? inlineCell("C5", "lebar") : QByteArray()) + "</row>";
    }
    // The sheets stay the same but for the name in B2. It is given as three letters in both uses,
    // so that the two versions of the file have the same size.
    const auto book = [&](const char* name) {
        const QByteArray first = "<row r=\"2\">" + inlineCell("B2", name) + "</row>";
        return test::makeWorkbook({{QStringLiteral("Data"), first},
                                   {QStringLiteral("Lain"), tall},
                                   {QStringLiteral("Kosong"), "<row r=\"1\"/>"}},
                                  {}, {}, {}, true);
    };
    const QString path = dir.write(QStringLiteral("ingat.xlsx"), book("Ani"));
    const std::optional<QString> sheets[] = {std::nullopt, QStringLiteral("Data"), QStringLiteral("Lain"),
                                             QStringLiteral("Kosong"), QStringLiteral("Nope")};
    // The rows are taken before the file has been read as a model, so they serve as the reference
    // for the same calls after readFile. What the service may keep from that read must not change
    // an answer, including those for a blank sheet and an unknown name.
    std::vector<std::vector<std::vector<std::string>>> decoded;
    for (const auto& sheet : sheets)
        decoded.push_back(describe(test::await(service.readRawRows(path, sheet))));
    ASSERT_EQ(decoded[2].size(), 20u);
    // Row 5 is at index 4, although row 3 is not in the XML, because gaps count as rows. Its cell
    // in C leaves an empty one in B between the two values.
    ASSERT_EQ(decoded[2][4], (std::vector<std::string>{"I:5", "", "R:lebar"}));

    test::await(service.readFile(path));
    for (std::size_t i = 0; i < std::size(sheets); ++i) {
        SCOPED_TRACE(sheets[i].value_or(QStringLiteral("(first)")).toStdString());
        EXPECT_EQ(describe(test::await(service.readRawRows(path, sheets[i]))), decoded[i]);
    }

    // Rewritten after the read, to the same size: the new rows count.
    const QDateTime readTime = QFileInfo(path).lastModified();
    // This overwrites the same path. "Ani" and "Abi" have equal length, so the size cannot reveal
    // the change and the time of modification has to.
    const QString again = dir.write(QStringLiteral("ingat.xlsx"), book("Abi"));
    ASSERT_EQ(QFileInfo(again).size(), QFileInfo(path).size());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is moved on explicitly because both writes may fall within the resolution of
        // the file system's clock. Without this the test could pass or fail depending on the speed
        // of the machine.
        ASSERT_TRUE(file.setFileTime(readTime.addSecs(5), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(describe(test::await(service.readRawRows(path))),
              (std::vector<std::vector<std::string>>{{"", ""}, {"", "R:Abi"}}));
}

TEST_F(ReadService, CsvFilesGoThroughTheCsvReader)
{
    // The "sep=;" line sets the separator and is not a row, which is why two raw rows are expected
    // and index 1 is the line with "Ani". The table is named after the file without its last
    // extension, and the sheet's name in the calls has no effect on a CSV file.
    const QString path = dir.write(QStringLiteral("daftar.nama.CSV"), "sep=;\r\nNama;Kota\r\nAni;Solo\r\n");
    const ParsedFileModel model = test::await(service.readFile(path));
    ASSERT_EQ(model.sheets.size(), 1);
    EXPECT_EQ(model.sheets[0].name, QStringLiteral("daftar.nama"));
    EXPECT_EQ(toStd(model.sheets[0].headers), (std::vector<std::string>{"Nama", "Kota"}));
    EXPECT_EQ(test::await(service.readRawRows(path, QStringLiteral("ignored"))).size(), 2);
    const auto sheet = test::await(service.readSpecificSheet(path, 1, QStringLiteral("ignored")));
    ASSERT_TRUE(sheet.has_value());
    EXPECT_EQ(toStd(sheet->headers), (std::vector<std::string>{"Ani", "Solo"}));
}

// ---- workbooks written by independent writers ----

QString python()
{
    // Gives an empty string when no interpreter with both modules is found, and the test that
    // calls it then skips.
    return test::pythonWith(QStringLiteral("openpyxl, xlsxwriter"));
}

// Writes five workbooks into the folder given as the first argument. openpyxl stores formulas
// without a result, so these are expected as formula text; xlsxwriter stores the result passed to
// it, so these are expected as values. The constant_memory option makes xlsxwriter write its
// strings inline instead of in the shared table, which takes the other path for text. Two of the
// files use the 1904 date system.
const char* const kWriters = R"PY(
import datetime, sys, openpyxl, xlsxwriter
out = sys.argv[1]

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Openpyxl"
ws.append(["Teks", "Angka", "Tanggal", "Waktu", "Rumus", "Bool", "Galat"])
ws.append(["Ani", 5, datetime.date(2024, 3, 5), datetime.datetime(2024, 3, 5, 14, 30), "=B2*2", True, "#N/A"])
ws.append([None, 2.5, datetime.time(8, 5), None, "=SUM(B2:B3)", False, None])
ws["C2"].number_format = "dd/mm/yyyy"
row3 = wb.create_sheet("Mulai Baris 3")
row3["A3"] = "x"
row3["B3"] = 1
wb.save(out + "/openpyxl.xlsx")

wb = openpyxl.Workbook()
wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
ws = wb.active
ws.append(["Tanggal"])
ws.append([datetime.date(2024, 3, 5)])
wb.save(out + "/openpyxl1904.xlsx")

for name, options in (("xlsxwriter.xlsx", {}), ("xlsxwriter_inline.xlsx", {"constant_memory": True}),
                      ("xlsxwriter1904.xlsx", {"date_1904": True})):
    wb = xlsxwriter.Workbook(out + "/" + name, options)
    ws = wb.add_worksheet("Tulis")
    bold = wb.add_format({"bold": True})
    date = wb.add_format({"num_format": "yyyy-mm-dd"})
    stamp = wb.add_format({"num_format": "[$-409]d-mmm-yy h:mm;@"})
    ws.write_row(0, 0, ["Kaya", "Rumus", "RumusTeks", "Tanggal", "Stempel", "Bool", "Galat", "Kendali"])
    ws.write_rich_string(1, 0, "Te", bold, "bal", " biasa")
    ws.write_formula(1, 1, "=1+2", None, 3)
    ws.write_formula(1, 2, '="a"&"b"', None, "ab")
    ws.write_datetime(1, 3, datetime.datetime(2024, 3, 5), date)
    ws.write_datetime(1, 4, datetime.datetime(2024, 3, 5, 14, 30), stamp)
    ws.write_boolean(1, 5, True)
    ws.write_formula(1, 6, "=1/0", None, "#DIV/0!")
    ws.write_string(1, 7, "a\x01b")
    wb.close()
)PY";

TEST(XlsxReadPeers, WorkbooksOfIndependentWritersReadRight)
{
    const QString py = python();
    if (py.isEmpty())
        GTEST_SKIP() << "python3 with openpyxl and xlsxwriter is missing (scripts/setup installs them)";
    test::TempDir dir;
    QProcess run;
    run.start(py, {QStringLiteral("-c"), QString::fromUtf8(kWriters), dir.path()});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const ExcelService service;

    const ParsedFileModel openpyxl = test::await(service.readFile(dir.file(QStringLiteral("openpyxl.xlsx"))));
    ASSERT_EQ(openpyxl.sheets.size(), 2);
    EXPECT_EQ(toStd(openpyxl.sheets[0].headers),
              (std::vector<std::string>{"Teks", "Angka", "Tanggal", "Waktu", "Rumus", "Bool", "Galat"}));
    // Formula cells read as their text without the equals sign, since openpyxl cached no value.
    // The second row ends after the boolean because its last value was None and left nothing to
    // read, while the None values before it appear as empty cells.
    EXPECT_EQ(describe(openpyxl.sheets[0].rows),
              (std::vector<std::vector<std::string>>{
                  {"R:Ani", "I:5", "T:2024-03-05", "T:2024-03-05T14:30:00.000", "T:B2*2", "B:true", "T:#N/A"},
                  {"", "D:2.5", "T:08:05:00", "", "T:SUM(B2:B3)", "B:false"}}));
    EXPECT_EQ(openpyxl.sheets[1].name, QStringLiteral("Mulai Baris 3"));
    EXPECT_EQ(toStd(openpyxl.sheets[1].headers), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(describe(openpyxl.sheets[1].rows), (std::vector<std::vector<std::string>>{{"R:x", "I:1"}}));

    const ParsedFileModel mac = test::await(service.readFile(dir.file(QStringLiteral("openpyxl1904.xlsx"))));
    ASSERT_EQ(mac.sheets.size(), 1);
    EXPECT_EQ(describe(mac.sheets[0].rows), (std::vector<std::vector<std::string>>{{"T:2024-03-05"}}));

    for (const char* name : {"xlsxwriter.xlsx", "xlsxwriter_inline.xlsx", "xlsxwriter1904.xlsx"}) {
        SCOPED_TRACE(name);
        const ParsedFileModel model = test::await(service.readFile(dir.file(QString::fromLatin1(name))));
        ASSERT_EQ(model.sheets.size(), 1);
        EXPECT_EQ(model.sheets[0].name, QStringLiteral("Tulis"));
        // One expectation serves the three files: neither inline strings nor the 1904 system may
        // change what is read. The control character has to return from the escape it is stored
        // as. The literal is split behind \x01 because the b would otherwise be taken as another
        // hexadecimal digit.
        EXPECT_EQ(describe(model.sheets[0].rows),
                  (std::vector<std::vector<std::string>>{{"R:Tebal biasa", "I:3", "T:ab", "T:2024-03-05",
                                                          "T:2024-03-05T14:30:00.000", "B:true", "T:#DIV/0!", "R:a\x01" "b"}}));
    }
}

// Source workbook for the converters, and what openpyxl reads back from a
// converted file, as the texts the reader gives for dates (date only when
// the serial has no time of day, times as HH:MM:SS).
const char* const kConverterSource = R"PY(
import datetime, sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
ws.append(["tanggal", "jam", "waktu", "angka", "teks"])
rows = [(datetime.date(2024, 3, 5), datetime.time(14, 30), datetime.datetime(2024, 3, 5, 14, 30), 1.5, "halo"),
        (datetime.date(1999, 12, 31), datetime.time(8, 5), datetime.datetime(2000, 1, 1, 0, 0), 7, "dunia"),
        (datetime.date(2024, 2, 29), datetime.time(23, 59, 59), datetime.datetime(2024, 12, 31, 23, 59, 59), -2.25, "x")]
for r in rows:
    ws.append(list(r))
for row in ws.iter_rows(min_row=2):
    row[0].number_format = "dd/mm/yyyy"
    row[1].number_format = "hh:mm:ss"
    row[2].number_format = "yyyy-mm-dd hh:mm:ss"
wb.save(sys.argv[1])
)PY";

// In Python a datetime is also a date, so it has to be tested first; the other order would drop
// the time of day. A datetime at midnight is printed as a date, and a whole float without its
// fraction, to match the reader's own texts. Cells are separated by tabs and rows by line ends,
// the form that the test builds from its own result.
const char* const kOpenpyxlTexts = R"PY(
import datetime, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows(min_row=2, values_only=True):
    out = []
    for v in row:
        if isinstance(v, datetime.datetime):
            t = v.time()
            out.append(v.date().isoformat() if t == datetime.time(0) else v.isoformat(timespec="milliseconds"))
        elif isinstance(v, datetime.date):
            out.append(v.isoformat())
        elif isinstance(v, datetime.time):
            out.append(v.strftime("%H:%M:%S"))
        elif isinstance(v, float) and v.is_integer():
            out.append(str(int(v)))
        else:
            out.append("" if v is None else str(v))
    print("\t".join(out))
)PY";

// The arguments come from a function because the programs differ in what they want: one takes the
// name of the output file and the other an output folder, where it chooses the name itself. The
// last field says what file to look for afterwards.
struct Converter {
    const char* name;
    const char* program;
    std::function<QStringList(const QString& source, const QString& folder)> arguments;
    const char* converted; // file name inside the folder
};

class XlsxReadConverted : public ::testing::TestWithParam<Converter> {};

// Workbooks written by other spreadsheet programs (Gnumeric puts its date
// formats at ids 100 and up, LibreOffice at 164 and up) read with the right
// date texts, and agree with openpyxl on every cell.
TEST_P(XlsxReadConverted, DatesTimesAndNumbersAgreeWithOpenpyxl)
{
    const QString py = test::pythonWith(QStringLiteral("openpyxl"));
    if (py.isEmpty())
        GTEST_SKIP() << "python3 with openpyxl is missing (scripts/setup installs it)";
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(GetParam().program));
    if (program.isEmpty())
        GTEST_SKIP() << GetParam().program << " is missing (scripts/setup installs it)";
    test::TempDir dir;
    const QString source = dir.file(QStringLiteral("sumber.xlsx"));
    QProcess make;
    make.start(py, {QStringLiteral("-c"), QString::fromUtf8(kConverterSource), source});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);
    QProcess convert;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path()); // the converters keep their profiles there
    convert.setProcessEnvironment(env);
    convert.start(program, GetParam().arguments(source, out));
    ASSERT_TRUE(convert.waitForFinished(120000));
    // Success is judged by the file being there and not by the program's exit code. The program's
    // error output is printed when it is not.
    const QString converted = out + QLatin1Char('/') + QString::fromLatin1(GetParam().converted);
    ASSERT_TRUE(QFileInfo::exists(converted)) << convert.readAllStandardError().toStdString();

    const ParsedFileModel model = test::await(ExcelService().readFile(converted));
    ASSERT_EQ(model.sheets.size(), 1);
    EXPECT_EQ(toStd(model.sheets[0].headers), (std::vector<std::string>{"tanggal", "jam", "waktu", "angka", "teks"}));
    std::vector<std::string> ours;
    for (const Row& row : model.sheets[0].rows) {
        QStringList texts;
        for (const CellValue& cell : row)
            texts.append(cell.toText());
        ours.push_back(texts.join(QLatin1Char('\t')).toStdString());
    }
    // The fixed texts come first, so the reader is held to the dates put into the source. The
    // later comparison with openpyxl alone would accept a value that the converter had changed, as
    // both sides would read the same wrong number. 2000-01-01 was written with a time of midnight
    // and therefore reads as a date.
    EXPECT_EQ(ours, (std::vector<std::string>{"2024-03-05\t14:30:00\t2024-03-05T14:30:00.000\t1.5\thalo",
                                              "1999-12-31\t08:05:00\t2000-01-01\t7\tdunia",
                                              "2024-02-29\t23:59:59\t2024-12-31T23:59:59.000\t-2.25\tx"}));

    QProcess peer;
    peer.start(py, {QStringLiteral("-c"), QString::fromUtf8(kOpenpyxlTexts), converted});
    ASSERT_TRUE(peer.waitForFinished(60000));
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    std::vector<std::string> theirs;
    // The output ends with a line end, so splitting it leaves an empty last piece, which must not
    // count as a row.
    for (const QByteArray& line : peer.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            theirs.push_back(line.toStdString());
    EXPECT_EQ(ours, theirs);
}

// soffice gets a profile inside the temporary folder, so it neither touches the user's settings
// nor hands the work to an instance that is already running. It names its output after the source,
// hence "sumber.xlsx", whereas ssconvert is told the full name.
INSTANTIATE_TEST_SUITE_P(
    Programs, XlsxReadConverted,
    ::testing::Values(
        Converter{"Gnumeric", "ssconvert",
                  [](const QString& source, const QString& folder) {
                      return QStringList{source, folder + QStringLiteral("/gnumeric.xlsx")};
                  },
                  "gnumeric.xlsx"},
        Converter{"LibreOffice", "soffice",
                  [](const QString& source, const QString& folder) {
                      return QStringList{QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                         QStringLiteral("-env:UserInstallation=file://") + folder + QStringLiteral("/profile"),
                                         QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"),
                                         folder, source};
                  },
                  "sumber.xlsx"}),
    [](const auto& info) { return std::string(info.param.name); });

// A shared-strings entry is held once, however many cells on however many
// sheets show it: a large table of repeated texts must not repeat them.
TEST(SharedStrings, CellsOfOneEntryShareItsStorage)
{
    const QByteArray sheet = "<row r=\"1\">" + inlineCell("A1", "H") + inlineCell("B1", "M")
                             + "</row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>3</v></c>"
                               "</row><row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c><c r=\"B3\" t=\"s\"><v>0</v></c></row>";
    const QList<TableData> tables = xlsx::decodeWorkbook(
        test::makeWorkbook({{QStringLiteral("S"), sheet}, {QStringLiteral("T"), sheet}}, kSharedStrings), {});
    ASSERT_EQ(tables.size(), 2);
    // Takes the address of the string and not a copy, because equal texts would not prove that the
    // storage is shared. The pointer is good only while the tables exist. It is compared within a
    // sheet and across the two sheets, which use the same table of strings.
    const QString* plain = &tables[0].rows[0][0].textValue();
    EXPECT_EQ(*plain, QStringLiteral("plain"));
    for (const TableData& table : tables) {
        ASSERT_EQ(table.rows.size(), 2);
        EXPECT_EQ(&table.rows[0][0].textValue(), plain);
        EXPECT_EQ(table.rows[0][1].textValue(), QStringLiteral("  padded  "));
        EXPECT_EQ(&table.rows[1][0].textValue(), plain);
        EXPECT_EQ(&table.rows[1][1].textValue(), plain);
    }
}

} // namespace

// Each reader counts the cells it gives an entry in 16 bits and hands the
// count over when it fills: an entry in more cells than that must outlive
// all but the last of them.
TEST(SharedStrings, AnEntryInMoreCellsThanOneCountHoldsOutlivesThem)
{
    constexpr int kRows = 70'000; // past 65,535, in one pass (a part too small for pieces)
    QByteArray sheet = "<row r=\"1\">" + inlineCell("A1", "H") + "</row>";
    // The cells have no reference and go to column A of their row. All 70,000 point to entry 0, so
    // its count passes the 16-bit limit within one sheet.
    for (int r = 2; r <= kRows + 1; ++r)
        sheet += "<row r=\"" + QByteArray::number(r) + "\"><c t=\"s\"><v>0</v></c></row>";
    // Declared outside the block so that it survives the tables. When the block ends, the other
    // cells and the string table are gone and this copy is the last holder of the text.
    CellValue kept;
    {
        const QList<TableData> tables
            = xlsx::decodeWorkbook(test::makeWorkbook({{QStringLiteral("S"), sheet}}, kSharedStrings), {});
        ASSERT_EQ(tables.size(), 1);
        ASSERT_EQ(tables[0].rows.size(), kRows);
        kept = tables[0].rows[kRows / 2][0];
    }
    // texts of the entry's length take any block the table gave back too early
    std::vector<CellValue> after;
    // fromLatin1 makes a new string on the heap each time, whereas a QStringLiteral would point to
    // constant data and reuse no freed memory. "other" has five characters like "plain", so the
    // blocks asked for have the same size, and a text released too soon would probably be
    // overwritten before the check.
    for (int i = 0; i < 64; ++i)
        after.push_back(CellValue::text(QString::fromLatin1("other")));
    EXPECT_EQ(kept.textValue(), QStringLiteral("plain"));
}
