// The merge notifier run headless, as the Merge page drives it: sources added
// without waiting, a setting changed (the preview memo hit and missed), and a
// full run through executeMerge next to the bare engine on the same tables.
#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

#include <QCoroTask>
#include <QCoroTimer>

#include "bench.h"
#include "core/providers/provider_scope.h"
#include "features/merge/providers/merge_two_sheets_provider.h"
#include "features/merge/services/merge_service.h"

using namespace vorda;

namespace {

// Each call draws n numbers from the shared generator, so adding or moving a call changes all data
// generated after it.
QString syllables(std::mt19937_64& rng, int n)
{
    static const char* parts[] = {"ka", "ri", "mo", "ta", "ne", "su", "lo", "pi", "da", "wen"};
    QString w;
    for (int i = 0; i < n; ++i)
        w += QString::fromLatin1(parts[rng() % 10]);
    return w;
}

// The seed depends on the index, so each sheet gets its own names yet is the same on every run.
// IDs continue from sheet to sheet: with 50,000 rows, index 2 holds 100000 to 149999, so no two
// rows of the set are equal.
TableData stackSheet(int index, int rows, const QString& path)
{
    std::mt19937_64 rng(7 + index);
    QList<Row> data;
    data.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const QString name = syllables(rng, 3);
        data.append({CellValue::integer(qint64(index) * rows + r), CellValue::text(name),
                     CellValue::text(name + QStringLiteral("@mail.example")),
                     CellValue::real(double(rng() % 1000000) / 100.0), CellValue::text(syllables(rng, 1))});
    }
    return TableData(QStringLiteral("Sheet_") + QString::number(index + 1),
                     {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Email"), QStringLiteral("Amount"),
                      QStringLiteral("Region")},
                     data, path);
}

// A sequential sheet has each key from 0 to rows - 1 once and ignores keySpace; otherwise keys are
// drawn at random below keySpace, with repeats, and keySpace must be positive. Keys are padded to
// seven digits, so 42 becomes C0000042 on both sides and the texts match.
TableData keyedSheet(const QString& name, int rows, int keySpace, bool sequential, const QString& path)
{
    std::mt19937_64 rng(11);
    QList<Row> data;
    data.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const int key = sequential ? r : int(rng() % std::uint64_t(keySpace));
        data.append({CellValue::text(QStringLiteral("C%1").arg(key, 7, 10, QLatin1Char('0'))), CellValue::text(syllables(rng, 2)),
                     CellValue::integer(qint64(rng() % 100))});
    }
    return TableData(name, {QStringLiteral("Key"), sequential ? QStringLiteral("City") : QStringLiteral("Name"),
                            sequential ? QStringLiteral("Score") : QStringLiteral("Amount")},
                     data, path);
}

// Hands out tables held in memory, one turn of the event loop later, so the
// figures are the notifier's own and not the workbook reader's.
struct MemoryReader {
    // File path, then sheet name, then the table.
    QHash<QString, QHash<QString, TableData>> tables;
    MergeTwoSheetsNotifier::SourceReader reader()
    {
        // The returned function keeps a pointer to this object, so the MemoryReader must outlive
        // the notifier that holds it. runCase declares it before the scope for that reason: locals
        // are destroyed in reverse order.
        return [this](QString path, QList<SheetRequest> requests) { return read(this, path, requests); };
    }
    // A static coroutine with its arguments by value: they are copied into the coroutine's frame
    // and stay valid after the suspension, while a lambda's captures would be lost with the lambda
    // object.
    static QCoro::Task<QList<std::optional<TableData>>> read(MemoryReader* self, QString path, QList<SheetRequest> requests)
    {
        QTimer later;
        later.setSingleShot(true);
        later.start(0);
        co_await later;
        QList<std::optional<TableData>> out;
        // One answer per request, in the order of the requests, with an empty optional for a sheet
        // that is not held.
        for (const SheetRequest& r : requests)
            out.append(self->tables.value(path).contains(r.sheetName)
                           ? std::optional<TableData>(self->tables.value(path).value(r.sheetName))
                           : std::nullopt);
        co_return out;
    }
};

