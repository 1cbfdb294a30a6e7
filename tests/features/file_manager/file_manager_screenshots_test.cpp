/*
 * Renders two widgets, the file manager screen and the sheet viewer opened over it, and saves each
 * as a PNG in a light and a dark pass. Parsing is replaced by a function that makes up sheets from
 * the file's name, so the test writes no workbook to disk. The files are added once, before the
 * loop, and both passes read the same workspace. The checks cover the viewer's opening and the
 * saving; the pictures are not compared with anything.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/theme/app_theme.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/file_manager/presentation/file_manager_screen.h"
#include "features/page_test_support.h"
#include "support/await.h"
#include "support/temp_dir.h"

using namespace vorda;

namespace {

// Each row fills the first two of the six columns. The branch repeats every seven rows: r = 8
// gives No 9 and "Cabang 1".
TableData monthSheet(const QString& name, int rows)
{
    QList<Row> body;
    for (int r = 0; r < rows; ++r)
        body.append(Row{CellValue::integer(r + 1), CellValue::text(QStringLiteral("Cabang %1").arg(r % 7))});
    return TableData(name, {QStringLiteral("No"), QStringLiteral("Cabang"), QStringLiteral("Produk"),
                            QStringLiteral("Qty"), QStringLiteral("Harga"), QStringLiteral("Total")},
                     body);
}

// Takes the parser's place and picks by file name alone. Any name other than the two tested here
// gets the last pair of sheets, which is how Inventaris Gudang.xlsx is served.
ParsedFileModel fileFor(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (name == QLatin1String("Penjualan_Q1_2025.xlsx"))
        return ParsedFileModel(path, name, 284672,
                               {monthSheet(QStringLiteral("Januari"), 1250), monthSheet(QStringLiteral("Februari"), 1184),
                                monthSheet(QStringLiteral("Maret"), 1342)});
    if (name == QLatin1String("data_karyawan.csv"))
        return ParsedFileModel(path, name, 18944, {monthSheet(QStringLiteral("data_karyawan"), 312)});
    return ParsedFileModel(path, name, 1572864,
                           {monthSheet(QStringLiteral("Stok Gudang"), 5400), monthSheet(QStringLiteral("Pemasok"), 86)});
}

// Writes the file manager with three files into screenshots/ of the build folder.
TEST(FileManagerScreenshots, ThreeFilesLightAndDark)
{
    test::TempDir dir;
    test::FakeDesktop desktop;
    ProviderScope scope(ScopeOptions{.dataDirectory = dir.path()});
    auto& workspace = scope.install(std::make_shared<WorkspaceFilesNotifier>(
        scope, [](QString path) -> QCoro::Task<ParsedFileModel> { co_return fileFor(path); }));
    // Files are added only after the restore has ended, so the two cannot overlap.
    test::waitUntil([&] { return !workspace.isRestoring(); });
    test::await(workspace.addFiles({dir.file(QStringLiteral("Penjualan_Q1_2025.xlsx")),
                                    dir.file(QStringLiteral("data_karyawan.csv")),
                                    dir.file(QStringLiteral("Inventaris Gudang.xlsx"))}));
    QDir().mkpath(QStringLiteral("screenshots"));
    for (const bool dark : {false, true}) {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        FileManagerScreen screen(scope, [](int) {});
        screen.resize(1180, 1180);
        screen.show();
        // Lets the event loop lay out and paint before the grab.
        QTest::qWait(50);
        const QString path = QStringLiteral("screenshots/file_manager_%1.png").arg(dark ? u"dark" : u"light");
        EXPECT_TRUE(screen.grab().save(path));
        std::printf("wrote %s\n", qPrintable(QFileInfo(path).absoluteFilePath()));

        ExcelEditorDialog::show(&screen, scope, workspace.state().files[0], 1);
        auto* viewer = test::openDialog<ExcelEditorDialog>("excelEditorDialog");
        ASSERT_NE(viewer, nullptr);
        viewer->resize(1000, 640);
        QTest::qWait(50);
        EXPECT_TRUE(viewer->grab().save(QStringLiteral("screenshots/sheet_viewer_%1.png").arg(dark ? u"dark" : u"light")));
        viewer->close();
    }
    // The theme is set outside the screen, so light is put back for tests that run later in this
    // process.
    AppTheme::apply(AppTheme::light());
}

} // namespace
