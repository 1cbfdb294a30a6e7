/*
 * Tests Excel export and the ZIP code beneath it by writing real output and reading it back with
 * something other than the writer. Workbook tests await an ExcelService export into their own
 * temporary folder, then either compare archive entries byte for byte or let openpyxl, run in a
 * Python process, dump the workbook as JSON that cellOf() and sheetsOf() pick apart. Tests that
 * need Python begin with REQUIRE_OPENPYXL(), which skips them where the module is not installed.
 * The archive tests work in memory: they build archives through ZipWriter, ZipArchive or
 * ZipRewrite, patch header bytes at offsets found by layoutOf(), and check the results through
 * libzip.
 */
#include <list>

#include <gtest/gtest.h>
#include <zip.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTime>

#include "core/services/excel/sheet_names.h"
#include "core/services/excel/xlsx_writer.h"
#include "core/services/excel/zip_archive.h"
#include "core/services/excel/zip_rewrite.h"
#include "core/services/excel/zip_writer.h"
#include "core/services/excel_service.h"
#include "core/utils/vorda_error.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "support/python_peer.h"
#include "support/zip_fixture.h"

using namespace vorda;
using vorda::test::await;
using vorda::test::readAll;
using vorda::test::TempDir;

namespace {

// ---- python3-openpyxl as the independent reader ----

QString pythonWithOpenpyxl()
{
    // An empty result stands for "no interpreter with this module", which is what haveOpenpyxl()
    // tests.
    return test::pythonWith(QStringLiteral("openpyxl"));
}

bool haveOpenpyxl()
{
    return !pythonWithOpenpyxl().isEmpty();
}

// A macro and not a function, because GTEST_SKIP() returns from the function it stands in: inside
// a helper it would leave only the helper and the test would run on.
#define REQUIRE_OPENPYXL()                                                                                            \
    if (!haveOpenpyxl())                                                                                               \
    GTEST_SKIP() << "python3-openpyxl is not installed"

// Runs the script in a new interpreter, waits up to two minutes and returns its standard output. A
// non-zero exit code fails the calling test with the interpreter's error text, but execution
// continues, so the caller may still receive empty or partial output.
QByteArray python(const QString& script, const QStringList& args = {})
{
    QProcess process;
    // With -c, Python sets sys.argv[0] to "-c", so the first extra argument is sys.argv[1] in the
    // script.
    process.start(pythonWithOpenpyxl(), QStringList{QStringLiteral("-c"), script} + args);
    process.waitForFinished(120000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Every sheet as openpyxl sees it: order, and per cell value, type, fill, bold, format.
const QString kDumpScript = QStringLiteral(R"(
import json, sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "cells": {}}
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            fill = c.fill.fgColor.rgb if c.fill is not None and c.fill.fill_type == "solid" else None
            v = c.value
            if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
                v = v.isoformat()
            if v is None and fill is None:
                continue
            cells[c.coordinate] = {"v": v, "t": c.data_type, "fill": fill, "bold": bool(c.font.b), "fmt": c.number_format}
    out["cells"][ws.title] = cells
print(json.dumps(out))
)");

// Output that is not valid JSON gives an empty object, which later lookups treat as a workbook
// without sheets or cells.
QJsonObject openpyxlDump(const QString& path)
{
    return QJsonDocument::fromJson(python(kDumpScript, {path})).object();
}

// A missing sheet or cell gives an empty object at whichever level the lookup fails, so isEmpty()
// on the result tells that the dump has no such cell. The dump leaves out a cell when it has
// neither a value nor a solid fill.
QJsonObject cellOf(const QJsonObject& dump, const QString& sheet, const QString& ref)
{
    return dump.value(QStringLiteral("cells")).toObject().value(sheet).toObject().value(ref).toObject();
}

QStringList sheetsOf(const QJsonObject& dump)
{
    QStringList names;
    for (const QJsonValue& name : dump.value(QStringLiteral("sheets")).toArray())
        names.append(name.toString());
    return names;
}

// Gives the uncompressed content of the first entry with this name. A missing entry gives an empty
// array too, so an empty result alone does not show that the entry exists.
QByteArray entry(const QByteArray& archive, const QString& name)
{
    for (const auto& [entryName, bytes] : test::readZip(archive)) {
        if (entryName == name)
            return bytes;
    }
    return {};
}

QStringList entryNames(const QByteArray& archive)
{
    QStringList names;
    for (const auto& item : test::readZip(archive))
        names.append(item.first);
    return names;
}

// Builds a table with just what a test cares about. By default it has one header, "A", and no
// rows, for tests where only names matter.
TableData table(const QString& name, QStringList headers = {QStringLiteral("A")}, QList<Row> rows = {})
{
    return TableData(name, std::move(headers), std::move(rows));
}

Row textRow(std::initializer_list<const char*> texts)
{
    Row row;
    for (const char* text : texts)
        row.append(CellValue::text(QString::fromUtf8(text)));
    return row;
}

// Runs the action and returns the error's text, or an empty string when nothing was thrown. The
// VordaError handler comes first so that its sentence() is taken and not the what() of a general
// exception; tests then search the text for sheet names and limits.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const VordaError& error) {
        return error.sentence();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// ---- sheet plans ----

struct PlanCase {
    const char* label;
    std::vector<std::string> names;
    std::vector<std::string> expected;
};

// GoogleTest finds PrintTo() by argument-dependent lookup. Without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const PlanCase& c, std::ostream* os)
{
    *os << c.label;
}

QStringList qt(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list.append(QString::fromStdString(text));
    return list;
}

class SheetPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SheetPlan, GivesTheFinalSheetList)
{
    QList<TableData> tables;
    for (const QString& name : qt(GetParam().names))
        tables.append(table(name));
    // Only names are compared, in planned order, because the plan may put sheets in another order
    // than the tables.
    QStringList planned;
    for (const xlsx::PlannedSheet& sheet : xlsx::planSheets(tables))
        planned.append(sheet.name);
    EXPECT_EQ(planned, qt(GetParam().expected));
}

const std::string k40(40, 'n');
const std::string k31(31, 'n');
// Thirty letters and a character of four UTF-8 bytes, which takes two UTF-16 units in a QString:
// 32 units in all, so a cut at 31 would fall inside the pair.
const std::string kEmoji = std::string(30, 'e') + "\xF0\x9F\x98\x80";

// A table named Sheet1 moves to the front, and an empty list still plans one sheet. Forbidden and
// control characters become "_" one for one, so "x[1]?*\" gives "x_1____", while an apostrophe is
// replaced just at the ends of a name. Names are compared without case and a repeat gets "_1",
// "_2". The suffix counts towards the limit of 31: two names of 40 letters become 31 letters, then
// 29 letters and "_1". The surrogate case has 33 units and is cut to 30, since 31 would keep half
// a pair.
INSTANTIATE_TEST_SUITE_P(
    Writer, SheetPlan,
    ::testing::Values(
        PlanCase{"DataThenSheet1", {"Data", "Sheet1"}, {"Sheet1", "Data"}},
        PlanCase{"OneEmptyName", {""}, {"Sheet1"}},
        PlanCase{"TwoEmptyNames", {"", ""}, {"Sheet1", "Sheet2"}},
        PlanCase{"ReportAlone", {"Report"}, {"Report"}},
        PlanCase{"NoTables", {}, {"Sheet1"}},
        PlanCase{"FortyCharacters", {k40}, {k31}},
        PlanCase{"ForbiddenCharacters", {"a/b:c", "x[1]?*\\"}, {"a_b_c", "x_1____"}},
        PlanCase{"CaseOnlyCollision", {"Data", "data"}, {"Data", "data_1"}},
        PlanCase{"CleanAlike", {"a/b", "a:b", "a?b"}, {"a_b", "a_b_1", "a_b_2"}},
        PlanCase{"Apostrophes", {"'x'", "it's"}, {"_x_", "it's"}},
        PlanCase{"ControlCharacters", {"a\tb\x01"}, {"a_b_"}},
        PlanCase{"SurrogatePairNotSplit", {kEmoji + "z"}, {std::string(30, 'e')}},
        PlanCase{"LongCollisionStays31", {k40, k40}, {k31, std::string(29, 'n') + "_1"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The service's own cleaning must agree with planSheets() on single names: a null name becomes
// Sheet1, and spaces around a name are kept.
TEST(SheetNames, ServiceCleaningMatchesThePlan)
{
    EXPECT_EQ(ExcelService::_sanitizeSheetName(QString()), QStringLiteral("Sheet1"));
    EXPECT_EQ(ExcelService::_sanitizeSheetName(QStringLiteral("a/b:c")), QStringLiteral("a_b_c"));
    EXPECT_EQ(ExcelService::_sanitizeSheetName(QStringLiteral(" Data ")), QStringLiteral(" Data "));
}

// ---- exportToExcelFile read back by openpyxl ----

TEST(ExcelExport, OpenpyxlReadsKindsFormatsFillsAndBold)
{
    REQUIRE_OPENPYXL();
    TempDir dir;
    // Sheet row = table row index + 2, because the headers take row 1, and column index 0 is A. So
    // table row 1, column 5 is cell F3. The rows differ in length on purpose: the second has a
    // sixth cell with no header above it, and the third stops after two cells.
    TableData data(QStringLiteral("Data"),
                   {QStringLiteral("Name"), QStringLiteral("Qty"), QStringLiteral(""), QStringLiteral("When"),
                    QStringLiteral("Ok")},
                   {
                       {CellValue::text(QStringLiteral("  padded ")), CellValue::integer(42), CellValue::real(2.5),
                        CellValue::dateTime(QDateTime(QDate(2024, 1, 15), QTime(10, 30, 0, 250))),
                        CellValue::boolean(true)},
                       {CellValue::text(QStringLiteral("_x0041_ and \x01")), CellValue::integer(-7),
                        CellValue::real(0.1), CellValue::dateTime(QDateTime(QDate(2024, 3, 5), QTime(0, 0))),
                        CellValue::boolean(false), CellValue::text(QStringLiteral("beyond"))},
                       {CellValue(), CellValue::text(QString())},
                   });
    // Column 1 (Qty) and column 5 (past the last header) coloured, row 1 coloured;
    // column 3's colour is not six hex digits, so it is none.
    data.columnHexColors = HexColorMap{{1, QStringLiteral("E8F5E9")}, {3, QStringLiteral("12345G")},
                                       {5, QStringLiteral("FFCDD2")}};
    // Lower-case digits are accepted; openpyxl reads this colour back as FFFFF9C4, upper case with
    // an opaque alpha in front. The null colour for row 0 counts as no colour, so that row keeps
    // its ordinary formats.
    data.rowHexColors = HexColorMap{{1, QStringLiteral("fff9c4")}, {0, QString()}};
    const QString path = dir.file(QStringLiteral("out/book.xlsx"));
    EXPECT_EQ(await(ExcelService().exportToExcelFile(path, {data, table(QStringLiteral("Sheet1"))})), path);

    const QJsonObject dump = openpyxlDump(path);
    // The table named Sheet1 was passed second but comes out first, as in the sheet plan.
    EXPECT_EQ(sheetsOf(dump), (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Data")}));
    const auto cell = [&](const char* ref) { return cellOf(dump, QStringLiteral("Data"), QString::fromLatin1(ref)); };

    // Header: a coloured header is bold with the fill; the others are plain.
    EXPECT_EQ(cell("B1")[QStringLiteral("fill")].toString(), QStringLiteral("FFE8F5E9"));
    EXPECT_TRUE(cell("B1")[QStringLiteral("bold")].toBool());
    EXPECT_EQ(cell("A1")[QStringLiteral("v")].toString(), QStringLiteral("Name"));
    EXPECT_FALSE(cell("A1")[QStringLiteral("bold")].toBool());
    EXPECT_TRUE(cell("A1")[QStringLiteral("fill")].isNull());
    // Column 5 has a colour, but a colour alone creates no header cell.
    EXPECT_TRUE(cell("F1").isEmpty()) << "no header cell past the last header";

    // Row 0: uncoloured kinds keep their standard formats.
    EXPECT_EQ(cell("A2")[QStringLiteral("v")].toString(), QStringLiteral("  padded "));
    EXPECT_EQ(cell("C2")[QStringLiteral("v")].toDouble(), 2.5);
    EXPECT_EQ(cell("C2")[QStringLiteral("fmt")].toString(), QStringLiteral("0.00"));
    EXPECT_EQ(cell("D2")[QStringLiteral("v")].toString(), QStringLiteral("2024-01-15T10:30:00.250000"));
    EXPECT_EQ(cell("D2")[QStringLiteral("fmt")].toString(), QStringLiteral("m/d/yy h:mm"));
    EXPECT_EQ(cell("E2")[QStringLiteral("t")].toString(), QStringLiteral("b"));
    EXPECT_TRUE(cell("E2")[QStringLiteral("v")].toBool());
    // The column colour beats everything and gives the general format, without bold.
    EXPECT_EQ(cell("B2")[QStringLiteral("v")].toInt(), 42);
    EXPECT_EQ(cell("B2")[QStringLiteral("fill")].toString(), QStringLiteral("FFE8F5E9"));
    EXPECT_EQ(cell("B2")[QStringLiteral("fmt")].toString(), QStringLiteral("General"));
    EXPECT_FALSE(cell("B2")[QStringLiteral("bold")].toBool());

    // Row 1 is coloured where its column has no colour, and a coloured date keeps its format.
    // openpyxl leaves _xHHHH_ escapes undecoded; applications decode them, so the literal text must be escaped.
    EXPECT_EQ(cell("A3")[QStringLiteral("v")].toString(), QStringLiteral("_x005F_x0041_ and _x0001_"));
    EXPECT_EQ(cell("A3")[QStringLiteral("fill")].toString(), QStringLiteral("FFFFF9C4"));
    EXPECT_EQ(cell("B3")[QStringLiteral("fill")].toString(), QStringLiteral("FFE8F5E9"));
    // The value 0.1 would have the format 0.00 in an uncoloured row, as C2 does. The row colour
    // replaces that with the general format; dates are the exception, as D3 shows.
    EXPECT_EQ(cell("C3")[QStringLiteral("fmt")].toString(), QStringLiteral("General"));
    EXPECT_EQ(cell("D3")[QStringLiteral("fill")].toString(), QStringLiteral("FFFFF9C4"));
    EXPECT_EQ(cell("D3")[QStringLiteral("fmt")].toString(), QStringLiteral("m/d/yy h:mm"));
    EXPECT_EQ(cell("D3")[QStringLiteral("v")].toString(), QStringLiteral("2024-03-05T00:00:00"));
    EXPECT_EQ(cell("F3")[QStringLiteral("fill")].toString(), QStringLiteral("FFFFCDD2"));
    EXPECT_EQ(cell("F3")[QStringLiteral("v")].toString(), QStringLiteral("beyond"));
    // Row 2: nothing coloured, empty values write nothing, and row 2 is only two cells long.
    EXPECT_TRUE(cell("A4").isEmpty());
    EXPECT_TRUE(cell("B4")[QStringLiteral("v")].isNull());
    // Column 5 is coloured, but this row ends at column B, so no cell exists to carry the fill.
    EXPECT_TRUE(cell("F4").isEmpty()) << "beyond the row's length is never coloured";
}

// Guards the size of the style table: 1500 data cells in alternating coloured and plain rows must
// share a handful of styles and not add one per cell.
TEST(ExcelExport, OneStylePerKindNotPerCellAndEmptyHeaderKept)
{
    TempDir dir;
    QList<Row> rows;
    for (int i = 0; i < 500; ++i)
        rows.append({CellValue::integer(i), CellValue::real(i + 0.5), CellValue::text(QStringLiteral("t"))});
    TableData data(QStringLiteral("Data"), {QStringLiteral("I"), QString(), QStringLiteral("T")}, rows);
    // The colour map is optional, so it needs a value before the loop can insert through it.
    data.rowHexColors = HexColorMap{};
    for (int i = 0; i < 500; i += 2)
        data.rowHexColors->insert(i, QStringLiteral("E8F5E9"));
    const QString path = dir.file(QStringLiteral("book.xlsx"));
    await(ExcelService().exportToExcelFile(path, {data}));
    const QByteArray archive = readAll(path);
    const QByteArray styles = entry(archive, QStringLiteral("xl/styles.xml"));
    // default, integer, real, one coloured general style
    EXPECT_TRUE(styles.contains("<cellXfs count=\"4\">")) << styles.constData();
    // The 250 coloured rows use the same colour, and integer, real and text cells in them share
    // the general format, so a single fill and a single coloured style are enough.
    EXPECT_EQ(styles.count("patternType=\"solid\""), 1);
    // A null header is still written as an empty text cell, unlike an empty data value, which
    // writes no cell. This keeps the header row complete.
    const QByteArray sheet = entry(archive, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains("<c r=\"B1\" t=\"inlineStr\"><is><t></t></is></c>")) << "empty header written";
}

// A workbook must have at least one sheet, so an empty table list produces an empty one named
// Sheet1.
TEST(ExcelExport, WorkbookOfNoTablesHoldsOneEmptySheet)
{
    REQUIRE_OPENPYXL();
    TempDir dir;
    const QString path = dir.file(QStringLiteral("empty.xlsx"));
    await(ExcelService().exportToExcelFile(path, {}));
    EXPECT_EQ(sheetsOf(openpyxlDump(path)), QStringList{QStringLiteral("Sheet1")});
}

// ---- limits and failed writes ----

struct LimitCase {
    const char* label;
    // A function and not a ready table, so the large tables are built when their test runs and are
    // freed afterwards, not held from the time the cases are registered.
    std::function<TableData()> make;
    const char* limit;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.label;
}

class WorkbookLimits : public ::testing::TestWithParam<LimitCase> {};

// A table over a limit must raise an error that names the sheet and the limit, and the export must
// leave an existing file at the target path as it was.
TEST_P(WorkbookLimits, RaiseNamingSheetAndLimitAndKeepTheOldFile)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("old.xlsx"), "old bytes");
    const QString error = errorOf([&] { await(ExcelService().exportToExcelFile(path, {GetParam().make()})); });
    EXPECT_TRUE(error.contains(QStringLiteral("\"Big\""))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLatin1(GetParam().limit))) << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("old bytes"));
    // Hidden files are counted as well, so a temporary file with a leading dot would be noticed.
    // The one file expected is old.xlsx itself.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

// Each case is one past its limit. The header takes a row, so 1048576 data rows make 1048577 sheet
// rows. The 16385 cells stand in a data row under a single header, so the length of the row counts
// and not just that of the header. The text is 32768 characters where 32767 are allowed.
INSTANTIATE_TEST_SUITE_P(
    Writer, WorkbookLimits,
    ::testing::Values(
        LimitCase{"Rows1048577", [] { return table(QStringLiteral("Big"), {QStringLiteral("A")}, QList<Row>(1048576)); },
                  "1048576"},
        LimitCase{"Columns16385",
                  [] {
                      return table(QStringLiteral("Big"), {QStringLiteral("A")},
                                   {Row(16385, CellValue::integer(1))});
                  },
                  "16384"},
        LimitCase{"Text32768",
                  [] {
                      return table(QStringLiteral("Big"), {QStringLiteral("A")},
                                   {{CellValue::text(QString(32768, QLatin1Char('x')))}});
                  },
                  "32767"}),
    [](const auto& info) { return std::string(info.param.label); });

// The other side of the row limit: 1048575 data rows and the header make exactly 1048576, and the
// last row must be present under that number.
TEST(ExcelExport, RowsAtTheLimitAreWritten)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("full.xlsx"));
    await(ExcelService().exportToExcelFile(path, {table(QStringLiteral("Big"), {QStringLiteral("A")},
                                                        QList<Row>(1048575, Row{CellValue::integer(1)}))}));
    EXPECT_TRUE(entry(readAll(path), QStringLiteral("xl/worksheets/sheet1.xml")).contains("<row r=\"1048576\">"));
}

// A sheet large enough to be compressed in pieces on several threads must
// come out as the same sheet written in one go: same cells, and the styles
// numbered in the same first-use order although later pieces bring new ones
// (a fill, a date format and a boolean that first appear far down).
TEST(ExcelExport, SheetCompressedInPiecesEqualsTheSheetWrittenAtOnce)
{
    const QDateTime when(QDate(2026, 3, 1), QTime(8, 30));
    const QStringList palette = {QStringLiteral("E8F4FD"), QStringLiteral("EAF7EA"), QStringLiteral("FFF9E6"),
                                 QStringLiteral("F4ECFB"), QStringLiteral("FDE8EC"), QStringLiteral("E0F7FA")};
    QList<Row> rows;
    HexColorMap rowColours;
    // Integers and texts run through the whole sheet, the texts holding characters that XML must
    // escape. Every seventh number is left empty. Booleans start at row 30000 and dates at row
    // 60000, so from there on a boolean sits one column further right, after the date. Styles
    // therefore first appear far apart and in different columns.
    for (int r = 0; r < 90000; ++r) {
        Row row{CellValue::integer(r), CellValue::text(QStringLiteral("t%1 & <%2>").arg(r).arg(r % 13)),
                r % 7 == 0 ? CellValue() : CellValue::real(r / 4.0)};
        if (r >= 60000)
            row.append(CellValue::dateTime(when.addSecs(r)));
        if (r >= 30000 && r % 3 == 0)
            row.append(CellValue::boolean(r % 2 == 0));
        rows.append(row);
        // Colours the first 4000 rows of each block of 9000. The 90000 rows make ten blocks and
        // the palette has six colours, so block 6 returns to the first colour and must reuse its
        // style, not add a new one.
        if (r % 9000 < 4000)
            rowColours.insert(r, palette.at((r / 9000) % palette.size()));
    }
    HexColorMap columnColours{{1, QStringLiteral("E8F5E9")}};
    const TableData sheet(QStringLiteral("Data"), {QStringLiteral("No"), QStringLiteral("Teks"), QStringLiteral("Nilai")},
                          rows, std::nullopt, rowColours, columnColours);

    // sheetXml() adds styles to this table as it meets them, so stylesXml() below gives the full
    // list only after the sheet has been written. encodeWorkbook() does not receive the table and
    // must arrive at the same numbering by itself.
    xlsx::StyleTable styles;
    const QByteArray atOnce = xlsx::sheetXml(sheet, styles, {true, 0, xlsx::kMainNamespace});
    const QByteArray workbook = xlsx::encodeWorkbook({{QStringLiteral("Data"), &sheet}}, true);
    const QByteArray written = entry(workbook, QStringLiteral("xl/worksheets/sheet1.xml"));
    // The sizes are asserted first, and the contents are then compared with EXPECT_TRUE: EXPECT_EQ
    // would print both sheets, many megabytes of XML, on a mismatch.
    ASSERT_EQ(written.size(), atOnce.size());
    EXPECT_TRUE(written == atOnce);
    EXPECT_EQ(entry(workbook, QStringLiteral("xl/styles.xml")), xlsx::stylesXml(styles));
}

// Our archive as libzip reads it: deflated, empty, stored and UTF-8-named
// entries, and an entry made of runs deflated one after the other.
TEST(ZipWriter, ArchiveReadsBackEntryForEntry)
{
    // About 1.17 million bytes of short numbers, separated by a newline after every fifth and by
    // commas otherwise.
    QByteArray large;
    for (int i = 0; i < 300000; ++i)
        large.append(QByteArray::number(i % 977)).append(i % 5 ? ',' : '\n');
    xlsx::ZipWriter zip;
    zip.add(QStringLiteral("xl/a.xml"), large);
    zip.add(QStringLiteral("empty.xml"), QByteArray());
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end: three control bytes and the seven characters of " stored" make 10. The last
    // argument, 0, stores the bytes without compression.
    zip.add(QStringLiteral("stored.bin"), QByteArray("\x00\x01\x02 stored", 10), 0);
    zip.add(QStringLiteral("laporan_ñ.xml"), QByteArray("<x>ñ</x>"));
    std::vector<xlsx::DeflatedRun> runs;
    const qsizetype half = large.size() / 2;
    // Each half gets its own deflater, and the flag is true just for the second. The runs are
    // joined into one deflate stream, which may be closed only once, at its end. left(half) and
    // mid(half) together cover every byte, whatever the size.
    for (int piece = 0; piece < 2; ++piece) {
        xlsx::RunDeflater deflater(1, piece == 1);
        const QByteArray part = piece == 0 ? large.left(half) : large.mid(half);
        deflater.feed(part.constData(), std::size_t(part.size()));
        runs.push_back(deflater.finish());
    }
    zip.addDeflated(QStringLiteral("runs.xml"), std::move(runs));

    // libzip checks every entry's CRC as it reads to the end.
    const xlsx::ZipArchive read(zip.finish());
    // The order must be the order in which the entries were added, with the entry made of runs in
    // its place among the others.
    EXPECT_EQ(read.entryNames(), (QStringList{QStringLiteral("xl/a.xml"), QStringLiteral("empty.xml"),
                                              QStringLiteral("stored.bin"), QStringLiteral("laporan_ñ.xml"),
                                              QStringLiteral("runs.xml")}));
    EXPECT_TRUE(read.read(QStringLiteral("xl/a.xml")) == large);
    EXPECT_EQ(read.read(QStringLiteral("empty.xml")), QByteArray());
    EXPECT_EQ(read.read(QStringLiteral("stored.bin")), QByteArray("\x00\x01\x02 stored", 10));
    EXPECT_EQ(read.read(QStringLiteral("laporan_ñ.xml")), QByteArray("<x>ñ</x>"));
    EXPECT_TRUE(read.read(QStringLiteral("runs.xml")) == large);
}

// Checks the arithmetic that lets pieces be checksummed separately: the CRC of two parts,
// combined, must equal the CRC taken over the whole.
TEST(ZipWriter, CrcOfPiecesCombinesIntoTheCrcOfTheWhole)
{
    QByteArray whole;
    for (int i = 0; i < 5000; ++i)
        whole.append(char((i * 7919) % 251));
    const std::uint32_t expected = xlsx::crcOf(whole.constData(), std::size_t(whole.size()));
    // The cuts at 0 and at the full size leave one part empty, which must not change the result.
    // combineCrc() needs the length of the second part, not the first: for the cut at 4096 of 5000
    // bytes it is 904.
    for (const qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(4096), whole.size()}) {
        const std::uint32_t first = xlsx::crcOf(whole.constData(), std::size_t(cut));
        const std::uint32_t second = xlsx::crcOf(whole.constData() + cut, std::size_t(whole.size() - cut));
        EXPECT_EQ(xlsx::combineCrc(first, second, std::uint64_t(whole.size() - cut)), expected) << "cut at " << cut;
    }
}

// Bytes in pieces, deflated in runs on several threads and moved into an
// edited archive with their compressed bytes as they are: libzip inflates the
// entry back to the pieces joined (checking its CRC), and the archive's other
// entries stay.
struct RunLayout {
    const char* name;
    // Sizes in bytes, in order. Zero is allowed and gives an empty piece, and an empty list gives
    // no pieces at all.
    std::vector<qsizetype> pieceSizes;
};

class DeflateInRuns : public ::testing::TestWithParam<RunLayout> {};

TEST_P(DeflateInRuns, EntryReadsBackAsThePiecesJoined)
{
    constexpr qsizetype kMiB = qsizetype(1) << 20;
    // Owns the bytes that the views in pieces refer to, so it must live until deflateInRuns() has
    // read them. A list leaves its elements in place as more are added.
    std::list<QByteArray> owned;
    std::vector<QByteArrayView> pieces;
    QByteArray whole;
    // Counts on across the pieces, so a later piece does not begin with the same rows as the first
    // and a mix-up in their order shows in the content.
    int seed = 0;
    for (const qsizetype size : GetParam().pieceSizes) {
        QByteArray piece;
        piece.reserve(size);
        for (; piece.size() < size; ++seed)
            piece.append("<row r=\"" + QByteArray::number(seed % 100003) + "\"><c><v>" + QByteArray::number(seed * 31 % 977)
                         + "</v></c></row>");
        // Whole rows are appended until the size is reached or passed, then cut back to the exact
        // size. A piece may end in the middle of a tag, which does not matter here since the
        // content is treated as plain bytes.
        piece.truncate(size);
        owned.push_back(piece);
        pieces.push_back(QByteArrayView(owned.back()));
        whole.append(piece);
    }
    // The result has to be the same with one thread and with several, so the runs must come back
    // in order whichever finishes first.
    for (const int threads : {1, 3}) {
        std::vector<xlsx::DeflatedRun> runs = xlsx::deflateInRuns(pieces, 1, threads);
        // Runs are 4 MiB each, rounded up, with at least one even for no data. For 9 MiB + 20
        // bytes this gives 3 runs; for exactly 8 MiB it gives 2, with no empty third.
        const std::size_t expectedRuns = std::size_t(std::max<qsizetype>(1, (whole.size() + 4 * kMiB - 1) / (4 * kMiB)));
        EXPECT_EQ(runs.size(), expectedRuns);
        // The runs are first wrapped in an archive of one entry, because writeCompressed() takes
        // its compressed bytes from such an archive. The entry is stored under the name passed to
        // writeCompressed(), not under the one used here.
        xlsx::ZipWriter single;
        single.addDeflated(QStringLiteral("ignored.xml"), std::move(runs));
        xlsx::ZipArchive edited(test::makeZip({{QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray("old")},
                                                   {QStringLiteral("xl/styles.xml"), QByteArray("<styles/>")}}));
        edited.writeCompressed(QStringLiteral("xl/worksheets/sheet1.xml"), single.finish());
        const xlsx::ZipArchive read(edited.finish());
        EXPECT_EQ(read.entryNames().size(), 2);
        EXPECT_EQ(read.read(QStringLiteral("xl/styles.xml")), QByteArray("<styles/>"));
        EXPECT_TRUE(read.read(QStringLiteral("xl/worksheets/sheet1.xml")) == whole) << threads << " threads";
    }
}

// PiecesAcrossRunCuts places its first piece 7 bytes short of 4 MiB, so the first cut falls in the
// middle of the 14-byte piece, and the second, at 8 MiB, falls inside the large piece.
// RunCutOnAPieceEnd has its cut exactly between two pieces, leaving a last run of one byte.
// Nothing and EmptyPiecesBetween cover input with no bytes to take at some or all steps.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DeflateInRuns,
    ::testing::Values(RunLayout{"Nothing", {}}, RunLayout{"OneSmallPiece", {1000}},
                      RunLayout{"EmptyPiecesBetween", {0, 500, 0, 0, 300}},
                      RunLayout{"ExactlyTwoRuns", {qsizetype(8) << 20}},
                      RunLayout{"PiecesAcrossRunCuts", {(qsizetype(4) << 20) - 7, 14, 3, (qsizetype(5) << 20) + 1, 9}},
                      RunLayout{"RunCutOnAPieceEnd", {qsizetype(4) << 20, 1}}),
    [](const ::testing::TestParamInfo<RunLayout>& info) { return std::string(info.param.name); });

