// Split benchmarks: one split described by a stored split_config.json
// ({"selectedSource", "config"}), and a generated split of 100,000 rows by a
// column of about 1,000 values into separate workbooks and into one archive.
#include <algorithm>
#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>


#include "bench.h"
#include "core/models/sheet_source_config.h"
#include "core/providers/provider_scope.h"
#include "core/services/excel_service.h"
#include "core/services/storage_service.h"
#include "features/split/providers/split_provider.h"
#include "features/split/services/split_service.h"
#include "support/await.h"

using namespace vorda;

namespace {

// The duration counts microseconds, so 2500 prints as 2.5 ms.
void printResult(const ProcessResult& r)
{
    std::printf("success: %s\nmessage: %s\nrows: %lld\nfiles: %lld\nduration_ms: %.1f\n", r.success ? "true" : "false",
                qPrintable(r.message), static_cast<long long>(r.rowsCount), static_cast<long long>(r.outputFiles.size()),
                double(r.duration.count()) / 1000.0);
}

// Returns 2 when the settings cannot be used, 1 when reading or splitting fails and 0 on success.
int runStored(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 2;
    }
    SheetSourceConfig source;
    SplitConfig config;
    try {
        const Json json = Json::parse(file.readAll().toStdString());
        // The source is required, while a missing config leaves the default SplitConfig in place.
        if (!json.contains("selectedSource") || !json["selectedSource"].is_object()) {
            std::fprintf(stderr, "no selectedSource in %s\n", qPrintable(path));
            return 2;
        }
        source = SheetSourceConfig::fromJson(json["selectedSource"]);
        if (json.contains("config") && json["config"].is_object())
            config = SplitConfig::fromJson(json["config"]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "invalid settings: %s\n", e.what());
        return 2;
    }
    ExcelService excel;
    QElapsedTimer t;
    t.start();
    std::optional<ParsedFileModel> parsed;
    // Only this mode reads the whole workbook. In the others parsed stays empty, and executeSplit
    // gets just the one sheet.
    if (config.mode == SplitMode::byWorkbookSheets) {
        try {
            parsed = vorda::test::await(excel.readFile(source.filePath));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    // headerRow counts from 1 and the reader takes an index from 0, held within 0 to 100: 1 gives
    // 0, 0 also gives 0 and 250 gives 100.
    const std::optional<TableData> table =
        vorda::test::await(excel.readSpecificSheet(source.filePath, std::clamp(source.headerRow - 1, 0, 100), source.sheetName));
    if (!table) {
        std::fprintf(stderr, "cannot read sheet %s\n", qPrintable(source.id()));
        return 1;
    }
    // Covers the sheet and, when it was read, the whole workbook. The timer runs on, so total_s
    // includes this time.
    const double readS = seconds(t);
    const ProcessResult r = vorda::test::await(SplitService().executeSplit(config, parsed, *table));
    printResult(r);
    std::printf("read_s: %.3f\ntotal_s: %.3f\n", readS, seconds(t));
    return r.success ? 0 : 1;
}

// The fixed seed gives the same table for the same arguments on every run. categories is a
// divisor, so it must be above zero; it is also only an upper limit, as a short table may not draw
// every name.
TableData categoryTable(int rows, int categories)
{
    std::mt19937_64 rng(5);
    QList<Row> data;
    data.reserve(rows);
    // Braces evaluate from left to right, so each row draws its category, item and price in that
    // order; moving a column changes the data. A price draw of 12345 becomes 123.45.
    for (int r = 0; r < rows; ++r)
        data.append({CellValue::integer(r), CellValue::text(QStringLiteral("Cat_") + QString::number(rng() % std::uint64_t(categories))),
                     CellValue::text(QStringLiteral("Item %1").arg(rng() % 50000)), CellValue::real(double(rng() % 100000) / 100.0),
                     CellValue::text(QStringLiteral("Note %1").arg(r % 97))});
    return TableData(QStringLiteral("Data"),
                     {QStringLiteral("No"), QStringLiteral("Category"), QStringLiteral("Item"), QStringLiteral("Price"),
                      QStringLiteral("Note")},
                     data);
}

// Runs the same split once for each output mode, reading the sheet again each time so that every
// job's time is complete.
int runGenerated(const QStringList& args)
{
    const QString dir = option(args, QStringLiteral("--dir"), QDir::tempPath() + QStringLiteral("/vorda_bench_split"));
    const double scale = option(args, QStringLiteral("--scale"), QStringLiteral("1")).toDouble();
    const int rows = int(100000 * scale);
    // Part of the file names, so each scale keeps its own input and outputs: 0.5 gives 50,000 rows
    // and the tag _x0.5.
    const QString tag = QStringLiteral("_x") + QString::number(scale);
    QDir().mkpath(dir);
    const QString input = dir + QStringLiteral("/split_input") + tag + QStringLiteral(".xlsx");
    // An input from an earlier run is used again. After a change to categoryTable the old file
    // must be deleted, or the benchmark still measures the old data. Writing it is not part of any
    // time printed.
    if (!QFileInfo::exists(input))
        vorda::test::await(ExcelService().exportToExcelFile(input, {categoryTable(rows, 1000)}));

    struct Job {
        const char* label;
        SplitOutputMode mode;
    };
    for (const Job& job : {Job{"separate workbooks", SplitOutputMode::separateXlsx}, Job{"one ZIP of CSV files", SplitOutputMode::zipCsv},
                           Job{"one ZIP of workbooks", SplitOutputMode::zipXlsx}}) {
        const QString out = dir + QStringLiteral("/out_") + QString::fromLatin1(name(job.mode).toLatin1()) + tag;
        // Starts each job with an empty directory, so no output of an earlier run is left among
        // the new files.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        SplitConfig config;
        config.splitColumnName = QStringLiteral("Category");
        config.outputMode = job.mode;
        config.outputDirectory = out;
        QElapsedTimer t;
        t.start();
        // The sheet name must match the one categoryTable gives its table.
        const std::optional<TableData> table = vorda::test::await(ExcelService().readSpecificSheet(input, 0, QStringLiteral("Data")));
        if (!table) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(input));
            return 1;
        }
        const double readS = seconds(t);
        QElapsedTimer c;
        c.start();
        // An extra cut, just to time it apart from the writing. It also counts in the whole job,
        // since t keeps running, and parts stays in memory during executeSplit, so the peak
        // includes it.
        const SplitOutputMap parts = SplitService()._splitByColumnValue(*table, config);
        const double cutS = seconds(c);
        const ProcessResult r = vorda::test::await(SplitService().executeSplit(config, std::nullopt, *table));
        std::printf("split %d rows into %s: read %.2f s, cut alone %.3f s, cut+write %.2f s, whole job %.2f s, %lld parts, peak %.0f MiB\n",
                    rows, job.label, readS, cutS, double(r.duration.count()) / 1e6, seconds(t),
                    static_cast<long long>(parts.size()), peakMemoryMiB());
        // A failed split is reported and the next mode still runs; an input that cannot be read
        // ends the benchmark.
        if (!r.success)
            std::printf("  failed: %s\n", qPrintable(r.message));
    }
    return 0;
}

