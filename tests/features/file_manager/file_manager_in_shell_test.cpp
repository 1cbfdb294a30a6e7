/*
 * Drops two local files on the file page while it sits inside the dashboard shell, then checks
 * that one of them reaches both the page and the shell's first navigation entry. A workspace
 * notifier with a stub reader goes into the scope before the shell is built. The drop feeds that
 * notifier, and the test polls its state before it looks at the widgets.
 */
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStackedWidget>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/widgets/drop_zone_widget.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/dashboard/presentation/sidebar_widgets.h"
#include "features/file_manager/presentation/file_card.h"
#include "features/file_manager/presentation/file_manager_screen.h"
#include "features/history/presentation/history_screen.h"
#include "features/page_test_support.h"
#include "support/temp_dir.h"

using namespace vorda;

namespace {

TEST(FileManagerInShell, DroppedWorkbookShowsInThePageAndTheFilesBadge)
{
    test::TempDir dir;
    test::FakeDesktop desktop;
    ProviderScope scope(ScopeOptions{.dataDirectory = dir.path()});
    // The reader builds its model from the path alone, so report.XLSX never has to exist on disk.
    // It is installed ahead of the shell so that the page works on this notifier.
    auto& workspace = scope.install(std::make_shared<WorkspaceFilesNotifier>(
        scope, [](QString path) -> QCoro::Task<ParsedFileModel> {
            co_return ParsedFileModel(path, QFileInfo(path).fileName(), 4096,
                                      {TableData(QStringLiteral("Data"), {QStringLiteral("A")}, {Row{CellValue::integer(1)}})});
        }));
    DashboardScreen shell(scope, [] {}, false);
    shell.resize(1280, 860);
    shell.show();
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isRestoring(); }));

    auto* stack = shell.findChild<QStackedWidget*>(QStringLiteral("pageStack"));
    ASSERT_NE(stack, nullptr);
    auto* page = qobject_cast<FileManagerScreen*>(stack->widget(0));
    ASSERT_NE(page, nullptr);
    EXPECT_NE(qobject_cast<HistoryScreen*>(stack->widget(5)), nullptr);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.file(QStringLiteral("report.XLSX"))),
                  QUrl::fromLocalFile(dir.file(QStringLiteral("notes.txt")))});
    auto* zone = page->findChild<DropZoneWidget*>();
    // sendEvent bypasses the platform's drag handling, so the enter event that normally precedes a
    // drop is sent by hand.
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    ASSERT_TRUE(test::waitUntil([&] { return workspace.state().fileCount() == 1 && !workspace.state().isLoading; }));

    auto* filesEntry = shell.findChild<NavEntryButton*>(QStringLiteral("navEntry0"));
    ASSERT_NE(filesEntry, nullptr);
    EXPECT_EQ(filesEntry->badgeText(), QStringLiteral("1/5"));
    int cards = 0;
    // findChildren also returns hidden cards, so visibility decides what counts.
    for (FileCard* card : page->findChildren<FileCard*>())
        cards += card->isVisibleTo(page) ? 1 : 0;
    EXPECT_EQ(cards, 1);
}

} // namespace
