// window FILE [--sheet N]: the whole window as main builds it (offscreen),
// timing a file from the drop to its card, then the editor to its painted grid.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <QCoroTask>

#include "bench.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/theme/font_provider.h"
#include "core/widgets/wheel_guard.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/dashboard/presentation/vorda_app.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/file_manager/presentation/file_card.h"

namespace {

using namespace vorda;

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Runs the event loop until `done` holds or the time is up; false on time-out.
// It waits for events as the application's loop does, woken every 2 ms to
// look: processEvents with a time limit never waits, and its loop would keep
// a core busy that the pool's reading threads need.
template <class Done>
bool spinUntil(Done done, int timeoutMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(2);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs what is queued now, deferred refreshes included, then one turn more.
void drain()
{
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    spinUntil([&ran] { return ran; });
    QApplication::processEvents();
}

struct PaintWatch final : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

QCoro::Task<ParsedFileModel> timedRead(WorkspaceFilesNotifier::FileReader inner, QString path,
                                       std::shared_ptr<QElapsedTimer> clock, std::shared_ptr<double> readAt)
{
    ParsedFileModel file = co_await inner(std::move(path));
    *readAt = seconds(*clock);
    co_return file;
}

} // namespace

int benchWindow(const QStringList& args)
{
    if (args.isEmpty() || !QFileInfo(args.first()).isFile()) {
        std::fprintf(stderr, "usage: vorda_bench window FILE [--sheet N]\n");
        return 2;
    }
    const QString path = QFileInfo(args.first()).absoluteFilePath();
    const int sheetIndex = option(args, QStringLiteral("--sheet"), QStringLiteral("0")).toInt();

    // What main does before the window, but the desktop's file dialogs.
    QApplication::setApplicationName(QStringLiteral("Vorda"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    FontProvider::registerFonts();
    WheelGuard::install();

    QTemporaryDir data;
    ProviderScope scope(ScopeOptions{.dataDirectory = data.path()});
    // The production reader, timed where the read ends (before anything on the interface thread).
    auto clock = std::make_shared<QElapsedTimer>();
    auto readAt = std::make_shared<double>(0);
    WorkspaceFilesNotifier::FileReader production = WorkspaceFilesNotifier::excelServiceReader();
    auto& workspace = scope.install(std::make_shared<WorkspaceFilesNotifier>(
        scope, [production, clock, readAt](QString file) { return timedRead(production, std::move(file), clock, readAt); }));

    VordaApp window(scope);
    window.resize(1280, 800);
    window.show();
    spinUntil([&] { return !workspace.isRestoring() && window.dashboard()->settingsLoaded(); });
    window.dashboard()->_navigateToTab(0);
    drain();
    const double idleMiB = residentMiB();

    // The file manager's page is painted with the new card.
    PaintWatch pagePaints;
    QWidget* page = window.findChild<QWidget*>(QStringLiteral("fileManagerContent"));
    if (page)
        page->installEventFilter(&pagePaints);
    std::optional<double> stateAt;
    std::optional<double> cardPaintAt;
    QObject context;
    // Connected after every page, so it runs once the pages have taken the new state.
    QObject::connect(&workspace, &NotifierBase::stateChanged, &context, [&] {
        if (!stateAt && workspace.state().hasFiles() && !workspace.state().isLoading) {
            stateAt = seconds(*clock);
            // The page may paint in the same turn of the event loop.
            pagePaints.painted = false;
        }
    });
    clock->start();
    workspace.addFiles({path}, false);
    if (!spinUntil([&] { return stateAt.has_value(); })) {
        std::printf("the file never arrived\n");
        return 1;
    }
    if (page && spinUntil([&] { return pagePaints.painted; }, 10000))
        cardPaintAt = seconds(*clock);
    if (workspace.state().errorMessage) {
        std::printf("%s\n", qPrintable(*workspace.state().errorMessage));
        return 1;
    }
    drain();
    const double cardAt = seconds(*clock);
    // What the pages started in the background for the new file (header detection) ends too.
    spinUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
    drain();
    const double settledAt = seconds(*clock);
    const double loadedMiB = residentMiB();
    const double loadedPeak = peakMemoryMiB();

    const QList<FileCard*> cards = window.findChildren<FileCard*>();
    FileCard* card = cards.isEmpty() ? nullptr : cards.first();
    if (!card || card->visibleChips().size() <= sheetIndex) {
        std::printf("no card or sheet %d on it\n", sheetIndex);
        return 1;
    }
    QElapsedTimer editor;
    editor.start();
    card->visibleChips().at(sheetIndex)->click();
    ExcelEditorDialog* dialog = nullptr;
    spinUntil([&] { return (dialog = window.findChild<ExcelEditorDialog*>()) != nullptr; });
    const double builtAt = seconds(editor);
    PaintWatch paints;
    dialog->gridView()->viewport()->installEventFilter(&paints);
    dialog->gridView()->viewport()->update();
    if (!spinUntil([&] { return paints.painted; })) {
        std::printf("the grid never painted\n");
        return 1;
    }
    const double gridAt = seconds(editor);
    drain();
    const double openMiB = residentMiB();

    std::printf("%s: %lld rows\n", qPrintable(QFileInfo(path).fileName()),
                static_cast<long long>(workspace.state().files.value(0).totalRows()));
    std::printf("  read in the window     %7.3f s\n", *readAt);
    std::printf("  card state             %7.3f s  (+%.3f s after the read)\n", *stateAt, *stateAt - *readAt);
    if (cardPaintAt)
        std::printf("  card painted           %7.3f s  (+%.3f s after the read)\n", *cardPaintAt, *cardPaintAt - *readAt);
    std::printf("  card, pages idle       %7.3f s  (+%.3f s after the read)\n", cardAt, cardAt - *readAt);
    std::printf("  background work done   %7.3f s\n", settledAt);
    std::printf("  editor built           %7.3f s\n", builtAt);
    std::printf("  grid painted           %7.3f s\n", gridAt);
    std::printf("  resident: idle %.0f MiB, loaded %.0f MiB (peak %.0f), editor open %.0f MiB; peak %.0f MiB\n", idleMiB,
                loadedMiB, loadedPeak, openMiB, peakMemoryMiB());
    std::fflush(stdout);
    static_cast<QDialog*>(dialog)->reject();
    drain();
    return 0;
}
