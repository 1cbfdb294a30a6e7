/*
 * Times certificate generation two ways on the same synthetic rows: by calling the PDF service
 * directly, and by clicking the export button of the real screen. The notifier is the shared
 * state: the direct run takes its rows, configuration and template from it, and the page run finds
 * its output folder there. During the page run, a timer, a signal connection and an event filter
 * record how well the event loop keeps up. Output goes below a temporary directory, and the
 * figures are printed per round with a best-of line at the end.
 */
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include "bench.h"
#include "core/providers/provider_scope.h"
#include "features/certificate/presentation/certificate_screen.h"
#include "features/certificate/presentation/widgets/generator/certificate_data_mapping_panel.h"
#include "features/certificate/providers/certificate_provider.h"
#include "features/certificate/services/certificate_pdf_service.h"

namespace {

using namespace vorda;

// Rows are told apart by their running number, since the ten first names repeat: i = 0 gives
// "Rizal Peserta 1" with number 0001 and "Cum Laude", i = 10 gives "Rizal Peserta 11" with 0011.
// Nothing is written to path; it is only recorded in the models.
SheetReference makeSheet(int count, const QString& path)
{
    static const char* const first[] = {"Rizal", "Siti", "Budi", "Agus", "Dewi", "Putri", "Eko", "Fajar", "Gita", "Hendra"};
    QList<Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows.append(Row{CellValue::text(QString::fromLatin1(first[i % 10]) + QStringLiteral(" Peserta ") + QString::number(i + 1)),
                        CellValue::text(QStringLiteral("%1/VDA/III/2026").arg(i + 1, 4, 10, QChar(u'0'))),
                        CellValue::text(i % 3 ? QStringLiteral("Sangat Memuaskan") : QStringLiteral("Cum Laude")),
                        CellValue::text(QStringLiteral("12 Maret 2026"))});
    }
    const QStringList headers{QStringLiteral("Nama"), QStringLiteral("Nomor_Sertifikat"), QStringLiteral("Predikat"),
                              QStringLiteral("Tanggal")};
    TableData sheet(QStringLiteral("Peserta"), headers, rows, path);
    return SheetReference{ParsedFileModel(path, QStringLiteral("peserta.xlsx"), 0, {sheet}), sheet};
}

// The arguments are taken by value so the coroutine owns them across its suspension. ok is a
// reference, so the caller's variable must live until the task ends.
QCoro::Task<void> bareRun(QList<CertificateRowValues> rows, CertificateExportConfig config, CertificateTemplate templ, bool& ok)
{
    CertificatePdfService service;
    auto task = service.exportCertificates(std::move(rows), std::nullopt, std::move(config),
                                           CertificatePdfService::ProgressCallback(), std::move(templ));
    ok = (co_await std::move(task)).success;
}

// Counts the paints of one widget.
struct PaintCounter final : QObject {
    int paints = 0;
    // Returning false passes the event on, so counting does not stop the widget from painting.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

int benchGenerator(const QStringList& args)
{
    const int count = option(args, QStringLiteral("--rows"), QStringLiteral("1000")).toInt();
    // Text that is not a number converts to 0, so the lower bound keeps at least one round and the
    // best times get real values.
    const int rounds = std::max(1, option(args, QStringLiteral("--rounds"), QStringLiteral("2")).toInt());
    QTemporaryDir data;
    ProviderScope scope(ScopeOptions{.dataDirectory = data.path()});
    CertificateNotifier& notifier = certificateProvider(scope);
    notifier.setSelectedSheet(makeSheet(count, QDir(data.path()).filePath(QStringLiteral("peserta.xlsx"))));

    CertificateScreen screen(scope, {});
    screen.resize(1440, 900);
    notifier.setActiveTab(1);
    screen.show();
    QApplication::processEvents();
    auto* panel = screen.findChild<CertificateDataMappingPanel*>();

    double bestBare = 1e9;
    double bestPage = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const QString bareDir = QDir(data.path()).filePath(QStringLiteral("bare_%1").arg(round));
        const QString pageDir = QDir(data.path()).filePath(QStringLiteral("page_%1").arg(round));
        QDir().mkpath(bareDir);
        QDir().mkpath(pageDir);

        // Only the output folder differs from the notifier's configuration, which keeps the two
        // runs comparable.
        CertificateExportConfig config = notifier.state().exportConfig.copyWith({.outputDirectory = bareDir});
        bool ok = false;
        QElapsedTimer bare;
        bare.start();
        // Blocks here until the coroutine is done, so ok is set before it is printed.
        QCoro::waitFor(bareRun(notifier.getAvailableDataRows(), config, notifier.state().template_, ok));
        const double bareSeconds = seconds(bare);
        bestBare = std::min(bestBare, bareSeconds);

        notifier.setExportConfig(notifier.state().exportConfig.copyWith({.outputDirectory = pageDir}));
        int changes = 0;
        // Both connections are tied to this object and end with it, so a round's handlers do not
        // fire in the next one.
        QObject context;
        QObject::connect(&notifier, &NotifierBase::stateChanged, &context, [&] { ++changes; });
        // The longest the event loop went without serving a 1 ms timer.
        QElapsedTimer sinceTick;
        double worstGapMs = 0;
        QTimer ticker;
        ticker.setInterval(1);
        // If something holds the event loop for 80 ms, the next tick comes late and the gap reads
        // about 80.
        QObject::connect(&ticker, &QTimer::timeout, &context, [&] {
            worstGapMs = std::max(worstGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        PaintCounter paints;
        QElapsedTimer page;
        page.start();
        sinceTick.start();
        ticker.start();
        panel->exportButton()->click();
        bool counting = false;
        // The filter goes in on the first pass that finds a dialog, so earlier paints are not
        // counted. Waiting for events cannot stall the loop check, because the ticker keeps waking
        // it.
        while (panel->isRunInFlight()) {
            if (!counting && panel->exportDialog()) {
                panel->exportDialog()->installEventFilter(&paints);
                counting = true;
            }
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        const double pageSeconds = seconds(page);
        ticker.stop();
        bestPage = std::min(bestPage, pageSeconds);
        const bool pageOk = notifier.state().exportResult && notifier.state().exportResult->success;
        // The percentage is the page run's extra time: 1.2 s against 1.0 s prints +20.0 %.
        std::printf("round %d: %d rows  bare service %.3f s (%s)  page run %.3f s (%s)  %+.1f %%\n", round + 1, count,
                    bareSeconds, ok ? "ok" : "FAILED", pageSeconds, pageOk ? "ok" : "FAILED",
                    (pageSeconds / bareSeconds - 1) * 100);
        std::printf("  state changes %d, dialog paints %d, longest event-loop gap %.1f ms\n", changes, paints.paints,
                    worstGapMs);
        if (panel->exportDialog())
            panel->exportDialog()->accept();
        QApplication::processEvents();
    }
    // The two best times are picked separately and may come from different rounds.
    std::printf("best: bare %.3f s, page %.3f s, %+.1f %%\n", bestBare, bestPage, (bestPage / bestBare - 1) * 100);
    return 0;
}