// ---- rewriting an archive from its source bytes ----

// Offsets of the records libzip writes for the archive's entries, by the
// order of their names.
struct ArchiveLayout {
    // Start of each local header, the record in front of an entry's data.
    std::vector<std::size_t> local;
    // Start of each central directory record. Its index matches the one in local as long as both
    // lists hold the entries in the same order, which setFlag() relies on.
    std::vector<std::size_t> central;
    // Start of the end-of-central-directory record, which is 22 bytes long, followed by the
    // archive comment if there is one.
    std::size_t end = 0;
};

// Finds the records by looking for their four-byte signatures at every offset instead of following
// the archive's own pointers. The same four bytes inside an entry's data would be counted as a
// record too, so it suits archives whose content is known not to hold them.
ArchiveLayout layoutOf(const QByteArray& archive)
{
    ArchiveLayout layout;
    const auto u32 = [&](std::size_t at) {
        const auto* p = reinterpret_cast<const unsigned char*>(archive.constData()) + at;
        // ZIP numbers are little-endian. Each byte is widened to an unsigned 32-bit value before
        // the shift, since shifting a byte of 0x80 or more by 24 as an int would run into the sign
        // bit.
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    };
    // Written as at + 4 <= size, because size - 4 would wrap around to a huge unsigned number for
    // an archive shorter than four bytes.
    for (std::size_t at = 0; at + 4 <= std::size_t(archive.size()); ++at) {
        if (u32(at) == 0x04034b50)
            layout.local.push_back(at);
        else if (u32(at) == 0x02014b50)
            layout.central.push_back(at);
        else if (u32(at) == 0x06054b50)
            layout.end = at;
    }
    return layout;
}

