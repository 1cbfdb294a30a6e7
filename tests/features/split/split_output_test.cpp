/*
 * Runs whole splits through SplitService::executeSplit and judges them by what ends up on disk.
 * Tests build a TableData in memory or read a real workbook, choose the modes in a SplitConfig,
 * await the ProcessResult and then check its message and paths along with the written files. The
 * SplitOutput tests read zip and xlsx files back through Python and are skipped without it, while
 * the SplitRun tests need only Qt. Runs within one test share its temporary folder, so file counts
 * can include the output of an earlier run.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include "../merge/merge_test_util.h"
#include "../merge/output_probe.h"
#include "support/await.h"
#include "support/python_peer.h"
#include "core/services/excel_service.h"
#include "features/split/services/split_service.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

using namespace vorda::test;
using nlohmann::json;

// Categories that clean alike: "a/b" and "a:b", "North" and "north", two
// long values sharing their first 80 characters; and a leading apostrophe.
TableData collidingTable()
{
    // The two long values differ only from character 81 on, so a name cut at or before 80
    // characters makes them equal, as a 31-character sheet name does.
    const QByteArray longA = QByteArray(100, 'L');
    const QByteArray longB = QByteArray(80, 'L') + QByteArray(20, 'M');
    // Eight rows form seven groups, because only "north" occurs twice. V numbers the rows from 1
    // to 8, so a test can tell which rows reached which group.
    return table("Data", H({"Kat", "V"}),
                 {{T("a/b"), I(1)}, {T("a:b"), I(2)}, {T("North"), I(3)}, {T("north"), I(4)}, {T("north"), I(5)},
                  {T(longA.constData()), I(6)}, {T(longB.constData()), I(7)}, {T("'A"), I(8)}});
}

// Leaves mode and outputFileName at their defaults. The tests rely on those defaults to split by
// the values of the named column and to call the single output "Split_Output".
SplitConfig byKat(const QString& folder, SplitOutputMode mode)
{
    SplitConfig c;
    c.splitColumnName = QStringLiteral("Kat");
    c.outputDirectory = folder;
    c.outputMode = mode;
    return c;
}

class SplitOutput : public testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so a machine without the
    // Python tools reports a skip and not a failure.
    void SetUp() override
    {
        if (!probeAvailable())
            GTEST_SKIP() << "python3 with openpyxl is missing";
    }
    // Walks subfolders too, so files written to an unexpected place below root are found. Paths
    // are absolute so that callers can compare them by prefix; their order is not fixed.
    QStringList filesUnder(const QString& root) const
    {
        QStringList files;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QFileInfo(it.next()).absoluteFilePath());
        return files;
    }
    // Googletest builds a new fixture for each test, so files are shared between runs in one test
    // but not between tests.
    TempDir dir;
};

// 300 emoji in a category once failed with "File name too long" after 11
// files; every name now fits, and a folder where none fits refuses at once.
TEST_F(SplitOutput, LongNamesFitOrTheRunStopsBeforeWriting)
{
    // Each emoji takes 4 bytes in UTF-8, so a category is over 1200 bytes long. The number put in
    // front is all that tells the 12 categories apart.
    QString many;
    for (int i = 0; i < 300; ++i)
        many += QString::fromUtf8("\xF0\x9F\x98\x80");
    QList<Row> rows;
    for (int i = 0; i < 12; ++i)
        rows.append(Row{CellValue::text(QString::number(i) + many), CellValue::integer(i)});
    const TableData source(QStringLiteral("S"), {QStringLiteral("Kat"), QStringLiteral("V")}, rows);
    for (const SplitOutputMode mode : {SplitOutputMode::separateCsv, SplitOutputMode::zipXlsx}) {
        const ProcessResult r = await(SplitService().executeSplit(byKat(dir.path(), mode), std::nullopt, source));
        ASSERT_TRUE(r.success) << r.message.toStdString();
    }
    const QStringList files = filesUnder(dir.path());
    // Both runs wrote to the same folder: 12 CSV files from the first and one zip from the second.
    EXPECT_EQ(files.size(), 13);
    // The limit is counted in UTF-8 bytes, extension included. Counting characters would not do:
    // 60 emoji are 120 QChars but 240 bytes.
    for (const QString& path : files)
        EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 200) << path.toStdString();
    const json entries = probe(QStringLiteral("zip"), dir.file(QStringLiteral("Split_Output.zip")));
    ASSERT_TRUE(entries.is_array()) << entries.dump();
    EXPECT_EQ(entries.size(), 12u);
    for (const json& e : entries)
        EXPECT_LE(e["name"].get<std::string>().size(), 200u);

    // Each round adds 201 bytes until the path reaches 4000. The 200-byte parts are short enough
    // as folder names, so it is the total length that leaves no room for a file name.
    QString deep = dir.file(QStringLiteral("deep"));
    while (QFile::encodeName(deep).size() < 4000)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    const ProcessResult refused = await(SplitService().executeSplit(byKat(deep, SplitOutputMode::separateCsv), std::nullopt, source));
    EXPECT_FALSE(refused.success);
    // Looks at the topmost folder of the long path, so even a partly created chain of folders
    // would fail the test.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("deep"))));
}

TEST_F(SplitOutput, ZipOfCsvKeepsEveryCategoryUnderItsOwnEntry)
{
    const ProcessResult r = await(SplitService().executeSplit(byKat(dir.path(), SplitOutputMode::zipCsv), std::nullopt, collidingTable()));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    // Seven files from eight rows, since the two "north" rows go into one entry.
    EXPECT_EQ(r.message, QStringLiteral("Berhasil memecah menjadi 7 file/bagian (Total 8 baris data diproses)."));
    EXPECT_EQ(r.outputFiles, QStringList{dir.file(QStringLiteral("Split_Output.zip"))});
    const json entries = probe(QStringLiteral("zip"), r.outputFiles.at(0));
    ASSERT_TRUE(entries.is_array()) << entries.dump();
    // Names are compared without case because "North.csv" and "north.csv" would overwrite each
    // other when unpacked on a file system that ignores case.
    QSet<QString> folded;
    size_t rows = 0;
    for (const json& e : entries) {
        folded.insert(QString::fromStdString(e["name"].get<std::string>()).toCaseFolded());
        // The first line of each CSV is the header, so it is taken off before the sum is compared
        // with the 8 source rows.
        rows += e["csv"].size() - 1;
        EXPECT_EQ(e["csv"][0], json::parse(R"(["Kat","V"])"));
    }
    EXPECT_EQ(entries.size(), 7u);
    EXPECT_EQ(folded.size(), 7);
    EXPECT_EQ(rows, 8u);
    // The group that appears first keeps the plain name: "a/b" becomes a_b, and "a:b", which
    // cleans to the same text, gets the suffix _2.
    EXPECT_EQ(entries[0]["name"], "a_b.csv");
    EXPECT_EQ(entries[1]["name"], "a_b_2.csv");
}

TEST_F(SplitOutput, OneWorkbookOfUniqueSheetsAndAZipOfWorkbooks)
{
    ProcessResult r = await(SplitService().executeSplit(byKat(dir.path(), SplitOutputMode::singleWorkbookMultiSheets), std::nullopt,
                                                        collidingTable()));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(r.outputFiles, QStringList{dir.file(QStringLiteral("Split_Output.xlsx"))});
    json book = probe(QStringLiteral("xlsx"), r.outputFiles.at(0));
    ASSERT_TRUE(book.is_array()) << book.dump();
    ASSERT_EQ(book.size(), 7u);
    QSet<QString> names;
    size_t rows = 0;
    for (const json& sheet : book) {
        const QString name = QString::fromStdString(sheet["name"].get<std::string>());
        // Excel allows at most 31 characters in a sheet name and no apostrophe at its start, which
        // the category "'A" would otherwise bring in.
        EXPECT_LE(name.size(), 31);
        EXPECT_FALSE(name.startsWith(QLatin1Char('\'')));
        // Excel also treats sheet names that differ only in case as the same, so the folded names
        // must still number seven.
        names.insert(name.toCaseFolded());
        rows += sheet["rows"].size() - 1;
    }
    EXPECT_EQ(names.size(), 7);
    EXPECT_EQ(rows, 8u);

    SplitConfig c = byKat(dir.path(), SplitOutputMode::zipXlsx);
    // An empty name makes the zip fall back to "Split_Excel_Files", which differs from the
    // config's own default seen above.
    c.outputFileName.clear();
    // Selection and grouping respect case even though file names may not clash on it: "North"
    // holds row 3 and "north" holds rows 4 and 5. The second workbook therefore needs the _2
    // suffix.
    c.selectedCategories = {QStringLiteral("North"), QStringLiteral("north")};
    r = await(SplitService().executeSplit(c, std::nullopt, collidingTable()));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(r.outputFiles, QStringList{dir.file(QStringLiteral("Split_Excel_Files.zip"))});
    const json entries = probe(QStringLiteral("zip"), r.outputFiles.at(0));
    ASSERT_EQ(entries.size(), 2u) << entries.dump();
    EXPECT_EQ(entries[1]["name"], "north_2.xlsx");
    EXPECT_EQ(entries[1]["book"][0]["rows"], json::parse(R"([["Kat","V"],["north",4],["north",5]])"));
}

TEST_F(SplitOutput, SeparateFilesByRowCountStayInsideTheFolder)
{
    // Two levels deep on purpose: from a/b, the sheet name "../../x" would lead to the temporary
    // folder itself, where the walk below would still find the stray file.
    const QString inner = dir.file(QStringLiteral("a/b"));
    QDir().mkpath(inner);
    QList<Row> rows;
    for (int i = 0; i < 25; ++i)
        rows.append({I(i)});
    SplitConfig c;
    c.mode = SplitMode::byRowCount;
    // 25 rows in chunks of 10 give parts of 10, 10 and 5 rows, hence three files.
    c.rowsPerChunk = 10;
    c.outputMode = SplitOutputMode::separateCsv;
    c.outputDirectory = inner;
    c.outputFileName = QStringLiteral("Split_../../x"); // "Split_" + a crafted sheet name
    ProcessResult r = await(SplitService().executeSplit(c, std::nullopt, table("../../x", H({"n"}), rows)));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(r.outputFiles.size(), 3);
    // The slash added to the prefix matters: without it a sibling folder such as "a/bc" would pass
    // as being inside "a/b".
    for (const QString& f : filesUnder(dir.path()))
        EXPECT_TRUE(f.startsWith(QFileInfo(inner).absoluteFilePath() + QLatin1Char('/'))) << f.toStdString();
    // Slashes turn into underscores while the dots stay, which is harmless once no separator is
    // left to make ".." a path step.
    EXPECT_EQ(QFileInfo(r.outputFiles.at(0)).fileName(), QStringLiteral("Split_.._.._x_Part_1.csv"));

    c.outputMode = SplitOutputMode::separateXlsx;
    c.outputFileName = QStringLiteral("Chunk");
    r = await(SplitService().executeSplit(c, std::nullopt, table("T", H({"n"}), rows)));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    // The third part holds the values 20 to 24, so 5 rows and the header make 6. Its sheet is
    // named after the part alone, without the "Chunk" prefix of the file.
    const json book = probe(QStringLiteral("xlsx"), r.outputFiles.at(2));
    EXPECT_EQ(book[0]["name"], "Part_3");
    EXPECT_EQ(book[0]["rows"].size(), 6u);
}

TEST_F(SplitOutput, WorkbookBySheetsKeepsColours)
{
    TableData a = table("Jan", H({"x"}), {{T("1")}});
    // Key 0 is the first data row. In the written sheet the header takes row 0, so the colour is
    // looked up at fills[1][0].
    a.rowHexColors = HexColorMap{{0, QStringLiteral("FFF9E6")}};
    // The model exists only in memory and src.xlsx is not written here, so the colours have to
    // come from the table's own map.
    const ParsedFileModel file(dir.file(QStringLiteral("src.xlsx")), QStringLiteral("src.xlsx"), 1, {a, table("Feb", H({"x"}), {{T("2")}})});
    SplitConfig c;
    c.mode = SplitMode::byWorkbookSheets;
    c.outputMode = SplitOutputMode::separateXlsx;
    c.outputDirectory = dir.path();
    // Only "Jan" is passed as the table, yet both sheets are expected, in workbook order: this
    // mode takes its sheets from the file model.
    const ProcessResult r = await(SplitService().executeSplit(c, file, a));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(r.outputFiles, (QStringList{dir.file(QStringLiteral("Jan.xlsx")), dir.file(QStringLiteral("Feb.xlsx"))}));
    const json book = probe(QStringLiteral("xlsx"), r.outputFiles.at(0));
    EXPECT_EQ(book[0]["fills"][1][0], "FFF9E6");
}

// openpyxl saves formulas without results; D3's result is put in by hand.
// A split by sheets copies the sheet whole, so its formulas stay formulas;
// a split by rows keeps writing the saved result, or the formula's text.
TEST_F(SplitOutput, SplitBySheetsKeepsFormulasOtherModesTheirResults)
{
    const QString source = dir.file(QStringLiteral("src.xlsx"));
    // D2 is left without a saved result and D3 gets 12, which is 3*4, so the two cells cover both
    // cases. The workbook is saved to a .tmp file first because the result is patched into the
    // sheet's XML while the zip is copied.
    const char* make = R"PY(
import sys, zipfile, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Jual'
ws.append(['Item', 'Qty', 'Harga', 'Total'])
ws.append(['a', 2, 5, '=B2*C2'])
ws.append(['b', 3, 4, '=B3*C3'])
wb.create_sheet('Lain').append(['x'])
wb.save(sys.argv[1] + '.tmp')
src = zipfile.ZipFile(sys.argv[1] + '.tmp')
with zipfile.ZipFile(sys.argv[1], 'w') as out:
    for item in src.infolist():
        data = src.read(item)
        if item.filename == 'xl/worksheets/sheet1.xml':
            data = data.replace(b'<f>B3*C3</f><v></v>', b'<f>B3*C3</f><v>12</v>')
        out.writestr(item, data)
)PY";
    // Loads the workbook twice, since openpyxl gives either formulas or, with data_only, saved
    // results. It prints two lists, formulas first, each holding D2 and then D3.
    const char* read = R"PY(
import sys, json, openpyxl
f = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
v = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]
print(json.dumps([[f[c].value for c in ('D2', 'D3')], [v[c].value for c in ('D2', 'D3')]]))
)PY";
    const QString python = test::pythonWith(QStringLiteral("openpyxl"));
    // With -c the path arrives in the script as sys.argv[1]. The check is an EXPECT because a
    // fatal ASSERT returns without a value and cannot be used in a lambda that returns the output.
    const auto run = [&python](const char* script, const QString& path) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), path});
        EXPECT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    };
    run(make, source);
    const ParsedFileModel file = await(ExcelService().readFile(source));
    ASSERT_EQ(file.sheets.size(), 2);

    SplitConfig bySheets;
    bySheets.mode = SplitMode::byWorkbookSheets;
    bySheets.outputMode = SplitOutputMode::separateXlsx;
    bySheets.outputDirectory = dir.file(QStringLiteral("sheets"));
    QDir().mkpath(bySheets.outputDirectory);
    ProcessResult r = await(SplitService().executeSplit(bySheets, file, file.sheets.at(0)));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    // D2 reads as null in the second list because it had no saved result to carry over; D3 keeps
    // both its formula and its 12.
    EXPECT_EQ(json::parse(run(read, r.outputFiles.at(0)).toStdString()),
              json::parse(R"([["=B2*C2", "=B3*C3"], [null, 12]])"));

    // Copies the xlsx output mode and changes only how rows are divided. The two data rows fit
    // into one chunk of 10, so there is a single file to read.
    SplitConfig byRows = bySheets;
    byRows.mode = SplitMode::byRowCount;
    byRows.rowsPerChunk = 10;
    byRows.outputDirectory = dir.file(QStringLiteral("rows"));
    QDir().mkpath(byRows.outputDirectory);
    r = await(SplitService().executeSplit(byRows, file, file.sheets.at(0)));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    // Both lists are equal because no cell is a formula any more: D2 became the plain text "B2*C2"
    // without its equals sign, and D3 the number 12.
    EXPECT_EQ(json::parse(run(read, r.outputFiles.at(0)).toStdString()),
              json::parse(R"([["B2*C2", 12], ["B2*C2", 12]])"));
}

TEST(SplitRun, FailuresWriteNothing)
{
    TempDir dir;
    // Named after the only category, so that a split into separate CSV files would write exactly
    // onto its own source.
    const QString source = dir.write(QStringLiteral("North.csv"), "Kat\nNorth\n");
    TableData t = table("North", H({"Kat", "V"}), {{T("North"), I(1)}});
    // No file model is passed to the runs below, so this path is what ties the table to the file
    // on disk.
    t.sourcePath = source;

    struct Case {
        const char* name;
        SplitConfig config;
        QString message;
    };
    SplitConfig own = byKat(dir.path(), SplitOutputMode::separateCsv);
    SplitConfig noColumns = byKat(dir.path(), SplitOutputMode::zipCsv);
    // The table has no column of this name, so the filter leaves nothing to export.
    noColumns.selectedOutputColumns = {QStringLiteral("Elsewhere")};
    SplitConfig nothing = byKat(dir.path(), SplitOutputMode::zipCsv);
    nothing.selectedCategories = {QStringLiteral("South")};
    SplitConfig missing = byKat(dir.path(), SplitOutputMode::zipCsv);
    missing.splitColumnName = QStringLiteral("Region");
    // "NothingSelected" expects a message without the "Gagal melakukan split: Exception:" prefix
    // that the other three cases carry, so callers can't recognise a failure by that prefix and
    // should test success.
    const QList<Case> cases = {
        {"OwnSource", own,
         QStringLiteral("Gagal melakukan split: Exception: File keluaran \"North.csv\" adalah file sumber. Pilih nama file atau folder lain.")},
        {"NoKeptColumn", noColumns, QStringLiteral("Gagal melakukan split: Exception: Tidak ada kolom yang dipilih untuk diekspor.")},
        {"NothingSelected", nothing, QStringLiteral("Tidak ada data atau kelompok yang dipilih untuk diekspor.")},
        {"MissingColumn", missing, QStringLiteral("Gagal melakukan split: Exception: Kolom \"Region\" tidak ditemukan.")},
    };
    // The cases share one folder, so a file left behind by one of them would also fail the cases
    // after it.
    for (const Case& k : cases) {
        const ProcessResult r = await(SplitService().executeSplit(k.config, std::nullopt, t));
        EXPECT_FALSE(r.success) << k.name;
        EXPECT_EQ(r.message, k.message) << k.name;
        EXPECT_TRUE(r.outputFiles.isEmpty()) << k.name;
        // The folder must be unset, not merely an empty string.
        EXPECT_FALSE(r.outputDirectory) << k.name;
        EXPECT_EQ(r.rowsCount, 0) << k.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("North.csv")}) << k.name;
    }
    // The file list alone would not show an overwrite under the same name, so the content is
    // compared too.
    EXPECT_EQ(readAll(source), QByteArray("Kat\nNorth\n"));
}

TEST(SplitRun, WorkbookModeWithoutAFileWritesTheTableAlone)
{
    TempDir dir;
    SplitConfig c;
    c.mode = SplitMode::byWorkbookSheets;
    c.outputMode = SplitOutputMode::separateCsv;
    c.outputDirectory = dir.path();
    // With no workbook to take sheets from, the mode falls back to the table passed as the last
    // argument.
    const ProcessResult r = await(SplitService().executeSplit(c, std::nullopt, table("My: Sheet", H({"x"}), {{I(1)}})));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    // The colon in the sheet name is kept here, whereas the category "a:b" above becomes "a_b".
    EXPECT_EQ(r.outputFiles, QStringList{dir.file(QStringLiteral("My: Sheet.csv"))});
    EXPECT_EQ(r.outputDirectory, QDir(dir.path()).absolutePath());
}

} // namespace
} // namespace vorda
