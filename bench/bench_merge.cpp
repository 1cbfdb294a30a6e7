// Merge benchmarks: one merge described by a stored merge_config.json, and
// generated jobs (append with audit columns and duplicate removal; a left
// join, also timed alone from tables in memory).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include "bench.h"
#include "support/await.h"
#include "core/services/excel_service.h"
#include "core/services/storage_service.h"
#include "core/utils/run_in_turn.h"
#include "features/merge/services/merge_service.h"

using namespace vorda;

namespace {

void printResult(const ProcessResult& r)
{
    std::printf("success: %s\nmessage: %s\nrows: %lld\nduration_ms: %.1f\n", r.success ? "true" : "false",
                qPrintable(r.message), static_cast<long long>(r.rowsCount), double(r.duration.count()) / 1000.0);
    for (const QString& f : r.outputFiles)
        std::printf("output: %s\n", qPrintable(f));
}

// Reads every source: a file whose sources all use header row 1 is decoded
// once and its sheets picked by name; others sheet by sheet with their
// header row (clamped to 0..100, as the merge page does).
QList<TableData> readSources(const MergeConfig& config)
{
    ExcelService excel;
    QHash<QString, ParsedFileModel> decoded;
    QSet<QString> sheetBySheet;
    for (const SheetSourceConfig& s : config.sources)
        if (s.headerRow != 1)
            sheetBySheet.insert(s.filePath);
    QList<TableData> tables;
    for (const SheetSourceConfig& s : config.sources) {
        std::optional<TableData> t;
        if (!sheetBySheet.contains(s.filePath)) {
            if (!decoded.contains(s.filePath))
                decoded.insert(s.filePath, vorda::test::await(excel.readFile(s.filePath)));
            for (const TableData& sheet : decoded.value(s.filePath).sheets)
                if (sheet.name == s.sheetName)
                    t = sheet;
        } else {
            t = vorda::test::await(excel.readSpecificSheet(s.filePath, std::clamp(s.headerRow - 1, 0, 100), s.sheetName));
        }
        if (t)
            tables.append(*t);
        else
            std::fprintf(stderr, "skipped unreadable source: %s\n", qPrintable(s.id()));
    }
    return tables;
}

int runStored(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 2;
    }
    MergeConfig config;
    try {
        config = MergeConfig::fromJson(Json::parse(file.readAll().toStdString()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "invalid settings: %s\n", e.what());
        return 2;
    }
    QElapsedTimer t;
    t.start();
    const QList<TableData> tables = readSources(config);
    const double readS = seconds(t);
    const ProcessResult r = vorda::test::await(MergeService().executeMergeTwoSheets(config, tables));
    printResult(r);
    std::printf("read_s: %.3f\ntotal_s: %.3f\n", readS, seconds(t));
    return r.success ? 0 : 1;
}

// Free pages of every allocator arena go back to the system.
void handMemoryBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Writes and reads a block larger than the processor's last cache, so that
// what the last run touched (a small sheet 2 and its index, the inputs'
// cells) is no longer in cache: a join of any size then starts as a first
// join in the application does, long after its sheets were read. The block
// is freed at once, before the join allocates.
void leaveCachesCold()
{
    const std::vector<std::uint64_t> block(std::size_t(48) << 17, 1); // 48 MiB
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < block.size(); i += 8) // one read a cache line
        sum += block[i];
    __asm__ volatile("" : : "r"(sum)); // the reads are kept
}

QString word(std::mt19937_64& rng, int n)
{
    static const char* syllables[] = {"ka", "ri", "mo", "ta", "ne", "su", "lo", "pi", "da", "wen"};
    QString w;
    for (int i = 0; i < n; ++i)
        w += QString::fromLatin1(syllables[rng() % 10]);
    return w;
}

