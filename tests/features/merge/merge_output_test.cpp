/*
 * Runs whole merges through MergeService into a temporary folder and then checks both the returned
 * ProcessResult and what landed on disk. Workbooks are read back as JSON by an external probe, so
 * the checks on cells, types and colours do not depend on the service's own report. The
 * MergeOutput fixture supplies the folder, a base config and two small tables, and each test
 * changes only the settings it is about. The MergeRun test stands outside the fixture because its
 * failure cases never open a workbook.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/await.h"
#include "features/merge/services/merge_service.h"
#include "merge_test_util.h"
#include "output_probe.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

using namespace vorda::test;
using nlohmann::json;

class MergeOutput : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so a machine without the
        // probe reports skipped tests instead of failures.
        if (!probeAvailable())
            GTEST_SKIP() << "python3 with openpyxl is missing";
    }
    MergeConfig configIn(const QString& folder) const
    {
        MergeConfig c;
        c.outputDirectory = folder;
        return c;
    }
    // The tables share only the Name column, so a merge has to align columns by header and fill
    // gaps: one row plus two rows gives three, under ID, Name, Score. The text "007" would expose
    // an unwanted conversion to the number 7.
    QList<TableData> twoSources() const
    {
        return {table("A", H({"ID", "Name"}), {{I(1), T("007")}}, "/in/first.xlsx"),
                table("B", H({"Name", "Score"}), {{T("b"), R(2.5)}, {T("c"), CellValue::boolean(true)}}, "/in/second.csv")};
    }
    TempDir dir;
};

TEST_F(MergeOutput, NewWorkbookHasTheSheetRowsTypesAndSourceColours)
{
    const ProcessResult r = await(MergeService().executeMergeTwoSheets(configIn(dir.path()), twoSources()));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    const QString file = dir.file(QStringLiteral("Merged_Master_Data.xlsx"));
    EXPECT_EQ(r.message, QStringLiteral("Berhasil menggabungkan 2 sheet (diekspor ke \"Merged_Master_Data.xlsx\", 3 baris data)."));
    EXPECT_EQ(r.outputFiles, QStringList{file});
    EXPECT_EQ(r.outputDirectory, QFileInfo(file).absolutePath());
    EXPECT_EQ(r.rowsCount, 3);

    const json book = probe(QStringLiteral("xlsx"), file);
    ASSERT_TRUE(book.is_array()) << book.dump();
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0]["name"], "Merged_Result");
    // Columns follow first appearance, with the two source columns in front. The row from A has no
    // Score and the rows from B have no ID, so those cells read back as null; the source paths are
    // cut down to file names.
    EXPECT_EQ(book[0]["rows"], json::parse(R"([["Source_File","Source_Sheet","ID","Name","Score"],
        ["first.xlsx","A",1,"007",null],["second.csv","B",null,"b",2.5],["second.csv","B",null,"c",true]])"));
    // Indexes are row, then column, with the header as row 0. Row 1 comes from the first table and
    // row 2 from the second, so each source has its own tint.
    EXPECT_EQ(book[0]["fills"][1][0], "E8F4FD");
    EXPECT_EQ(book[0]["fills"][2][4], "EAF7EA");
    EXPECT_EQ(book[0]["fills"][0][0], nullptr); // header cells carry only column colours
}

TEST_F(MergeOutput, CsvFileAndJoinColours)
{
    MergeConfig c = configIn(dir.path());
    c.destinationType = MergeDestinationType::csvFile;
    ProcessResult r = await(MergeService().executeMergeTwoSheets(c, twoSources()));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(r.message, QStringLiteral("Berhasil menggabungkan 2 sheet (diekspor ke \"Merged_Master_Data.csv\", 3 baris data)."));
    EXPECT_TRUE(readAll(dir.file(QStringLiteral("Merged_Master_Data.csv"))).startsWith("Source_File,Source_Sheet,ID,Name,Score"));

    // Starting from a fresh config drops the CSV destination set above, so the join is written as
    // a workbook again.
    c = configIn(dir.path());
    c.mode = MergeMode::horizontalJoin;
    c.joinConfig.primaryKey1 = QStringLiteral("ID");
    c.outputFileName = QStringLiteral("Joined");
    const TableData s1 = table("S1", H({"ID", "Name"}), {{I(1), T("A")}, {I(2), T("B")}});
    // The text key "001" has to match the integer key 1, which puts "X" beside "A". ID 2 has no
    // partner here, yet its row stays with a null City.
    const TableData s2 = table("S2", H({"ID", "City"}), {{T("001"), T("X")}});
    r = await(MergeService().executeMergeTwoSheets(c, {s1, s2}));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    const json book = probe(QStringLiteral("xlsx"), dir.file(QStringLiteral("Joined.xlsx")));
    EXPECT_EQ(book[0]["rows"], json::parse(R"([["ID","Name","City"],[1,"A","X"],[2,"B",null]])"));
    // Only City, the column brought in by the second table, is coloured, and that includes its
    // header; the key column stays plain.
    EXPECT_EQ(book[0]["fills"][1][2], "E8F5E9");
    EXPECT_EQ(book[0]["fills"][1][0], nullptr);
    EXPECT_EQ(book[0]["fills"][0][2], "E8F5E9");
    EXPECT_EQ(book[0]["bold"], json::parse("[false,false,true]"));
}

TEST_F(MergeOutput, ExistingWorkbookGetsANewSheetBesideItsOwn)
{
    const QString target = dir.file(QStringLiteral("target.xlsx"));
    // The existing sheet differs from the default result name only in case. Excel treats such
    // names as equal, so the merge has to pick another one.
    await(ExcelService().exportToExcelFile(target, {table("merged_result", H({"x"}), {{I(1)}})}));
    MergeConfig c = configIn(dir.path());
    c.destinationType = MergeDestinationType::existingExcelFile;
    c.targetExistingFilePath = target;
    const ProcessResult r = await(MergeService().executeMergeTwoSheets(c, twoSources()));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(r.message,
              QStringLiteral("Berhasil menggabungkan 2 sheet (disisipkan ke file \"target.xlsx\" (Sheet: Merged_Result), 3 baris data)."));
    const json book = probe(QStringLiteral("xlsx"), target);
    ASSERT_EQ(book.size(), 2u) << book.dump();
    EXPECT_EQ(book[0]["name"], "merged_result");
    const QString added = QString::fromStdString(book[1]["name"].get<std::string>());
    // Folding the case catches a new name that differs from the old one only in capitals.
    EXPECT_NE(added.toCaseFolded(), QStringLiteral("merged_result"));
    // One header row plus the three merged rows.
    EXPECT_EQ(book[1]["rows"].size(), 4u);
}

TEST_F(MergeOutput, RefusesToReplaceItsOwnSource)
{
    // This is the path the default output name resolves to in the folder. The bytes are no real
    // workbook, and their survival shows that the refusal came before any write.
    const QString source = dir.write(QStringLiteral("Merged_Master_Data.xlsx"), "original bytes");
    MergeConfig c = configIn(dir.path());
    QList<TableData> tables = twoSources();
    tables[0].sourcePath = source;
    const ProcessResult r = await(MergeService().executeMergeTwoSheets(c, tables));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, QStringLiteral("Gagal melakukan merge: Exception: File keluaran \"Merged_Master_Data.xlsx\" adalah salah "
                                        "satu file sumber. Pilih nama file atau folder lain."));
    EXPECT_TRUE(r.outputFiles.isEmpty());
    EXPECT_FALSE(r.outputDirectory);
    EXPECT_EQ(readAll(source), QByteArray("original bytes"));
}

TEST_F(MergeOutput, CraftedNameStaysInsideTheFolder)
{
    // Two levels deep, so that "../../x" would resolve to x.xlsx directly in the temporary folder,
    // where the last check can look for it.
    const QString inner = dir.file(QStringLiteral("a/b"));
    QDir().mkpath(inner);
    MergeConfig c = configIn(inner);
    c.outputFileName = QStringLiteral("../../x");
    const ProcessResult r = await(MergeService().executeMergeTwoSheets(c, twoSources()));
    ASSERT_TRUE(r.success) << r.message.toStdString();
    ASSERT_EQ(r.outputFiles.size(), 1);
    EXPECT_EQ(QFileInfo(r.outputFiles.at(0)).absolutePath(), QFileInfo(inner).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("x.xlsx"))));
}

TEST_F(MergeOutput, PastTheRowLimitFailsAndWritesNothingButCsvSucceeds)
{
    const Row row = {I(1)};
    QList<Row> rows(1048576, row); // one past the sheet's capacity with the header row
    MergeConfig c = configIn(dir.path());
    // With no added columns and no row filtering, the output has exactly the rows of the input
    // table, so the row count alone decides the outcome.
    c.addSourceFileColumn = false;
    c.addSourceSheetColumn = false;
    c.skipEmptyRows = false;
    const QList<TableData> tables = {table("Big", H({"n"}), rows)};
    ProcessResult r = await(MergeService().executeMergeTwoSheets(c, tables));
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Gagal melakukan merge: Exception: "))) << r.message.toStdString();
    // This has to be checked before the CSV run below, which leaves a file in the same folder.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // Only the destination changes, which ties the limit to the workbook format and not to the
    // merge. The count of 1048576 leaves out the header.
    c.destinationType = MergeDestinationType::csvFile;
    r = await(MergeService().executeMergeTwoSheets(c, tables));
    EXPECT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(r.rowsCount, 1048576);
}

TEST(MergeRun, NoTablesAndFailedWrites)
{
    // An empty selection gets its own message without the "Gagal melakukan merge" prefix, and a
    // duration of zero.
    ProcessResult r = await(MergeService().executeMergeTwoSheets(MergeConfig(), {}));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, QStringLiteral("Tidak ada sheet yang dipilih untuk digabungkan."));
    EXPECT_EQ(r.duration.count(), 0);

    TempDir dir;
    const QString blocker = dir.write(QStringLiteral("file"), "x");
    MergeConfig c;
    // No directory can be created at such a path, whatever the user's permissions, so the write
    // fails reliably.
    c.outputDirectory = blocker + QStringLiteral("/sub"); // a folder below a regular file
    r = await(MergeService().executeMergeTwoSheets(c, {table("A", H({"a"}), {{I(1)}})}));
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Gagal melakukan merge: "))) << r.message.toStdString();
    EXPECT_EQ(r.rowsCount, 0);
}

} // namespace
} // namespace vorda