// Sets bits in the general purpose flags of one entry, leaving the others as they are. The field
// is at offset 6 in the local header and at 8 in the central record, and both are changed so that
// they still agree. Only the low byte is touched, so the flag must be below 256.
void setFlag(QByteArray& archive, std::size_t entry, std::uint16_t flag)
{
    const ArchiveLayout layout = layoutOf(archive);
    archive[qsizetype(layout.local[entry] + 6)] = char(archive[qsizetype(layout.local[entry] + 6)] | flag);
    archive[qsizetype(layout.central[entry] + 8)] = char(archive[qsizetype(layout.central[entry] + 8)] | flag);
}

// An entry's compressed bytes as libzip finds them.
QByteArray compressedOf(const QByteArray& archive, const char* name)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: it reads straight from the archive's memory,
    // which must stay alive until the zip handle is discarded.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        // When opening fails, the source still belongs to the caller. After a successful open it
        // belongs to the zip handle and must not be freed here.
        if (source)
            zip_source_free(source);
        return "not an archive";
    }
    QByteArray bytes;
    zip_stat_t st;
    // An entry that libzip does not find leaves the result empty.
    if (zip_stat(zip, name, 0, &st) == 0) {
        bytes.resize(qsizetype(st.comp_size));
        // ZIP_FL_COMPRESSED hands out the bytes as they lie in the archive, without inflating
        // them, so two archives can be compared for an identical copy.
        zip_file_t* file = zip_fopen(zip, name, ZIP_FL_COMPRESSED);
        if (!file || zip_fread(file, bytes.data(), st.comp_size) != zip_int64_t(st.comp_size))
            bytes = "unreadable";
        if (file)
            zip_fclose(file);
    }
    // Closes the archive without writing anything back and releases the source with it.
    zip_discard(zip);
    return bytes;
}