// Ten sheets of `rows` rows; the column order alternates so lining up by
// name matters, and every tenth row repeats an earlier row of its sheet.
QList<TableData> appendSheets(int sheets, int rows)
{
    std::mt19937_64 rng(7);
    QList<TableData> tables;
    for (int s = 0; s < sheets; ++s) {
        QList<Row> data;
        data.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            if (r % 10 == 9) {
                data.append(data.at(int(rng() % std::uint64_t(r))));
                continue;
            }
            const qint64 id = qint64(s) * rows + r;
            const QString name = word(rng, 3);
            Row row = {CellValue::integer(id), CellValue::text(name),
                       CellValue::text(name + QStringLiteral("@mail.example")),
                       CellValue::real(double(rng() % 1000000) / 100.0), CellValue::text(word(rng, 1))};
            if (s % 2)
                std::reverse(row.begin(), row.end());
            data.append(row);
        }
        QStringList headers = {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Email"), QStringLiteral("Amount"),
                               QStringLiteral("Region")};
        if (s % 2)
            std::reverse(headers.begin(), headers.end());
        tables.append(TableData(QStringLiteral("Sheet_") + QString::number(s + 1), headers, data));
    }
    return tables;
}

std::pair<TableData, TableData> joinTables(int rows1, int rows2)
{
    std::mt19937_64 rng(11);
    QList<Row> a;
    a.reserve(rows1);
    for (int r = 0; r < rows1; ++r)
        a.append({CellValue::text(QStringLiteral("C%1").arg(rng() % std::uint64_t(rows2 + rows2 / 2), 7, 10, QLatin1Char('0'))),
                  CellValue::text(word(rng, 3)), CellValue::real(double(rng() % 100000) / 10.0)});
    QList<Row> b;
    b.reserve(rows2);
    for (int r = 0; r < rows2; ++r)
        b.append({CellValue::text(QStringLiteral("C%1").arg(r, 7, 10, QLatin1Char('0'))), CellValue::text(word(rng, 2)),
                  CellValue::integer(qint64(rng() % 100))});
    return {TableData(QStringLiteral("Orders"), {QStringLiteral("Key"), QStringLiteral("Name"), QStringLiteral("Amount")}, a),
            TableData(QStringLiteral("Customers"), {QStringLiteral("Key"), QStringLiteral("City"), QStringLiteral("Score")}, b)};
}

QString writeInput(const QString& path, const QList<TableData>& tables)
{
    if (QFileInfo::exists(path))
        return path;
    return vorda::test::await(ExcelService().exportToExcelFile(path, tables));
}

