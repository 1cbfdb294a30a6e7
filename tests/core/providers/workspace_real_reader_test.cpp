// The workspace over the real workbook service: what a user dropping files sees.
#include "core/providers/workspace_files_provider.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "core/providers/provider_scope.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

using namespace vorda;

namespace {

// Builds a sheet with one column: the header in A1 and one value in A2. Inline strings spare the
// workbook a shared string table. The texts are inserted without escaping, so they must not
// contain markup characters.
QByteArray sheetXml(const char* header, const char* value)
{
    return QByteArray(R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)")
           + R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + header + "</t></is></c></row>"
           + R"(<row r="2"><c r="A2" t="inlineStr"><is><t>)" + value + "</t></is></c></row>"
           + "</sheetData></worksheet>";
}

// Two inputs load and two fail in one call, mixed in order, so files and error lines must each
// keep the order of the request.
TEST(WorkspaceWithTheWorkbookService, LoadsWorkbooksAndCsvAndNamesEachFailure)
{
    test::TempDir data;
    test::TempDir disk;
    const QString csv = disk.write(QStringLiteral("nilai.csv"), "Nama;Nilai\nBudi;90\n");
    const QByteArray emptySheet(
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)");
    const QString workbook = disk.write(QStringLiteral("report.XLSX"),
        test::makeWorkbook({{QStringLiteral("Jan"), sheetXml("Kota", "Jakarta")},
                            {QStringLiteral("Kosong"), emptySheet},
                            {QStringLiteral("Feb"), sheetXml("Kota", "Bandung")}}));
    const QString notes = disk.write(QStringLiteral("notes.txt"), "hello");
    const QString missing = disk.file(QStringLiteral("hilang.xlsx"));

    ProviderScope scope(ScopeOptions{.dataDirectory = data.path()});
    auto& workspace = workspaceFilesProvider(scope);
    // A scope holds one notifier: asking the provider again returns the same object, not a fresh
    // workspace.
    EXPECT_EQ(&workspace, &workspaceFilesProvider(scope));
    QDeadlineTimer deadline(10000);
    // Lets the start-up restore finish first. The data directory is new, so there is no saved list
    // to bring back.
    while (workspace.isRestoring() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    test::await(workspace.addFiles({csv, notes, workbook, missing}));

    const auto& state = workspace.state();
    ASSERT_EQ(state.fileCount(), 2);
    EXPECT_EQ(state.files[0].fileName, QStringLiteral("nilai.csv"));
    // The upper-case extension is accepted, and the name is shown as it was written.
    EXPECT_EQ(state.files[1].fileName, QStringLiteral("report.XLSX"));
    QStringList ids;
    for (const auto& sheet : state.allSheets())
        ids.append(sheet.id());
    // The empty sheet is left out by the reader and so lists nothing.
    EXPECT_EQ(ids.size(), 3);
    // One sheet from the CSV plus Jan and Feb make three. mid(1) skips the CSV's entry and
    // compares the two workbook ids, which also shows that sheet order survives the gap left by
    // Kosong.
    EXPECT_EQ(ids.mid(1), (QStringList{workbook + QStringLiteral("::Jan"), workbook + QStringLiteral("::Feb")}));
    EXPECT_EQ(state.errorMessage,
              QStringLiteral("Gagal membaca notes.txt: Exception: Format file tidak didukung: .txt. Harap pilih file "
                             ".xlsx atau .csv\nGagal membaca hilang.xlsx: Exception: File tidak ditemukan: ")
                  + missing);
}

} // namespace
