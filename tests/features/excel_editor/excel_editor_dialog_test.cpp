/*
 * Drives the spreadsheet editor with simulated clicks and keys, then checks the grid, the
 * notifier's state and the file on disk. A test makes or reads a file record, opens the dialog
 * over a host widget and finds its parts by object name; prompts and menus are separate top-level
 * windows, so helpers poll for them. The large save test builds and rereads its workbook with
 * openpyxl in a child process, which makes the check independent of the program's own reader.
 * Editor state lives in the fixture's provider scope and outlasts the window, so reopening a
 * record within a test can show earlier edits.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/services/excel_service.h"
#include "core/theme/app_theme.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/excel_editor/presentation/excel_editor_grid.h"
#include "support/await.h"
#include "support/fake_dialogs.h"
#include "support/python_peer.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

using namespace vorda;
using vorda::test::await;
using vorda::test::waitUntil;

namespace {

// Three sheets with formulas, a date, styles, widths and merged cells,
// written by openpyxl; then a dump of what openpyxl reads back.
const char* kMakeBook = R"PY(
import sys, datetime, openpyxl
from openpyxl.styles import Font, PatternFill
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
ws.append(["Angka", "Tanggal", "Kali"])
ws.append([1, datetime.date(2026, 1, 15), "=A2*2"])
ws.append([2, datetime.date(2026, 2, 1), "=A3*2"])
ws.append([3, datetime.date(2026, 3, 9), "=A4*2"])
ws["B2"].number_format = "yyyy-mm-dd"
ws["A1"].font = Font(bold=True)
ws.column_dimensions["A"].width = 21
info = wb.create_sheet("Info")
info.append(["Kunci", "Nilai"])
info.append(["total", "=SUM(Data!A2:A4)"])
info.append(["catatan", "tetap"])
info["A1"].font = Font(bold=True, color="FF0000")
info["B2"].fill = PatternFill("solid", fgColor="FFFF00")
info.column_dimensions["B"].width = 33
notes = wb.create_sheet("Catatan")
notes.append(["Judul", "Isi"])
notes.append(["a", "b"])
notes.merge_cells("A3:B3")
notes["A3"] = "gabung"
wb.save(sys.argv[1])
)PY";

// Prints one JSON object: for each sheet the filled cells as text, column widths, merged ranges
// and two style probes, plus the worksheet XML parts. The workbook is loaded without data_only, so
// a formula cell gives its formula and not a cached number. The parts are written as hex because
// JSON cannot carry raw bytes, and they allow a byte-for-byte comparison.
const char* kDumpBook = R"PY(
import sys, json, zipfile, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": []}
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                cells[c.coordinate] = str(c.value)
    out["sheets"].append({
        "name": ws.title, "cells": cells,
        "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.width},
        "merged": [str(r) for r in ws.merged_cells.ranges],
        "boldA1": bool(ws["A1"].font.b),
        "fillB2": str(ws["B2"].fill.fgColor.rgb) if ws["B2"].fill.fill_type == "solid" else None,
    })
z = zipfile.ZipFile(sys.argv[1])
out["parts"] = {n: z.read(n).hex() for n in z.namelist() if n.startswith("xl/worksheets/sheet")}
print(json.dumps(out))
)PY";

// An empty result means that no interpreter with openpyxl is available; the caller then skips its
// test.
QString python()
{
    return test::pythonWith(QStringLiteral("openpyxl"));
}

// Runs the script through -c, so the first entry of args arrives as sys.argv[1]. Failures are
// recorded with ADD_FAILURE because the ASSERT macros cannot be used in a function that returns a
// value; the caller must check the result to stop.
bool runPython(const char* script, const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.start(python(), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    // Waits up to two minutes. The script's error output becomes the failure message, so a Python
    // traceback can be read in the test log.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return true;
}

// When the script fails, the failure is already recorded and a null JSON value is returned.
nlohmann::json dump(const QString& path)
{
    QByteArray out;
    if (!runPython(kDumpBook, {path}, &out))
        return {};
    return nlohmann::json::parse(out.toStdString());
}

// The pointer leads into the given book and is valid only as long as that book lives unchanged. It
// is null when no sheet has exactly this name.
const nlohmann::json* sheetNamed(const nlohmann::json& book, const std::string& name)
{
    for (const auto& sheet : book["sheets"])
        if (sheet["name"] == name)
            return &sheet;
    return nullptr;
}

// Supplies a host window, a provider scope with its own data directory and helpers for driving the
// editor. The helpers that look for windows search all top-level widgets of the application, so a
// window left open by an earlier step can be mistaken for the one wanted.
class EditorWindow : public testing::Test {
protected:
    EditorWindow()
    {
        host.resize(1280, 820);
        host.show();
        // Restoring the workspace takes event-loop time. Waiting for its end keeps restored state
        // from arriving in the middle of a test.
        waitUntil([&] { return !workspace().isRestoring(); });
    }
    // A failed assertion can leave a question or prompt open. Those are closed by name here; the
    // editor is a child of the host and goes with it.
    ~EditorWindow() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("closeConfirmation") || w->objectName().endsWith(u"Prompt"))
                w->close();
    }

    WorkspaceFilesNotifier& workspace() { return workspaceFilesProvider(scope); }

    // Does not await the task from show(), since that ends only when the editor closes. Returns
    // null if no editor appears in time. With several visible editors the last one listed wins, so
    // a test that reopens one must first wait until the old one is gone.
    ExcelEditorDialog* open(const ParsedFileModel& file, int sheet = 0)
    {
        ExcelEditorDialog::show(&host, scope, file, sheet);
        ExcelEditorDialog* dialog = nullptr;
        waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<ExcelEditorDialog*>(w); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        });
        return dialog;
    }

    // Gives null when no child has both this name and this type, which some tests use to prove
    // that a control does not exist.
    template <class T = QWidget>
    static T* child(QWidget* root, const char* name)
    {
        return root->findChild<T*>(QString::fromLatin1(name));
    }

    // Polls until a visible window has this name, because a prompt can open some time after the
    // click that asks for it. Null means that it never came.
    static QDialog* topDialog(const char* name)
    {
        QDialog* found = nullptr;
        waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(name) && w->isVisible())
                    found = qobject_cast<QDialog*>(w);
            return found != nullptr;
        });
        return found;
    }

    // Selects the field's content first, so that typing replaces a prefilled value instead of
    // adding to it. The assertion returns only from this helper, not from the calling test.
    static void answerPrompt(const char* name, const QString& text)
    {
        QDialog* prompt = topDialog(name);
        ASSERT_NE(prompt, nullptr) << name;
        auto* field = child<QLineEdit>(prompt, "promptField");
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::mouseClick(child<QPushButton>(prompt, "promptConfirm"), Qt::LeftButton);
    }

    // Takes model coordinates: row 0 is the first data row, since headers are not part of the
    // rows.
    static void clickCell(ExcelEditorDialog* d, int row, int col, bool twice = false)
    {
        QTableView* view = d->gridView();
        const QModelIndex index = view->model()->index(row, col);
        // A cell outside the viewport has no point that can be clicked, so it is scrolled into
        // view before its rectangle is read.
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        if (twice) {
            // The single click selects the cell, and the double click then opens the editor in
            // place.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        }
    }

    // Looks only at visible editors, because Qt deletes a closed one later and it can still be
    // found for a while.
    static QLineEdit* openEditor(ExcelEditorDialog* d)
    {
        for (auto* editor : d->gridView()->findChildren<QLineEdit*>(QStringLiteral("cellEditor")))
            if (editor->isVisible())
                return editor;
        return nullptr;
    }

    // Reads what the grid paints, which is the computed value or the raw formula depending on the
    // toggle. Tests that need the stored value read the state's rows instead.
    static QString shown(ExcelEditorDialog* d, int row, int col)
    {
        return d->gridView()->model()->index(row, col).data(Qt::DisplayRole).toString();
    }

    // Chooses an entry of the open menu of that name, as a click would, and closes the menu.
    static bool choose(const char* menuName, const QString& value)
    {
        QMenu* menu = nullptr;
        waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(menuName) && w->isVisible())
                    menu = qobject_cast<QMenu*>(w);
            return menu != nullptr;
        });
        if (!menu)
            return false;
        QAction* chosen = nullptr;
        // Entries are matched by their data and not their label, so the choice does not depend on
        // the language in use.
        for (QAction* a : menu->actions())
            if (a->data().toString() == value)
                chosen = a;
        if (!chosen)
            return false;
        // The menu is closed before the action runs, as with a real click, so a prompt opened by
        // the action does not appear under an open popup. The action must outlive close(), so a
        // menu that deletes itself at once when closed would break this.
        menu->close();
        chosen->trigger();
        return true;
    }

    // Declaration order matters. The directory comes before the scope that takes its path and is
    // removed after it, and the host, which owns the editors, is destroyed before the scope they
    // work with.
    test::TempDir dir;
    ProviderScope scope{ScopeOptions{.dataDirectory = dir.path() + QStringLiteral("/data")}};
    test::FakeDialogs fakes;
    QWidget host;
    ExcelService excel;
};

// Follows one workbook through edit, save, rename and delete. The main rule it guards is that
// saving rewrites only what was changed and leaves the other sheets as they were.
TEST_F(EditorWindow, EditsARealWorkbookAndSavesWithoutLosingItsOtherSheets)
{
    if (python().isEmpty())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const QString path = dir.file(QStringLiteral("laporan.xlsx"));
    ASSERT_TRUE(runPython(kMakeBook, {path}));
    // Taken before the editor touches the file, as the baseline for the sheets that must stay the
    // same.
    const nlohmann::json before = dump(path);
    await(workspace().addFiles({path}));
    ASSERT_EQ(workspace().state().files.size(), 1);
    ExcelEditorDialog* d = open(workspace().state().files.at(0));
    ASSERT_NE(d, nullptr);
    // The sheet has four rows, but its first one supplies the headers and is not counted.
    EXPECT_EQ(d->chipText(), QStringLiteral("3 baris \u2022 3 kolom"));
    EXPECT_FALSE(child<QLabel>(d, "editedBadge")->isVisible());

    // A column for the sum, then the formula typed into the bar.
    QTest::mouseClick(child<QPushButton>(d, "addColumnButton"), Qt::LeftButton);
    answerPrompt("addColumnPrompt", QStringLiteral("Jumlah"));
    ASSERT_TRUE(waitUntil([&] { return d->state().activeSheet()->headers.size() == 4; }));
    clickCell(d, 0, 3);
    // Cell names in the editor count from the first data row, so this cell is D1 here although it
    // lies in row 2 of the sheet.
    EXPECT_EQ(child<QLabel>(d, "cellNameBox")->text(), QStringLiteral("D1"));
    auto* bar = child<QLineEdit>(d, "formulaField");
    // Typing is enough: the grid follows without Enter. With 1, 2 and 3 in column A the sum is 6,
    // while the state keeps the formula text.
    QTest::keyClicks(bar, QStringLiteral("=SUM(A1:A3)"));
    EXPECT_EQ(shown(d, 0, 3), QStringLiteral("6"));
    EXPECT_TRUE(child<QLabel>(d, "editedBadge")->isVisible());
    EXPECT_EQ(d->state().activeSheet()->rows.at(0).at(3).toText(), QStringLiteral("=SUM(A1:A3)"));

    // Selecting the number and the date cells writes nothing.
    clickCell(d, 1, 0);
    clickCell(d, 1, 1);
    // Selecting a cell loads its content into the formula bar. If that were written back as an
    // edit, the integer would become text.
    EXPECT_EQ(d->state().activeSheet()->rows.at(1).at(0).kind(), CellValue::Kind::Integer);

    auto* toggle = child<QToolButton>(d, "formulaToggle");
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(shown(d, 0, 3), QStringLiteral("=SUM(A1:A3)"));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Tampilkan Nilai Terhitung"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(shown(d, 0, 3), QStringLiteral("6"));

    QTest::mouseClick(child<QPushButton>(d, "addRowButton"), Qt::LeftButton);
    EXPECT_EQ(d->chipText(), QStringLiteral("4 baris \u2022 4 kolom"));
    QTest::mouseClick(child<QToolButton>(d, "addSheetButton"), Qt::LeftButton);
    answerPrompt("addSheetPrompt", QStringLiteral("Baru"));
    ASSERT_TRUE(waitUntil([&] { return d->state().file.sheets.size() == 4; }));
    // The new sheet is added at the end and becomes the active one, so index 3 is the fourth
    // sheet.
    EXPECT_EQ(d->state().activeSheetIndex, 3);

    QTest::mouseClick(child<QPushButton>(d, "saveButton"), Qt::LeftButton);
    // Saving finishes later, and a status message is set on failure as well as on success. The
    // wait shows only that it ended; the checks below tell which it was.
    ASSERT_TRUE(waitUntil([&] { return d->state().statusMessage.has_value(); }));
    EXPECT_EQ(child<QLabel>(d, "statusBannerText")->text(), QStringLiteral("Perubahan berhasil disimpan!"));
    EXPECT_FALSE(child<QFrame>(d, "statusBanner")->property("failure").toBool());
    EXPECT_FALSE(child<QLabel>(d, "editedBadge")->isVisible());
    // The workspace's own record must take over the saved content too, or the file list would
    // still describe three sheets.
    EXPECT_EQ(workspace().state().files.at(0).sheets.size(), 4);

    const nlohmann::json after = dump(path);
    // Compares the cells, widths, merged ranges and style probes of the two sheets that nobody
    // edited.
    for (const char* name : {"Info", "Catatan"}) {
        EXPECT_EQ(*sheetNamed(after, name), *sheetNamed(before, name)) << name;
    }
    for (const auto& [part, bytes] : before["parts"].items()) {
        // The first part is the edited Data sheet and is expected to change. The others must match
        // byte for byte. The part of the new sheet is not in the old dump and so is not compared.
        if (part != "xl/worksheets/sheet1.xml") {
            EXPECT_EQ(after["parts"][part], bytes) << part << " changed";
        }
    }
    EXPECT_EQ((*sheetNamed(after, "Info"))["cells"]["B2"], "=SUM(Data!A2:A4)");
    EXPECT_DOUBLE_EQ((*sheetNamed(after, "Info"))["widths"]["B"].get<double>(), 33.0);
    const nlohmann::json& data = *sheetNamed(after, "Data");
    EXPECT_EQ(data["cells"]["D1"], "Jumlah");
    // Typed in data-row coordinates, saved in the sheet's.
    EXPECT_EQ(data["cells"]["D2"], "=SUM(A2:A4)");
    // Data row 3 of the grid is row 4 of the sheet. That is the same shift by one which turns
    // A1:A3 into A2:A4 above.
    EXPECT_EQ(data["cells"]["A4"], "3");
    // Cells nobody touched in the rewritten sheet are still formulas and dates.
    EXPECT_EQ(data["cells"]["C3"], "=A3*2");
    // openpyxl reads a date cell as a datetime, so its text form carries a midnight time. A date
    // flattened to a number or to plain text would read differently.
    EXPECT_EQ(data["cells"]["B2"], "2026-01-15 00:00:00");
    EXPECT_EQ(data["cells"]["B4"], "2026-03-09 00:00:00");
    ASSERT_NE(sheetNamed(after, "Baru"), nullptr);
    // A sheet added in the editor starts with a column headed "A", and that header is saved as the
    // first row.
    EXPECT_EQ((*sheetNamed(after, "Baru"))["cells"]["A1"], "A");
    std::vector<std::string> order;
    for (const auto& sheet : after["sheets"])
        order.push_back(sheet["name"]);
    EXPECT_EQ(order, (std::vector<std::string>{"Data", "Info", "Catatan", "Baru"}));

    // Renaming one sheet and deleting another rewrite only those.
    d->notifier().renameSheet(1, QStringLiteral("data"));
    // The new name "data" differs from the existing "Data" only in case, which does not count as
    // unique, so the sheet ends up as "data_1". Index 2 is still Catatan, because renaming does
    // not move sheets.
    d->notifier().deleteSheet(2);
    EXPECT_TRUE(await(d->notifier().saveChanges(scope)));
    const nlohmann::json third = dump(path);
    order.clear();
    for (const auto& sheet : third["sheets"])
        order.push_back(sheet["name"]);
    EXPECT_EQ(order, (std::vector<std::string>{"Data", "data_1", "Baru"}));
    // The renamed sheet must bring its old content along, not start out empty.
    EXPECT_EQ((*sheetNamed(third, "data_1"))["cells"]["A3"], "catatan");
}

// A save that fails has to keep three things: the open window, the modified mark and the bytes on
// disk. Losing any of them could cost the user the edit or the file.
TEST_F(EditorWindow, AFailedSaveShowsTheRedBannerAndLeavesTheFileAsItWas)
{
    const QString path = dir.write(QStringLiteral("rusak.xlsx"), QByteArray());
    // The record is built by hand, so the editor has content to show although the file itself
    // cannot be read as a workbook.
    ParsedFileModel file(path, QStringLiteral("rusak.xlsx"), 0,
                         {TableData(QStringLiteral("S"), {QStringLiteral("a")}, {{CellValue::text(QStringLiteral("1"))}})});
    // What is on disk now is no workbook, so writing into it fails.
    const QByteArray garbage("not a zip archive");
    dir.write(QStringLiteral("rusak.xlsx"), garbage);
    ExcelEditorDialog* d = open(file);
    ASSERT_NE(d, nullptr);
    clickCell(d, 0, 0);
    QTest::keyClicks(child<QLineEdit>(d, "formulaField"), QStringLiteral("2"));

    // "Simpan & Tutup" with a failing write keeps the editor open.
    QTest::keyClick(d, Qt::Key_Escape);
    // The edit above makes Escape ask before closing; without a change the window would close at
    // once.
    QDialog* confirm = topDialog("closeConfirmation");
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(child<QPushButton>(confirm, "saveAndCloseButton"), Qt::LeftButton);
    // The message is the sign that the save attempt is over. Checking visibility any earlier could
    // pass simply because the window had not closed yet.
    ASSERT_TRUE(waitUntil([&] { return d->state().statusMessage.has_value(); }));
    EXPECT_TRUE(child<QLabel>(d, "statusBannerText")->text().startsWith(QStringLiteral("Gagal menyimpan berkas: ")));
    EXPECT_TRUE(child<QFrame>(d, "statusBanner")->property("failure").toBool());
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->state().isModified);
    // Byte equality shows that the failed attempt neither cut the file short nor replaced it.
    EXPECT_EQ(test::readAll(path), garbage);
}

TEST_F(EditorWindow, ClosingAsksOnlyWithChangesAndReopeningShowsThem)
{
    const ParsedFileModel file(dir.file(QStringLiteral("x.xlsx")), QStringLiteral("x.xlsx"), 1,
                               {TableData(QStringLiteral("S"), {QStringLiteral("a"), QStringLiteral("b")},
                                          {{CellValue::text(QStringLiteral("1")), CellValue::text(QStringLiteral("2"))}})});
    ExcelEditorDialog* d = open(file);
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(child<QToolButton>(d, "editorCloseButton"), Qt::LeftButton);
    // The closed dialog may already be deleted, so its address is first looked up among the live
    // top-level widgets and used only if it is still there.
    ASSERT_TRUE(waitUntil([&] { return QApplication::topLevelWidgets().indexOf(d) < 0 || !d->isVisible(); }));

    d = open(file);
    clickCell(d, 0, 1);
    // The bar holds "2" with the cursor at its end, so typing "9" gives "29". That is the value
    // expected after reopening.
    QTest::keyClicks(child<QLineEdit>(d, "formulaField"), QStringLiteral("9"));
    QTest::keyClick(d, Qt::Key_Escape);
    QDialog* confirm = topDialog("closeConfirmation");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(d->isVisible());
    QTest::keyClick(confirm, Qt::Key_Escape); // dismissing the question changes nothing
    ASSERT_TRUE(waitUntil([&] { return !confirm->isVisible(); }));
    EXPECT_TRUE(d->isVisible());
    QTest::mouseClick(child<QToolButton>(d, "editorCloseButton"), Qt::LeftButton);
    confirm = topDialog("closeConfirmation");
    ASSERT_NE(confirm, nullptr);
    // Turns null when the dialog is deleted, so the wait works whether closing hides the window or
    // destroys it.
    QPointer<ExcelEditorDialog> closing(d);
    QTest::mouseClick(child<QPushButton>(confirm, "closeWithoutSavingButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !closing || !closing->isVisible(); }));

    // The same record and index show the abandoned edit again; another index starts afresh.
    d = open(file);
    EXPECT_EQ(d->state().activeSheet()->rows.at(0).at(1).toText(), QStringLiteral("29"));
    EXPECT_TRUE(child<QLabel>(d, "editedBadge")->isVisible());
    // Writing the first value back does not clear the modified mark, so Escape still asks.
    d->notifier().updateCell(0, 1, QStringLiteral("2"));
    QTest::keyClick(d, Qt::Key_Escape);
    confirm = topDialog("closeConfirmation");
    closing = d;
    QTest::mouseClick(child<QPushButton>(confirm, "closeWithoutSavingButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !closing || !closing->isVisible(); }));
    // The record has one sheet, so index 3 is out of range. The dialog still remembers 3, as part
    // of what identifies its state, but the active sheet falls back to 0.
    d = open(file, 3);
    EXPECT_FALSE(d->state().isModified);
    EXPECT_EQ(d->sheetIndex(), 3);
    EXPECT_EQ(d->state().activeSheetIndex, 0);
}

// Leaving the in-place editor by clicking elsewhere drops its text, unlike the formula bar, where
// typing takes effect straight away.
TEST_F(EditorWindow, InPlaceEditingKeepsTextOnlyOnEnter)
{
    const ParsedFileModel file(dir.file(QStringLiteral("y.xlsx")), QStringLiteral("y.xlsx"), 1,
                               {TableData(QStringLiteral("S"), {QStringLiteral("a"), QStringLiteral("b")},
                                          {{CellValue::integer(5), CellValue::text(QStringLiteral("=A1*2"))},
                                           {CellValue::text(QStringLiteral("#catatan")), CellValue()}})});
    ExcelEditorDialog* d = open(file);
    ASSERT_NE(d, nullptr);
    // A1 is 5, so =A1*2 shows 10, and the model marks the cell as computed.
    EXPECT_EQ(shown(d, 0, 1), QStringLiteral("10"));
    EXPECT_TRUE(d->gridView()->model()->index(0, 1).data(ExcelEditorGridModel::IsComputedRole).toBool());

    // The target cell is empty, so whatever it holds later must come from the typed text.
    clickCell(d, 1, 1, true);
    ASSERT_TRUE(d->editingCell().has_value());
    auto* editor = openEditor(d);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("dropped"));
    clickCell(d, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return !d->editingCell().has_value(); }));
    EXPECT_EQ(d->state().activeSheet()->rows.at(1).at(1).toText(), QString());
    // Dropped text must not count as a change either, or closing would ask about an edit that does
    // not exist.
    EXPECT_FALSE(d->state().isModified);

    clickCell(d, 1, 1, true);
    editor = openEditor(d);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("kept"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Enter commits right away, so no wait is needed before the state is read.
    EXPECT_EQ(d->state().activeSheet()->rows.at(1).at(1).toText(), QStringLiteral("kept"));
    EXPECT_TRUE(d->state().isModified);
    EXPECT_FALSE(d->editingCell().has_value());
}

// The extension is in capitals, so this also checks that the file type is recognised without
// regard to case.
TEST_F(EditorWindow, ACsvFileHasOneTabAndNoSheetActions)
{
    const QString path = dir.write(QStringLiteral("REPORT.CSV"), "a,b\n1,2\n");
    ExcelEditorDialog* d = open(await(excel.readFile(path)));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(child<QLabel>(d, "fileBadge")->property("kind").toString(), QStringLiteral("csv"));
    // The button is not created at all for a CSV file, as opposed to being hidden or disabled.
    EXPECT_EQ(child<QToolButton>(d, "addSheetButton"), nullptr);
    const auto tabs = d->findChildren<QPushButton*>(QStringLiteral("sheetTab"));
    ASSERT_EQ(tabs.size(), 1);
    // The default policy means that the tab sends no request for a custom menu, so a right click
    // cannot reach rename or delete.
    EXPECT_EQ(tabs[0]->contextMenuPolicy(), Qt::DefaultContextMenu);
}

// Covers the ways to set a width: one column by prompt, all columns by prompt, and the reset on
// the handle. Both the dialog's stored width and the header's section size are checked, since the
// two could drift apart.
TEST_F(EditorWindow, ColumnWidthsFollowThePromptsMenusAndHandle)
{
    const ParsedFileModel file(dir.file(QStringLiteral("w.xlsx")), QStringLiteral("w.xlsx"), 1,
                               {TableData(QStringLiteral("S"),
                                          {QStringLiteral("a"), QString(), QStringLiteral("c")}, {Row(3)}),
                                TableData(QStringLiteral("T"), {QStringLiteral("x"), QStringLiteral("y")}, {Row(2)})});
    ExcelEditorDialog* d = open(file);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->columnHeader()->sectionSize(0), 140);

    // Goes through the menu and the prompt as a user would, but calls moreRequested directly
    // instead of clicking the small button. Its assertion leaves only the lambda, so the width
    // check after it still runs.
    const auto setWidth = [&](int column, const QString& text) {
        d->columnHeader()->moreRequested(column, QPoint());
        ASSERT_TRUE(choose("columnMenu", QStringLiteral("resize")));
        answerPrompt("columnWidthPrompt", text);
    };
    // Widths are limited to the range from 60 to 1000: 30 is raised to 60 and 5000 lowered to
    // 1000. Text that is no number leaves the last width in place.
    setWidth(0, QStringLiteral("30"));
    EXPECT_EQ(d->_getColumnWidth(0), 60);
    setWidth(0, QStringLiteral("5000"));
    EXPECT_EQ(d->_getColumnWidth(0), 1000);
    setWidth(0, QStringLiteral("lebar"));
    EXPECT_EQ(d->_getColumnWidth(0), 1000);
    EXPECT_EQ(d->columnHeader()->sectionSize(0), 1000);

    QTest::mouseClick(child<QToolButton>(d, "columnWidthMenuButton"), Qt::LeftButton);
    ASSERT_TRUE(choose("columnWidthMenu", QStringLiteral("custom_all")));
    QDialog* prompt = topDialog("columnWidthPrompt");
    ASSERT_NE(prompt, nullptr);
    // This menu entry opens the same prompt as before, only with the box for all columns already
    // ticked.
    EXPECT_TRUE(child<QCheckBox>(prompt, "applyToAllColumns")->isChecked());
    answerPrompt("columnWidthPrompt", QStringLiteral("200"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d->columnHeader()->sectionSize(i), 200);

    // The handle's double click gives back 140; widths go by position across sheets.
    const int edge = d->columnHeader()->sectionViewportPosition(1) + d->columnHeader()->sectionSize(1) - 1;
    // The point is the last pixel of column 1, where its handle lies. With three columns of 200
    // and no scrolling that is 200 + 200 - 1 = 399.
    QTest::mouseDClick(d->columnHeader()->viewport(), Qt::LeftButton, {}, QPoint(edge, 20));
    EXPECT_EQ(d->_getColumnWidth(1), 140);
    d->notifier().selectSheet(1);
    EXPECT_EQ(d->columnHeader()->sectionSize(0), 200);
    EXPECT_EQ(d->columnHeader()->sectionSize(1), 140);
    // The new column is the third one and takes the 200 set for that position while the first
    // sheet was showing, not the default of 140.
    d->notifier().addColumn();
    EXPECT_EQ(d->columnHeader()->sectionSize(2), 200);
}

// A sheet without headers and rows shows a button in place of the grid. One click must give a
// column and a row together, since a cell needs both, and then select that column and bring the
// grid back.
TEST_F(EditorWindow, AnEmptySheetOffersTheFirstData)
{
    const ParsedFileModel file(dir.file(QStringLiteral("e.xlsx")), QStringLiteral("e.xlsx"), 1,
                               {TableData(QStringLiteral("Kosong"), {}, {})});
    ExcelEditorDialog* d = open(file);
    ASSERT_NE(d, nullptr);
    auto* create = child<QPushButton>(d, "createFirstDataButton");
    ASSERT_TRUE(create->isVisible());
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_EQ(d->state().activeSheet()->headers, QStringList{QStringLiteral("Kolom A")});
    EXPECT_EQ(d->chipText(), QStringLiteral("1 baris \u2022 1 kolom"));
    EXPECT_EQ(d->state().selectedCol, 0);
    EXPECT_TRUE(d->gridView()->isVisible());
}

TEST_F(EditorWindow, RowColumnAndSheetMenusActWithoutConfirmation)
{
    const ParsedFileModel file(dir.file(QStringLiteral("m.xlsx")), QStringLiteral("m.xlsx"), 1,
                               {TableData(QStringLiteral("Satu"), {QStringLiteral("a"), QStringLiteral("b")},
                                          {{CellValue::text(QStringLiteral("1")), CellValue::text(QStringLiteral("2"))},
                                           {CellValue::text(QStringLiteral("3")), CellValue::text(QStringLiteral("4"))}}),
                                TableData(QStringLiteral("Dua"), {QStringLiteral("x")}, {Row(1)})});
    ExcelEditorDialog* d = open(file);
    ASSERT_NE(d, nullptr);
    // Checks the model's signals and indexes during the inserts and deletes below and aborts the
    // run on the first inconsistency. It watches this one model, so the grid must keep the same
    // model throughout.
    QAbstractItemModelTester tester(d->gridView()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // The row number's "more" button: insert below, then delete.
    const QRect more = d->rowHeader()->moreButtonRect(0);
    // The button is painted inside the header and is no widget of its own, so the click goes to
    // the header's viewport at the button's rectangle.
    QTest::mouseClick(d->rowHeader()->viewport(), Qt::LeftButton, {}, more.center());
    ASSERT_TRUE(choose("rowMenu", QStringLiteral("insert_below")));
    EXPECT_EQ(d->chipText(), QStringLiteral("3 baris \u2022 2 kolom"));
    // The inserted row lands below row 0 and becomes the selected one. Deleting row 2 afterwards
    // removes the row that held 3 and 4.
    EXPECT_EQ(d->state().selectedRow, 1);
    d->rowHeader()->moreRequested(2, QPoint());
    ASSERT_TRUE(choose("rowMenu", QStringLiteral("delete")));
    EXPECT_EQ(d->chipText(), QStringLiteral("2 baris \u2022 2 kolom"));

    // A click on a row number selects its first cell.
    QTest::mouseClick(d->rowHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(10, d->rowHeader()->sectionViewportPosition(1) + 5));
    EXPECT_EQ(d->state().selectedRow, 1);
    EXPECT_EQ(d->state().selectedCol, 0);

    // The column header's menu deletes at once.
    QTest::mouseClick(d->columnHeader()->viewport(), Qt::LeftButton, {}, d->columnHeader()->moreButtonRect(0).center());
    ASSERT_TRUE(choose("columnMenu", QStringLiteral("delete")));
    EXPECT_EQ(d->state().activeSheet()->headers, QStringList{QStringLiteral("b")});

    // A tab selects its sheet; its context menu renames and deletes.
    auto tabs = d->findChildren<QPushButton*>(QStringLiteral("sheetTab"));
    ASSERT_EQ(tabs.size(), 2);
    QTest::mouseClick(tabs[1], Qt::LeftButton);
    EXPECT_EQ(d->state().activeSheetIndex, 1);
    // Looks the tab up again by its sheetIndex property and waits until it is visible, because
    // buttons fetched before a change of sheet may no longer be the ones on screen.
    const auto visibleTab = [d](int index) {
        QPushButton* found = nullptr;
        waitUntil([&] {
            for (QPushButton* t : d->findChildren<QPushButton*>(QStringLiteral("sheetTab")))
                if (t->isVisible() && t->property("sheetIndex").toInt() == index)
                    found = t;
            return found != nullptr;
        });
        return found;
    };
    QPushButton* first = visibleTab(0);
    ASSERT_NE(first, nullptr);
    // Sends the tab's own signal in place of a right click. The position is relative to the tab.
    emit first->customContextMenuRequested(QPoint(2, 2));
    ASSERT_TRUE(choose("sheetMenu", QStringLiteral("rename")));
    QDialog* prompt = topDialog("renameSheetPrompt");
    ASSERT_NE(prompt, nullptr);
    // The prompt must start with the current name, so that a small correction needs no retyping.
    EXPECT_EQ(child<QLineEdit>(prompt, "promptField")->text(), QStringLiteral("Satu"));
    // Enter in the field does not confirm the prompt.
    QTest::keyClick(child<QLineEdit>(prompt, "promptField"), Qt::Key_Return);
    EXPECT_TRUE(prompt->isVisible());
    answerPrompt("renameSheetPrompt", QStringLiteral("Pertama"));
    EXPECT_EQ(d->state().file.sheets.at(0).name, QStringLiteral("Pertama"));
    // Sheet 0 is made active first, so the delete below is aimed at a sheet that is not the one
    // showing.
    d->notifier().selectSheet(0);
    QPushButton* second = visibleTab(1);
    ASSERT_NE(second, nullptr);
    emit second->customContextMenuRequested(QPoint(2, 2));
    ASSERT_TRUE(choose("sheetMenu", QStringLiteral("delete")));
    EXPECT_EQ(d->state().file.sheets.size(), 1);
}

// Measures no time; it checks that a very long chain of formulas can be shown and recalculated at
// all.
TEST_F(EditorWindow, AHundredThousandRowSheetScrollsAndEdits)
{
    constexpr int n = 100000;
    QList<Row> rows;
    rows.reserve(n);
    // Column A repeats the digits 0 to 9. Column B is a running total in which each cell after the
    // first needs the one above it, for instance =B1+A2 in the second row. The last cell therefore
    // depends on 100000 formulas, too deep for an evaluation that simply calls itself for every
    // step.
    for (int i = 0; i < n; ++i)
        rows.append({CellValue::integer(i % 10),
                     CellValue::text(i == 0 ? QStringLiteral("=A1") : QStringLiteral("=B%1+A%2").arg(i).arg(i + 1))});
    const ParsedFileModel file(dir.file(QStringLiteral("besar.xlsx")), QStringLiteral("besar.xlsx"), 1,
                               {TableData(QStringLiteral("Data"), {QStringLiteral("Nilai"), QStringLiteral("Saldo")}, rows)});
    ExcelEditorDialog* d = open(file);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->chipText(), QStringLiteral("100000 baris \u2022 2 kolom"));
    d->gridView()->scrollToBottom();
    QTest::qWait(20);
    // Every ten rows add 0 + 1 + ... + 9 = 45, and there are 10000 such groups, which makes
    // 450000.
    EXPECT_EQ(shown(d, n - 1, 1), QStringLiteral("450000"));
    clickCell(d, n - 1, 0);
    auto* bar = child<QLineEdit>(d, "formulaField");
    bar->selectAll();
    // The last number was 99999 % 10 = 9, so 19 raises the total by 10.
    QTest::keyClicks(bar, QStringLiteral("19"));
    EXPECT_EQ(shown(d, n - 1, 1), QStringLiteral("450010"));
    clickCell(d, 0, 0);
    bar->selectAll();
    // Changing the first number from 0 to 5 has to travel down the whole chain: the last total
    // grows by 5, from 450010 to 450015.
    QTest::keyClicks(bar, QStringLiteral("5"));
    EXPECT_EQ(shown(d, 0, 1), QStringLiteral("5"));
    EXPECT_EQ(shown(d, n - 1, 1), QStringLiteral("450015"));
}

TEST_F(EditorWindow, ExportShowsTheGreenBannerAndKeepsTheModifiedMark)
{
    const QString out = dir.file(QStringLiteral("keluar"));
    // The export goes into a folder that must already exist when the folder question is answered.
    QDir().mkpath(out);
    const ParsedFileModel file(dir.file(QStringLiteral("ekspor.csv")), QStringLiteral("ekspor.csv"), 1,
                               {TableData(QStringLiteral("ekspor"), {QStringLiteral("a")}, {Row(1)})});
    ExcelEditorDialog* d = open(file);
    ASSERT_NE(d, nullptr);
    // Makes an unsaved change first, so the test can tell an export from a save: the badge has to
    // stay afterwards.
    d->notifier().updateCell(0, 0, QStringLiteral("x"));
    // Queues the answer to the folder question, so that no real system dialog opens and blocks the
    // run.
    fakes.dialogs().folderAnswers.push_back(out);
    QTest::mouseClick(child<QPushButton>(d, "exportButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d->state().statusMessage.has_value(); }));
    EXPECT_EQ(child<QLabel>(d, "statusBannerText")->text(),
              QStringLiteral("Berkas berhasil diekspor ke: ") + out + QStringLiteral("/ekspor.csv"));
    EXPECT_FALSE(child<QFrame>(d, "statusBanner")->property("failure").toBool());
    EXPECT_TRUE(child<QLabel>(d, "editedBadge")->isVisible());
    // The exported text holds the unsaved "x" under its header and uses CR LF between lines.
    // trimmed() removes the line end after the last row.
    EXPECT_EQ(test::readAll(out + QStringLiteral("/ekspor.csv")).trimmed(), QByteArray("a\r\nx"));
    // Any later change clears the banner.
    clickCell(d, 0, 0);
    EXPECT_FALSE(child<QFrame>(d, "statusBanner")->isVisible());
}

// The editor's task ends however its window goes: closed, or taken down with
// the window it sits in, where the dialog never reports that it finished.
TEST_F(EditorWindow, ShowEndsWhenTheEditorIsClosedOrItsWindowGoes)
{
    const ParsedFileModel file(dir.file(QStringLiteral("t.xlsx")), QStringLiteral("t.xlsx"), 1,
                               {TableData(QStringLiteral("S"), {QStringLiteral("a")}, {Row(1)})});
    // The task is kept this time, since its end is what the test is about. The dialog exists as
    // soon as the call returns, because the coroutine runs up to its first wait at once.
    QCoro::Task<void> closed = ExcelEditorDialog::show(&host, scope, file, 0);
    auto* d = host.findChild<ExcelEditorDialog*>();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(closed.isReady());
    QTest::mouseClick(child<QToolButton>(d, "editorCloseButton"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return closed.isReady(); }));

    auto window = std::make_unique<QWidget>();
    window->show();
    QCoro::Task<void> dropped = ExcelEditorDialog::show(window.get(), scope, file, 0);
    ASSERT_NE(window->findChild<ExcelEditorDialog*>(), nullptr);
    // Destroys the parent and with it the dialog. The task has to be done by the time reset()
    // returns; no event loop runs before the check, so an ending posted for later would fail.
    window.reset();
    EXPECT_TRUE(dropped.isReady());
}

// The file was never written, so reading it fails. The error must appear as a notice inside the
// host, and no editor window may be left open.
TEST_F(EditorWindow, ShowFromAPathThatCannotBeReadShowsTheNotice)
{
    ExcelEditorDialog::showFromFilePath(&host, scope, dir.file(QStringLiteral("hilang.xlsx")));
    ASSERT_TRUE(waitUntil([&] {
        auto* notice = host.findChild<QLabel*>(QStringLiteral("noticeText"));
        return notice && notice->text().startsWith(QStringLiteral("Gagal membuka file di editor: "));
    }));
    // Runs after the notice has come, so an editor that opened before the failure would be seen
    // here.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<ExcelEditorDialog*>(w) && w->isVisible(), false);
}

TEST_F(EditorWindow, TextsFollowTheLanguage)
{
    const ParsedFileModel file(dir.file(QStringLiteral("l.xlsx")), QStringLiteral("l.xlsx"), 1,
                               {TableData(QStringLiteral("S"), {QStringLiteral("a")}, {Row(1)})});
    ExcelEditorDialog* d = open(file);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(child<QPushButton>(d, "exportButton")->text(), QStringLiteral("Ekspor As"));
    // The dialog stays open during the switch, so its texts must be renewed in place. Button
    // labels and tooltips are set separately, and both kinds are checked.
    await(languageProvider(scope).setLanguage(AppLanguage::en));
    EXPECT_EQ(child<QPushButton>(d, "exportButton")->text(), QStringLiteral("Export As"));
    EXPECT_EQ(child<QPushButton>(d, "saveButton")->text(), QStringLiteral("Save"));
    EXPECT_EQ(child<QToolButton>(d, "editorCloseButton")->toolTip(), QStringLiteral("Close Editor"));
    EXPECT_EQ(child<QToolButton>(d, "formulaToggle")->toolTip(), QStringLiteral("Show Raw Formulas (fx)"));
    // Returns to Indonesian, the language in which the other tests expect their texts.
    await(languageProvider(scope).setLanguage(AppLanguage::id));
}

// Writes one picture per theme for viewing by eye and checks only that saving worked. The folder
// is relative to the directory the test runs in.
TEST_F(EditorWindow, Screenshots)
{
    QDir().mkpath(QStringLiteral("screenshots"));
    QList<Row> rows;
    const char* cities[] = {"Bandung", "Surabaya", "Medan", "Makassar", "Denpasar", "Semarang"};
    // Quantities rise by 3 from 10, so the condition "over 40" first holds in row 12 with 43; row
    // 11 has exactly 40 and stays Normal. Row 4 gets a formula that divides by zero and uses an
    // unknown name, so the picture also shows a cell that cannot be computed.
    for (int i = 0; i < 24; ++i)
        rows.append({CellValue::text(QStringLiteral("Cabang %1").arg(QString::fromLatin1(cities[i % 6]))), CellValue::integer(10 + i * 3),
                     CellValue::real(12500.5 + i * 250), CellValue::text(QStringLiteral("=B%1*C%1").arg(i + 1)),
                     CellValue::text(i == 3 ? QStringLiteral("=B4/0+X") : QStringLiteral("=IF(B%1>40, \"Tinggi\", \"Normal\")").arg(i + 1))});
    const ParsedFileModel file(QStringLiteral("/data/Penjualan_2026.xlsx"), QStringLiteral("Penjualan_2026.xlsx"), 1,
                               {TableData(QStringLiteral("Penjualan"),
                                          {QStringLiteral("Cabang"), QStringLiteral("Qty"), QStringLiteral("Harga"),
                                           QStringLiteral("Total"), QStringLiteral("Kategori")},
                                          rows),
                                TableData(QStringLiteral("Ringkasan"), {QStringLiteral("A")}, {Row(1)})});
    for (const bool dark : {false, true}) {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        ExcelEditorDialog* d = open(file);
        ASSERT_NE(d, nullptr);
        d->notifier().selectCell(2, 3);
        // Puts a value that looks like an error into the last row. It also marks the record as
        // modified, which is why closing asks further down.
        d->notifier().updateCell(23, 4, QStringLiteral("#REF"));
        QTest::qWait(60);
        const QString path = QStringLiteral("screenshots/sheet_editor_%1.png").arg(dark ? u"dark" : u"light");
        EXPECT_TRUE(d->grab().save(path));
        std::printf("wrote %s\n", qPrintable(QFileInfo(path).absoluteFilePath()));
        // Both passes open the same record and so share its state. The cell gets plain text again
        // before the window closes, and the modified mark stays set.
        d->notifier().updateCell(23, 4, QStringLiteral("Normal"));
        QTest::keyClick(d, Qt::Key_Escape);
        QDialog* confirm = topDialog("closeConfirmation");
        ASSERT_NE(confirm, nullptr);
        QPointer<ExcelEditorDialog> closing(d);
        QTest::mouseClick(child<QPushButton>(confirm, "closeWithoutSavingButton"), Qt::LeftButton);
        // The first editor must be gone before the next pass, because open() accepts any visible
        // one.
        waitUntil([&] { return !closing || !closing->isVisible(); });
    }
    // The theme belongs to the whole application, so the light one is put back for whatever runs
    // next.
    AppTheme::apply(AppTheme::light());
}

} // namespace