// The tests address these entries by position: 1 is replaced and also gets the encryption flag, 2
// is removed, and 3 is the sheet that is read back. A change of order must be carried over to
// those indexes. The sheet is 20012 bytes, 20000 letters and the 12 of its tag.
const test::ZipEntries kRewriteSource{
    {QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>")},
    {QStringLiteral("xl/workbook.xml"), QByteArray("<workbook><sheets/></workbook>")},
    {QStringLiteral("docProps/app.xml"), QByteArray("<Properties/>")},
    {QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray(20000, 'x') + "<sheetData/>"},
    {QStringLiteral("xl/media/\xc3\xa9t\xc3\xa9.png"), QByteArray("\x89PNG....")},
};

// A source archive and whether it can be rewritten from its bytes; one that
// cannot is left to libzip, so it must be refused rather than copied wrong.
struct RewriteSource {
    const char* name;
    // True when ZipRewrite::open() must accept the archive, false when it must return null.
    bool taken;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    QByteArray (*make)();
};

class RewriteFromSource : public ::testing::TestWithParam<RewriteSource> {};

// Opens the source, then replaces, removes and adds entries, and checks both the content of the
// new archive and that untouched entries were carried over in compressed form.
TEST_P(RewriteFromSource, UntouchedEntriesKeepTheirBytesAndEditsReadBack)
{
    const QByteArray source = GetParam().make();
    ASSERT_FALSE(source.isEmpty());
    std::unique_ptr<xlsx::ZipRewrite> rewrite = xlsx::ZipRewrite::open(source);
    ASSERT_EQ(rewrite != nullptr, GetParam().taken);
    // For a refused source the null result is the whole expectation.
    if (!rewrite)
        return;
    EXPECT_EQ(rewrite->read(QStringLiteral("xl/worksheets/sheet1.xml")), kRewriteSource[3].second);
    // Names are matched with their case: the entry is stored as "xl/workbook.xml".
    EXPECT_FALSE(rewrite->contains(QStringLiteral("XL/workbook.xml")));
    rewrite->write(QStringLiteral("xl/workbook.xml"), "<workbook><sheets><sheet/></sheets></workbook>", 3);
    rewrite->remove(QStringLiteral("docProps/app.xml"));
    EXPECT_FALSE(rewrite->contains(QStringLiteral("docProps/app.xml")));
    // 9 MiB and 12 bytes, enough for three runs of up to 4 MiB, so the new entry is really joined
    // from several.
    const QByteArray big = QByteArray(9 << 20, 'r') + "</worksheet>";
    rewrite->writeDeflated(QStringLiteral("xl/worksheets/sheet2.xml"), xlsx::deflateInRuns({QByteArrayView(big)}, 1, 3));
    rewrite->write(QStringLiteral("xl/stored.bin"), "as is", 0);
    // An entry written before finish() is already read back with its new content, not with that of
    // the source.
    EXPECT_EQ(rewrite->read(QStringLiteral("xl/workbook.xml")), QByteArray("<workbook><sheets><sheet/></sheets></workbook>"));
    const QByteArray out = rewrite->finish();

    const test::ZipEntries read = test::readZip(out);
    QStringList names;
    for (const auto& [name, bytes] : read)
        names.append(name);
    // A replaced entry keeps its place; new ones come last.
    EXPECT_EQ(names, (QStringList{QStringLiteral("[Content_Types].xml"), QStringLiteral("xl/workbook.xml"),
                                  QStringLiteral("xl/worksheets/sheet1.xml"), kRewriteSource[4].first,
                                  QStringLiteral("xl/worksheets/sheet2.xml"), QStringLiteral("xl/stored.bin")}));
    // Edited and added entries are compared with what was written; the rest are looked up by name
    // in the source list and must have kept their content.
    for (const auto& [name, bytes] : read) {
        if (name == QStringLiteral("xl/workbook.xml"))
            EXPECT_EQ(bytes, QByteArray("<workbook><sheets><sheet/></sheets></workbook>"));
        else if (name == QStringLiteral("xl/worksheets/sheet2.xml"))
            EXPECT_TRUE(bytes == big);
        else if (name == QStringLiteral("xl/stored.bin"))
            EXPECT_EQ(bytes, QByteArray("as is"));
        else {
            for (const auto& [sourceName, sourceBytes] : kRewriteSource) {
                if (sourceName == name) {
                    EXPECT_EQ(bytes, sourceBytes) << name.toStdString();
                }
            }
        }
    }
    // Compares the compressed bytes as well, because equal content alone would also result if the
    // entries had been inflated and deflated again.
    for (const char* kept : {"[Content_Types].xml", "xl/worksheets/sheet1.xml", "xl/media/\xc3\xa9t\xc3\xa9.png"})
        EXPECT_EQ(compressedOf(out, kept), compressedOf(source, kept)) << kept;
    // The archive comment stays.
    EXPECT_TRUE(out.endsWith(source.mid(qsizetype(layoutOf(source).end) + 22)));
}

// The first three sources can be copied from their bytes and the rest must be refused. Prefixed
// puts 64 bytes in front, so the offsets recorded in the archive no longer point at its records.
// CutShort loses the last byte of the end record.
INSTANTIATE_TEST_SUITE_P(
    Sources, RewriteFromSource,
    ::testing::Values(
        RewriteSource{"Deflated", true, [] { return test::makeZip(kRewriteSource); }},
        RewriteSource{"Stored", true, [] { return test::makeZip(kRewriteSource, true); }},
        RewriteSource{"WithComment", true,
                      [] {
                          QByteArray zip = test::makeZip(kRewriteSource);
                          const qsizetype end = qsizetype(layoutOf(zip).end);
                          // Offset 20 of the end record holds the length of the archive comment,
                          // and "comment" has 7 characters. Without this the added text would be
                          // stray bytes after the archive.
                          zip[end + 20] = 7;
                          return QByteArray(zip + "comment");
                      }},
        RewriteSource{"DataDescriptorFlag", false,
                      [] {
                          QByteArray zip = test::makeZip(kRewriteSource);
                          // Bit 3, value 8, says that an entry's sizes and CRC follow its data
                          // instead of standing in the local header.
                          setFlag(zip, 2, 8);
                          return zip;
                      }},
        RewriteSource{"Encrypted", false,
                      [] {
                          QByteArray zip = test::makeZip(kRewriteSource);
                          // Bit 0 marks the entry as encrypted. The data itself is unchanged, so
                          // the flag alone must lead to the refusal.
                          setFlag(zip, 1, 1);
                          return zip;
                      }},
        RewriteSource{"Prefixed", false, [] { return QByteArray(QByteArray(64, '#') + test::makeZip(kRewriteSource)); }},
        RewriteSource{"CutShort", false, [] { return test::makeZip(kRewriteSource).chopped(1); }},
        RewriteSource{"NameTwice", false,
                      [] {
                          test::ZipEntries entries = kRewriteSource;
                          entries[2].first = QStringLiteral("xl/workbook.xmm");
                          QByteArray zip = test::makeZip(entries);
                          return zip.replace("xl/workbook.xmm", "xl/workbook.xml");
                      }},
        RewriteSource{"OtherMethod", false,
                      [] {
                          QByteArray zip = test::makeZip(kRewriteSource);
                          const ArchiveLayout layout = layoutOf(zip);
                          // The compression method is at offset 8 in the local header and at 10 in
                          // the central record. The value 12 is neither stored (0) nor deflated
                          // (8).
                          zip[qsizetype(layout.local[0] + 8)] = 12;
                          zip[qsizetype(layout.central[0] + 10)] = 12;
                          return zip;
                      }}),
    [](const ::testing::TestParamInfo<RewriteSource>& info) { return std::string(info.param.name); });

// open() accepts an archive whose two records agree with each other; whether they agree with the
// data shows only when the entry is read. These archives must therefore open and then fail in
// read().
TEST(ZipRewriteRead, RefusesDataThatDisagreesWithItsRecord)
{
    const QByteArray source = test::makeZip(kRewriteSource);
    const ArchiveLayout layout = layoutOf(source);
    // Returns a copy of the source in which a four-byte field of the sheet entry has the given
    // value, low byte first. The two arguments are the field's offsets in the local header and in
    // the central record. Both are changed, so the records do not contradict each other.
    const auto withField = [&](std::size_t local, std::size_t central, std::uint32_t value) {
        QByteArray zip = source;
        for (const std::size_t at : {layout.local[3] + local, layout.central[3] + central})
            for (int i = 0; i < 4; ++i)
                zip[qsizetype(at) + i] = char((value >> (8 * i)) & 0xFF);
        return zip;
    };
    const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
    // The CRC is at offset 14 in the local header and at 16 in the central record.
    const QByteArray badCrc = withField(14, 16, 0x12345678u);
    // The uncompressed size is at 22 and 24. It now says 100, while the data inflates to 20012
    // bytes.
    const QByteArray shortSize = withField(22, 24, 100);
    for (const QByteArray& zip : {badCrc, shortSize}) {
        std::unique_ptr<xlsx::ZipRewrite> rewrite = xlsx::ZipRewrite::open(zip);
        ASSERT_TRUE(rewrite);
        EXPECT_THROW(rewrite->read(sheet), xlsx::ZipArchive::Failure);
    }
    std::unique_ptr<xlsx::ZipRewrite> rewrite = xlsx::ZipRewrite::open(source);
    ASSERT_TRUE(rewrite);
    // The source is intact here; the read fails because the entry's 20012 bytes exceed the 1000
    // given. A name that does not exist raises the same kind of failure instead of returning an
    // empty array.
    EXPECT_THROW(rewrite->read(sheet, 1000), xlsx::ZipArchive::Failure);
    EXPECT_THROW(rewrite->read(QStringLiteral("missing.xml")), xlsx::ZipArchive::Failure);
}

TEST(ExcelExport, UnwritableFolderRaisesAndWritesNothing)
{
    TempDir dir;
    // An ordinary file stands where the export would need a folder, so the target can be neither
    // created nor opened.
    const QString blocker = dir.write(QStringLiteral("file"), "x");
    const QString error = errorOf([&] {
        await(ExcelService().exportToExcelFile(blocker + QStringLiteral("/out.xlsx"), {table(QStringLiteral("A"))}));
    });
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(blocker), QByteArray("x"));
}