// Runs the event loop (sleeping between events, as the window does) until the
// condition holds; gives the longest stall of a 5 ms tick meanwhile, in ms.
double waitFor(const std::function<bool()>& done)
{
    // Work that finished synchronously returns here without entering the loop, and so reports no
    // stall.
    if (done())
        return 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QElapsedTimer gap;
    gap.start();
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // A late tick means the loop was blocked: a gap of 45 ms between ticks counts as a stall
        // of 40. It is recorded before the condition is checked, so the stretch that completed the
        // work is included.
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6 - 5.0);
        gap.restart();
        // The condition is looked at only on a tick, so times measured around this function can
        // run up to about 5 ms past the real end.
        if (done())
            loop.quit();
    });
    tick.start();
    loop.exec();
    return std::max(0.0, longest);
}

bool settled(const MergeTwoSheetsNotifier& n)
{
    return !n.isRestoring() && !n.state().isLoadingPreview && !n.isPreviewPending();
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Takes one notifier through loading, a memo hit, a memo miss and three full runs, each step
// starting from the state the last one left. Every input must carry a sourcePath, as it is
// dereferenced unchecked and serves as the key into the memory reader.
void runCase(const char* label, MergeMode mode, const QList<TableData>& inputs, const QString& dir)
{
    QDir().mkpath(dir);
    MemoryReader memory;
    QList<SheetSourceConfig> sources;
    for (const TableData& t : inputs) {
        const QString path = *t.sourcePath;
        QFile placeholder(path);
        // Puts a one-byte file at the path if none is there. Its content does not matter, since
        // the tables come from the memory reader.
        if (!placeholder.exists() && placeholder.open(QIODevice::WriteOnly))
            placeholder.write("x");
        memory.tables[path].insert(t.name, t);
        sources.append(SheetSourceConfig{path, QFileInfo(path).fileName(), t.name, 1});
    }
    // a fresh settings folder: a saved merge_config.json would be restored first
    QDir(dir + QStringLiteral("/data")).removeRecursively();
    ProviderScope scope(ScopeOptions{.dataDirectory = dir + QStringLiteral("/data")});
    auto& notifier = scope.install(std::make_shared<MergeTwoSheetsNotifier>(scope, memory.reader()));
    waitFor([&] { return settled(notifier); });
    // Copied only after the notifier has settled, so that the settings below are laid over a
    // finished restore.
    MergeConfig start = notifier.state().config;
    start.mode = mode;
    start.outputDirectory = dir;
    start.joinConfig.primaryKey1 = QStringLiteral("Key");
    start.joinConfig.primaryKey2 = QStringLiteral("Key");
    notifier.updateConfig(start);

    QElapsedTimer t;
    t.start();
    // The calls follow one another without the event loop running in between, so the sources pile
    // up as they would from quick clicks.
    for (const SheetSourceConfig& s : sources)
        notifier.addSourceSheet(s);
    const double loadStall = waitFor([&] { return settled(notifier); });
    const double loadMs = ms(t);

    // a memo hit: only the file name changes
    t.restart();
    notifier.updateConfig(notifier.state().config.copyWith({.outputFileName = QStringLiteral("bench_notifier_result")}));
    waitFor([&] { return settled(notifier); });
    const double hitMs = ms(t);

    // a memo miss: a setting that shapes the result
    t.restart();
    // Each mode changes a setting of its own. The change stays in the config, so the full runs
    // below use it as well.
    if (mode == MergeMode::horizontalJoin)
        notifier.updateJoinConfig(notifier.state().config.joinConfig.copyWith({.joinType = JoinType::innerJoin}));
    else
        notifier.updateConfig(notifier.state().config.copyWith({.addSourceSheetColumn = false}));
    const double missStall = waitFor([&] { return settled(notifier); });
    const double missMs = ms(t);

    // the run through the notifier and the bare engine, alternating, best of three
    double notifierRunMs = 1e12;
    // Starts far above any real time, so the first round always replaces it.
    double bareMs = 1e12;
    double runStall = 0;
    ProcessResult r;
    ProcessResult bare;
    for (int round = 0; round < 3; ++round) {
        // The wait below ends on the presence of a result, so the one from the round before has to
        // be cleared first.
        notifier.resetResult();
        t.restart();
        // The task is kept but not awaited: waitFor runs the event loop instead, which is how
        // stalls during the merge get measured.
        auto running = notifier.executeMerge();
        runStall = std::max(runStall, waitFor([&] {
            return notifier.state().lastResult.has_value() && !notifier.state().isProcessing;
        }));
        notifierRunMs = std::min(notifierRunMs, ms(t));
        r = *notifier.state().lastResult;
        // Config and tables are fetched before the clock restarts, so the bare figure covers the
        // engine alone, on the same input the notifier had.
        const MergeConfig config = notifier.state().config;
        const QList<TableData> tables = notifier.state().mergeTables();
        t.restart();
        // QCoro's own waitFor, not the one above: it blocks here until the task finishes and
        // returns its result, without measuring stalls.
        bare = QCoro::waitFor(MergeService().executeMergeTwoSheets(config, tables));
        bareMs = std::min(bareMs, ms(t));
    }

    std::printf("%s\n", label);
    std::printf("  load (sources added without waiting, tables applied, preview built): %.1f ms, longest loop stall %.1f ms\n",
                loadMs, loadStall);
    std::printf("  preview after a file-name change (memo hit): %.2f ms\n", hitMs);
    std::printf("  preview after a shaping change (memo miss): %.1f ms, longest loop stall %.1f ms, preview rows %lld\n", missMs,
                missStall, static_cast<long long>(notifier.state().previewTable ? notifier.state().previewTable->rowCount() : 0));
    std::printf("  executeMerge through the notifier (best of 3): %.0f ms (%s, %lld rows), longest loop stall %.1f ms\n", notifierRunMs,
                r.success ? "ok" : qPrintable(r.message), static_cast<long long>(r.rowsCount), runStall);
    // A ratio of 1.05 means the notifier adds 5 percent to the engine's time.
    std::printf("  bare engine executeMergeTwoSheets (best of 3): %.0f ms (%s); notifier / bare = %.2f\n", bareMs,
                bare.success ? "ok" : qPrintable(bare.message), notifierRunMs / bareMs);
    // The peak belongs to the whole process, so when both jobs run, the join's figure can't be
    // lower than the append's; --job gives each its own.
    std::printf("  peak %.0f MiB\n", peakMemoryMiB());
}

} // namespace

