/*
 * Checks that a spreadsheet edited and saved comes back with the edits in place and the rest
 * unchanged. The workbook tests build a real file, load it into an ExcelEditorNotifier, edit it in
 * the editor's coordinates, save or export it, and read the result back through openpyxl,
 * LibreOffice or ExcelService. The later tests work one layer down: patchSheetXml over worksheet
 * XML, then patchDeflatedSheet over compressed bytes, with the whole patch as the reference that
 * the splice must match. Fixtures used by several cases are built once and shared, so tests edit
 * copies or build their own patches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include "core/providers/provider_scope.h"
#include "core/services/excel/sheet_patch.h"
#include "core/services/excel/sheet_splice.h"
#include "core/services/excel/zip_rewrite.h"
#include "core/services/excel/zip_writer.h"
#include "core/services/excel_service.h"
#include "core/services/formula_evaluator_service.h"
#include "features/excel_editor/providers/excel_editor_provider.h"
#include "support/await.h"
#include "support/python_peer.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

using namespace vorda;
using vorda::test::await;

namespace {

// Penjualan: header row 1 (bold, filled), five data rows, a blank row, a
// merged note; a #,##0 column, a set width, a frozen header, a link, a
// validation and a conditional format; formulas without saved results.
// Ringkas: a merged title above its header (header on row 2). Tetap: never edited.
const char* kMakeBook = R"PY(
import sys, openpyxl
from openpyxl.styles import Font, PatternFill
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.formatting.rule import CellIsRule
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Penjualan"
ws.append(["Nama", "Jumlah", "Harga", "Total", "Kode", "Aktif"])
rows = [("Ani", 1200, 2.5, "007", True), ("Budi", 3, 4.0, "008", False), ("Citra", 5, 1.5, "009", True),
        ("Dewi", 7, 2.0, "010", False), ("Eka", 11, 3.0, "011", True)]
for i, (name, qty, price, code, active) in enumerate(rows, start=2):
    ws.append([name, qty, price, "=B%d*C%d" % (i, i), code, active])
    ws["B%d" % i].number_format = "#,##0"
ws["A8"] = "Catatan gabung"
ws.merge_cells("A8:C8")
for c in "ABCDEF":
    ws[c + "1"].font = Font(bold=True)
    ws[c + "1"].fill = PatternFill("solid", fgColor="FFC6EFCE")
ws["C3"].fill = PatternFill("solid", fgColor="FFFFFF00")
ws.column_dimensions["B"].width = 25
ws.row_dimensions[4].height = 30
ws.freeze_panes = "A2"
ws["A2"].hyperlink = "https://example.org/ani"
dv = DataValidation(type="whole", operator="greaterThan", formula1="0")
ws.add_data_validation(dv)
dv.add("B2:B6")
ws.conditional_formatting.add("C2:C6", CellIsRule(operator="greaterThan", formula=["3"], fill=PatternFill("solid", fgColor="FFFF0000")))
r = wb.create_sheet("Ringkas")
r["A1"] = "Ringkasan"
r.merge_cells("A1:C1")
r.append(["Kunci", "Nilai", "Catatan"])
r.append(["total", "=SUM(Penjualan!D2:D6)", "x"])
r.append(["dobel", "=B3*2", "y"])
t = wb.create_sheet("Tetap")
t.append(["a", "b"])
t.append([1, "=A2+1"])
wb.save(sys.argv[1])
)PY";

// Prints one JSON object keyed by sheet title. A sheet's part is found through its r:id in the
// workbook's relationships, with one regex for each order of Id and Target, since the order of XML
// attributes is free. Cells with neither value nor style are left out, and values that JSON has no
// type for become strings. The raw XML is included as "part" so that a sheet can be compared byte
// for byte and not only cell by cell.
const char* kDumpBook = R"PY(
import sys, json, zipfile, re, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
z = zipfile.ZipFile(sys.argv[1])
rels = z.read("xl/_rels/workbook.xml.rels").decode()
book = z.read("xl/workbook.xml").decode()
out = {}
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            fill = c.fill.fgColor.rgb if c.fill.fill_type == "solid" else None
            if c.value is None and not c.has_style:
                continue
            v = c.value
            if not isinstance(v, (int, float, bool, str)) and v is not None:
                v = str(v)
            cells[c.coordinate] = {"v": v, "t": c.data_type, "fmt": c.number_format, "bold": bool(c.font.b),
                                   "fill": fill}
    rid = re.search(r'<sheet [^>]*name="%s"[^>]*r:id="([^"]+)"' % re.escape(ws.title), book).group(1)
    target = re.search(r'Id="%s"[^>]*Target="/?(?:xl/)?([^"]+)"' % rid, rels) or re.search(r'Target="/?(?:xl/)?([^"]+)"[^>]*Id="%s"' % rid, rels)
    xml = z.read("xl/" + target.group(1)).decode()
    dim = re.search(r'<dimension ref="([^"]+)"', xml)
    out[ws.title] = {
        "cells": cells,
        "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth},
        "heights": {str(k): v.height for k, v in ws.row_dimensions.items() if v.height},
        "merged": sorted(str(r) for r in ws.merged_cells.ranges),
        "freeze": ws.freeze_panes,
        "links": sorted(c.coordinate for row in ws.iter_rows() for c in row if c.hyperlink),
        "validations": sorted(str(d.sqref) for d in ws.data_validations.dataValidation),
        "conditional": sorted(str(r.sqref) for r in ws.conditional_formatting),
        "dimension": dim.group(1) if dim else None,
        "part": xml,
    }
print(json.dumps(out))
)PY";

// An empty string means that no Python with openpyxl was found; the tests that need one ask for
// this first and skip.
QString python()
{
    return test::pythonWith(QStringLiteral("openpyxl"));
}

bool runPython(const char* script, const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.start(python(), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    // waitForFinished also returns false when the process never started, so a missing interpreter,
    // a run past 120 seconds and a script that raised an exception all end here. ADD_FAILURE
    // records the failure without stopping the test, so callers have to look at the returned bool.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return true;
}

// Reads the file with openpyxl and not with the project's own reader, so a mistake that the
// project's reader and writer share cannot hide itself. A failed run gives a null JSON value, with
// the failure already recorded by runPython.
nlohmann::json dump(const QString& path)
{
    QByteArray out;
    if (!runPython(kDumpBook, {path}, &out))
        return {};
    return nlohmann::json::parse(out.toStdString());
}

// What the sheet editor is asked to do, in its own coordinates (row 1 is the
// first data row), as a user would.
struct Edit {
    // InsertRow makes the new row take the given number and moves the row that had it down, so "2"
    // puts the new row between data rows 1 and 2.
    enum Kind { Set, InsertRow, DeleteRow, DeleteColumn } kind;
    const char* sheet;
    const char* where; // a cell, a row number or column letters
    // Read for Set only, as the user would type it; a leading = makes it a formula.
    const char* value = "";
};

struct Expect {
    const char* pointer; // into the dump, e.g. "/Penjualan/cells/B3/v"
    nlohmann::json value;
};

struct Case {
    const char* name;
    std::vector<Edit> edits;
    std::vector<Expect> expects;
    // When true, the result is written to a second file through exportToPath, and the loaded file
    // must stay as it was; when false, saveChanges writes over the loaded file.
    bool exportCopy = false;
};

// The workbook loaded as the workspace would, but Ringkas with its header on row 2.
ParsedFileModel loadBook(const QString& path, QList<int>& headerIndexes)
{
    const ExcelService excel;
    ParsedFileModel file = await(excel.readFile(path));
    // The 1 is the header's row counted from 0, so sheet row 2 is the header and the merged title
    // above it stays out of the data. Data row 1 of Ringkas is therefore sheet row 3.
    const QList<std::optional<TableData>> ringkas = await(excel.readSheets(path, {SheetRequest{1, QStringLiteral("Ringkas")}}));
    QList<TableData> sheets = file.sheets;
    // The same list is passed in again when a test reopens the file, so the old entries must go
    // first. The entries have to line up with the sheets by index, because the notifier is given
    // both.
    headerIndexes.clear();
    for (TableData& sheet : sheets) {
        headerIndexes.append(sheet.name == QStringLiteral("Ringkas") ? 1 : 0);
        if (sheet.name == QStringLiteral("Ringkas"))
            sheet = *ringkas.at(0);
    }
    return file.copyWith({.sheets = std::move(sheets)});
}

// ASSERT_TRUE returns from this function alone: a coordinate that does not parse skips its edit
// and marks the test as failed, but the caller carries on with the next edit.
void apply(ExcelEditorNotifier& notifier, const Edit& edit)
{
    const QList<TableData>& sheets = notifier.state().file.sheets;
    for (int s = 0; s < sheets.size(); ++s)
        if (sheets.at(s).name == QString::fromUtf8(edit.sheet))
            notifier.selectSheet(s);
    const QString where = QString::fromUtf8(edit.where);
    switch (edit.kind) {
    case Edit::Set: {
        // The pair is row, then column, both counted from 0: D6 gives 5 and 3. The row counts data
        // rows, so no header offset is added here; that shift belongs to the save.
        const auto cell = FormulaEvaluatorService::parseCellCoordinate(where);
        ASSERT_TRUE(cell);
        notifier.updateCell(int(cell->first), int(cell->second), QString::fromUtf8(edit.value));
        break;
    }
    // Edits number rows from 1, the notifier from 0, so "2" becomes index 1.
    case Edit::InsertRow: notifier.addRow(where.toInt() - 1); break;
    case Edit::DeleteRow: notifier.deleteRow(where.toInt() - 1); break;
    case Edit::DeleteColumn:
        // Letters alone are not a cell coordinate, so a row number is put behind them: E becomes
        // E1, whose column index is 4.
        notifier.deleteColumn(int(FormulaEvaluatorService::parseCellCoordinate(where + QStringLiteral("1"))->second));
        break;
    }
}

// The fixture is made and read back once; each case edits its own copy.
class SavedWorkbook : public testing::TestWithParam<Case> {
protected:
    // Runs once before the first case. s_before stays null both when Python is missing and when
    // the book could not be made; the test body tells the two apart by asking python() first, and
    // then skips or fails.
    static void SetUpTestSuite()
    {
        if (python().isEmpty())
            return;
        s_dir = new test::TempDir;
        s_book = s_dir->file(QStringLiteral("laporan.xlsx"));
        if (runPython(kMakeBook, {s_book}))
            s_before = new nlohmann::json(dump(s_book));
    }
    static void TearDownTestSuite()
    {
        delete s_before;
        delete s_dir;
        // Cleared because gtest can run the suite again in the same process when told to repeat,
        // and a set-up that returns early would otherwise leave pointers to deleted objects.
        s_before = nullptr;
        s_dir = nullptr;
    }
    static inline test::TempDir* s_dir = nullptr;
    static inline QString s_book;
    static inline nlohmann::json* s_before = nullptr;
};

// Every save keeps what no edit touched: the other sheets byte for byte, the
// title and header styles, widths, the frozen header.
const std::vector<Expect> kKept{
    {"/Penjualan/cells/A1/bold", true},
    {"/Penjualan/cells/B1/fill", "FFC6EFCE"},
    {"/Penjualan/widths/B", 25.0},
    {"/Penjualan/freeze", "A2"},
    {"/Ringkas/merged", {"A1:C1"}},
};

TEST_P(SavedWorkbook, KeepsWhatTheEditsDidNotTouch)
{
    if (python().isEmpty())
        GTEST_SKIP() << "python3 with openpyxl is not installed";
    ASSERT_TRUE(s_before) << "the fixture could not be made";
    const Case& c = GetParam();
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("laporan.xlsx"));
    // The edits run on a copy, because s_book serves the other cases too and is the original that
    // an export's source is compared with.
    ASSERT_TRUE(QFile::copy(s_book, path));
    const nlohmann::json& before = *s_before;
    QList<int> headers;
    const ParsedFileModel file = loadBook(path, headers);
    ExcelEditorNotifier notifier(file, 0, {}, headers);
    for (const Edit& edit : c.edits)
        apply(notifier, edit);

    QString written = path;
    if (c.exportCopy) {
        written = dir.file(QStringLiteral("salinan.xlsx"));
        ASSERT_TRUE(await(notifier.exportToPath(written))) << notifier.state().statusMessage->toStdString();
        QFile source(path), original(s_book);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        EXPECT_EQ(source.readAll(), original.readAll()) << "the source of an export changed";
    } else {
        // The scope keeps its data under the test's own temporary directory, so cases do not share
        // any state through it.
        ProviderScope scope(ScopeOptions{.dataDirectory = dir.file(QStringLiteral("data"))});
        ASSERT_TRUE(await(notifier.saveChanges(scope))) << notifier.state().statusMessage->toStdString();
    }
    const nlohmann::json after = dump(written);
    // Compared as raw XML: a sheet written anew with equal cells but different spacing or
    // attribute order fails here as well.
    EXPECT_EQ(after["Tetap"]["part"], before["Tetap"]["part"]);
    // The common expectations are checked together with the case's own, so an edit that does its
    // job but loses a width or the frozen header still fails.
    std::vector<Expect> expects = kKept;
    expects.insert(expects.end(), c.expects.begin(), c.expects.end());
    for (const Expect& e : expects) {
        const nlohmann::json::json_pointer pointer(e.pointer);
        // The presence check has to come first, because a const JSON value cannot add a missing
        // path on lookup. The ASSERT ends the test before the lookup is tried.
        ASSERT_TRUE(after.contains(pointer)) << e.pointer << " missing";
        EXPECT_EQ(after[pointer], e.value) << e.pointer;
    }

    // Reopened, formulas show in the editor's coordinates again.
    const ParsedFileModel again = loadBook(written, headers);
    ExcelEditorNotifier reopened(again, 0, {}, headers);
    for (const Edit& edit : c.edits) {
        // Only typed formulas are compared after reopening. For example, =SUM(D1:D5) typed in D6
        // is stored as =SUM(D2:D6) in sheet cell D8, and has to be shown as =SUM(D1:D5) in D6
        // again.
        if (edit.kind != Edit::Set || edit.value[0] != '=')
            continue;
        const auto cell = FormulaEvaluatorService::parseCellCoordinate(QString::fromUtf8(edit.where));
        for (const TableData& sheet : reopened.state().file.sheets) {
            if (sheet.name == QString::fromUtf8(edit.sheet)) {
                EXPECT_EQ(sheet.rows.at(cell->first).at(cell->second).toText(), QString::fromUtf8(edit.value));
            }
        }
    }
}

// Edits use editor rows, expectations use sheet rows. On Penjualan, B2 is sheet cell B3, but D6 is
// sheet cell D8: the blank sheet row 7 is not a data row, so data row 6 is the note in row 8. On
// Ringkas, with two rows above the data, B2 is sheet cell B4. References in typed formulas move
// along, so =B1*3 becomes =B3*3. An empty list is written as an empty vector, because empty braces
// would give JSON null and not an empty array.
INSTANTIATE_TEST_SUITE_P(
    Edits, SavedWorkbook,
    testing::Values(
        Case{"NumberIntoANumberCellStaysANumberWithItsFormat",
             {{Edit::Set, "Penjualan", "B2", "10"}},
             {{"/Penjualan/cells/B3/v", 10},
              {"/Penjualan/cells/B3/t", "n"},
              {"/Penjualan/cells/B3/fmt", "#,##0"},
              {"/Penjualan/cells/B2/fmt", "#,##0"},
              {"/Penjualan/cells/C3/fill", "FFFFFF00"},
              {"/Penjualan/cells/D3/v", "=B3*C3"},
              {"/Penjualan/heights/4", 30.0},
              {"/Penjualan/merged", {"A8:C8"}},
              {"/Penjualan/links", {"A2"}},
              {"/Penjualan/validations", {"B2:B6"}},
              {"/Penjualan/conditional", {"C2:C6"}},
              {"/Penjualan/dimension", "A1:F8"}}},
        Case{"TextCellsStayTextAndBooleansStayBooleans",
             {{Edit::Set, "Penjualan", "E1", "012"},
              {Edit::Set, "Penjualan", "A2", "12"},
              {Edit::Set, "Penjualan", "F2", "TRUE"},
              {Edit::Set, "Penjualan", "C1", "1,5"}},
             {{"/Penjualan/cells/E2/v", "012"},
              {"/Penjualan/cells/A3/v", "12"},
              {"/Penjualan/cells/A3/t", "s"},
              {"/Penjualan/cells/F3/v", true},
              {"/Penjualan/cells/C2/v", "1,5"}}},
        Case{"TypedFormulasCountTheHeaderRowAndKeepTheirResult",
             {{Edit::Set, "Penjualan", "D6", "=SUM(D1:D5)"}, {Edit::Set, "Ringkas", "B2", "=B1*3"}},
             {{"/Penjualan/cells/D8/v", "=SUM(D2:D6)"},
              {"/Penjualan/cells/D8/t", "f"},
              {"/Ringkas/cells/B4/v", "=B3*3"},
              {"/Ringkas/cells/B3/v", "=SUM(Penjualan!D2:D6)"},
              {"/Penjualan/merged", {"A8:C8"}}}},
        Case{"AnInsertedRowMovesCellsStylesMergesAndFormulas",
             {{Edit::InsertRow, "Penjualan", "2"}, {Edit::Set, "Penjualan", "A2", "Baru"}},
             {{"/Penjualan/cells/A3/v", "Baru"},
              {"/Penjualan/cells/B3/fmt", "#,##0"},
              {"/Penjualan/cells/B4/v", 3},
              {"/Penjualan/cells/B4/fmt", "#,##0"},
              {"/Penjualan/cells/C4/fill", "FFFFFF00"},
              {"/Penjualan/cells/D4/v", "=B4*C4"},
              {"/Penjualan/cells/D2/v", "=B2*C2"},
              {"/Penjualan/heights/5", 30.0},
              {"/Penjualan/merged", {"A9:C9"}},
              {"/Penjualan/validations", {"B2:B7"}},
              {"/Penjualan/dimension", "A1:F9"}}},
        Case{"ADeletedRowAndColumnCloseUp",
             {{Edit::DeleteRow, "Penjualan", "1"}, {Edit::DeleteColumn, "Penjualan", "E"}},
             {{"/Penjualan/cells/A2/v", "Budi"},
              {"/Penjualan/cells/D2/v", "=B2*C2"},
              {"/Penjualan/cells/E2/v", false},
              {"/Penjualan/cells/E1/v", "Aktif"},
              {"/Penjualan/cells/C2/fill", "FFFFFF00"},
              {"/Penjualan/merged", {"A7:C7"}},
              {"/Penjualan/links", std::vector<std::string>{}},
              {"/Penjualan/dimension", "A1:E7"}}},
        Case{"ExportWritesWhatASaveWould",
             {{Edit::Set, "Penjualan", "B2", "10"}, {Edit::Set, "Penjualan", "D6", "=SUM(D1:D5)"}},
             {{"/Penjualan/cells/B3/v", 10},
              {"/Penjualan/cells/B3/fmt", "#,##0"},
              {"/Penjualan/cells/D8/v", "=SUM(D2:D6)"},
              {"/Penjualan/cells/D2/v", "=B2*C2"}},
             true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(WorkbookFormulas, ShowAsFormulasInTheEditorsCoordinatesAndLibreOfficeAgreesOnTypedOnes)
{
    if (python().isEmpty())
        GTEST_SKIP() << "python3 with openpyxl is not installed";
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("laporan.xlsx"));
    ASSERT_TRUE(runPython(kMakeBook, {path}));
    QList<int> headers;
    const ParsedFileModel file = loadBook(path, headers);
    ExcelEditorNotifier notifier(file, 0, {}, headers);
    const QList<TableData>& sheets = notifier.state().file.sheets;
    // Sheet row 2 holds =B2*C2. With the one header row taken off, the editor shows =B1*C1, which
    // matches the row number the user sees.
    EXPECT_EQ(sheets.at(0).rows.at(0).at(3).toText(), QStringLiteral("=B1*C1"));
    EXPECT_EQ(sheets.at(0).rows.at(4).at(3).toText(), QStringLiteral("=B5*C5"));
    // A reference to another sheet keeps its sheet rows. The next formula refers to its own sheet
    // and loses the two rows above the data, so =B3*2 is shown as =B1*2.
    EXPECT_EQ(sheets.at(1).rows.at(0).at(1).toText(), QStringLiteral("=SUM(Penjualan!D2:D6)"));
    EXPECT_EQ(sheets.at(1).rows.at(1).at(1).toText(), QStringLiteral("=B1*2"));
    // Evaluated like typed ones: 1200 * 2.5.
    EXPECT_EQ(FormulaEvaluatorService::evaluateCell(sheets.at(0).rows, sheets.at(0).rows.at(0).at(3), {QStringLiteral("D1")})
                  .toText(),
              QStringLiteral("3000"));

    // Row index 5 is the note below the blank row, so the two formulas land in sheet cells D8 and
    // E8. Worked by hand, the totals 3000, 12, 7.5, 14 and 33 add up to 3066.5, and 3000 / 7
    // rounded to two places is 428.57.
    notifier.updateCell(5, 3, QStringLiteral("=SUM(D1:D5)"));
    notifier.updateCell(5, 4, QStringLiteral("=ROUND(D1/7, 2)"));
    const QList<Row>& rows = notifier.state().activeSheet()->rows;
    const QString sum = FormulaEvaluatorService::evaluateCell(rows, rows.at(5).at(3), {QStringLiteral("D6")}).toText();
    const QString rounded = FormulaEvaluatorService::evaluateCell(rows, rows.at(5).at(4), {QStringLiteral("E6")}).toText();
    ProviderScope scope(ScopeOptions{.dataDirectory = dir.file(QStringLiteral("data"))});
    ASSERT_TRUE(await(notifier.saveChanges(scope)));

    // The saved results are the editor's.
    QByteArray cached;
    // With data_only, openpyxl returns the result saved beside a formula and not the formula text;
    // it calculates nothing itself, so a save that left the results out would print None. Python's
    // print puts one space between the two values, as the expected text does.
    ASSERT_TRUE(runPython("import sys, openpyxl\n"
                          "ws = openpyxl.load_workbook(sys.argv[1], data_only=True)['Penjualan']\n"
                          "print(ws['D8'].value, ws['E8'].value)\n",
                          {path}, &cached));
    EXPECT_EQ(QString::fromUtf8(cached).trimmed(), sum + QLatin1Char(' ') + rounded);

    // The checks above need only openpyxl, so the skip comes this late and a failure among them
    // still counts.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    QProcess office;
    office.setWorkingDirectory(dir.path());
    // A profile of its own keeps this run apart from a LibreOffice that may already be open, which
    // would otherwise take over the request. Conversion to csv writes the first sheet, here
    // Penjualan, under the workbook's base name.
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("profile")), QStringLiteral("--headless"),
                  QStringLiteral("--convert-to"), QStringLiteral("csv"), QStringLiteral("--outdir"), dir.file(QStringLiteral("lo")), path});
    ASSERT_TRUE(office.waitForFinished(180000));
    QFile csv(dir.file(QStringLiteral("lo/laporan.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
    // The csv has a line for each sheet row down to the last used one, the blank row included, so
    // index 7 is sheet row 8. Fields 3 and 4 of that line are columns D and E.
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_GE(lines.size(), 8);
    const QList<QByteArray> row8 = lines.at(7).trimmed().split(',');
    ASSERT_GE(row8.size(), 5);
    EXPECT_EQ(row8.at(3).toDouble(), sum.toDouble());
    EXPECT_EQ(row8.at(4).toDouble(), rounded.toDouble());
    // The untouched formulas LibreOffice computes itself agree with the editor too.
    EXPECT_EQ(lines.at(1).trimmed().split(',').value(3).toDouble(), 3000.0);
}

TEST(WorkbookFormulas, ShowInEveryPartOfATallSheet)
{
    // Tall sheets are looked at in pieces: formulas at the first and last row
    // and on both sides of piece boundaries all show.
    constexpr int kRows = 40000;
    // The middle values surround 16384 and its double, 32768, from both sides, and the others lie
    // at the two ends of the sheet.
    const std::set<int> formulaRows{1, 2, 16383, 16384, 16385, 32768, 32769, kRows}; // data rows, from 1
    QByteArray xml = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>N</t></is></c>)"
                     R"(<c r="B1" t="inlineStr"><is><t>Dua kali</t></is></c></row>)";
    for (int d = 1; d <= kRows; ++d) {
        const QByteArray r = QByteArray::number(d + 1);
        xml += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + QByteArray::number(d) + "</v></c>";
        // Data row d lies in sheet row d + 1. For d = 16384 this writes B16385 with the formula
        // A16385*2 and the saved result 32768, and the editor has to show =A16384*2.
        if (formulaRows.count(d))
            xml += "<c r=\"B" + r + "\"><f>A" + r + "*2</f><v>" + QByteArray::number(2 * d) + "</v></c>";
        xml += "</row>";
    }
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("tinggi.xlsx"), test::makeWorkbook({{QStringLiteral("Data"), xml}}));
    const ParsedFileModel file = await(ExcelService().readFile(path));
    ExcelEditorNotifier notifier(file, 0);
    const QList<Row>& rows = notifier.state().activeSheet()->rows;
    ASSERT_EQ(rows.size(), kRows);
    // Collects each data row that shows a formula, so the comparison at the end fails on a lost
    // formula and also on one shown where the sheet has none.
    std::set<int> shown;
    for (int i = 0; i < kRows; ++i) {
        // Most rows were written without a B cell; value(1) gives an empty cell for a row that is
        // too short, where at(1) would be out of range.
        const QString text = rows.at(i).value(1).toText();
        if (text.startsWith(QLatin1Char('=')))
            shown.insert(i + 1);
        if (formulaRows.count(i + 1)) {
            EXPECT_EQ(text, QStringLiteral("=A%1*2").arg(i + 1));
        }
    }
    EXPECT_EQ(shown, formulaRows);
}

TEST(WorkbookExport, ACsvFileExportsAsCsv)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("data.csv"), "Nama,Nilai\na,1\n");
    ParsedFileModel file = await(ExcelService().readFile(path));
    ExcelEditorNotifier notifier(file, 0);
    // Row 0, column 1 is the 1 under Nilai, so the exported line has to read a,2.
    notifier.updateCell(0, 1, QStringLiteral("2"));
    const QString out = dir.file(QStringLiteral("copy.csv"));
    ASSERT_TRUE(await(notifier.exportToPath(out)));
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // A ZIP archive, and with it an xlsx file, begins with the letters PK.
    EXPECT_FALSE(bytes.startsWith("PK")) << "a workbook, not CSV";
    EXPECT_TRUE(bytes.contains("a,2")) << bytes.toStdString();
}

TEST(WorkbookExport, AnUnwritableTargetFailsAndLeavesTheSourceAndNoStrayFile)
{
    test::TempDir dir;
    const QByteArray book = test::makeWorkbook(
        {{QStringLiteral("Data"), R"(<row r="1"><c r="A1" t="inlineStr"><is><t>N</t></is></c></row>)"
                                  R"(<row r="2"><c r="A2"><v>1</v></c></row>)"}});
    const QString path = dir.write(QStringLiteral("buku.xlsx"), book);
    const QString blocker = dir.write(QStringLiteral("blocker"), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.xlsx")));
    const ParsedFileModel file = await(ExcelService().readFile(path));
    // Under a regular file (fails even for root), and a folder in the target's place.
    for (const QString& target : {QString(blocker + QStringLiteral("/salinan.xlsx")), dir.file(QStringLiteral("folder.xlsx"))}) {
        // Each target gets a new notifier, so the status message read below can only come from
        // this export.
        ExcelEditorNotifier notifier(file, 0);
        notifier.updateCell(0, 0, QStringLiteral("2"));
        EXPECT_FALSE(await(notifier.exportToPath(target))) << target.toStdString();
        ASSERT_TRUE(notifier.state().statusMessage);
        EXPECT_TRUE(notifier.state().statusMessage->contains(QStringLiteral("Gagal")))
            << notifier.state().statusMessage->toStdString();
        EXPECT_EQ(test::readAll(path), book);
        // Hidden entries are listed so that a leftover temporary file with a leading dot is found
        // too. QDir sorts by name unless told otherwise, and the expected list relies on that
        // order.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("blocker"), QStringLiteral("buku.xlsx"), QStringLiteral("folder.xlsx")}));
        // entryList does not look inside folders, so a file left within the folder target needs a
        // check of its own.
        EXPECT_TRUE(QDir(dir.file(QStringLiteral("folder.xlsx"))).isEmpty());
    }
}

// A large workbook we wrote, saved after edits in two places: the edited
// cells change, every other cell reads back as it was, and a second save of
// the saved file does the same.
TEST(WorkbookSave, ALargeSheetKeepsEveryCellItDidNotEdit)
{
    test::TempDir dir;
    QList<Row> rows;
    // A fixed seed gives the same rows on each run. The generator's hexadecimal digits compress
    // poorly, which keeps the archive large enough for the size check below; unsigned arithmetic
    // wraps at 32 bits by definition.
    std::uint32_t seed = 7;
    for (int r = 0; r < 150000; ++r) {
        seed = seed * 1664525u + 1013904223u;
        rows.append({CellValue::integer(r), CellValue::text(QStringLiteral("baris %1 %2").arg(r).arg(seed, 8, 16)),
                     CellValue::real(double(seed % 100000) / 100.0)});
    }
    const TableData table(QStringLiteral("Data"), {QStringLiteral("No"), QStringLiteral("Teks"), QStringLiteral("Nilai")}, rows);
    const QString path = dir.file(QStringLiteral("besar.xlsx"));
    await(ExcelService().exportToExcelFile(path, {table}));
    ASSERT_GT(QFileInfo(path).size(), qint64(2) << 20);
    {
        // deflated in at least three runs, so that a save splices them
        const QByteArray bytes = test::readAll(path);
        // A flush in a deflate stream leaves an empty stored block that ends in the bytes 00 00 FF
        // FF. Two such marks separate three runs. The length 4 is given because the marker starts
        // with zero bytes, where a plain C string would end.
        const std::unique_ptr<xlsx::ZipRewrite> archive = xlsx::ZipRewrite::open(bytes);
        ASSERT_TRUE(archive);
        const std::optional<xlsx::ZipRewrite::Packed> sheet = archive->packed(QStringLiteral("xl/worksheets/sheet1.xml"));
        ASSERT_TRUE(sheet);
        ASSERT_GE(sheet->bytes.count(QByteArrayView("\0\0\xFF\xFF", 4)), 2);
    }
    ProviderScope scope(ScopeOptions{.dataDirectory = dir.file(QStringLiteral("data"))});
    // Taken from the file as first read and not from the generated rows, so the comparison below
    // covers what saving changes and not what reading does to a value.
    QList<Row> expected = await(ExcelService().readFile(path)).sheets.front().rows;
    // Both rounds use the same path, so the second opens the file that the first one saved. The
    // rows lie near opposite ends of the sheet, and expected carries the first edit into the
    // second round's comparison.
    for (const auto& [row, column, text] : {std::tuple{10, 1, "diubah"}, std::tuple{149990, 2, "12.5"}}) {
        ExcelEditorNotifier notifier(await(ExcelService().readFile(path)), 0);
        notifier.updateCell(row, column, QString::fromUtf8(text));
        ASSERT_TRUE(await(notifier.saveChanges(scope))) << notifier.state().statusMessage.value_or(QString()).toStdString();
        // Column 1 holds text and column 2 numbers, so the typed "12.5" is expected back as the
        // number 12.5.
        expected[row][column] = column == 1 ? CellValue::text(QString::fromUtf8(text)) : CellValue::real(12.5);
        const ParsedFileModel saved = await(ExcelService().readFile(path));
        ASSERT_EQ(saved.sheets.size(), 1);
        ASSERT_EQ(saved.sheets.front().rows.size(), expected.size());
        for (qsizetype r = 0; r < expected.size(); ++r)
            for (qsizetype c = 0; c < 3; ++c)
                ASSERT_EQ(saved.sheets.front().rows[r][c].toText(), expected[r][c].toText()) << r << "," << c;
    }
}

// A save patches only the typed cells, so only they are held to the
// workbook's limits: a text past them is refused naming its cell, and the
// file stays as it was.
TEST(WorkbookSave, ATypedTextPastTheLimitIsRefusedAndTheFileStays)
{
    test::TempDir dir;
    const QByteArray book = test::makeWorkbook(
        {{QStringLiteral("Data"), R"(<row r="1"><c r="A1" t="inlineStr"><is><t>N</t></is></c><c r="B1" t="inlineStr"><is><t>T</t></is></c></row>)"
                                  R"(<row r="2"><c r="A2"><v>1</v></c></row><row r="3"><c r="A3"><v>2</v></c></row>)"}});
    const QString path = dir.write(QStringLiteral("buku.xlsx"), book);
    ProviderScope scope(ScopeOptions{.dataDirectory = dir.file(QStringLiteral("data"))});
    ExcelEditorNotifier notifier(await(ExcelService().readFile(path)), 0);
    // 32768 characters is one more than a cell may hold. Row index 1 and column index 1 make this
    // sheet cell B3, the name the message has to give to the user.
    notifier.updateCell(1, 1, QString(32768, QLatin1Char('x')));
    EXPECT_FALSE(await(notifier.saveChanges(scope)));
    ASSERT_TRUE(notifier.state().statusMessage);
    const QString message = *notifier.state().statusMessage;
    // The message has to name the cell as the sheet numbers it, with the header row counted, and
    // give the limit itself.
    EXPECT_TRUE(message.contains(QStringLiteral("B3")) && message.contains(QStringLiteral("32767"))) << message.toStdString();
    EXPECT_EQ(test::readAll(path), book);
}

} // namespace

namespace {

// ---- the worksheet patch on its own, over hand-written parts ----

const char* kSharedSheet
    = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1:C4"/><sheetData>)"
      R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="C1" t="inlineStr"><is><t>Line&#13;&#10;two</t></is></c></row>)"
      R"(<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2</v></c><c r="C2"><f t="shared" ref="C2:C4" si="0">A2*B2</f><v>2</v></c></row>)"
      R"(<row r="3"><c r="A3"><v>3</v></c><c r="B3"><v>4</v></c><c r="C3"><f t="shared" si="0"/><v>12</v></c></row>)"
      R"(<row r="4"><c r="A4"><v>5</v></c><c r="B4"><v>6</v></c><c r="C4"><f t="shared" si="0"/><v>30</v></c></row>)"
      R"(</sheetData></worksheet>)";

struct PatchCase {
    const char* name;
    std::vector<xlsx::SheetPatch::Step> steps;
    // Data row and column from 0, the value, and for a formula its text in editor rows without the
    // =. So {2, 1, ..., "A1/0"} is written to B4 as A2/0.
    std::vector<xlsx::SheetPatch::Cell> cells;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

class SheetPatchXml : public testing::TestWithParam<PatchCase> {};

// In the sample sheet only C2 holds the text of a shared formula, A2*B2, for the range C2:C4; C3
// and C4 just point to it by number. When C2 is overwritten or its row deleted, the other two must
// first be given formulas of their own, moved to their rows, or nothing would say what they
// calculate.
TEST_P(SheetPatchXml, ChangesOnlyWhatItNames)
{
    const PatchCase& c = GetParam();
    xlsx::SheetPatch patch;
    // Sheet rows 2 to 4 lie below the header, so data row indexes run from 0 to 2 and index 3 is a
    // new row after the last.
    patch.dataRows = 3;
    patch.steps = QList<xlsx::SheetPatch::Step>(c.steps.begin(), c.steps.end());
    patch.cells = QList<xlsx::SheetPatch::Cell>(c.cells.begin(), c.cells.end());
    // Left empty on the way in, meaning that nobody knows yet in which sheet row each data row
    // lies; the patch finds out while it scans and fills the list in.
    std::optional<std::vector<int>> positions;
    const std::optional<QByteArray> out = xlsx::patchSheetXml(QByteArray(kSharedSheet), patch, positions);
    ASSERT_TRUE(out);
    for (const char* text : c.present)
        EXPECT_TRUE(out->contains(text)) << text << "\n" << out->toStdString();
    for (const char* text : c.absent)
        EXPECT_FALSE(out->contains(text)) << text << "\n" << out->toStdString();
    // A carriage return inside a text that nobody touched survives.
    EXPECT_TRUE(out->contains("Line&#13;\ntwo") || out->contains("Line&#13;&#10;two")) << out->toStdString();
}

using Step = xlsx::SheetPatch::Step;
using Kind = xlsx::SheetPatch::StepKind;

// After the delete, C3 moves up to C2 and its formula becomes A2*B2, while its saved result 12
// stays. Typed text such as _x0041_ would read back as the letter A, so its first underscore is
// written as _x005F_. An empty value with no formula removes the cell, hence no B2 in the output.
// Data row 3, column 3 is D5, which widens the extent from A1:C4 to A1:D5.
INSTANTIATE_TEST_SUITE_P(
    Parts, SheetPatchXml,
    testing::Values(
        PatchCase{"OverwritingASharedMasterGivesTheOthersTheirOwnFormulas",
                  {},
                  {{0, 2, CellValue::integer(9)}},
                  {R"(<c r="C2"><v>9</v></c>)", "<f>A3*B3</f>", "<f>A4*B4</f>"},
                  {"si=\"0\""}},
        PatchCase{"DeletingTheMastersRowKeepsTheOthersFormulas",
                  {Step{Kind::DeleteRow, 0}},
                  {},
                  {R"(<c r="C2"><f>A2*B2</f><v>12</v>)", R"(<c r="C3"><f>A3*B3</f><v>30</v>)", R"(<dimension ref="A1:C3"/>)"},
                  {R"(<row r="4")"}},
        PatchCase{"TextThatLooksLikeAnEscapeAndControlCharactersAreEscaped",
                  {},
                  {{1, 0, CellValue::text(QStringLiteral("_x0041_\x01 \r\n"))}},
                  {"_x005F_x0041__x0001_ &#13;\n", R"(xml:space="preserve")", R"(t="inlineStr")"},
                  {}},
        PatchCase{"AFormulaWithAResultKeepsItsTypes",
                  {},
                  {{2, 1, CellValue::text(QStringLiteral("#DIV/0!")), QStringLiteral("A1/0")},
                   {1, 1, CellValue::text(QStringLiteral("ok")), QStringLiteral("IF(A1>0,\"ok\",\"no\")")},
                   {0, 1, CellValue(), std::nullopt}},
                  {R"(<c r="B4" t="e"><f>A2/0</f><v>#DIV/0!</v>)", R"(<c r="B3" t="str"><f>IF(A2&gt;0,"ok","no")</f><v>ok</v>)"},
                  {R"(<c r="B2")"}},
        PatchCase{"ACellPastTheExtentWidensItAndKeepsTheRowsAround",
                  {},
                  {{3, 3, CellValue::integer(7)}, {0, 0, CellValue::integer(8)}},
                  {R"(<dimension ref="A1:D5"/>)", R"(<row r="2"><c r="A2"><v>8</v></c><c r="B2"><v>2</v></c>)",
                   R"(<c r="C4"><f t="shared" si="0"/><v>30</v></c></row><row r="5"><c r="D5"><v>7</v></c></row></sheetData></worksheet>)"},
                  {"A1:C4"}}),
    [](const testing::TestParamInfo<PatchCase>& info) { return std::string(info.param.name); });

// A part large enough to be scanned in pieces on several threads: the edited
// rows change and every other byte stays, also when the text of the rows holds
// what looks like a row's start tag (a piece may begin there, and must not).
struct LargePart {
    const char* name;
    const char* text; // of every row but the first and last data rows
};

class SheetPatchLargePart : public testing::TestWithParam<LargePart> {};

TEST_P(SheetPatchLargePart, ChangesOnlyTheEditedRows)
{
    constexpr int kRows = 120000;
    QByteArray xml = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                     R"(<row r="1"><c r="A1" t="inlineStr"><is><t>N</t></is></c></row>)";
    for (int r = 2; r <= kRows + 1; ++r) {
        const QByteArray n = QByteArray::number(r);
        // The first and last data rows are the ones edited, so they keep plain text; the rows
        // between them carry the case's text, tag lookalikes included.
        const QByteArray text = r == 2 || r == kRows + 1 ? QByteArray("plain") : QByteArray(GetParam().text);
        xml += "<row r=\"" + n + "\" spans=\"1:2\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n
            + "\" t=\"inlineStr\"><is><t>" + text + " " + QByteArray(120, 'x') + "</t></is></c></row>";
    }
    xml += "</sheetData></worksheet>";
    // Stops the test if the rows are ever made shorter, because a small part would pass without
    // being cut into pieces at all.
    ASSERT_GT(xml.size(), qsizetype(16) << 20);
    xlsx::SheetPatch patch;
    patch.dataRows = kRows;
    // These are sheet cells A2 and A120001, at the two ends of the part, so the patch has to carry
    // everything between them over unchanged.
    patch.cells = {{0, 0, CellValue::integer(-1)}, {kRows - 1, 0, CellValue::integer(-2)}};
    std::optional<std::vector<int>> positions;
    const std::optional<QByteArray> out = xlsx::patchSheetXml(xml, patch, positions);
    ASSERT_TRUE(out);
    ASSERT_TRUE(positions);
    // One position for each data row: pieces scanned apart must neither lose a row at a cut nor
    // count one twice.
    EXPECT_EQ(positions->size(), std::size_t(kRows));
    QByteArray expected = xml;
    // The closing quote after A2 keeps this from matching A20 or A200, so exactly one cell changes
    // in the expected bytes.
    expected.replace(R"(<c r="A2"><v>2</v></c>)", R"(<c r="A2"><v>-1</v></c>)");
    const QByteArray last = QByteArray::number(kRows + 1);
    expected.replace(QByteArray("<c r=\"A" + last + "\"><v>" + last + "</v></c>"),
                     QByteArray("<c r=\"A" + last + "\"><v>-2</v></c>"));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both parts, many megabytes each,
    // on a mismatch. The sizes are enough to tell a lost or doubled stretch from changed bytes.
    EXPECT_TRUE(*out == expected) << "sizes " << out->size() << " and " << expected.size();
}

// A large part inflates to its bytes whether or not it can be cut into pieces
// that inflate on their own: cut where its writer flushed the stream, and not
// cut where the bytes that mark a flush lie inside a stored block.
struct PackedPart {
    const char* name;
    bool flushed; // deflated in runs, as the writer does
};

class InflatedLargePart : public testing::TestWithParam<PackedPart> {};

TEST_P(InflatedLargePart, GivesThePartsBytes)
{
    QByteArray xml = "<worksheet>";
    std::uint32_t seed = 12345;
    while (xml.size() < (qsizetype(24) << 20)) {
        if (GetParam().flushed) {
            // Row number and value change from row to row, yet the markup repeats, so this text
            // compresses well and is deflated rather than stored.
            xml += "<row r=\"" + QByteArray::number(xml.size()) + "\"><c><v>" + QByteArray::number(seed++ % 977) + "</v></c></row>";
            continue;
        }
        // Bytes that do not compress, so they are stored as they are, flush marks among them.
        for (int i = 0; i < 4096; ++i) {
            // The top byte of the generator's state is close to random, so deflate finds nothing
            // to shorten and falls back to stored blocks, which hold the input as it is.
            seed = seed * 1664525u + 1013904223u;
            xml += char(seed >> 24);
        }
        // The same four bytes a flush would leave, this time as content. A reader that cuts at
        // each occurrence would start inflating in the middle of a stored block.
        xml += QByteArray("\0\0\xFF\xFF", 4);
    }
    xml += "</worksheet>";
    const QString name = QStringLiteral("xl/worksheets/sheet1.xml");
    xlsx::ZipWriter writer;
    writer.add(QStringLiteral("[Content_Types].xml"), "<Types/>");
    // Both ways store the same bytes under the same name. deflateInRuns flushes between runs, so
    // they can be inflated apart; the plain add has no such promise, and the reader has to notice
    // that.
    if (GetParam().flushed)
        writer.addDeflated(name, xlsx::deflateInRuns({QByteArrayView(xml)}, 1, 3));
    else
        writer.add(name, xml, 1);
    const xlsx::InflatedPart part(writer.finish(), name);
    EXPECT_TRUE(part.bytes() == xml) << "sizes " << part.bytes().size() << " and " << xml.size();
}

INSTANTIATE_TEST_SUITE_P(Parts, InflatedLargePart,
                         testing::Values(PackedPart{"FlushedRuns", true}, PackedPart{"FlushMarksInStoredBlocks", false}),
                         [](const testing::TestParamInfo<PackedPart>& info) { return std::string(info.param.name); });

// A part our writer deflated in runs, patched by splicing: the runs that hold
// the edited rows are inflated, patched and deflated again, the others copied.
// The part must come out byte for byte as patching it whole gives, and where
// the splice cannot give that it must leave the part to the whole patch.
constexpr int kAcrossCut = -2; // the data row that begins in the first run and ends in the second
// The sample's dimension, A1:B70001, is written out as text and is this number plus the header
// row, so the two must be changed together. If they differ, edits in the last rows could count as
// lying past the extent.
constexpr int kSplicedRows = 70000; // four runs

// One part in three forms: the plain XML, the runs it was deflated in, and packed, which is the
// blocks of those runs joined into the single stream an archive would hold. acrossCut is the index
// of a data row.
struct SplicedSheet {
    QByteArray xml;
    QByteArray packed;
    std::vector<xlsx::DeflatedRun> runs;
    int acrossCut = -1;
};

const SplicedSheet& splicedSheet()
{
    // Built on first use and then shared by the tests below, because making and deflating the part
    // is slow. It is const, so no case can disturb another.
    static const SplicedSheet sheet = [] {
        SplicedSheet out;
        out.xml = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                  R"(<dimension ref="A1:B70001"/><cols><col min="2" max="2" width="30" customWidth="1"/></cols><sheetData>)"
                  R"(<row r="1"><c r="A1" t="inlineStr"><is><t>N</t></is></c><c r="B1" t="inlineStr"><is><t>Teks</t></is></c></row>)";
        // Byte offset in the XML where each data row begins; index 0 is sheet row 2, so an index
        // here is a data row number.
        std::vector<qsizetype> starts;
        for (int r = 2; r <= kSplicedRows + 1; ++r) {
            starts.push_back(out.xml.size());
            const QByteArray n = QByteArray::number(r);
            out.xml += "<row r=\"" + n + "\" spans=\"1:2\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n
                + "\" s=\"1\" t=\"inlineStr\"><is><t>baris " + n + " " + QByteArray(150, char('a' + r % 26)) + "</t></is></c></row>";
        }
        out.xml += R"(</sheetData><mergeCells count="1"><mergeCell ref="A1:B1"/></mergeCells></worksheet>)";
        out.runs = xlsx::deflateInRuns({QByteArrayView(out.xml)}, 1, 4);
        for (const xlsx::DeflatedRun& run : out.runs)
            for (const QByteArray& block : run.blocks)
                out.packed += block;
        // The first run's uncompressed size is the offset of the first cut. upper_bound finds the
        // first row that starts after it, and the row before that one holds the cut. With starts
        // 100, 300, 500 and a cut at 400, it finds index 2, so the answer is row 1.
        const qsizetype cut = qsizetype(out.runs.front().rawSize);
        out.acrossCut = int(std::upper_bound(starts.begin(), starts.end(), cut) - starts.begin()) - 1;
        return out;
    }();
    return sheet;
}

struct SpliceCase {
    const char* name;
    // kAcrossCut may stand here too. It is a marker below -1, so it cannot be mistaken for the
    // header or for a data row.
    std::vector<int> rows; // data rows edited; -1 is the header row
    bool knownPositions;   // as an earlier save placed them
};

// gtest looks this up by the parameter's type when it prints a case, so it must stay in the same
// namespace as SpliceCase. Without it, failures would show the struct as raw bytes.
void PrintTo(const SpliceCase& c, std::ostream* os) { *os << c.name; }

class SplicedLargePart : public testing::TestWithParam<SpliceCase> {};

TEST_P(SplicedLargePart, IsThePartPatchedWhole)
{
    const SplicedSheet& sheet = splicedSheet();
    // With fewer runs, an edit that touches two of them would leave none to copy, and the count of
    // copied runs below would prove nothing.
    ASSERT_GE(sheet.runs.size(), std::size_t(3));
    xlsx::SheetPatch patch;
    patch.dataRows = kSplicedRows;
    // Data rows take the places 1 to 70000 without gaps, right below the header at place 0. The
    // other cases leave the list unset, so the splice has to work the places out by itself.
    if (GetParam().knownPositions) {
        std::vector<int> positions(kSplicedRows);
        std::iota(positions.begin(), positions.end(), 1);
        patch.rowPositions = positions;
    }
    for (const int wanted : GetParam().rows) {
        // The row across the cut depends on how the part was compressed, so it is only known once
        // the sample is built and is put in here for its marker.
        const int row = wanted == kAcrossCut ? sheet.acrossCut : wanted;
        patch.cells.append({row, 0, CellValue::integer(-7)});
        // The & and < have to be escaped in the XML. That also changes the row's length, so
        // everything after it moves.
        patch.cells.append({row, 1, CellValue::text(QStringLiteral("diubah & <baru>"))});
    }
    // A copy, because patchSheetXml writes the resulting positions into it while the patch must go
    // to the splice unchanged.
    std::optional<std::vector<int>> wholePositions = patch.rowPositions;
    const std::optional<QByteArray> whole = xlsx::patchSheetXml(sheet.xml, patch, wholePositions);
    ASSERT_TRUE(whole && wholePositions);

    // The splice gets the checksum and size of the uncompressed XML next to the packed bytes, just
    // as an archive records them for a part.
    const std::optional<xlsx::SplicedPart> spliced =
        xlsx::patchDeflatedSheet(sheet.packed, xlsx::crcOf(sheet.xml.constData(), std::size_t(sheet.xml.size())),
                                 std::uint64_t(sheet.xml.size()), patch, 1, 4);
    ASSERT_TRUE(spliced);
    EXPECT_EQ(spliced->positions, *wholePositions);
    // A copied run is a single block whose data pointer lies inside the original packed bytes.
    // Comparing addresses and not contents shows that the run was neither inflated nor deflated
    // again.
    std::size_t copied = 0;
    for (const xlsx::DeflatedRun& run : spliced->runs)
        copied += run.blocks.size() == 1 && run.blocks.front().constData() >= sheet.packed.constData()
            && run.blocks.front().constData() < sheet.packed.constData() + sheet.packed.size();
    // A row can lie across one cut at most, so each edited row touches no more than two runs. With
    // four runs and one edited row, at least two must have been copied.
    EXPECT_GE(copied + 2 * GetParam().rows.size(), sheet.runs.size());
    EXPECT_EQ(spliced->runs.size(), sheet.runs.size()); // the next save finds the same cuts

    // Read back through an archive, which checks the size and CRC it records.
    const QString name = QStringLiteral("xl/worksheets/sheet1.xml");
    xlsx::ZipWriter writer;
    writer.add(QStringLiteral("[Content_Types].xml"), "<Types/>");
    writer.addDeflated(name, spliced->runs);
    const QByteArray zip = writer.finish();
    const std::unique_ptr<xlsx::ZipRewrite> archive = xlsx::ZipRewrite::open(zip);
    ASSERT_TRUE(archive);
    const QByteArray got = archive->read(name);
    EXPECT_TRUE(got == *whole) << "sizes " << got.size() << " and " << whole->size();
}

// Index kSplicedRows - 1 is the last data row, just before the closing markup, and the header case
// edits the row ahead of the first data row. Both ends of the part need care, since text that
// belongs to no data row shares their runs.
INSTANTIATE_TEST_SUITE_P(
    Parts, SplicedLargePart,
    testing::Values(SpliceCase{"TheFirstDataRow", {0}, false}, SpliceCase{"TheHeaderRow", {-1}, false},
                    SpliceCase{"ARowAcrossACut", {kAcrossCut}, false},
                    SpliceCase{"TheLastRow", {kSplicedRows - 1}, true},
                    SpliceCase{"RowsInTwoPlaces", {5, kSplicedRows - 1}, false},
                    SpliceCase{"NeighbouringRowsKnownPlaces", {100, 101, 102}, true}),
    [](const testing::TestParamInfo<SpliceCase>& info) { return std::string(info.param.name); });

// What only the whole patch does right is left to it.
TEST(SplicedLargePart, LeavesToTheWholePatchWhatReachesPastTheRows)
{
    const SplicedSheet& sheet = splicedSheet();
    const std::uint32_t crc = xlsx::crcOf(sheet.xml.constData(), std::size_t(sheet.xml.size()));
    // Local to this test, and hides the Case of the workbook tests above.
    struct Case {
        const char* name;
        xlsx::SheetPatch patch;
    };
    const auto cellsPatch = [](QList<xlsx::SheetPatch::Cell> cells) {
        xlsx::SheetPatch patch;
        patch.dataRows = kSplicedRows;
        patch.cells = std::move(cells);
        return patch;
    };
    // The cell in row 3 alone could be spliced. The insert at row 2 rules that out, because each
    // row after it gets a new number and no later run can be copied as it is.
    xlsx::SheetPatch moved = cellsPatch({{3, 0, CellValue::integer(1)}});
    moved.steps = {{xlsx::SheetPatch::StepKind::InsertRow, 2}};
    xlsx::SheetPatch fewerRows = cellsPatch({{3, 0, CellValue::integer(1)}});
    fewerRows.dataRows = kSplicedRows - 1; // a row below the header is not a data row: where each lies is not known
    // The first case uses index 70000, one past the last data row. The second writes to column E
    // while the extent ends at B, so the dimension near the start of the part would have to change
    // as well.
    const std::vector<Case> cases{
        {"a new row past the last", cellsPatch({{kSplicedRows, 0, CellValue::integer(1)}})},
        {"a cell past the extent", cellsPatch({{3, 4, CellValue::integer(1)}})},
        {"a row insert", moved},
        {"rows that are not all data rows", fewerRows},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(xlsx::patchDeflatedSheet(sheet.packed, crc, std::uint64_t(sheet.xml.size()), c.patch, 1, 4)) << c.name;
        std::optional<std::vector<int>> positions;
        // The last case claims one data row fewer than the sheet has, so only the refusal is
        // checked for it. For the others the whole patch has to succeed, since they are handed on
        // to it.
        if (c.patch.dataRows == kSplicedRows) {
            EXPECT_TRUE(xlsx::patchSheetXml(sheet.xml, c.patch, positions)) << c.name;
        }
    }
    // A part deflated in one stream has no runs to splice.
    xlsx::ZipWriter single;
    // Added through the writer's plain path, the same XML becomes one stream. Its size and
    // checksum below come from the archive, so only the missing cuts can be the reason for the
    // refusal.
    single.add(QStringLiteral("s.xml"), sheet.xml, 1);
    const QByteArray zip = single.finish();
    const std::unique_ptr<xlsx::ZipRewrite> archive = xlsx::ZipRewrite::open(zip);
    ASSERT_TRUE(archive);
    const std::optional<xlsx::ZipRewrite::Packed> packed = archive->packed(QStringLiteral("s.xml"));
    ASSERT_TRUE(packed);
    EXPECT_FALSE(xlsx::patchDeflatedSheet(packed->bytes, packed->crc, packed->rawSize,
                                          cellsPatch({{3, 0, CellValue::integer(1)}}), 1, 4));
}

// In the second case the row tag sits inside a CDATA section, where markup is plain text. A scan
// that starts in the middle of the part and looks for the next row tag could take it for row 7.
INSTANTIATE_TEST_SUITE_P(
    Parts, SheetPatchLargePart,
    testing::Values(LargePart{"PlainRows", "teks"},
                    LargePart{"RowTagsInText", R"(<![CDATA[<row r="7"><c r="Q7"><v>7</v></c>]]>)"}),
    [](const testing::TestParamInfo<LargePart>& info) { return std::string(info.param.name); });

} // namespace
