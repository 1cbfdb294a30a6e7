/*
 * Drives the spreadsheet editor's notifier from edits in memory down to the bytes on disk. Two
 * parameterised tables each run one action on a small workbook built in memory, then compare
 * names, rows, selection and the modified mark. The family tests check which notifier a record and
 * sheet index lead to, and when entries go away. The writing tests put real files in a temporary
 * directory, edit through a notifier, wait for the save or export, and read the result back.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <QCoroTimer>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/services/excel_service.h"
#include "core/utils/vorda_error.h"
#include "features/excel_editor/providers/excel_editor_provider.h"
#include "support/await.h"
#include "support/fake_dialogs.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

using namespace vorda;
using vorda::test::await;

namespace {

// Digits become text cells too, so "1" is stored as the text 1 and not as a number.
Row textRow(std::initializer_list<const char*> cells)
{
    Row row;
    for (const char* c : cells)
        row.push_back(CellValue::text(QString::fromUtf8(c)));
    return row;
}

// The sheet gets a fixed path of its own, which stays the same whatever path fileOf() gives the
// record around it.
TableData table(const char* name, QStringList headers, QList<Row> rows)
{
    return TableData(QString::fromUtf8(name), std::move(headers), std::move(rows), QStringLiteral("/tmp/x.xlsx"));
}

ParsedFileModel fileOf(QList<TableData> sheets, QString path = QStringLiteral("/tmp/book.xlsx"))
{
    // Section -1 is the part after the last slash, so /tmp/book.xlsx gives the name book.xlsx. A
    // path without a slash is its own name.
    const QString name = path.section(u'/', -1);
    return ParsedFileModel(path, name, 10, std::move(sheets));
}

// Two sheets: "Data" with headers Nama, Nilai, Kota and three rows (the
// second one short), "Extra" with one header and one row.
ParsedFileModel sample()
{
    return fileOf({table("Data", {QStringLiteral("Nama"), QStringLiteral("Nilai"), QStringLiteral("Kota")},
                         {textRow({"a", "1", "x"}), textRow({"b", "2"}), textRow({"c", "3", "z"})}),
                   table("Extra", {QStringLiteral("Only")}, {textRow({"q"})})});
}

QStringList sheetNames(const ExcelEditorState& s)
{
    QStringList names;
    for (const auto& sheet : s.file.sheets)
        names << sheet.name;
    return names;
}

// The text shows row lengths as well as values: a two-cell row reads "b,2", while the same row
// with an empty third cell reads "b,2,". The grid cases depend on that difference.
QString rowsText(const TableData& sheet)
{
    QStringList rows;
    for (const Row& row : sheet.rows) {
        QStringList cells;
        for (const CellValue& c : row)
            cells << c.toText();
        rows << cells.join(u',');
    }
    return rows.join(u'|');
}

// ---- sheet operations ----

struct SheetCase {
    const char* name;
    int sheetsAtStart; // 1 to 4 sheets named S0.. S3
    // May lie outside the list on purpose: 5 with two sheets is expected to show sheet 0.
    int activeAtStart;
    // Runs after the selection has been moved to (3, 2), so a case that does nothing still expects
    // that position.
    std::function<void(ExcelEditorNotifier&)> act;
    const char* expectedNames; // joined with ","
    int expectedActive;
    bool expectedModified;
    bool resetsSelection; // to row 0, column 0; else it stays at (3, 2)
};

// GoogleTest prints a parameter through this operator, so a failure shows the case name instead of
// a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const SheetCase& c)
{
    return os << c.name;
}

class SheetOperations : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetOperations, ChangeTheSheetListAndSelection)
{
    const SheetCase& c = GetParam();
    QList<TableData> sheets;
    // The buffer behind qPrintable() lives only until the end of this statement. That is enough
    // because table() copies it into a QString at once.
    for (int i = 0; i < c.sheetsAtStart; ++i)
        sheets << table(qPrintable(QStringLiteral("S%1").arg(i)), {QStringLiteral("H")}, {textRow({"v"})});
    const ParsedFileModel original = fileOf(sheets);
    ExcelEditorNotifier notifier(original, c.activeAtStart);
    // The sheets have one row and one column, so (3, 2) lies outside them. It is accepted because
    // selectCell() does not check bounds, and it differs from (0, 0) in both parts, which makes a
    // reset visible.
    notifier.selectCell(3, 2);
    c.act(notifier);
    const ExcelEditorState& s = notifier.state();
    EXPECT_EQ(sheetNames(s).join(u','), QString::fromUtf8(c.expectedNames));
    EXPECT_EQ(s.activeSheetIndex, c.expectedActive);
    EXPECT_EQ(s.isModified, c.expectedModified);
    EXPECT_EQ(s.selectedRow, c.resetsSelection ? 0 : 3);
    EXPECT_EQ(s.selectedCol, c.resetsSelection ? 0 : 2);
    EXPECT_EQ(original.sheets.size(), c.sheetsAtStart); // the record passed in is untouched
}

// A blank new name becomes Sheet plus the new count, so two sheets give Sheet3. After a deletion
// the sheet that moved into the gap becomes active, even if another was active before: removing
// index 2 of S0 to S3 leaves S3 active at index 2. If the last sheet goes, the new last one is
// active, so removing index 2 of three gives 1. Ignored calls must leave both the selection and
// the modified mark as they were.
INSTANTIATE_TEST_SUITE_P(
    Editor, SheetOperations,
    testing::Values(
        SheetCase{"SelectSheet", 2, 0, [](auto& n) { n.selectSheet(1); }, "S0,S1", 1, false, true},
        SheetCase{"SelectSheetOutside", 2, 0, [](auto& n) { n.selectSheet(2); }, "S0,S1", 0, false, false},
        SheetCase{"AddSheetBlankName", 2, 0, [](auto& n) { n.addSheet(QStringLiteral("  ")); },
                  "S0,S1,Sheet3", 2, true, true},
        SheetCase{"AddSheetTrimmed", 1, 0, [](auto& n) { n.addSheet(QStringLiteral(" Laporan ")); },
                  "S0,Laporan", 1, true, true},
        SheetCase{"AddSheetSameNameTwice", 1, 0,
                  [](auto& n) {
                      n.addSheet(QStringLiteral("Sheet2"));
                      // Two sheets exist by now, so the default name counts on to Sheet3 and does
                      // not meet the Sheet2 just added.
                      n.addSheet(QString());
                  },
                  "S0,Sheet2,Sheet3", 2, true, true},
        SheetCase{"RenameSheet", 2, 0, [](auto& n) { n.renameSheet(1, QStringLiteral(" Baru ")); }, "S0,Baru", 0,
                  true, false},
        SheetCase{"RenameSheetBlankIgnored", 2, 0, [](auto& n) { n.renameSheet(1, QStringLiteral("  ")); },
                  "S0,S1", 0, false, false},
        SheetCase{"DeleteOnlySheetIgnored", 1, 0, [](auto& n) { n.deleteSheet(0); }, "S0", 0, false, false},
        SheetCase{"DeleteOtherSheetMovesActive", 4, 0, [](auto& n) { n.deleteSheet(2); }, "S0,S1,S3", 2,
                  true, true},
        SheetCase{"DeleteLastSheet", 3, 2, [](auto& n) { n.deleteSheet(2); }, "S0,S1", 1, true, true},
        SheetCase{"DeleteOutsideIgnored", 2, 1, [](auto& n) { n.deleteSheet(-1); }, "S0,S1", 1, false, false},
        SheetCase{"StartIndexOutsideShowsFirst", 2, 5, [](auto&) {}, "S0,S1", 0, false, false}));

// ---- cells, rows and columns ----

struct GridCase {
    const char* name;
    std::function<void(ExcelEditorNotifier&)> act;
    QStringList expectedHeaders;
    const char* expectedRows; // rows joined with "|", cells with ","
    // The action starts from (1, 1), so a case that leaves the selection alone expects 1 and 1.
    int expectedRow;
    int expectedCol;
    bool expectedModified;
};

std::ostream& operator<<(std::ostream& os, const GridCase& c)
{
    return os << c.name;
}

class GridOperations : public testing::TestWithParam<GridCase> {};

TEST_P(GridOperations, ChangeTheActiveSheet)
{
    const GridCase& c = GetParam();
    ExcelEditorNotifier notifier(sample(), 0);
    // This is the last cell of the short row, and neither part is 0, so both a reset and a shift
    // of the selection show up.
    notifier.selectCell(1, 1);
    c.act(notifier);
    const ExcelEditorState& s = notifier.state();
    EXPECT_EQ(s.activeSheet()->headers, c.expectedHeaders);
    EXPECT_EQ(rowsText(*s.activeSheet()), QString::fromUtf8(c.expectedRows));
    EXPECT_EQ(s.selectedRow, c.expectedRow);
    EXPECT_EQ(s.selectedCol, c.expectedCol);
    EXPECT_EQ(s.isModified, c.expectedModified);
    EXPECT_EQ(rowsText(s.file.sheets.at(1)), QStringLiteral("q")); // other sheets untouched
}

// Must match the headers of the first sheet in sample(). The cases that rename, add or delete a
// column spell out their own list.
const QStringList kHeaders{QStringLiteral("Nama"), QStringLiteral("Nilai"), QStringLiteral("Kota")};

// Writing column 5 of the two-cell row fills columns 2 to 4 with empty cells, giving "b,2,,,,n",
// while the headers stay at three. A new row gets one empty cell per header and becomes selected
// with the column kept. A new column appends one cell to each row, so the short row grows from two
// cells to three, and a blank name becomes Kolom D for the fourth column. Deleting column 2 leaves
// the short row alone because it has no such cell.
INSTANTIATE_TEST_SUITE_P(
    Editor, GridOperations,
    testing::Values(
        GridCase{"UpdateCellKeepsTextAsTyped", [](auto& n) { n.updateCell(0, 1, QStringLiteral(" =A1*2 ")); },
                 kHeaders, "a, =A1*2 ,x|b,2|c,3,z", 1, 1, true},
        GridCase{"UpdateCellExtendsShortRow", [](auto& n) { n.updateCell(1, 5, QStringLiteral("n")); }, kHeaders,
                 "a,1,x|b,2,,,,n|c,3,z", 1, 1, true},
        GridCase{"UpdateCellOutsideIgnored", [](auto& n) { n.updateCell(3, 0, QStringLiteral("n")); }, kHeaders,
                 "a,1,x|b,2|c,3,z", 1, 1, false},
        GridCase{"SelectCellHasNoBounds", [](auto& n) { n.selectCell(99, -1); }, kHeaders, "a,1,x|b,2|c,3,z", 99,
                 -1, false},
        GridCase{"AddRowAppends", [](auto& n) { n.addRow(); }, kHeaders, "a,1,x|b,2|c,3,z|,,", 3, 1, true},
        GridCase{"AddRowAtIndex", [](auto& n) { n.addRow(0); }, kHeaders, ",,|a,1,x|b,2|c,3,z", 0, 1, true},
        GridCase{"AddRowPastEndIgnored", [](auto& n) { n.addRow(4); }, kHeaders, "a,1,x|b,2|c,3,z", 1, 1, false},
        GridCase{"DeleteRow", [](auto& n) { n.deleteRow(2); }, kHeaders, "a,1,x|b,2", 1, 1, true},
        GridCase{"DeleteRowOutsideIgnored", [](auto& n) { n.deleteRow(3); }, kHeaders, "a,1,x|b,2|c,3,z", 1, 1,
                 false},
        GridCase{"UpdateHeaderEmpty", [](auto& n) { n.updateHeader(1, QString()); },
                 {QStringLiteral("Nama"), QString(), QStringLiteral("Kota")}, "a,1,x|b,2|c,3,z", 1, 1, true},
        GridCase{"AddColumnNamed", [](auto& n) { n.addColumn(QStringLiteral(" Total ")); },
                 {QStringLiteral("Nama"), QStringLiteral("Nilai"), QStringLiteral("Kota"), QStringLiteral("Total")},
                 "a,1,x,|b,2,|c,3,z,", 1, 3, true},
        GridCase{"AddColumnBlankName", [](auto& n) { n.addColumn(QStringLiteral(" ")); },
                 {QStringLiteral("Nama"), QStringLiteral("Nilai"), QStringLiteral("Kota"), QStringLiteral("Kolom D")},
                 "a,1,x,|b,2,|c,3,z,", 1, 3, true},
        GridCase{"DeleteColumnSkipsShortRows", [](auto& n) { n.deleteColumn(2); },
                 {QStringLiteral("Nama"), QStringLiteral("Nilai")}, "a,1|b,2|c,3", 1, 1, true},
        GridCase{"DeleteFirstColumn", [](auto& n) { n.deleteColumn(0); },
                 {QStringLiteral("Nilai"), QStringLiteral("Kota")}, "1,x|2|3,z", 1, 0, true},
        GridCase{"ToggleIsNoEdit", [](auto& n) { n.toggleFormulaEvaluation(); }, kHeaders, "a,1,x|b,2|c,3,z", 1, 1,
                 false}));

TEST(ExcelEditorNotifier, EdgesOfRowsAndColumns)
{
    // No headers: a new row has one cell; deleting the only row leaves row 0.
    ExcelEditorNotifier bare(fileOf({table("E", {}, {})}), 0);
    bare.addRow();
    EXPECT_EQ(bare.state().activeSheet()->rows.size(), 1);
    EXPECT_EQ(bare.state().activeSheet()->rows.at(0).size(), 1);
    bare.deleteRow(0);
    EXPECT_TRUE(bare.state().activeSheet()->rows.isEmpty());
    EXPECT_EQ(bare.state().selectedRow, 0);

    // The 27th column is Kolom AA.
    QStringList headers;
    // Indexes 0 to 25 use up the letters A to Z, so the column added next has index 26 and needs
    // two letters.
    for (int i = 0; i < 26; ++i)
        headers << QStringLiteral("h%1").arg(i);
    ExcelEditorNotifier wide(fileOf({table("W", headers, {})}), 0);
    wide.addColumn();
    EXPECT_EQ(wide.state().activeSheet()->headers.last(), QStringLiteral("Kolom AA"));
    EXPECT_EQ(wide.state().selectedCol, 26);

    // Second of two columns deleted: one column left, selection 0.
    ExcelEditorNotifier two(fileOf({table("T", {QStringLiteral("a"), QStringLiteral("b")}, {textRow({"1", "2"})})}),
                            0);
    two.deleteColumn(1);
    EXPECT_EQ(two.state().selectedCol, 0);

    // A file without sheets ignores every grid operation.
    ExcelEditorNotifier empty(fileOf({}), 0);
    empty.addRow();
    empty.addColumn();
    empty.updateCell(0, 0, QStringLiteral("x"));
    EXPECT_FALSE(empty.state().isModified);
    // The pointer is null when there is no sheet, so code that may meet an empty file has to test
    // it before use.
    EXPECT_EQ(empty.state().activeSheet(), nullptr);
}

TEST(ExcelEditorNotifier, SelectedCellValueAndCoordinate)
{
    ExcelEditorNotifier notifier(sample(), 0);
    notifier.selectCell(1, 1);
    EXPECT_EQ(notifier.state().selectedCellValue().toText(), QStringLiteral("2"));
    // Both indexes count from zero: column 1 is B and row 1 is shown as 2. Headers are not counted
    // as a row here.
    EXPECT_EQ(notifier.state().selectedCellCoordinate(), QStringLiteral("B2"));
    notifier.selectCell(1, 2); // beyond the short row
    EXPECT_EQ(notifier.state().selectedCellValue().toText(), QString());
    // Column 27 is one past AA at 26, hence AB.
    notifier.selectCell(0, 27);
    EXPECT_EQ(notifier.state().selectedCellCoordinate(), QStringLiteral("AB1"));
    // A negative row gives an empty coordinate even though the column is valid.
    notifier.selectCell(-1, 0);
    EXPECT_EQ(notifier.state().selectedCellCoordinate(), QString());
}

TEST(ExcelEditorNotifier, RowAndColumnEditsPublishTwice)
{
    ExcelEditorNotifier notifier(sample(), 0);
    QSignalSpy spy(&notifier, &NotifierBase::stateChanged);
    notifier.addRow();
    // One addRow() emits the signal twice, so a listener is called twice for a single user action.
    EXPECT_EQ(spy.count(), 2);
    notifier.updateCell(0, 0, QStringLiteral("x"));
    // The spy keeps adding up, so 3 means that updateCell() emitted once.
    EXPECT_EQ(spy.count(), 3);
}

// Rows are implicitly shared lists, so comparing the addresses of their data tells a shared row
// from a copied one. An edit should copy the row it changes and leave the others in the same
// buffer.
TEST(ExcelEditorNotifier, UntouchedRowsStaySharedWithThePreviousRecord)
{
    const ParsedFileModel original = sample();
    ExcelEditorNotifier notifier(original, 0);
    notifier.updateCell(0, 0, QStringLiteral("new"));
    // Both lists are held by const reference and read with at(). Access that is not const could
    // detach a row and change the very addresses compared below.
    const auto& before = original.sheets.at(0).rows;
    const auto& after = notifier.state().activeSheet()->rows;
    EXPECT_EQ(before.at(0).at(0).toText(), QStringLiteral("a"));
    EXPECT_EQ(after.at(2).constData(), before.at(2).constData());
    EXPECT_NE(after.at(0).constData(), before.at(0).constData());
}

// ---- the family ----

TEST(ExcelEditorFamily, FindsStatesByRecordIdentity)
{
    test::TempDir dir;
    ProviderScope scope(ScopeOptions{.dataDirectory = dir.path()});
    const ParsedFileModel record = sample();
    const ParsedFileModel sameRecord = record; // a copy is the same record
    // Same contents but built separately, so it has an identity of its own and must lead to a
    // different notifier.
    const ParsedFileModel lookalike = sample();

    ExcelEditorNotifier& first = excelEditorProviderFamily(scope, record, 0);
    first.updateCell(0, 0, QStringLiteral("edited"));
    // Addresses are compared because the same notifier has to come back, not merely one with equal
    // state. The earlier edit does not matter: the original record still finds it.
    EXPECT_EQ(&excelEditorProviderFamily(scope, sameRecord, 0), &first);
    EXPECT_TRUE(excelEditorProviderFamily(scope, record, 0).state().isModified);
    // The sheet index is part of the key, so one record can have several notifiers.
    EXPECT_NE(&excelEditorProviderFamily(scope, record, 1), &first);
    ExcelEditorNotifier& other = excelEditorProviderFamily(scope, lookalike, 0);
    EXPECT_NE(&other, &first);
    EXPECT_FALSE(other.state().isModified);

    // The entry is kept under the index asked for, not the one shown. Asking for 5 shows sheet 0,
    // yet it is a different notifier from the one for index 0.
    ExcelEditorNotifier& outside = excelEditorProviderFamily(scope, record, 5);
    EXPECT_EQ(outside.state().activeSheetIndex, 0);
    EXPECT_NE(&outside, &excelEditorProviderFamily(scope, record, 0));
}

TEST(ExcelEditorFamily, DropsEntriesOfRecordsNobodyHolds)
{
    test::TempDir dir;
    ProviderScope scope(ScopeOptions{.dataDirectory = dir.path()});
    auto& family = scope.get<ExcelEditorFamily>();
    const ParsedFileModel kept = sample();
    family.get(kept, 0);
    {
        const ParsedFileModel passing = sample();
        family.get(passing, 0).updateCell(0, 0, QStringLiteral("x")); // its state now holds a new record
    }
    // The end of the block released the second record, but its entry is still counted. The cleanup
    // happens in the next get(), which brings the count from 2 to 1.
    EXPECT_EQ(family.size(), 2u);
    family.get(kept, 0);
    EXPECT_EQ(family.size(), 1u);
}

// ---- saving and exporting ----

class EditorWriting : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the scope goes before the directory object it
    // works in.
    test::TempDir dir;
    // The scope's own data goes into a subfolder, apart from the documents the tests write.
    ProviderScope scope{ScopeOptions{.dataDirectory = dir.path() + QStringLiteral("/data")}};
    ExcelService excel;

    ParsedFileModel load(const QString& path)
    {
        return await(excel.readFile(path));
    }
    QString writeCsv(const QString& name, const QByteArray& text)
    {
        return dir.write(name, text);
    }
    // Waits until the workspace has finished restoring, so that a late restore cannot change the
    // file list while a test is checking it.
    WorkspaceFilesNotifier& workspace()
    {
        auto& ws = workspaceFilesProvider(scope);
        test::waitUntil([&] { return !ws.isRestoring(); });
        return ws;
    }
};

TEST_F(EditorWriting, SaveWritesEverySheetOfAWorkbookAndReplacesTheWorkspaceEntry)
{
    const QString path = dir.file(QStringLiteral("book.xlsx"));
    // The workbook has to exist on disk first because addFiles() takes paths, not records.
    await(excel.exportToExcelFile(path, sample().sheets));
    auto& ws = workspace();
    await(ws.addFiles({path}));
    ASSERT_EQ(ws.state().files.size(), 1);
    ExcelEditorNotifier notifier(ws.state().files.at(0), 0);
    // The editor counts data rows only, so B2 is the Nilai cell of the second row, which holds 2.
    // The result is 2 * 10 = 20. In the saved sheet the header takes row 1, which moves the
    // reference to B3.
    notifier.updateCell(0, 1, QStringLiteral("=B2*10"));
    notifier.addSheet(QStringLiteral("Baru"));

    EXPECT_TRUE(await(notifier.saveChanges(scope)));
    EXPECT_EQ(notifier.state().statusMessage, QStringLiteral("Perubahan berhasil disimpan!"));
    EXPECT_FALSE(notifier.state().isModified);
    EXPECT_FALSE(notifier.state().isSaving);
    // After a save the workspace and the editor hold the same record, not two equal ones.
    EXPECT_EQ(ws.state().files.at(0).identity(), notifier.state().file.identity());

    const ParsedFileModel reread = load(path);
    ASSERT_EQ(reread.sheets.size(), 3);
    // A typed formula is a formula of the sheet (B3: the header row counts)
    // with the editor's result saved; reopened, it shows as typed.
    EXPECT_EQ(reread.sheets.at(0).rows.at(0).at(1).toText(), QStringLiteral("20"));
    ASSERT_NE(reread.sheets.at(0).rows.at(0).at(1).origin(), nullptr);
    EXPECT_TRUE(reread.sheets.at(0).rows.at(0).at(1).origin()->xml.contains("<f>B3*10</f>"));
    // Reading the file alone gives the result 20. The typed form returns when a notifier is built
    // on the record, with the reference moved back from B3 to B2.
    ExcelEditorNotifier reopened(reread, 0);
    EXPECT_EQ(reopened.state().file.sheets.at(0).rows.at(0).at(1).toText(), QStringLiteral("=B2*10"));
    EXPECT_EQ(reread.sheets.at(2).name, QStringLiteral("Baru"));

    notifier.selectCell(0, 0); // any change clears the banner
    EXPECT_FALSE(notifier.state().statusMessage);
}

TEST_F(EditorWriting, SaveOfAnUpperCaseCsvWritesOnlyTheActiveSheetAndLeavesTheWorkspaceAlone)
{
    // The extension is in capitals to show that the choice of the CSV writer ignores case.
    const QString path = writeCsv(QStringLiteral("REPORT.CSV"), "Nama,Nilai\na,1\n");
    auto& ws = workspace();
    ParsedFileModel file = load(path);
    // A CSV file loads as one sheet, so a second is added by hand to see that saving leaves it
    // out. The fields not named here, such as the path, are carried over.
    file = file.copyWith({.sheets = QList<TableData>{file.sheets.at(0), table("Second", {QStringLiteral("z")}, {})}});
    ExcelEditorNotifier notifier(file, 0);
    // The semicolon is plain text in this comma-separated file and has to come back inside one
    // cell.
    notifier.updateCell(0, 0, QStringLiteral("b;c"));
    EXPECT_TRUE(await(notifier.saveChanges(scope)));
    // The file was never added to the workspace, and saving it must not add it.
    EXPECT_TRUE(ws.state().files.isEmpty());
    const ParsedFileModel reread = load(path);
    ASSERT_EQ(reread.sheets.size(), 1);
    EXPECT_EQ(reread.sheets.at(0).headers, (QStringList{QStringLiteral("Nama"), QStringLiteral("Nilai")}));
    EXPECT_EQ(reread.sheets.at(0).rows.at(0).at(0).toText(), QStringLiteral("b;c"));
}

TEST_F(EditorWriting, FailedSaveKeepsTheMarkTheFileAndTheReplacedEntry)
{
    // A path under a regular file cannot be written, also as root.
    const QString blocker = dir.write(QStringLiteral("blocker"), "x");
    const QString path = blocker + QStringLiteral("/book.xlsx");
    auto& ws = workspace();
    ExcelEditorNotifier notifier(fileOf(sample().sheets, path), 0);
    notifier.updateCell(0, 0, QStringLiteral("x"));
    EXPECT_FALSE(await(notifier.saveChanges(scope)));
    ASSERT_TRUE(notifier.state().statusMessage);
    // Only the start is compared, since the rest of the message comes from the failed write.
    EXPECT_TRUE(notifier.state().statusMessage->startsWith(QStringLiteral("Gagal menyimpan berkas: Exception: ")))
        << notifier.state().statusMessage->toStdString();
    EXPECT_TRUE(notifier.state().isModified);
    EXPECT_FALSE(notifier.state().isSaving);
    EXPECT_TRUE(ws.state().files.isEmpty());
}

TEST_F(EditorWriting, FailedSaveOfAWorkspaceFileLeavesItsBytesAndTheEntryReplaced)
{
    const QString path = writeCsv(QStringLiteral("data.csv"), "a,b\n1,2\n");
    auto& ws = workspace();
    await(ws.addFiles({path}));
    ExcelEditorNotifier::Writers failing;
    // Only the CSV writer is replaced. The path ends in .csv, so this is the one the save calls.
    failing.csv = [](QString, TableData) -> QCoro::Task<ExcelService::CsvWritten> {
        throw VordaError(QStringLiteral("Disk penuh"));
        // Not reached, but a co_return is what makes this lambda a coroutine. The exception then
        // travels through the task, as it would from a real writer.
        co_return ExcelService::CsvWritten();
    };
    ExcelEditorNotifier notifier(ws.state().files.at(0), 0, failing);
    notifier.updateCell(0, 0, QStringLiteral("changed"));
    EXPECT_FALSE(await(notifier.saveChanges(scope)));
    EXPECT_EQ(notifier.state().statusMessage, QStringLiteral("Gagal menyimpan berkas: Exception: Disk penuh"));
    EXPECT_EQ(test::readAll(path), QByteArray("a,b\n1,2\n"));
    // The workspace entry already carries the edit although the write failed, so until a later
    // save succeeds it differs from the bytes on disk.
    EXPECT_EQ(ws.state().files.at(0).sheets.at(0).rows.at(0).at(0).toText(), QStringLiteral("changed"));
}

TEST_F(EditorWriting, AnEditTypedWhileSavingKeepsTheModifiedMark)
{
    const QString path = dir.file(QStringLiteral("slow.csv"));
    bool release = false;
    ExcelEditorNotifier::Writers slow;
    // The arguments are taken by value and live in the coroutine frame across each wait. The
    // captured reference lives in the lambda object instead, so both that object and the flag must
    // outlast the task.
    slow.csv = [&release](QString p, TableData t) -> QCoro::Task<ExcelService::CsvWritten> {
        while (!release) {
            // Waiting on a short timer hands control back to the event loop. A plain loop would
            // block the thread, and the flag could never change.
            QTimer timer;
            timer.start(5);
            co_await timer;
        }
        co_return co_await ExcelService().exportToCsvFileInDialectOf(p, p, t);
    };
    // The first round, without a second edit, must end with the mark cleared. The second must end
    // with it still set.
    for (const bool editMeanwhile : {false, true}) {
        // Without this reset the second round would find the flag already set, and the writer
        // would not wait.
        release = false;
        ExcelEditorNotifier notifier(fileOf(sample().sheets, path), 0, slow);
        notifier.updateCell(0, 0, QStringLiteral("first"));
        // The task runs at once up to its first wait, so the saving flag is set before anything is
        // awaited.
        auto task = notifier.saveChanges(scope);
        EXPECT_TRUE(notifier.state().isSaving);
        if (editMeanwhile)
            notifier.updateCell(0, 0, QStringLiteral("second"));
        // Has to come before the await, which would otherwise wait for a writer that cannot
        // finish.
        release = true;
        EXPECT_TRUE(await(std::move(task)));
        EXPECT_EQ(notifier.state().isModified, editMeanwhile);
        // Both rounds leave "first" on disk, because the writer got its table before the second
        // edit. That is why the mark must survive in the second round.
        EXPECT_EQ(load(path).sheets.at(0).rows.at(0).at(0).toText(), QStringLiteral("first"));
    }
}

TEST_F(EditorWriting, ExportWritesACopyCancelsAndFails)
{
    test::FakeDialogs fakes;
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);
    ExcelEditorNotifier notifier(fileOf(sample().sheets, dir.file(QStringLiteral("book.xlsx"))), 0);
    notifier.updateCell(0, 0, QStringLiteral("x"));

    // An empty answer stands for a cancelled dialog. It is not an error: no path, no message, and
    // the saving flag is off again.
    fakes.dialogs().folderAnswers.push_back(std::nullopt);
    EXPECT_EQ(await(notifier.exportAsNewFile()), std::nullopt);
    EXPECT_FALSE(notifier.state().statusMessage);
    EXPECT_FALSE(notifier.state().isSaving);

    fakes.dialogs().folderAnswers.push_back(out);
    const auto written = await(notifier.exportAsNewFile());
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, out + QStringLiteral("/book.xlsx"));
    EXPECT_EQ(notifier.state().statusMessage, QStringLiteral("Berkas berhasil diekspor ke: ") + *written);
    // An export writes a copy elsewhere, so the edits still count as unsaved for the file being
    // edited.
    EXPECT_TRUE(notifier.state().isModified);
    EXPECT_EQ(load(*written).sheets.size(), 2);

    fakes.dialogs().failure = QStringLiteral("Folder tidak dapat dibuka");
    EXPECT_EQ(await(notifier.exportAsNewFile()), std::nullopt);
    EXPECT_EQ(notifier.state().statusMessage,
              QStringLiteral("Gagal mengekspor berkas: Exception: Folder tidak dapat dibuka"));
}

// A CSV saved in place or exported keeps the dialect its program reads.
TEST_F(EditorWriting, CsvSaveAndExportKeepTheFilesDialect)
{
    // Each trait here is easy to lose in a rewrite: semicolons as separators, one more at the end
    // of each line, CRLF line ends, leading zeros and a decimal comma.
    const QString path = writeCsv(QStringLiteral("nilai.csv"), "Kode;Nama;Nilai;\r\n0001;Dewi Saputra;86475,60;\r\n");
    ExcelEditorNotifier notifier(load(path), 0);
    notifier.updateCell(0, 1, QStringLiteral("Dewi, S."));
    ASSERT_TRUE(await(notifier.saveChanges(scope)));
    EXPECT_EQ(notifier.state().statusMessage, QStringLiteral("Perubahan berhasil disimpan!"));
    // Comparing whole files shows that the cells not edited are unchanged too. The new comma needs
    // no quotes because the separator is a semicolon.
    EXPECT_EQ(test::readAll(path), QByteArray("Kode;Nama;Nilai;\r\n0001;Dewi, S.;86475,60;\r\n"));

    test::FakeDialogs fakes;
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);
    fakes.dialogs().folderAnswers.push_back(out);
    const auto exported = await(notifier.exportAsNewFile());
    ASSERT_TRUE(exported);
    EXPECT_EQ(*exported, out + QStringLiteral("/nilai.csv"));
    EXPECT_EQ(test::readAll(*exported), test::readAll(path));

    // Windows-1252 stays so while the text fits; then the status says what changed
    const QString legacy = writeCsv(QStringLiteral("lama.csv"), "N\xE9ma;b\n1;2\n");
    ExcelEditorNotifier old(load(legacy), 0);
    old.updateCell(0, 1, QStringLiteral("caf\u00E9"));
    ASSERT_TRUE(await(old.saveChanges(scope)));
    EXPECT_EQ(test::readAll(legacy), QByteArray("N\xE9ma;b\n1;caf\xE9\n"));
    EXPECT_EQ(old.state().statusMessage, QStringLiteral("Perubahan berhasil disimpan!"));
    // Omega has no place in Windows-1252, so the whole file moves to UTF-8 with a byte order mark.
    // The old \xE9 becomes \xC3\xA9, while the semicolons and line ends stay.
    old.updateCell(0, 1, QStringLiteral("\u03A9"));
    ASSERT_TRUE(await(old.saveChanges(scope)));
    EXPECT_EQ(test::readAll(legacy), QByteArray("\xEF\xBB\xBFN\xC3\xA9ma;b\n1;\xCE\xA9\n"));
    ASSERT_TRUE(old.state().statusMessage);
    EXPECT_TRUE(old.state().statusMessage->startsWith(QStringLiteral("Perubahan berhasil disimpan! Berkas ditulis sebagai UTF-8")))
        << old.state().statusMessage->toStdString();
}

TEST_F(EditorWriting, SheetNamesAlikeIgnoringCaseStaySeparateSheets)
{
    const QString path = dir.file(QStringLiteral("baru.xlsx"));
    ExcelEditorNotifier notifier(fileOf({table("Sheet1", {QStringLiteral("h")}, {textRow({"satu"})})}, path), 0);
    // The editor accepts a name that is already taken. Names are made distinct during the save,
    // where the second Sheet1 gets the suffix _1.
    notifier.addSheet(QStringLiteral("Sheet1"));
    notifier.addSheet(QStringLiteral("Data"));
    notifier.addSheet(QStringLiteral("data"));
    // Each added sheet becomes the active one, so this lands in the fourth sheet and must not end
    // up in the one called Data.
    notifier.updateCell(0, 0, QStringLiteral("empat"));
    ASSERT_TRUE(await(notifier.saveChanges(scope)));
    const ParsedFileModel reread = load(path);
    QStringList names;
    for (const auto& sheet : reread.sheets)
        names << sheet.name;
    EXPECT_EQ(names.size(), 4);
    EXPECT_EQ(names.at(0), QStringLiteral("Sheet1"));
    // Lower-cased before comparing, so the test does not depend on the case the writer picks.
    EXPECT_EQ(names.at(1).toLower(), QStringLiteral("sheet1_1"));
    EXPECT_EQ(reread.sheets.at(0).rows.at(0).at(0).toText(), QStringLiteral("satu"));
    EXPECT_EQ(reread.sheets.at(3).rows.at(0).at(0).toText(), QStringLiteral("empat"));
    EXPECT_EQ(reread.sheets.at(3).headers.at(0), QStringLiteral("A"));
    // A sheet added in the editor starts with the four headers A to D.
    EXPECT_EQ(reread.sheets.at(1).headers, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));

    // A name the format cannot hold is cleaned, never a crash.
    notifier.renameSheet(2, QStringLiteral("'Laporan/Q1'"));
    EXPECT_TRUE(await(notifier.saveChanges(scope)));
    EXPECT_EQ(load(path).sheets.size(), 4);
}

} // namespace
