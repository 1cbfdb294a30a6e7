/*
 * Checks ExcelService::readSheets, which answers several sheet requests from one file in a single
 * call. The tests write small workbooks and a CSV file into a temporary directory, read them back
 * and compare the tables with expected texts or with separate single-sheet reads. Answers come in
 * the order of the requests, and an absent sheet or file gives an empty answer in its place.
 */
#include <gtest/gtest.h>

#include "core/services/excel_service.h"
#include "merge_test_util.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace vorda {
namespace {

using namespace vorda::test;

// Builds a worksheet with inline strings, so the workbook needs no shared string table. Texts go
// in unescaped and must not contain markup characters. Column letters count up from 'A', which
// covers 26 columns; the second cell of the first row is B1.
QByteArray sheetXml(const QList<QList<const char*>>& rows)
{
    QByteArray xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 0; r < rows.size(); ++r) {
        xml += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < rows[r].size(); ++c)
            xml += "<c r=\"" + QByteArray(1, char('A' + c)) + QByteArray::number(r + 1) + "\" t=\"inlineStr\"><is><t>"
                   + QByteArray(rows[r][c]) + "</t></is></c>";
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

// The merge reload reads every file once for all of its sources.
TEST(MergeSourceRead, OneReadOfOneFileGivesWhatSheetBySheetReadsGive)
{
    TempDir dir;
    const QByteArray judul = sheetXml({{"LAPORAN"}, {"ID", "Nama"}, {"1", "Ani"}, {"2", "Budi"}});
    const QByteArray data = sheetXml({{"ID", "Kota"}, {"7", "Solo"}});
    const QString path = dir.write(QStringLiteral("book.xlsx"),
                                   makeWorkbook({{QStringLiteral("Judul"), judul},
                                                 {QStringLiteral("Lain"), sheetXml({{"X"}, {"1"}})},
                                                 {QStringLiteral("Data"), data}}));
    const ExcelService excel;
    // The requests are out of workbook order, ask for Judul twice with different header rows and
    // name one sheet that does not exist.
    const QList<SheetRequest> requests{{1, QStringLiteral("Judul")}, {0, QStringLiteral("Data")},
                                       {0, QStringLiteral("Judul")}, {0, QStringLiteral("Hilang")}};
    const auto tables = await(excel.readSheets(path, requests));
    ASSERT_EQ(tables.size(), 4);
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const auto alone = await(excel.readSpecificSheet(path, requests[i].headerRowIndex, requests[i].sheetName));
        // Stops the test before an empty answer could be dereferenced below.
        ASSERT_EQ(tables[i].has_value(), alone.has_value()) << i;
        if (alone) {
            EXPECT_EQ(tables[i]->name, alone->name);
            EXPECT_EQ(tables[i]->sourcePath, alone->sourcePath);
            EXPECT_EQ(tables[i]->headers, alone->headers);
            EXPECT_EQ(texts(*tables[i]), texts(*alone));
        }
    }
    // Header rows count from zero here, so index 1 skips the title LAPORAN.
    EXPECT_EQ(tables[0]->headers, H({"ID", "Nama"}));
    EXPECT_FALSE(tables[3]);

}

TEST(MergeSourceRead, OnlyTheAskedSheetsAreDecoded)
{
    TempDir dir;
    // The second sheet is cut off in the middle of a tag, so any attempt to parse it must fail.
    const QString path = dir.write(
        QStringLiteral("book.xlsx"),
        makeWorkbook({{QStringLiteral("Data"), sheetXml({{"ID", "Kota"}, {"7", "Solo"}})},
                      {QStringLiteral("Rusak"), QByteArray("<worksheet><sheetData><row><c")}}));
    const ExcelService excel;
    const auto tables = await(excel.readSheets(path, {{0, QStringLiteral("Data")}}));
    ASSERT_TRUE(tables.at(0));
    EXPECT_EQ(texts(*tables.at(0)), (QList<QStringList>{H({"7", "Solo"})}));
    // A damaged sheet throws when it is asked for, unlike an absent one, which gives an empty
    // answer.
    EXPECT_THROW(await(excel.readSheets(path, {{0, QStringLiteral("Rusak")}})), std::exception);
}

TEST(MergeSourceRead, CsvAtTwoHeaderRowsAndAMissingFile)
{
    TempDir dir;
    const QString csv = dir.write(QStringLiteral("kontak.v2.csv"), "Judul\nNama,Email\nAni,a@x\n");
    const ExcelService excel;
    // Just the last suffix is taken off for the sheet name, so the dot in kontak.v2 stays. Both
    // requests read the same sheet, with the header in the first and in the second row.
    const auto tables = await(excel.readSheets(csv, {{0, QStringLiteral("kontak.v2")}, {1, QStringLiteral("kontak.v2")}}));
    ASSERT_EQ(tables.size(), 2);
    ASSERT_TRUE(tables[0] && tables[1]);
    EXPECT_EQ(tables[0]->name, QStringLiteral("kontak.v2"));
    EXPECT_EQ(tables[0]->headers, H({"Judul"}));
    EXPECT_EQ(tables[1]->headers, H({"Nama", "Email"}));
    EXPECT_EQ(texts(*tables[1]), (QList<QStringList>{H({"Ani", "a@x"})}));

    const auto missing = await(excel.readSheets(dir.file(QStringLiteral("gone.xlsx")), {{0, QStringLiteral("A")}}));
    // There is still one answer per request, so callers can pair them by index.
    ASSERT_EQ(missing.size(), 1);
    EXPECT_FALSE(missing[0]);
}

} // namespace
} // namespace vorda