// ---- ZIP outputs ----

TEST(ZipOutputs, EntryNamesAreCleanedAndUnique)
{
    REQUIRE_OPENPYXL();
    TempDir dir;
    // The first, third and fourth names all clean to "a_b" when case is ignored, so the later ones
    // get _2 and _3 but keep their own spelling: "A_B_3". A name of spaces becomes "data". The
    // last literal is split because the hex escape would otherwise take in the letters "ab" as
    // further digits.
    const TableEntryList tables{{QStringLiteral("a/b"), table(QString(), {QStringLiteral("K")}, {textRow({"1"})})},
                                {QStringLiteral("   "), table(QStringLiteral("Named"))},
                                {QStringLiteral("a:b"), table(QStringLiteral("x"))},
                                {QStringLiteral("A_B"), table(QStringLiteral("y"))},
                                {QStringLiteral("t\x01" "ab"), table(QStringLiteral("z"))}};
    const QString xlsxPath = dir.file(QStringLiteral("parts/out.zip"));
    await(ExcelService().exportToZipXlsxFile(xlsxPath, tables));
    const QByteArray archive = readAll(xlsxPath);
    EXPECT_EQ(entryNames(archive),
              (QStringList{QStringLiteral("a_b.xlsx"), QStringLiteral("data.xlsx"), QStringLiteral("a_b_2.xlsx"),
                           QStringLiteral("A_B_3.xlsx"), QStringLiteral("t_ab.xlsx")}));
    const QString first = dir.write(QStringLiteral("first.xlsx"), entry(archive, QStringLiteral("a_b.xlsx")));
    const QJsonObject dump = openpyxlDump(first);
    // A table without a name gets a sheet called Data in these archives, not Sheet1. In the second
    // workbook the sheet is named after its table, Named, and not after the archive entry.
    EXPECT_EQ(sheetsOf(dump), QStringList{QStringLiteral("Data")});
    EXPECT_EQ(cellOf(dump, QStringLiteral("Data"), QStringLiteral("A2"))[QStringLiteral("v")].toString(),
              QStringLiteral("1"));
    const QString second = dir.write(QStringLiteral("second.xlsx"), entry(archive, QStringLiteral("data.xlsx")));
    EXPECT_EQ(sheetsOf(openpyxlDump(second)), QStringList{QStringLiteral("Named")});

    const QString csvPath = dir.file(QStringLiteral("parts/out-csv.zip"));
    // Takes the tables first and the path second, the reverse of exportToZipXlsxFile().
    await(ExcelService().exportToZipCsvFile(tables, csvPath));
    const QByteArray csvArchive = readAll(csvPath);
    EXPECT_EQ(entryNames(csvArchive),
              (QStringList{QStringLiteral("a_b.csv"), QStringLiteral("data.csv"), QStringLiteral("a_b_2.csv"),
                           QStringLiteral("A_B_3.csv"), QStringLiteral("t_ab.csv")}));
    // Lines are separated by CR LF and there is none after the last line.
    EXPECT_EQ(entry(csvArchive, QStringLiteral("a_b.csv")), QByteArray("K\r\n1"));
}