// The split page's notifier without a window: select a generated sheet, let it
// analyse, toggle a category, split into one ZIP of CSV files; then the bare
// engine on the same table for comparison.
QCoro::Task<std::optional<TableData>> generatedSheet(TableData table)
{
    // The parameter is taken by value, so the coroutine owns its table and does not depend on the
    // caller's.
    co_return table;
}

// Stands in for the file reader with a model that keeps the path but holds no tables.
QCoro::Task<ParsedFileModel> noFile(QString path)
{
    co_return ParsedFileModel(path, QStringLiteral("generated.xlsx"), 0, {});
}

int runNotifier(const QStringList& args)
{
    const QString dir = option(args, QStringLiteral("--dir"), QDir::tempPath() + QStringLiteral("/vorda_bench_split_notifier"));
    const int rows = option(args, QStringLiteral("--rows"), QStringLiteral("1000000")).toInt();
    const int categories = option(args, QStringLiteral("--categories"), QStringLiteral("10000")).toInt();
    // Everything under this directory is deleted, so --dir must not point at files to be kept. It
    // also means the notifier finds no stored state from an earlier run.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + QStringLiteral("/data"));
    QDir().mkpath(dir + QStringLiteral("/out_notifier"));
    QDir().mkpath(dir + QStringLiteral("/out_engine"));
    const TableData table = categoryTable(rows, categories);

    ProviderScope scope(ScopeOptions{.dataDirectory = dir + QStringLiteral("/data")});
    // Both readers are replaced, so the times hold no workbook parsing, and the path in source
    // below names a file that is never written.
    SplitSourceReader reader;
    reader.readFile = [](QString path) { return noFile(std::move(path)); };
    reader.readSheet = [table](QString, int, QString) { return generatedSheet(table); };
    auto& notifier = scope.install(std::make_shared<SplitNotifier>(scope, reader));
    // Restoring needs the event loop, so events are processed until it ends, before any state is
    // set.
    while (notifier.isRestoring())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    notifier.setOutputDirectory(dir + QStringLiteral("/out_notifier"));

    const SheetSourceConfig source{dir + QStringLiteral("/generated.xlsx"), QStringLiteral("generated.xlsx"), QStringLiteral("Data"), 1};
    QElapsedTimer t;
    t.start();
    test::await(notifier.selectSourceSheet(source, SelectSourceOptions{.sourceFile = ParsedFileModel(source.filePath, source.fileName, 0, {table}),
                                                                          .targetColumn = QStringLiteral("Category")}));
    const double analyseS = seconds(t);
    // Read after the analysis has finished; it can be below the number asked for when the table is
    // short.
    const qsizetype found = notifier.state().categories.size();

    // The loop takes the first 20 categories by index, so the table must contain at least that
    // many.
    constexpr int kToggles = 20;
    t.restart();
    // Even indexes are switched off and odd ones on. With 20 toggles in 0.05 s, the mean is 2.5
    // ms.
    for (int i = 0; i < kToggles; ++i)
        notifier.toggleCategorySelection(notifier.state().categories.at(i).categoryName, i % 2 == 1);
    const double toggleMs = seconds(t) * 1000.0 / kToggles;
    // Pending saves finish here, outside both the toggle time and the split time. Selecting
    // everything again then undoes the toggles, so the split covers all categories.
    test::await(notifier.flushPersist());
    notifier.selectAllCategories(true);

    notifier.updateConfig(notifier.state().config.copyWith({.outputMode = SplitOutputMode::zipCsv}));
    t.restart();
    const ProcessResult viaNotifier = test::await(notifier.executeSplit());
    const double notifierS = seconds(t);

    // Copied after the notifier's run, with only the directory changed, so both splits have the
    // same settings and do not write over each other.
    SplitConfig bare = notifier.state().config;
    bare.outputDirectory = dir + QStringLiteral("/out_engine");
    t.restart();
    const ProcessResult viaEngine = test::await(SplitService().executeSplit(bare, std::nullopt, table));
    const double engineS = seconds(t);

    // The percentage is the notifier's extra time over the engine's: 2.2 s against 2.0 s prints
    // +10.0 %.
    std::printf("split notifier, %d rows, %lld categories: analysis %.3f s, toggle %.2f ms (mean of %d), "
                "ZIP of CSV through the notifier %.2f s, bare engine %.2f s (%+.1f %%), peak %.0f MiB\n",
                rows, static_cast<long long>(found), analyseS, toggleMs, kToggles, notifierS, engineS,
                engineS > 0 ? (notifierS / engineS - 1.0) * 100.0 : 0.0, peakMemoryMiB());
    if (!viaNotifier.success || !viaEngine.success)
        std::printf("  failed: %s / %s\n", qPrintable(viaNotifier.message), qPrintable(viaEngine.message));
    return viaNotifier.success && viaEngine.success ? 0 : 1;
}

} // namespace

// A stored configuration takes precedence over --notifier, and without either the generated split
// runs.
int benchSplit(const QStringList& args)
{
    const QString config = option(args, QStringLiteral("--config"));
    if (!config.isEmpty())
        return runStored(config);
    if (args.contains(QStringLiteral("--notifier")))
        return runNotifier(args);
    return runGenerated(args);
}