int runGenerated(const QStringList& args)
{
    const QString dir = option(args, QStringLiteral("--dir"), QDir::tempPath() + QStringLiteral("/vorda_bench_merge"));
    const double scale = option(args, QStringLiteral("--scale"), QStringLiteral("1")).toDouble();
    const QString job = option(args, QStringLiteral("--job"), QStringLiteral("all"));
    QDir().mkpath(dir);
    const QString tag = QStringLiteral("_x") + QString::number(scale);

    if (job == QLatin1String("all") || job == QLatin1String("append")) {
        const int rows = int(50000 * scale);
        // Generated only when missing: freed, the generated tables would leave
        // warm pages behind for the job to reuse and count in its peak.
        const QString inputPath = dir + QStringLiteral("/append_input") + tag + QStringLiteral(".xlsx");
        const QString input = QFileInfo::exists(inputPath) ? inputPath : writeInput(inputPath, appendSheets(10, rows));
        MergeConfig config;
        config.removeDuplicates = true;
        config.outputDirectory = dir;
        config.outputFileName = QStringLiteral("append_result") + tag;
        for (int s = 1; s <= 10; ++s)
            config.sources.append({input, QFileInfo(input).fileName(), QStringLiteral("Sheet_") + QString::number(s), 1});
        // The whole job is what a user waits for: read the sources, then merge
        // and write through executeMergeTwoSheets. Its peak memory is taken
        // before the merge is timed alone, outside the job.
        QElapsedTimer t;
        t.start();
        const QList<TableData> tables = readSources(config);
        const double readS = seconds(t);
        const double readPeak = peakMemoryMiB();
        const ProcessResult r = vorda::test::await(MergeService().executeMergeTwoSheets(config, tables));
        const double wholeS = seconds(t);
        const double peak = peakMemoryMiB();
        QElapsedTimer m;
        m.start();
        const qsizetype mergedRows = MergeService()._performMerge(tables, config).rowCount();
        const double mergeS = seconds(m);
        std::printf("append 10 x %d rows: read %.2f s, merge alone %.3f s, merge+write %.2f s, whole job %.2f s, %lld rows out, peak %.0f MiB (%.0f MiB after the read)\n",
                    rows, readS, mergeS, double(r.duration.count()) / 1e6, wholeS, static_cast<long long>(mergedRows), peak,
                    readPeak);
        if (!r.success)
            std::printf("  failed: %s\n", qPrintable(r.message));
    }

    if (job == QLatin1String("all") || job == QLatin1String("join")) {
        const int rows1 = int(500000 * scale);
        const int rows2 = int(100000 * scale);
        const auto [a, b] = joinTables(rows1, rows2);
        MergeConfig config;
        config.mode = MergeMode::horizontalJoin;
        config.joinConfig.primaryKey1 = QStringLiteral("Key");
        config.joinConfig.primaryKey2 = QStringLiteral("Key");
        config.outputDirectory = dir;
        config.outputFileName = QStringLiteral("join_result") + tag;
        // The join alone, from tables in memory, twice: best of five runs,
        // each starting as a first join does, from memory handed back to the
        // system (every page of the result is faulted in afresh) and from
        // caches that hold nothing of the inputs, so every size starts alike;
        // then best of three with freed memory left to the allocator and the
        // caches as the last run left them. The allocator keeps freed pages
        // for the next run only below a threshold of its own, so the second
        // form times a small result warm and one past that size cold.
        const auto bestOf = [&](int runs, bool firstJoin, qsizetype& outRows) {
            double best = 1e9;
            for (int i = 0; i < runs; ++i) {
                if (firstJoin) {
                    leaveCachesCold();
                    handMemoryBack();
                }
                // on a pool thread, where the merge run puts it: the first
                // thread's heap grows and shrinks by other rules than the
                // rest. Waiting on the task's future would run it here
                // whenever no pool thread has taken it yet.
                QElapsedTimer j;
                j.start();
                const TableData joined = runInTurn(*QThreadPool::globalInstance(),
                                                   [&] { return MergeService()._mergeHorizontalJoin(a, b, config); });
                best = std::min(best, seconds(j));
                outRows = joined.rowCount();
            }
            return best;
        };
        qsizetype outRows = 0;
        const double cold = bestOf(5, true, outRows);
        const double warm = bestOf(3, false, outRows);
        std::printf("join in memory %d x %d rows: %.3f s (best of 5, memory handed back and caches cold before each run), %lld rows out; "
                    "%.3f s leaving freed memory to the allocator\n",
                    rows1, rows2, cold, static_cast<long long>(outRows), warm);
        if (!args.contains(QStringLiteral("--memory-only"))) {
            const QString in1 = writeInput(dir + QStringLiteral("/join_left") + tag + QStringLiteral(".xlsx"), {a});
            const QString in2 = writeInput(dir + QStringLiteral("/join_right") + tag + QStringLiteral(".xlsx"), {b});
            config.sources = {{in1, QFileInfo(in1).fileName(), a.name, 1}, {in2, QFileInfo(in2).fileName(), b.name, 1}};
            QElapsedTimer t;
            t.start();
            const QList<TableData> tables = readSources(config);
            const double readS = seconds(t);
            const ProcessResult r = vorda::test::await(MergeService().executeMergeTwoSheets(config, tables));
            std::printf("join whole job: read %.2f s, join+write %.2f s, whole job %.2f s, peak %.0f MiB\n", readS,
                        double(r.duration.count()) / 1e6, seconds(t), peakMemoryMiB());
            if (!r.success)
                std::printf("  failed: %s\n", qPrintable(r.message));
        }
        if (args.contains(QStringLiteral("--csv-for-peers"))) {
            vorda::test::await(ExcelService().exportToCsvFile(dir + QStringLiteral("/join_left") + tag + QStringLiteral(".csv"), a));
            vorda::test::await(ExcelService().exportToCsvFile(dir + QStringLiteral("/join_right") + tag + QStringLiteral(".csv"), b));
        }
    }
    return 0;
}

} // namespace

int benchMerge(const QStringList& args)
{
    const QString config = option(args, QStringLiteral("--config"));
    if (!config.isEmpty())
        return runStored(config);
    return runGenerated(args);
}