TEST(ZipOutputs, AFailingEntryFailsTheWholeArchive)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("out.zip"));
    // The first table is valid and the second holds a text of 40000 characters, over the limit of
    // 32767. The failure comes with one good entry already in the list, and still no archive may
    // appear at the path.
    const TableEntryList tables{{QStringLiteral("ok"), table(QStringLiteral("A"))},
                                {QStringLiteral("bad"), table(QStringLiteral("Big"), {QStringLiteral("A")},
                                                              {{CellValue::text(QString(40000, QLatin1Char('x')))}})}};
    const QString error = errorOf([&] { await(ExcelService().exportToZipXlsxFile(path, tables)); });
    EXPECT_TRUE(error.contains(QStringLiteral("32767"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

// A workbook made by openpyxl holding a date, a date-time and a time, a
// t="d" cell and a dated formula result (written by hand: openpyxl saves no
// results). Every workbook written from what was read keeps them as dates;
// the text the reader gives (shown by the preview and the editor) and CSV
// outputs stay the ISO text.
TEST(ExcelExport, DatesReadFromAWorkbookStayDates)
{
    REQUIRE_OPENPYXL();
    TempDir dir;
    const QString source = dir.file(QStringLiteral("source.xlsx"));
    python(QStringLiteral(R"(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
ws.append(["Nama", "Tanggal", "Waktu", "Jam", "Angka"])
ws.append(["Ani", datetime.date(2024, 1, 2), datetime.datetime(2024, 1, 2, 10, 30, 15), datetime.time(8, 45), 5])
ws["E2"].number_format = "0.000"
wb.save(sys.argv[1])
)"),
           {source});
    const ParsedFileModel read = await(ExcelService().readFile(source));
    ASSERT_EQ(read.sheets.size(), 1);
    TableData data = read.sheets.at(0);
    // Refers into data.rows, so it is used only before the append further down, which may move the
    // rows.
    const Row& row = data.rows.at(0);
    // A date-time stored at midnight under a date format reads as a plain date, one with a time of
    // day carries milliseconds, and a time has no date part.
    EXPECT_EQ(row.at(1).toText(), QStringLiteral("2024-01-02"));
    EXPECT_EQ(row.at(2).toText(), QStringLiteral("2024-01-02T10:30:15.000"));
    EXPECT_EQ(row.at(3).toText(), QStringLiteral("08:45:00"));

    // a typed text that looks like a date is the user's text, not a date
    data.rows[0].append(CellValue::text(QStringLiteral("2024-01-05")));
    const QString written = dir.file(QStringLiteral("written.xlsx"));
    await(ExcelService().exportToExcelFile(written, {data}));
    // Checks row 2 of one sheet. Number formats are compared only when ours is true, for sheets
    // this service wrote; a sheet taken over from openpyxl keeps the formats openpyxl gave it. A
    // date has no type of its own in a workbook, so openpyxl reports B2 as a date-time at
    // midnight.
    const auto expectDates = [](const QJsonObject& dump, const QString& sheet, bool ours = true) {
        const auto cell = [&](const char* ref) { return cellOf(dump, sheet, QString::fromLatin1(ref)); };
        EXPECT_EQ(cell("B2")[QStringLiteral("t")].toString(), QStringLiteral("d"));
        EXPECT_EQ(cell("B2")[QStringLiteral("v")].toString(), QStringLiteral("2024-01-02T00:00:00"));
        EXPECT_EQ(cell("C2")[QStringLiteral("t")].toString(), QStringLiteral("d"));
        EXPECT_EQ(cell("C2")[QStringLiteral("v")].toString(), QStringLiteral("2024-01-02T10:30:15"));
        if (ours) {
            EXPECT_EQ(cell("B2")[QStringLiteral("fmt")].toString(), QStringLiteral("yyyy-mm-dd"));
            EXPECT_EQ(cell("C2")[QStringLiteral("fmt")].toString(), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        }
        EXPECT_EQ(cell("D2")[QStringLiteral("t")].toString(), QStringLiteral("d"));
        EXPECT_EQ(cell("D2")[QStringLiteral("v")].toString(), QStringLiteral("08:45:00"));
        EXPECT_EQ(cell("E2")[QStringLiteral("v")].toInt(), 5);
    };
    const QJsonObject dump = openpyxlDump(written);
    expectDates(dump, QStringLiteral("Data"));
    // The typed text arrives as a string cell: being a date depends on what was read, not on how a
    // text looks.
    EXPECT_EQ(cellOf(dump, QStringLiteral("Data"), QStringLiteral("F2"))[QStringLiteral("t")].toString(),
              QStringLiteral("s"));

    // into a workbook whose styles define formats of their own (as a merge into an existing workbook)
    const QString appended = dir.file(QStringLiteral("appended.xlsx"));
    // Reads the workbook at source and writes the result, with the new sheet Baru, to appended.
    // The new sheet's date styles have to join the existing ones without renumbering them, which
    // the checks on the sheet Data and on its format 0.000 confirm.
    await(ExcelService().appendSheetToExistingWorkbook(appended, source, data.copyWith({.name = QStringLiteral("Baru")})));
    const QJsonObject appendedDump = openpyxlDump(appended);
    expectDates(appendedDump, QStringLiteral("Baru"));
    expectDates(appendedDump, QStringLiteral("Data"), false); // untouched
    EXPECT_EQ(cellOf(appendedDump, QStringLiteral("Data"), QStringLiteral("E2"))[QStringLiteral("fmt")].toString(),
              QStringLiteral("0.000"));

    const QString csvPath = dir.file(QStringLiteral("written.csv"));
    await(ExcelService().exportToCsvFile(csvPath, data));
    // CSV has no cell types, so the dates appear as the text seen above. The appended value makes
    // the second line one field longer than the header line.
    EXPECT_EQ(readAll(csvPath), QByteArray("Nama,Tanggal,Waktu,Jam,Angka\r\nAni,2024-01-02,2024-01-02T10:30:15.000,08:45:00,5,"
                                           "2024-01-05"));
}

// t="d" cells and formula results under a date style are dates too.
TEST(ExcelExport, IsoDateCellsAndDatedFormulaResultsStayDates)
{
    REQUIRE_OPENPYXL();
    TempDir dir;
    // Style 1 uses number format 14, a built-in date format. That style is the only sign that B2
    // holds a date, as its stored value is an ordinary number.
    const QByteArray styles = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    const QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                             "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Iso</t></is></c>"
                             "<c r=\"B1\" t=\"inlineStr\"><is><t>Rumus</t></is></c></row>"
                             "<row r=\"2\"><c r=\"A2\" t=\"d\"><v>2025-03-04T05:06:07</v></c>"
                             "<c r=\"B2\" s=\"1\"><f>TODAY()</f><v>45000</v></c></row>"
                             "</sheetData></worksheet>";
    const QString source = dir.write(QStringLiteral("iso.xlsx"), test::makeWorkbook({{QStringLiteral("S"), sheet}}, {}, styles));
    const ParsedFileModel read = await(ExcelService().readFile(source));
    ASSERT_EQ(read.sheets.size(), 1);
    // Day 45000, counted from 30 December 1899, is 15 March 2023. It has no fraction and so
    // becomes a date without a time.
    EXPECT_EQ(read.sheets.at(0).rows.at(0).at(1).toText(), QStringLiteral("2023-03-15"));
    const QString written = dir.file(QStringLiteral("written.xlsx"));
    await(ExcelService().exportToExcelFile(written, read.sheets));
    const QJsonObject dump = openpyxlDump(written);
    EXPECT_EQ(cellOf(dump, QStringLiteral("S"), QStringLiteral("A2"))[QStringLiteral("v")].toString(),
              QStringLiteral("2025-03-04T05:06:07"));
    // The two cells get different formats from their values: one with a time of day is shown with
    // it, one without is shown as a date alone. The built-in format of the source is not carried
    // over.
    EXPECT_EQ(cellOf(dump, QStringLiteral("S"), QStringLiteral("A2"))[QStringLiteral("fmt")].toString(),
              QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    EXPECT_EQ(cellOf(dump, QStringLiteral("S"), QStringLiteral("B2"))[QStringLiteral("v")].toString(),
              QStringLiteral("2023-03-15T00:00:00"));
    EXPECT_EQ(cellOf(dump, QStringLiteral("S"), QStringLiteral("B2"))[QStringLiteral("fmt")].toString(),
              QStringLiteral("yyyy-mm-dd"));
}

} // namespace