int benchMergeNotifier(const QStringList& args)
{
    const QString dir = option(args, QStringLiteral("--dir"), QDir::tempPath() + QStringLiteral("/vorda_bench_notifier"));
    const double scale = option(args, QStringLiteral("--scale"), QStringLiteral("1")).toDouble();
    const QString job = option(args, QStringLiteral("--job"), QStringLiteral("all"));
    if (job == QLatin1String("all") || job == QLatin1String("append")) {
        const int rows = int(50000 * scale);
        QList<TableData> sheets;
        // All ten sheets share one path, so they act as ten sheets of a single workbook.
        for (int s = 0; s < 10; ++s)
            sheets.append(stackSheet(s, rows, dir + QStringLiteral("/append/source.xlsx")));
        runCase(qPrintable(QStringLiteral("append 10 x %1 rows").arg(rows)), MergeMode::append, sheets,
                dir + QStringLiteral("/append"));
    }
    if (job == QLatin1String("all") || job == QLatin1String("join")) {
        const int rows1 = int(500000 * scale);
        const int rows2 = int(100000 * scale);
        // Order keys are drawn from a space half as large again as the customers: at scale 1, from
        // 150,000 keys of which 100,000 exist, so about a third of the orders find no match.
        const QList<TableData> sides{
            keyedSheet(QStringLiteral("Orders"), rows1, rows2 + rows2 / 2, false, dir + QStringLiteral("/join/left.xlsx")),
            keyedSheet(QStringLiteral("Customers"), rows2, rows2, true, dir + QStringLiteral("/join/right.xlsx"))};
        runCase(qPrintable(QStringLiteral("left join %1 x %2 rows").arg(rows1).arg(rows2)), MergeMode::horizontalJoin, sides,
                dir + QStringLiteral("/join"));
    }
    return 0;
}
