/*
 * Drives splitting a spreadsheet table into parts: it loads a chosen sheet, groups its rows by a
 * column, runs the split and records the outcome in history. Choosing a source reads the workbook
 * and sheet, picks a split column and analyses it on a worker thread. Later setting changes go
 * through one setter that stores the config, renews the groups when needed and schedules a delayed
 * write. Work that suspends is guarded by counters, so a result lands only if no newer selection
 * or analysis has begun, and by a QPointer, because the notifier may be destroyed meanwhile.
 * Construction starts restoring the saved source and config, and a signal marks the end of that.
 */
#include "features/split/providers/split_provider.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <QDateTime>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "core/providers/provider_scope.h"
#include "core/services/excel_service.h"
#include "core/utils/file_dialogs.h"
#include "core/utils/vorda_error.h"
#include "features/history/services/history_service.h"
#include "features/split/services/split_service.h"

namespace vorda {

const QString SplitNotifier::configFileName = QStringLiteral("split_config.json");

namespace {

// A config whose output name still equals this counts as not named by the user, so loading a sheet
// may replace it.
const QString kDefaultOutputName = QStringLiteral("Split_Output");

// Plain functions, not capturing lambdas: the service lives in the frame.
QCoro::Task<ParsedFileModel> readFileWith(std::shared_ptr<const ExcelService> service, QString path)
{
    // The shared pointer is a parameter, so it is kept in the coroutine frame and the service
    // outlives the read even if the reader that started it is gone.
    co_return co_await service->readFile(std::move(path));
}

QCoro::Task<std::optional<TableData>> readSheetWith(std::shared_ptr<const ExcelService> service, QString path,
                                                    int headerRowIndex, QString sheetName)
{
    co_return co_await service->readSpecificSheet(std::move(path), headerRowIndex, std::move(sheetName));
}

// What the worker hands back. An exception becomes the flag, which tells an analysis that failed
// apart from one that found no groups; both have an empty list.
struct AnalysisOutcome {
    QList<SplitCategorySummary> categories;
    bool failed = false;
};

// Runs on a worker thread and touches no notifier state. The column is passed apart from the
// config because a sheet load analyses a column that is not yet stored in its config.
AnalysisOutcome analyse(const TableData& table, const SplitConfig& config, const QString& column)
{
    AnalysisOutcome outcome;
    try {
        outcome.categories = SplitService().analyzeColumnValues(table, column, config.secondarySplitColumnName,
                                                                config.handleEmptyAsGroup, config.emptyGroupLabel,
                                                                config.selectedCategories);
    } catch (...) {
        outcome.failed = true;
    }
    return outcome;
}

// Arguments are taken by value and moved into the task, so the worker has its own objects and
// later changes to the state cannot reach it.
QFuture<AnalysisOutcome> startAnalysis(TableData table, SplitConfig config, QString column)
{
    return QtConcurrent::run(&analyse, std::move(table), std::move(config), std::move(column));
}

// Ticks follow the selection current when a result lands, not the one the
// analysis started with: toggles made meanwhile stay.
void applySelection(QList<SplitCategorySummary>& categories, const QStringList& selectedCategories)
{
    // An empty selection means no restriction: every category is ticked. With groups A, B and C, a
    // selection of [B] ticks only B, and names that match no group are ignored.
    const QSet<QString> selected(selectedCategories.begin(), selectedCategories.end());
    for (SplitCategorySummary& c : categories)
        c.isSelected = selected.isEmpty() || selected.contains(c.categoryName);
}

// Split runs wait on the workbook writers, which use the global pool; a pool
// of their own keeps that wait from taking one of its threads.
QThreadPool& runPool()
{
    // Created on first use and never deleted, so no pool destructor waits for a running split at
    // exit. One thread means that splits started together run one after another.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// The error is set only when the split threw. A split that ended normally but without success is
// reported through the result instead.
struct RunOutcome {
    ProcessResult result;
    std::optional<QString> error;
};

// Blocks its worker thread until the split task is done, which is why it is started on the pool
// above and not on the global one. Exceptions are turned into text here so that the awaiting side
// gets a plain value.
RunOutcome runSplit(SplitConfig config, std::optional<ParsedFileModel> file, TableData table)
{
    RunOutcome outcome;
    try {
        outcome.result = QCoro::waitFor(SplitService().executeSplit(std::move(config), std::move(file), std::move(table)));
    } catch (const std::exception& error) {
        outcome.error = errorText(error);
    }
    return outcome;
}

QFuture<RunOutcome> startRun(SplitConfig config, std::optional<ParsedFileModel> file, TableData table)
{
    return QtConcurrent::run(&runPool(), &runSplit, std::move(config), std::move(file), std::move(table));
}

// Same table (shared rows) and same key settings give the same groups in the same order.
QString analysisKey(const TableData& table, const SplitConfig& config, const QString& column)
{
    // The key starts with the address of the shared row data and the row count, so copies of one
    // table agree without comparing cells. The ticked categories are left out on purpose: they do
    // not form the groups and are applied afterwards.
    QString key = QString::number(quintptr(table.rows.constData())) + QLatin1Char('/') + QString::number(table.rowCount());
    for (const QString& part : {column, config.secondarySplitColumnName.value_or(QString()), config.emptyGroupLabel})
        key += QLatin1Char('\x1f') + part;
    // The flag keeps an unset secondary column apart from one set to an empty string, which look
    // alike in the joined text. Headers use a different separator from the other parts.
    key += QLatin1Char('\x1f') + QString::number(int(config.secondarySplitColumnName.has_value()))
        + QString::number(int(config.handleEmptyAsGroup)) + table.headers.join(QLatin1Char('\x1e'));
    return key;
}

QString tableNameOf(const TableData& table)
{
    return table.name.isEmpty() ? QStringLiteral("Sheet") : table.name;
}

// Returns a changed copy. Ticking a name twice adds it once, unticking a missing one does nothing,
// and a name ticked again goes to the end, so the order is that of ticking.
QStringList toggled(QStringList list, const QString& name, bool selected)
{
    if (selected) {
        if (!list.contains(name))
            list.append(name);
    } else {
        list.removeOne(name);
    }
    return list;
}

} // namespace

// Both functions share one service. Each call passes its own reference on to the coroutine, so a
// read under way does not depend on the lambda staying alive.
SplitSourceReader SplitSourceReader::excelService()
{
    auto service = std::make_shared<const ExcelService>();
    SplitSourceReader reader;
    reader.readFile = [service](QString path) { return readFileWith(service, std::move(path)); };
    reader.readSheet = [service](QString path, int headerRowIndex, QString sheetName) {
        return readSheetWith(service, std::move(path), headerRowIndex, std::move(sheetName));
    };
    return reader;
}

namespace {

// Identifies the sheet for which output columns were ticked. The header row is not part of it, so
// reading the same sheet with another header row still counts as the same sheet.
QString columnsKey(const SheetSourceConfig& source)
{
    return source.filePath + QLatin1Char('\n') + source.sheetName;
}

} // namespace

// Makes the text used in history titles: 500 rows per chunk gives "Potong per 500 baris". The
// column case leaves the switch, so the last return also covers a value outside the listed modes.
QString splitModeLabel(const SplitConfig& config)
{
    switch (config.mode) {
    case SplitMode::byRowCount:
        return QStringLiteral("Potong per ") + QString::number(config.rowsPerChunk) + QStringLiteral(" baris");
    case SplitMode::byWorkbookSheets:
        return QStringLiteral("Pecah Sheet Workbook");
    case SplitMode::byColumnValue:
        break;
    }
    return QStringLiteral("Kategori [") + config.splitColumnName + QStringLiteral("]");
}

SplitNotifier::SplitNotifier(ProviderScope& scope)
    : SplitNotifier(scope, SplitSourceReader::excelService())
{
}

// Takes the reader as an argument, so the file reading can be replaced without touching the rest
// of the class.
SplitNotifier::SplitNotifier(ProviderScope& scope, SplitSourceReader reader)
    : m_clock(scope.options().clock)
    , m_reader(std::move(reader))
    , m_splitService(std::make_shared<SplitService>())
    , m_history(std::make_shared<HistoryService>(scope))
    , m_storage(scope.options().dataDirectory)
{
    // Without a clock in the options, time is the system time in milliseconds since the epoch, the
    // unit that the history entry expects.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_persistTimer.setSingleShot(true);
    m_persistTimer.setInterval(kPersistDelayMs);
    connect(&m_persistTimer, &QTimer::timeout, this, [this] { _writeConfig(); });
    // Must stay last: the coroutine starts at once and runs inside this constructor until it first
    // suspends, so it needs the members and the timer to be ready.
    _initAndRestore();
}

// A destructor cannot await, so the write here is the direct one. It must store the same two
// fields as the delayed write, since the restore reads both.
SplitNotifier::~SplitNotifier()
{
    // A change made just before the end still reaches the file.
    if (m_persistPending) {
        Json json = Json::object();
        json["selectedSource"] = state().selectedSource ? state().selectedSource->toJson() : Json(nullptr);
        json["config"] = state().config.toJson();
        m_storage.writeJsonNow(configFileName, json);
    }
}

// ---- storing ----

void SplitNotifier::_persistConfig()
{
    // A running timer is not restarted, so steady typing cannot push the write back forever.
    // Changes made within one delay share a single write, which takes the state as it is when the
    // timer fires.
    m_persistPending = true;
    if (!m_persistTimer.isActive())
        m_persistTimer.start();
}

QCoro::Task<void> SplitNotifier::_writeConfig()
{
    if (!m_persistPending)
        co_return;
    // Cleared before the write suspends: a change made while the file is being written sets it
    // again and gets a write of its own.
    m_persistPending = false;
    Json json = Json::object();
    // No source is stored as null. The restore accepts only an object here, so null reads back as
    // no source.
    json["selectedSource"] = state().selectedSource ? state().selectedSource->toJson() : Json(nullptr);
    json["config"] = state().config.toJson();
    co_await m_storage.writeJson(configFileName, std::move(json));
}

// Completes when the latest settings are in the file or the write attempt has ended. Stopping the
// timer first keeps it from firing for a change that is written here.
QCoro::Task<void> SplitNotifier::flushPersist()
{
    m_persistTimer.stop();
    if (m_persistPending) {
        co_await _writeConfig();
        co_return;
    }
    // Operations on the file run in order: this read ends after every write started.
    co_await m_storage.readJson(configFileName);
}

// ---- analysis ----

void SplitNotifier::_reanalyzeCategories()
{
    // Groups need both a table and a column; until then the current list is left alone.
    if (!state().currentTableData || state().config.splitColumnName.isEmpty())
        return;
    const QString key = analysisKey(*state().currentTableData, state().config, state().config.splitColumnName);
    // The finished key is compared only when nothing is running. If A is shown, B is being
    // analysed and A is chosen again, A must run anew, because its ticket is what makes the result
    // for B be dropped.
    if (state().isAnalyzing) {
        if (key == m_pendingKey)
            return; // the analysis under way gives the same groups and applies the current ticks
    } else if (key == m_categoriesKey) {
        // Nothing that forms the groups changed (a name typed, a mode chosen): the
        // analysis would give the same list, so only its ticks are formed again.
        QList<SplitCategorySummary> categories = state().categories;
        applySelection(categories, state().config.selectedCategories);
        setState(state().copyWith({.categories = std::move(categories)}));
        return;
    }
    _runAnalysis(key);
}

// The caller must have checked that a table is present, as it is dereferenced here. The state is
// marked as analysing before the first suspension, so a following change already sees this run.
QCoro::Task<void> SplitNotifier::_runAnalysis(QString key)
{
    const quint64 ticket = ++m_analysis;
    m_pendingKey = key;
    const SplitConfig config = state().config;
    QFuture<AnalysisOutcome> running = startAnalysis(*state().currentTableData, config, config.splitColumnName);
    setState(state().copyWith({.isAnalyzing = true}));
    QPointer<SplitNotifier> self(this);
    AnalysisOutcome outcome = co_await running;
    // If run 5 lands when the counter is at 6, it is dropped without touching the flag or the
    // pending key, which now belong to whatever raised the counter.
    if (!self || ticket != m_analysis)
        co_return;
    applySelection(outcome.categories, state().config.selectedCategories);
    // After a failure the key is left empty, which matches no real key, so the next change tries
    // the analysis again instead of reusing the empty list.
    m_categoriesKey = outcome.failed ? QString() : key;
    m_pendingKey.clear();
    setState(state().copyWith({.categories = std::move(outcome.categories), .isAnalyzing = false}));
}

// ---- choosing the source ----

QCoro::Task<void> SplitNotifier::selectSourceSheet(std::optional<SheetSourceConfig> source, SelectSourceOptions options)
{
    // Each call takes a new ticket, and after each suspension it goes on only if its ticket is
    // still the newest. With two quick choices, the second wins whichever file is read first.
    const quint64 ticket = ++m_selection;
    ++m_analysis; // an analysis of the previous table must not land on this one
    m_pendingKey.clear();
    // Clearing the source resets only the split column in the config; the other settings stay for
    // the next sheet.
    if (!source) {
        m_categoriesKey.clear();
        setState(state().copyWith({.categories = QList<SplitCategorySummary>{},
                                   .config = state().config.copyWith({.splitColumnName = QString()}),
                                   .isLoadingSource = false,
                                   .isAnalyzing = false,
                                   .clearSource = true,
                                   .clearFile = true,
                                   .clearTable = true}));
        if (options.shouldPersist)
            _persistConfig();
        co_return;
    }

    // The previous table stays in the state while the new one is read; it is replaced or cleared
    // only when this load ends.
    setState(state().copyWith({.selectedSource = *source, .isLoadingSource = true, .isAnalyzing = false}));
    QPointer<SplitNotifier> self(this);
    std::optional<ParsedFileModel> file = std::move(options.sourceFile);
    std::optional<TableData> table;
    bool readFailed = false;
    try {
        // A workbook handed over by the caller is not read again. If the path does not exist the
        // file stays empty, yet the sheet read below is still tried.
        if (!file && QFileInfo::exists(source->filePath)) {
            ParsedFileModel read = co_await m_reader.readFile(source->filePath);
            file = std::move(read);
        }
        // The reader belongs to the notifier, so it may be used again only after checking that the
        // notifier still exists. An outdated selection also saves the second read here.
        if (self && ticket == m_selection) {
            // The setting counts rows from 1 and the reader from 0: 1 becomes 0, 5 becomes 4, 0 is
            // held at 0 and 500 is held at 100.
            const int headerIndex = std::clamp(source->headerRow - 1, 0, 100);
            table = co_await m_reader.readSheet(source->filePath, headerIndex, source->sheetName);
        }
    } catch (...) {
        readFailed = true;
    }
    if (!self || ticket != m_selection)
        co_return;

    // A failed read must not leave the previous sheet in place: Split would write it.
    if (readFailed) {
        m_categoriesKey.clear();
        setState(state().copyWith({.categories = QList<SplitCategorySummary>{},
                                   .isLoadingSource = false,
                                   .clearFile = true,
                                   .clearTable = true}));
        co_return;
    }
    // With no headers there is no column to split by, so whatever was read is kept for display and
    // the config stays unchanged.
    if (!table || table->headers.isEmpty()) {
        m_categoriesKey.clear();
        SplitState::Changes changes{.categories = QList<SplitCategorySummary>{}, .isLoadingSource = false};
        if (file)
            changes.currentFile = *file;
        else
            changes.clearFile = true;
        if (table)
            changes.currentTableData = *table;
        else
            changes.clearTable = true;
        setState(state().copyWith(std::move(changes)));
        co_return;
    }

    const QStringList& headers = table->headers;
    const SplitConfig before = state().config;
    // The requested column comes first, then the one in use, then the first header. With "Region"
    // in use, headers City and Region keep "Region", while City and Sales give "City". The headers
    // are known not to be empty here.
    QString column;
    if (options.targetColumn && headers.contains(*options.targetColumn))
        column = *options.targetColumn;
    else if (!before.splitColumnName.isEmpty() && headers.contains(before.splitColumnName))
        column = before.splitColumnName;
    else
        column = headers.first();

    AnalysisOutcome outcome;
    {
        // The source is still marked as loading while this runs, and table, groups and config are
        // then published in one state change, so listeners do not see the new table with old
        // groups.
        QFuture<AnalysisOutcome> running = startAnalysis(*table, before, column);
        outcome = co_await running;
    }
    if (!self || ticket != m_selection)
        co_return;
    // Raised once more because a setting changed during the load may have started an analysis of
    // the previous table; its result must not replace these groups.
    ++m_analysis;
    m_categoriesKey = outcome.failed ? QString() : analysisKey(*table, before, column);

    // Settings changed while the sheet was read stay; only the load's own fields change.
    const SplitConfig current = state().config;
    // Loading selects every sheet of the workbook; without a workbook the list is empty.
    QStringList sheetNames;
    if (file)
        for (const TableData& sheet : file->sheets)
            sheetNames.append(sheet.name);
    // Only an empty or default name is replaced: "Split_Output" with sheet "Sales" becomes
    // "Split_Sales", while a name such as "March" stays.
    const bool defaultName = current.outputFileName.isEmpty() || current.outputFileName == kDefaultOutputName;
    // Columns ticked for another sheet would silently drop this one's other columns.
    const QString sourceKey = columnsKey(*source);
    // The ticked columns survive only for the same sheet and only if at least one still exists
    // there; otherwise all headers are ticked.
    const bool keepColumns = !current.selectedOutputColumns.isEmpty() && m_columnsMadeFor == sourceKey
        && std::any_of(current.selectedOutputColumns.begin(), current.selectedOutputColumns.end(),
                       [&headers](const QString& c) { return headers.contains(c); });
    m_columnsMadeFor = sourceKey;
    const SplitConfig next = current.copyWith({
        .splitColumnName = column,
        .selectedSheetNames = sheetNames,
        .selectedOutputColumns = keepColumns ? current.selectedOutputColumns : headers,
        .outputFileName = defaultName ? QStringLiteral("Split_") + source->sheetName : current.outputFileName,
    });
    applySelection(outcome.categories, next.selectedCategories);
    SplitState::Changes changes{.currentTableData = *table,
                                .categories = std::move(outcome.categories),
                                .config = next,
                                .isLoadingSource = false,
                                .isAnalyzing = false};
    if (file)
        changes.currentFile = *file;
    else
        changes.clearFile = true;
    setState(state().copyWith(std::move(changes)));
    if (options.shouldPersist)
        _persistConfig();
}

// ---- small actions ----

void SplitNotifier::_setConfig(SplitConfig config, bool reanalyze, bool store)
{
    // The state is set first because the analysis reads its settings from the state, not from an
    // argument.
    setState(state().copyWith({.config = std::move(config)}));
    if (reanalyze)
        _reanalyzeCategories();
    if (store)
        _persistConfig();
}

void SplitNotifier::selectSplitColumn(const QString& columnName)
{
    if (!state().currentTableData)
        return;
    _setConfig(state().config.copyWith({.splitColumnName = columnName}), true, true);
}

void SplitNotifier::setSecondarySplitColumn(const std::optional<QString>& columnName)
{
    if (!state().currentTableData)
        return;
    // Null and an empty name both mean no second level. They go through the clear flag, since
    // leaving the field out of the changes would keep the old column.
    if (!columnName || columnName->isEmpty())
        _setConfig(state().config.copyWith({.clearSecondarySplitColumn = true}), true, true);
    else
        _setConfig(state().config.copyWith({.secondarySplitColumnName = *columnName}), true, true);
}

// Changes ticks without a new analysis. The stored names are rebuilt from the list, so they follow
// group order and not click order: unticking B among A, B and C stores A and C.
void SplitNotifier::toggleCategorySelection(const QString& categoryName, bool selected)
{
    QList<SplitCategorySummary> categories = state().categories;
    QStringList names;
    for (SplitCategorySummary& c : categories) {
        if (c.categoryName == categoryName && c.isSelected != selected)
            c.isSelected = selected;
        if (c.isSelected)
            names.append(c.categoryName);
    }
    setState(state().copyWith({.categories = std::move(categories),
                               .config = state().config.copyWith({.selectedCategories = std::move(names)})}));
    _persistConfig();
}

void SplitNotifier::selectAllCategories(bool selected)
{
    QList<SplitCategorySummary> categories = state().categories;
    QStringList names;
    for (SplitCategorySummary& c : categories) {
        c.isSelected = selected;
        if (selected)
            names.append(c.categoryName);
    }
    setState(state().copyWith({.categories = std::move(categories),
                               .config = state().config.copyWith({.selectedCategories = std::move(names)})}));
    _persistConfig();
}

// Sheet choice does not form the groups, so no analysis is asked for; the output column and chunk
// size setters do the same.
void SplitNotifier::toggleSheetSelection(const QString& sheetName, bool selected)
{
    _setConfig(state().config.copyWith({.selectedSheetNames = toggled(state().config.selectedSheetNames, sheetName, selected)}),
               false, true);
}

void SplitNotifier::selectAllSheets(bool selected)
{
    QStringList names;
    // Without a loaded workbook there are no names to take, so the selection becomes empty even
    // when everything was asked for.
    if (selected && state().currentFile)
        for (const TableData& sheet : state().currentFile->sheets)
            names.append(sheet.name);
    _setConfig(state().config.copyWith({.selectedSheetNames = std::move(names)}), false, true);
}

void SplitNotifier::toggleOutputColumn(const QString& columnName, bool selected)
{
    _setConfig(state().config.copyWith(
                   {.selectedOutputColumns = toggled(state().config.selectedOutputColumns, columnName, selected)}),
               false, true);
}

void SplitNotifier::selectAllOutputColumns()
{
    const QStringList headers = state().currentTableData ? state().currentTableData->headers : QStringList();
    _setConfig(state().config.copyWith({.selectedOutputColumns = headers}), false, true);
}

void SplitNotifier::setRowsPerChunk(qint64 rows)
{
    // Clamped while still 64 bits wide, so a huge entry becomes the maximum instead of wrapping in
    // the cast. Zero and negative numbers become 1.
    const int kept = int(std::clamp<qint64>(rows, 1, kMaxRowsPerChunk));
    _setConfig(state().config.copyWith({.rowsPerChunk = kept}), false, true);
}

void SplitNotifier::setSplitMode(SplitMode mode)
{
    // The mode is not part of the analysis key, so with finished groups this only forms the ticks
    // again.
    _setConfig(state().config.copyWith({.mode = mode}), true, true);
}

// Replaces the whole config, so callers should build it from the current one or they lose the
// other settings.
void SplitNotifier::updateConfig(SplitConfig config)
{
    _setConfig(std::move(config), true, true);
}

void SplitNotifier::setOutputDirectory(const QString& folder)
{
    updateConfig(state().config.copyWith({.outputDirectory = folder}));
}

// The last result is not among the stored fields, so no write is scheduled.
void SplitNotifier::resetResult()
{
    setState(state().copyWith({.clearResult = true}));
}

// ---- running ----

QCoro::Task<ProcessResult> SplitNotifier::executeSplit()
{
    // Returns at once without a history entry, as no run was started.
    if (!state().currentTableData)
        co_return ProcessResult::failure(QStringLiteral("Silakan pilih Sheet terlebih dahulu."), {});

    // The user may edit fields while the parts are written: the run and its
    // history entry use what was set when it started.
    const SplitConfig config = state().config;
    const std::optional<ParsedFileModel> file = state().currentFile;
    const TableData table = *state().currentTableData;
    setState(state().copyWith({.isProcessing = true,
                               .statusMessage = QStringLiteral("Sedang memproses pemecahan data..."),
                               .clearResult = true}));
    QPointer<SplitNotifier> self(this);
    // Held as locals because the notifier may be destroyed during the run: the history entry is
    // then still written, and only the state updates are skipped.
    const std::shared_ptr<HistoryService> history = m_history;
    const std::function<qint64()> clock = m_clock;

    RunOutcome outcome;
    {
        QFuture<RunOutcome> running = startRun(config, file, table);
        outcome = co_await running;
    }
    // Taken after the run, so the entry carries the finishing time. One reading serves both the id
    // and the timestamp, which therefore agree.
    const qint64 now = clock();
    HistoryItem item;
    item.id = QString::number(now);
    item.activityType = ActivityType::split;
    item.timestamp = QDateTime::fromMSecsSinceEpoch(now);

    // The split threw: the failure goes to the state, the history and the caller with the same
    // message. The folder comes from the config, as there is no result to take it from.
    if (outcome.error) {
        const ProcessResult failed
            = ProcessResult::failure(QStringLiteral("Gagal melakukan split: ") + *outcome.error, {});
        if (self)
            setState(state().copyWith({.isProcessing = false, .lastResult = failed}));
        item.title = QStringLiteral("Split Gagal: ") + tableNameOf(table);
        item.description = failed.message;
        item.isSuccess = false;
        item.outputDirectory = config.outputDirectory;
        history->addHistoryItem(std::move(item));
        co_return failed;
    }

    const ProcessResult& result = outcome.result;
    if (self)
        setState(state().copyWith({.isProcessing = false, .lastResult = result}));
    if (result.success) {
        item.title = QStringLiteral("Split (") + splitModeLabel(config) + QStringLiteral("): ") + tableNameOf(table);
        item.description = result.message + QStringLiteral(" (") + QString::number(result.rowsCount)
            + QStringLiteral(" baris data)");
        item.isSuccess = true;
        // An entry holds a single path, so of several parts the first one is linked. The folder
        // reported by the split is preferred over the configured one.
        if (!result.outputFiles.isEmpty())
            item.outputFilePath = result.outputFiles.first();
        item.outputDirectory = result.outputDirectory.value_or(config.outputDirectory);
        Json metadata = Json::object();
        metadata["mode"] = name(config.mode).toStdString();
        metadata["splitColumn"] = config.splitColumnName.toStdString();
        metadata["rowsCount"] = result.rowsCount;
        metadata["outputMode"] = name(config.outputMode).toStdString();
        item.metadata = std::move(metadata);
        history->addHistoryItem(std::move(item));
    }
    co_return result;
}

// ---- start ----

QCoro::Task<void> SplitNotifier::_initAndRestore()
{
    // The default folder is set before the restore, so it applies when nothing is stored, while a
    // stored config replaces it along with the rest.
    QPointer<SplitNotifier> self(this);
    const QString folder = FileDialogs::getDefaultOutputDirectory();
    setState(state().copyWith({.config = state().config.copyWith({.outputDirectory = folder})}));
    co_await _restoreSavedConfig();
    if (!self)
        co_return;
    // Reached also when the stored file is absent or reading it failed, since the restore swallows
    // its exceptions. Waiting for the signal therefore does not hang on a bad file.
    m_restoring = false;
    emit restoreFinished();
}

QCoro::Task<void> SplitNotifier::_restoreSavedConfig()
{
    QPointer<SplitNotifier> self(this);
    // Remembered before the file is read; a different count afterwards shows that a selection was
    // made in the meantime.
    const quint64 selectionAtStart = m_selection;
    try {
        const std::optional<Json> json = co_await m_storage.readJson(configFileName);
        if (!self || !json || !json->is_object())
            co_return;
        std::optional<SheetSourceConfig> source;
        std::optional<SplitConfig> config;
        if (json->contains("selectedSource") && (*json)["selectedSource"].is_object())
            source = SheetSourceConfig::fromJson((*json)["selectedSource"]);
        if (json->contains("config") && (*json)["config"].is_object())
            config = SplitConfig::fromJson((*json)["config"]);
        if (config)
            setState(state().copyWith({.config = *config}));
        // The stored columns were ticked for the stored sheet.
        m_columnsMadeFor = config && source ? std::optional<QString>(columnsKey(*source)) : std::nullopt;
        // A source the user picked during the start is newer than the stored one.
        if (source && QFileInfo::exists(source->filePath) && m_selection == selectionAtStart) {
            // The settings have just come from the file, so loading the source does not write them
            // back. The stored column is asked for, but the load falls back to another if the
            // sheet no longer has it.
            SelectSourceOptions options;
            options.shouldPersist = false;
            if (config)
                options.targetColumn = config->splitColumnName;
            // Awaited so that the end of the restore is signalled only after the stored sheet has
            // been loaded.
            co_await selectSourceSheet(*source, std::move(options));
        }
    } catch (...) {
        // What was applied stays; the rest keeps its defaults.
    }
}

SplitNotifier& splitProvider(ProviderScope& scope)
{
    return scope.get<SplitNotifier>();
}

} // namespace vorda
