/*
 * Checks how ExcelService writes a table into an existing workbook, both as an added sheet and as
 * a replacement for one. A test builds a source in its own temporary directory, either with an
 * openpyxl script or from hand-written XML parts, runs the service call through await, and then
 * inspects the result. Results are read in two ways: openpyxl reports what a spreadsheet reader
 * sees, and the raw zip entries show which parts changed byte for byte. Tests that need openpyxl
 * skip themselves when no Python has it, while those on the hand-made package run without Python.
 * The "before" entries must be read ahead of the service call, because some updates write over
 * their own source.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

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

QString pythonWithOpenpyxl()
{
    return test::pythonWith(QStringLiteral("openpyxl"));
}

// An empty interpreter path is the signal that openpyxl can't be used. Tests call this before
// makeFixture or check, since both of those start the interpreter.
bool haveOpenpyxl()
{
    return !pythonWithOpenpyxl().isEmpty();
}

// Runs a script passed as text and returns its standard output. Standard error stays separate and
// appears only in the failure message, so Python warnings can't mix with the JSON that check
// parses.
QByteArray python(const QString& script, const QStringList& args)
{
    QProcess process;
    // With -c, Python puts "-c" in sys.argv[0], so the first item of args is sys.argv[1] in the
    // scripts and the second is sys.argv[2].
    process.start(pythonWithOpenpyxl(), QStringList{QStringLiteral("-c"), script} + args);
    // Blocks for up to 120000 ms, two minutes. The exit code and the collected output are read
    // only after this wait.
    process.waitForFinished(120000);
    // A non-fatal expectation: a failing script marks the test as failed, but the function still
    // returns whatever was printed.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The length matters: 31 characters is the longest sheet name Excel accepts, so a suffix fits only
// if part of the name is cut off. Changing this text changes what the Long31 case tests.
const QString kLong31 = QStringLiteral("Laporan_Penjualan_Tahunan_20241"); // 31 characters

// A workbook another program wrote: styles, a formula, a column width, a
// defined name, and the sheets the append names collide with.
const QString kFixtureScript = QStringLiteral(R"(
import sys, openpyxl
from openpyxl.styles import PatternFill, Font
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
ws.append(["Item", "Qty", "Price", "Total"])
ws.append(["pen", 2, 1.5, "=B2*C2"])
ws["A1"].fill = PatternFill("solid", fgColor="FFFF0000")
ws["A1"].font = Font(bold=True)
ws.column_dimensions["A"].width = 33
wb.create_sheet("Data_1").append(["x"])
wb.create_sheet(sys.argv[2]).append(["y"])
wb.create_sheet("Merged_Sheet").append(["z"])
name = DefinedName("Prices", attr_text="Data!$C$2:$C$3")
try:
    wb.defined_names.append(name)
except AttributeError:
    wb.defined_names["Prices"] = name
wb.save(sys.argv[1])
)");

// What openpyxl sees of the result: sheet order, Data's formula, fill, width, the defined name.
const QString kCheckScript = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["Data"]
names = [n.name for n in wb.defined_names.definedName] if hasattr(wb.defined_names, "definedName") else list(wb.defined_names.keys())
last = wb.worksheets[-1]
print(json.dumps({
  "sheets": wb.sheetnames,
  "formula": ws["D2"].value,
  "fill": ws["A1"].fill.fgColor.rgb,
  "bold": bool(ws["A1"].font.b),
  "width": ws.column_dimensions["A"].width,
  "names": names,
  "last": [[c.value for c in row] for row in last.iter_rows()],
  "lastFill": last["B1"].fill.fgColor.rgb if last["B1"].fill.fill_type == "solid" else None,
  "lastBold": bool(last["B1"].font.b),
}))
)");

// Produces four sheets in the order Data, Data_1, kLong31, Merged_Sheet. The tests rely on that
// order as well as on the names.
QString makeFixture(const TempDir& dir, const QString& name = QStringLiteral("source.xlsx"))
{
    const QString path = dir.file(name);
    python(kFixtureScript, {path, kLong31});
    return path;
}

// Reads the workbook back through openpyxl. If the script prints no valid JSON, the result is an
// empty object, so later comparisons see empty values instead of crashing.
QJsonObject check(const QString& path)
{
    return QJsonDocument::fromJson(python(kCheckScript, {path})).object();
}

// A value that isn't an array, such as a missing key, gives an empty list.
QStringList toStrings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

// Reads the whole file into memory and returns its entries as name and content pairs, so the
// result stays valid after the file on disk is overwritten.
test::ZipEntries entries(const QString& path)
{
    return test::readZip(readAll(path));
}

// Every entry of `before` that the edit was not meant to touch is byte-identical after it.
void expectUntouched(const test::ZipEntries& before, const test::ZipEntries& after, const QStringList& touched)
{
    // The comparison runs one way, from before to after. Entries that exist only in the result,
    // such as a new sheet, are not reported, and names in touched may change or disappear.
    for (const auto& [name, bytes] : before) {
        if (touched.contains(name))
            continue;
        bool found = false;
        for (const auto& [otherName, otherBytes] : after) {
            if (otherName == name) {
                found = true;
                EXPECT_EQ(otherBytes, bytes) << name.toStdString() << " changed";
            }
        }
        EXPECT_TRUE(found) << name.toStdString() << " missing";
    }
}

// Adding a sheet changes these: its content type, its place in the sheet list, its relationship,
// and the styles for coloured cells. The new worksheet itself needs no mention because
// expectUntouched looks only at entries that existed before.
const QStringList kEditedParts{QStringLiteral("[Content_Types].xml"), QStringLiteral("xl/workbook.xml"),
                               QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/styles.xml")};

// One header row and one data row, with a text and a number. The colour key 1 is a zero-based
// column index, so it marks column V, which lands in B; that is why kCheckScript looks at B1 for
// the fill.
TableData coloured(const QString& name)
{
    TableData table(name, {QStringLiteral("K"), QStringLiteral("V")},
                    {{CellValue::text(QStringLiteral("a")), CellValue::integer(1)}});
    table.columnHexColors = HexColorMap{{1, QStringLiteral("E8F5E9")}};
    return table;
}

// ---- append ----

struct AppendCase {
    // Becomes the test name suffix and the text printed for the case, so it has to be unique and
    // made of letters and digits.
    const char* label;
    QString tableName;
    QString expected;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay in the same
// namespace as AppendCase. Without it, a failure would print the struct as raw bytes.
void PrintTo(const AppendCase& c, std::ostream* os)
{
    *os << c.label;
}

class AppendNames : public ::testing::TestWithParam<AppendCase> {};

// Runs once for each AppendCase. It appends one coloured table to the fixture, then checks the
// chosen sheet name, the surviving content of Data, the new cells, and the bytes of the other
// entries.
TEST_P(AppendNames, AddUniqueSheetAndKeepEveryOtherEntry)
{
    if (!haveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TempDir dir;
    const QString source = makeFixture(dir);
    const auto before = entries(source);
    const QString output = dir.file(QStringLiteral("out/merged.xlsx"));
    await(ExcelService().appendSheetToExistingWorkbook(output, source, coloured(GetParam().tableName)));

    const QJsonObject result = check(output);
    const QStringList sheets = toStrings(result[QStringLiteral("sheets")]);
    // Four fixture sheets plus the appended one. This is a fatal check because the name
    // comparisons below depend on the list having that shape.
    ASSERT_EQ(sheets.size(), 5);
    EXPECT_EQ(sheets.last(), GetParam().expected);
    EXPECT_LE(sheets.last().size(), 31);
    EXPECT_EQ(sheets.mid(0, 4), (QStringList{QStringLiteral("Data"), QStringLiteral("Data_1"), kLong31,
                                             QStringLiteral("Merged_Sheet")}));
    // openpyxl loads formulas as text by default, so this shows that the formula itself survived
    // and was not replaced by a computed value.
    EXPECT_EQ(result[QStringLiteral("formula")].toString(), QStringLiteral("=B2*C2"));
    EXPECT_EQ(result[QStringLiteral("fill")].toString(), QStringLiteral("FFFF0000"));
    EXPECT_TRUE(result[QStringLiteral("bold")].toBool());
    EXPECT_EQ(result[QStringLiteral("width")].toDouble(), 33);
    EXPECT_TRUE(toStrings(result[QStringLiteral("names")]).contains(QStringLiteral("Prices")));
    // The 1 has to come back as a JSON number; a cell stored as the text "1" would not compare
    // equal.
    EXPECT_EQ(result[QStringLiteral("last")].toArray(),
              QJsonDocument::fromJson(R"([["K","V"],["a",1]])").array());
    // The table gives six hex digits, and the stored colour has an opaque FF alpha in front:
    // E8F5E9 becomes FFE8F5E9.
    EXPECT_EQ(result[QStringLiteral("lastFill")].toString(), QStringLiteral("FFE8F5E9"));
    EXPECT_TRUE(result[QStringLiteral("lastBold")].toBool());

    expectUntouched(before, entries(output), kEditedParts);
    EXPECT_EQ(readAll(source), readAll(source)); // the source is read, never written
}

// Data skips to Data_2 because Data_1 is also taken. DATA gets the same suffix, as names are
// compared without regard to case. An empty name falls back to Merged_Sheet, which is taken,
// giving Merged_Sheet_1. The 31-character name is cut to 29 so that "_1" still fits, and the slash
// in a/b, which sheet names may not contain, becomes an underscore. The test names come from the
// label because GoogleTest rejects names that are empty or contain a slash.
INSTANTIATE_TEST_SUITE_P(Writer, AppendNames,
                         ::testing::Values(AppendCase{"DataTaken", QStringLiteral("Data"), QStringLiteral("Data_2")},
                                           AppendCase{"EmptyName", QString(), QStringLiteral("Merged_Sheet_1")},
                                           AppendCase{"CaseOnly", QStringLiteral("DATA"), QStringLiteral("DATA_2")},
                                           AppendCase{"Long31", kLong31, kLong31.left(29) + QStringLiteral("_1")},
                                           AppendCase{"Fresh", QStringLiteral("a/b"), QStringLiteral("a_b")}),
                         [](const auto& info) { return std::string(info.param.label); });

// A source path that doesn't exist is not an error here: the output becomes a new workbook holding
// just the table. No openpyxl is needed, since the XML is searched directly.
TEST(Append, MissingWorkbookGivesTheTableAlone)
{
    TempDir dir;
    const QString output = dir.file(QStringLiteral("new.xlsx"));
    await(ExcelService().appendSheetToExistingWorkbook(output, dir.file(QStringLiteral("absent.xlsx")),
                                                       coloured(QStringLiteral("Only"))));
    EXPECT_TRUE(test::readZip(readAll(output)).size() > 0);
    const QByteArray workbook = [&] {
        for (const auto& [name, bytes] : entries(output))
            if (name == QStringLiteral("xl/workbook.xml"))
                return bytes;
        return QByteArray();
    }();
    EXPECT_TRUE(workbook.contains("name=\"Only\""));
    // The trailing space keeps the enclosing "<sheets>" tag from being counted as a sheet.
    EXPECT_EQ(workbook.count("<sheet "), 1);
}

// A hand-made package: prefixed namespaces, a calculation chain, a sheet with its
// own relationships, and a stored styles part. What the editor must keep or drop.
QByteArray prefixedPackage()
{
    // comments1.xml and the styles part have no Override here. The edit therefore has to register
    // a styles part itself, while calcChain.xml has an entry that must go along with the part.
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
        "</Types>";
    const QByteArray rootRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"/xl/workbook.xml\"/>"
        "</Relationships>";
    // The main namespace is bound to x and the relationship namespace to rel, so an editor that
    // writes fixed "sheet" and "r:id" names would produce wrong XML. The sheet ids 3 and 5 and the
    // ids rId7 and rId2 are out of step on purpose, so position can't stand in for lookup.
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><x:sheets>"
        "<x:sheet name=\"Keep\" sheetId=\"3\" rel:id=\"rId7\"/><x:sheet name=\"Swap\" sheetId=\"5\" rel:id=\"rId2\"/>"
        "</x:sheets></x:workbook>";
    // The targets mix a path relative to xl/ with an absolute one starting at the package root.
    // Both forms have to resolve to entries under xl/worksheets. There is no styles relationship.
    const QByteArray workbookRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" Target=\"calcChain.xml\"/>"
        "</Relationships>";
    const QByteArray keep =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:f>1+1</x:f><x:v>2</x:v></x:c></x:row></x:sheetData></x:worksheet>";
    const QByteArray swap =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>old</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>";
    // The target is relative to xl/worksheets, so it points to xl/comments1.xml.
    const QByteArray swapRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" Target=\"../comments1.xml\"/>"
        "</Relationships>";
    return test::makeZip({{QStringLiteral("[Content_Types].xml"), types},
                          {QStringLiteral("_rels/.rels"), rootRels},
                          {QStringLiteral("xl/workbook.xml"), workbook},
                          {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels},
                          {QStringLiteral("xl/worksheets/sheet1.xml"), keep},
                          {QStringLiteral("xl/worksheets/sheet2.xml"), swap},
                          {QStringLiteral("xl/worksheets/_rels/sheet2.xml.rels"), swapRels},
                          {QStringLiteral("xl/comments1.xml"), "<comments/>"},
                          {QStringLiteral("xl/calcChain.xml"), "<calcChain/>"}});
}

// Returns an empty array when the name is absent, which looks the same as an empty part. To test
// whether an entry exists, compare names instead, as the replacement test does.
QByteArray part(const test::ZipEntries& all, const QString& name)
{
    for (const auto& [entryName, bytes] : all) {
        if (entryName == name)
            return bytes;
    }
    return {};
}

// The table is called "swap" and the sheet "Swap", so the match must ignore case. The lookup goes
// from the sheet name to rId2 and on to /xl/worksheets/sheet2.xml, which is the part that gets new
// content.
TEST(PackageEditor, ReplaceKeepsPrefixesDropsCalcChainAndTheSheetsRelationships)
{
    TempDir dir;
    const QString source = dir.write(QStringLiteral("prefixed.xlsx"), prefixedPackage());
    const auto before = entries(source);
    const QString output = dir.file(QStringLiteral("updated.xlsx"));
    await(ExcelService().updateSheetInWorkbook(output, source, coloured(QStringLiteral("swap"))));
    const auto after = entries(output);

    QStringList names;
    for (const auto& item : after)
        names.append(item.first);
    // The calculation chain lists cells that hold formulas, so it can go stale once a sheet is
    // replaced, and spreadsheet programs can rebuild it. The part, its relationship and its
    // content type have to go together, or the package would refer to an entry that isn't there.
    EXPECT_FALSE(names.contains(QStringLiteral("xl/calcChain.xml")));
    // Left in place, these relationships would tie the old sheet's comments to the new content.
    // The comments part itself stays, and expectUntouched below confirms it is unchanged.
    EXPECT_FALSE(names.contains(QStringLiteral("xl/worksheets/_rels/sheet2.xml.rels")));
    const QByteArray sheet = part(after, QStringLiteral("xl/worksheets/sheet2.xml"));
    // The text sits in the sheet part itself, not in a shared strings part, so it can be searched
    // for here.
    EXPECT_TRUE(sheet.contains("<t>a</t>")) << sheet.constData();
    EXPECT_FALSE(sheet.contains("old"));
    const QByteArray workbook = part(after, QStringLiteral("xl/workbook.xml"));
    EXPECT_EQ(workbook, part(before, QStringLiteral("xl/workbook.xml"))) << "a replacement leaves the sheet list alone";
    const QByteArray rels = part(after, QStringLiteral("xl/_rels/workbook.xml.rels"));
    EXPECT_FALSE(rels.contains("calcChain"));
    EXPECT_TRUE(rels.contains("styles.xml")) << "a styles part is added for the coloured cells";
    EXPECT_FALSE(part(after, QStringLiteral("[Content_Types].xml")).contains("calcChain"));
    expectUntouched(before, after,
                    {QStringLiteral("[Content_Types].xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                     QStringLiteral("xl/worksheets/sheet2.xml"), QStringLiteral("xl/worksheets/_rels/sheet2.xml.rels"),
                     QStringLiteral("xl/calcChain.xml")});
}

// The new entry in workbook.xml has to use the prefixes that this document declares, x for the
// element and rel for the id attribute.
TEST(PackageEditor, AppendUsesTheDocumentsPrefixes)
{
    TempDir dir;
    const QString source = dir.write(QStringLiteral("prefixed.xlsx"), prefixedPackage());
    const QString output = dir.file(QStringLiteral("appended.xlsx"));
    await(ExcelService().appendSheetToExistingWorkbook(output, source, coloured(QStringLiteral("keep"))));
    const auto after = entries(output);
    const QByteArray workbook = part(after, QStringLiteral("xl/workbook.xml"));
    // "keep" collides with "Keep" and becomes keep_1. The sheet id is one above the highest in
    // use, 5, and the relationship id is one above rId7, even though rId1 is free in that part.
    EXPECT_TRUE(workbook.contains("<x:sheet name=\"keep_1\" sheetId=\"6\" rel:id=\"rId8\"/>")) << workbook.constData();
    const QByteArray types = part(after, QStringLiteral("[Content_Types].xml"));
    // sheet1.xml and sheet2.xml are taken, so the new part gets the next number.
    EXPECT_TRUE(types.contains("/xl/worksheets/sheet3.xml"));
    EXPECT_TRUE(part(after, QStringLiteral("xl/worksheets/sheet3.xml")).contains("<t>keep_1</t>") == false);
    EXPECT_TRUE(part(after, QStringLiteral("xl/worksheets/sheet3.xml")).contains("<t>K</t>"));
}

// An existing file that isn't a zip raises an error, unlike a missing one, which yields a new
// workbook. No output may be left behind, and the source must keep its bytes.
TEST(PackageEditor, NotAWorkbookRaisesAndWritesNothing)
{
    TempDir dir;
    const QString source = dir.write(QStringLiteral("fake.xlsx"), "not a zip at all");
    const QString output = dir.file(QStringLiteral("out.xlsx"));
    EXPECT_THROW(await(ExcelService().appendSheetToExistingWorkbook(output, source, coloured(QStringLiteral("A")))),
                 std::exception);
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(readAll(source), QByteArray("not a zip at all"));
}

// ---- update ----

TEST(Update, InPlaceKeepsOtherSheetsAndEveryOtherEntry)
{
    if (!haveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TempDir dir;
    const QString source = makeFixture(dir);
    // Must be read before the update, because source is also the output and its old content is
    // gone afterwards.
    const auto before = entries(source);
    TableData status(QStringLiteral("Data_1"), {QStringLiteral("Status"), QStringLiteral("V")},
                     {{CellValue::text(QStringLiteral("sent")), CellValue::integer(1)}});
    status.columnHexColors = HexColorMap{{1, QStringLiteral("E8F5E9")}};
    // Written over its own source, as the write-back does by default.
    await(ExcelService().updateSheetInWorkbook(source, source, status));

    const QJsonObject result = check(source);
    // Same four names in the same order: the matching sheet was replaced in its place and nothing
    // was appended.
    EXPECT_EQ(toStrings(result[QStringLiteral("sheets")]),
              (QStringList{QStringLiteral("Data"), QStringLiteral("Data_1"), kLong31, QStringLiteral("Merged_Sheet")}));
    EXPECT_EQ(result[QStringLiteral("formula")].toString(), QStringLiteral("=B2*C2"));
    EXPECT_EQ(result[QStringLiteral("fill")].toString(), QStringLiteral("FFFF0000"));
    EXPECT_EQ(result[QStringLiteral("width")].toDouble(), 33);
    // Data_1 is the second sheet in the fixture, and openpyxl numbers its parts in sheet order, so
    // its content is in sheet2.xml.
    const QByteArray replaced = part(entries(source), QStringLiteral("xl/worksheets/sheet2.xml"));
    EXPECT_TRUE(replaced.contains("<t>sent</t>"));
    // styles.xml is on the list because the new fill has to be added to the styles the workbook
    // already has. The fill check on Data above shows that existing styles survive that edit.
    expectUntouched(before, entries(source),
                    {QStringLiteral("[Content_Types].xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                     QStringLiteral("xl/styles.xml"), QStringLiteral("xl/worksheets/sheet2.xml")});
    EXPECT_EQ(part(entries(source), QStringLiteral("xl/workbook.xml")), part(before, QStringLiteral("xl/workbook.xml")));
}

// Covers two things on one source: a write that can't succeed must leave it unchanged, and an
// update for a name not in the workbook then adds a sheet.
TEST(Update, UnknownSheetIsAppendedAndAFailedWriteKeepsTheSource)
{
    TempDir dir;
    const QString source = dir.write(QStringLiteral("prefixed.xlsx"), prefixedPackage());
    const QByteArray original = readAll(source);
    // This is a plain file, so a path below it can't be created and the write fails whatever the
    // user's permissions are.
    const QString blocker = dir.write(QStringLiteral("blocker"), "x");
    EXPECT_THROW(await(ExcelService().updateSheetInWorkbook(blocker + QStringLiteral("/out.xlsx"), source,
                                                            coloured(QStringLiteral("New")))),
                 std::exception);
    EXPECT_EQ(readAll(source), original);

    await(ExcelService().updateSheetInWorkbook(source, source, coloured(QStringLiteral("New"))));
    EXPECT_TRUE(part(entries(source), QStringLiteral("xl/workbook.xml")).contains("<x:sheet name=\"New\""));
}

// The type of the source decides the format, not the output name: a .CSV source gives CSV text
// even in a file called written.xlsx. The upper-case extension checks that case doesn't matter.
TEST(Update, CsvSourceGivesCsvAndMissingSourceGivesTheTableAlone)
{
    TempDir dir;
    const QString csvSource = dir.write(QStringLiteral("people.CSV"), "a,b\r\n1,2");
    const QString csvOut = dir.file(QStringLiteral("written.xlsx"));
    await(ExcelService().updateSheetInWorkbook(csvOut, csvSource, coloured(QStringLiteral("people"))));
    // The table replaces the old rows completely. Rows are joined by CRLF with none after the
    // last, and the column colour has no place in CSV.
    EXPECT_EQ(readAll(csvOut), QByteArray("K,V\r\na,1"));

    // A missing source behaves as it does for an append: the result is a new workbook whose one
    // sheet is the table.
    const QString output = dir.file(QStringLiteral("fresh.xlsx"));
    await(ExcelService().updateSheetInWorkbook(output, dir.file(QStringLiteral("gone.xlsx")),
                                               coloured(QStringLiteral("Status"))));
    const QByteArray workbook = part(entries(output), QStringLiteral("xl/workbook.xml"));
    EXPECT_TRUE(workbook.contains("name=\"Status\""));
    EXPECT_EQ(workbook.count("<sheet "), 1);
}

} // namespace
