/*
 * Builds a small workbook on disk, drops it on the file page together with a text file, and checks
 * the resulting card down to the size of each sheet. Sheet contents are written as worksheet XML,
 * packed by the zip fixture and saved in a temporary directory that also serves as the scope's
 * data directory. The notifier must finish restoring before the drop, and loading must end before
 * the cards are read.
 */
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/widgets/drop_zone_widget.h"
#include "features/file_manager/presentation/file_card.h"
#include "features/file_manager/presentation/file_manager_screen.h"
#include "features/page_test_support.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

using namespace vorda;

namespace {

// Cells are written as inline strings, so the workbook needs no shared string table. References
// count from 1 and use one letter: row index 1, column index 2 becomes C2. That holds for up to 26
// columns. Text goes in without XML escaping, so callers must pass values free of & and <.
QByteArray sheetXml(const QList<QStringList>& rows)
{
    QByteArray xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 0; r < rows.size(); ++r) {
        xml += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < rows[r].size(); ++c) {
            const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(r + 1);
            xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + rows[r][c].toUtf8() + "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

// The drop goes through the real workbook reader: the page shows what the file holds.
TEST(FileManagerReading, DroppedWorkbookIsReadWithItsSheets)
{
    test::TempDir dir;
    test::FakeDesktop desktop;
    const QString workbook = dir.write(
        QStringLiteral("report.XLSX"),
        test::makeWorkbook({{QStringLiteral("Penjualan"),
                             sheetXml({{QStringLiteral("Nama"), QStringLiteral("Kota"), QStringLiteral("Total")},
                                       {QStringLiteral("Ani"), QStringLiteral("Bandung"), QStringLiteral("10")},
                                       {QStringLiteral("Budi"), QStringLiteral("Medan"), QStringLiteral("20")}})},
                            {QStringLiteral("Ringkasan"),
                             sheetXml({{QStringLiteral("Kota"), QStringLiteral("Jumlah")},
                                       {QStringLiteral("Bandung"), QStringLiteral("1")}})}}));
    // The text file really exists, so its absence from the list cannot come from a missing path.
    const QString notes = dir.write(QStringLiteral("notes.txt"), "not a sheet");

    ProviderScope scope(ScopeOptions{.dataDirectory = dir.path()});
    WorkspaceFilesNotifier& workspace = workspaceFilesProvider(scope);
    FileManagerScreen screen(scope, [](int) {});
    screen.resize(1100, 900);
    screen.show();
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isRestoring(); }));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(workbook), QUrl::fromLocalFile(notes)});
    auto* zone = screen.findChild<DropZoneWidget*>();
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    ASSERT_TRUE(test::waitUntil([&] { return workspace.state().fileCount() == 1 && !workspace.state().isLoading; }));
    // No error means the text file was passed over, not tried and failed.
    EXPECT_FALSE(workspace.state().errorMessage.has_value());

    QList<FileCard*> cards;
    for (FileCard* card : screen.findChildren<FileCard*>())
        if (card->isVisibleTo(&screen))
            cards.append(card);
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->nameText(), QStringLiteral("report.XLSX"));
    const QList<SheetChip*> chips = cards[0]->visibleChips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->nameText(), QStringLiteral("Penjualan"));
    // The first row supplies the headers and is not counted: three written rows give 2 baris.
    EXPECT_EQ(chips[0]->dimensionsText(), QStringLiteral("(2 baris, 3 kolom)"));
    EXPECT_EQ(chips[1]->nameText(), QStringLiteral("Ringkasan"));
    EXPECT_EQ(chips[1]->dimensionsText(), QStringLiteral("(1 baris, 2 kolom)"));
}

} // namespace
