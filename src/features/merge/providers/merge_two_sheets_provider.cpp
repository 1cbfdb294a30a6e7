/*
 * Holds the state of a sheet merge and takes it from chosen sources to a preview and a result.
 * Source actions build a new list and pass it to _replaceSources, which reloads the tables and
 * then saves the config; setting actions refresh the preview from the tables already loaded.
 * executeMerge works on copies of the config and tables and publishes its progress through the
 * state. Separate generation counters for reloads and previews let a late result be recognised and
 * dropped. Coroutines test a QPointer before they touch the notifier after a wait, since it may be
 * destroyed meanwhile.
 */
#include "features/merge/providers/merge_two_sheets_provider.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "core/providers/provider_scope.h"
#include "core/services/storage_service.h"
#include "core/utils/file_dialogs.h"
#include "core/utils/vorda_error.h"
#include "features/merge/services/merge_key_matching.h"
#include "features/merge/services/merge_service.h"
#include "features/merge/services/release_later.h"

namespace vorda {

const QString MergeTwoSheetsNotifier::configFileName = QStringLiteral("merge_config.json");
const QString MergeTwoSheetsNotifier::processingText = QStringLiteral("Sedang memproses penggabungan sheet...");

namespace {

// Parameters live in the coroutine frame, so the reader outlives any caller.
QCoro::Task<QList<std::optional<TableData>>> readWith(std::shared_ptr<ExcelService> excel, QString path,
                                                     QList<SheetRequest> requests)
{
    co_return co_await excel->readSheets(std::move(path), std::move(requests));
}

// Storage and value are taken by value, so the write can finish after the notifier is gone. Nobody
// awaits this task, so an exception that left it would reach no handler; hence the catch-all.
QCoro::Task<void> writeConfig(std::shared_ptr<StorageService> storage, Json value)
{
    try {
        co_await storage->writeJson(MergeTwoSheetsNotifier::configFileName, std::move(value));
    } catch (...) {
        // A failed save is dropped; the next change saves again.
    }
}

// A failure with zero duration, both for runs turned away before they start and for runs that
// threw.
ProcessResult refused(const QString& message)
{
    return ProcessResult::failure(message, std::chrono::microseconds(0));
}

QString modeLabel(MergeMode mode)
{
    // There is no default label, so a compiler that checks enum switches can point here when a
    // mode is added. Append leaves the switch and takes the final return.
    switch (mode) {
    case MergeMode::horizontalJoin:
        return QStringLiteral("VLOOKUP / Horizontal Join");
    case MergeMode::batchConsolidation:
        return QStringLiteral("Batch Consolidation");
    case MergeMode::append:
        break;
    }
    return QStringLiteral("Vertical Append");
}

// "Data.xlsx ➔ Jan" for each source the last reload could not read, in list
// order; for a join only the two tables it uses count.
QStringList unreadSources(const MergeTwoSheetsState& state)
{
    const QList<std::optional<TableData>> bySource = state.tablesBySource();
    const qsizetype used = state.config.mode == MergeMode::horizontalJoin ? std::min<qsizetype>(2, bySource.size())
                                                                          : bySource.size();
    QStringList names;
    for (qsizetype i = 0; i < used; ++i) {
        // Slot i belongs to source i, and an empty slot means that source has no table.
        if (bySource.at(i))
            continue;
        const SheetSourceConfig& source = state.config.sources.at(i);
        QString name = source.fileName + QStringLiteral(" ➔ ") + source.sheetName;
        // Existence is tested now and not at reload time: a file that came back since the reload
        // is still listed, but without this note.
        if (!QFileInfo::exists(source.filePath))
            name += QStringLiteral(" (berkas tidak ditemukan: ") + source.filePath + QStringLiteral(")");
        names.append(name);
    }
    return names;
}

qsizetype totalRows(const QList<TableData>& tables)
{
    qsizetype rows = 0;
    for (const TableData& t : tables)
        rows += t.rowCount();
    return rows;
}

} // namespace

MergeTwoSheetsNotifier::MergeTwoSheetsNotifier(ProviderScope& scope)
    : MergeTwoSheetsNotifier(scope, excelServiceReader())
{
}

// The reader and runner are replaceable; with an empty runner, executeMerge falls back to
// MergeService.
MergeTwoSheetsNotifier::MergeTwoSheetsNotifier(ProviderScope& scope, SourceReader reader, MergeRunner runner)
    : m_merge(std::make_shared<MergeService>())
    , m_reader(std::move(reader))
    , m_runner(std::move(runner))
    , m_history(scope)
    , m_storage(std::make_shared<StorageService>(scope.options().dataDirectory))
    , m_clock(scope.options().clock)
{
    // The task is not awaited, so construction does not wait for the saved settings;
    // restoreFinished() tells when they are in.
    _initAndRestore();
}

MergeTwoSheetsNotifier::~MergeTwoSheetsNotifier() = default;

MergeTwoSheetsNotifier::SourceReader MergeTwoSheetsNotifier::excelServiceReader()
{
    // The lambda shares ownership of the service, so copies of the reader use the same one and it
    // lives as long as they do.
    auto excel = std::make_shared<ExcelService>();
    return [excel](QString path, QList<SheetRequest> requests) {
        return readWith(excel, std::move(path), std::move(requests));
    };
}

std::optional<QString> MergeTwoSheetsNotifier::_findMatchingKeyCandidate(const QStringList& headers,
                                                                         const std::optional<QString>& matchTarget)
{
    return merge_keys::findMatchingKeyCandidate(headers, matchTarget);
}

// ---- start-up ----

QCoro::Task<void> MergeTwoSheetsNotifier::_initAndRestore()
{
    QPointer<MergeTwoSheetsNotifier> self(this);
    // Done before the restore because a saved config replaces the whole config, this folder
    // included.
    setState(state().copyWith(
        {.config = state().config.copyWith({.outputDirectory = FileDialogs::getDefaultOutputDirectory()})}));
    co_await _restoreSavedConfig();
    if (!self)
        co_return;
    // Reached after the first reload too, and also when nothing usable was saved, because
    // _restoreSavedConfig returns normally in those cases.
    m_restoring = false;
    emit restoreFinished();
}

QCoro::Task<void> MergeTwoSheetsNotifier::_restoreSavedConfig()
{
    QPointer<MergeTwoSheetsNotifier> self(this);
    // A local owner keeps the service alive during the read, even if the notifier is destroyed.
    std::shared_ptr<StorageService> storage = m_storage;
    try {
        const std::optional<Json> saved = co_await storage->readJson(configFileName);
        if (!self || !saved || !saved->is_object())
            co_return;
        MergeConfig config = MergeConfig::fromJson(*saved);
        ++m_reloadGeneration;
        setState(state().copyWith({.config = std::move(config)}));
        co_await reloadAllSheets();
    } catch (const std::exception&) {
        // A broken file leaves the defaults with the default folder.
    }
}

// ---- source actions ----

QCoro::Task<void> MergeTwoSheetsNotifier::_replaceSources(QList<SheetSourceConfig> sources, bool markLoading)
{
    QPointer<MergeTwoSheetsNotifier> self(this);
    // Outdates a running reload before the new list is published, so tables read for the old list
    // cannot land in it. reloadAllSheets raises the counter again for its own run.
    ++m_reloadGeneration;
    MergeTwoSheetsState::Changes changes{.config = state().config.copyWith({.sources = std::move(sources)})};
    // This affects only the first state change; reloadAllSheets sets the flag right afterwards in
    // either case.
    if (markLoading)
        changes.isLoadingPreview = true;
    setState(state().copyWith(std::move(changes)));
    co_await reloadAllSheets();
    if (!self)
        co_return;
    // Saving after the reload includes join keys picked there. It writes the current state, so if
    // a newer action overtook this one, the newer list is what gets saved.
    _persistConfig();
}

// A source whose id is already listed replaces that entry where it stands and keeps its position;
// a new id goes to the end.
QCoro::Task<void> MergeTwoSheetsNotifier::addSourceSheet(SheetSourceConfig source)
{
    QList<SheetSourceConfig> sources = state().config.sources;
    const QString id = source.id();
    const auto it = std::find_if(sources.begin(), sources.end(), [&](const SheetSourceConfig& s) { return s.id() == id; });
    if (it != sources.end())
        *it = source;
    else
        sources.append(source);
    co_await _replaceSources(std::move(sources), true);
}

QCoro::Task<void> MergeTwoSheetsNotifier::removeSourceSheet(qsizetype index)
{
    QList<SheetSourceConfig> sources = state().config.sources;
    // An index outside the list changes nothing and starts neither a reload nor a save.
    if (index < 0 || index >= sources.size())
        co_return;
    sources.removeAt(index);
    co_await _replaceSources(std::move(sources), true);
}

// newIndex is a gap in the list as it is before the move, from 0 to the number of sources, and is
// clamped to that range. An invalid oldIndex is ignored.
QCoro::Task<void> MergeTwoSheetsNotifier::reorderSourceSheets(qsizetype oldIndex, qsizetype newIndex)
{
    QList<SheetSourceConfig> sources = state().config.sources;
    if (oldIndex < 0 || oldIndex >= sources.size())
        co_return;
    newIndex = std::clamp<qsizetype>(newIndex, 0, sources.size());
    // Taking the entry out shifts later gaps down by one. With A, B, C, moving 0 to 3 inserts at 2
    // and gives B, C, A; moving 2 to 0 needs no shift and gives C, A, B.
    if (oldIndex < newIndex)
        --newIndex;
    const SheetSourceConfig moved = sources.takeAt(oldIndex);
    sources.insert(newIndex, moved);
    co_await _replaceSources(std::move(sources), true);
}

void MergeTwoSheetsNotifier::clearSources()
{
    // Clearing starts no reload, so it must outdate the reloads in flight itself.
    ++m_reloadGeneration;
    // Only the source list is emptied in the config; the mode, keys and output settings stay.
    setState(state().copyWith({.config = state().config.copyWith({.sources = QList<SheetSourceConfig>{}}),
                               .loadedSheetsData = QList<TableData>{},
                               .isLoadingPreview = false,
                               .clearPreview = true}));
    _persistConfig();
}

// Extends the list with the sheets of one file, each with header row 1. Ids already listed keep
// their entry, and ids are noted while looping, so a repeated sheet is added once.
QCoro::Task<void> MergeTwoSheetsNotifier::selectAllSheetsFromFile(ParsedFileModel file)
{
    QList<SheetSourceConfig> sources = state().config.sources;
    QSet<QString> listed;
    for (const SheetSourceConfig& s : sources)
        listed.insert(s.id());
    for (const TableData& sheet : file.sheets) {
        SheetSourceConfig source{file.filePath, file.fileName, sheet.name, 1};
        if (listed.contains(source.id()))
            continue;
        listed.insert(source.id());
        sources.append(source);
    }
    co_await _replaceSources(std::move(sources), true);
}

QCoro::Task<void> MergeTwoSheetsNotifier::selectAllSheetsInWorkspace(QList<ParsedFileModel> files)
{
    // Starts from an empty list, so the previous sources are replaced and not extended. With no
    // files the list ends up empty and the reload clears the preview.
    QList<SheetSourceConfig> sources;
    for (const ParsedFileModel& file : files)
        for (const TableData& sheet : file.sheets)
            sources.append(SheetSourceConfig{file.filePath, file.fileName, sheet.name, 1});
    co_await _replaceSources(std::move(sources), true);
}

QCoro::Task<void> MergeTwoSheetsNotifier::selectSource1(SheetSourceConfig source)
{
    QList<SheetSourceConfig> sources = state().config.sources;
    if (sources.isEmpty())
        sources.append(source);
    else
        sources[0] = source;
    co_await _replaceSources(std::move(sources), false);
}

QCoro::Task<void> MergeTwoSheetsNotifier::selectSource2(SheetSourceConfig source)
{
    QList<SheetSourceConfig> sources = state().config.sources;
    if (sources.size() >= 2) {
        sources[1] = source;
    } else if (sources.size() == 1) {
        sources.append(source);
    } else {
        // The second slot cannot exist without a first, so the source fills both until
        // selectSource1 replaces the first.
        sources.append(source);
        sources.append(source);
    }
    co_await _replaceSources(std::move(sources), false);
}

QCoro::Task<void> MergeTwoSheetsNotifier::reloadAllSheets()
{
    QPointer<MergeTwoSheetsNotifier> self(this);
    // Each run takes its own number; after a wait, a different current number means that a newer
    // change owns the state.
    const quint64 generation = ++m_reloadGeneration;
    setState(state().copyWith({.isLoadingPreview = true}));

    const QList<SheetSourceConfig> sources = state().config.sources;
    // Each file is read once, for all of its sources.
    QList<QString> paths;
    // The hash has no order, so paths keeps the files in first-seen order. For sources A/Jan,
    // B/Jan, A/Feb it holds A, B, and A maps to indexes 0 and 2.
    QHash<QString, QList<qsizetype>> indexesByPath;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString& path = sources.at(i).filePath;
        // A missing file is skipped and its slots stay empty, which is how unreadSources finds it
        // later.
        if (!QFileInfo::exists(path))
            continue;
        if (!indexesByPath.contains(path))
            paths.append(path);
        indexesByPath[path].append(i);
    }
    QList<std::optional<TableData>> tables(sources.size());
    for (const QString& path : paths) {
        const QList<qsizetype> indexes = indexesByPath.value(path);
        QList<SheetRequest> requests;
        for (const qsizetype i : indexes) {
            // headerRow counts from 1 and the request from 0: row 1 becomes 0, row 0 also becomes
            // 0, and row 200 is capped at 100.
            const int headerIndex = std::clamp(sources.at(i).headerRow - 1, 0, 100);
            requests.append(SheetRequest{headerIndex, sources.at(i).sheetName});
        }
        try {
            const QList<std::optional<TableData>> read = co_await m_reader(path, std::move(requests));
            // Must come before any member is used. An outdated run leaves isLoadingPreview alone,
            // since the change that raised the counter takes care of it.
            if (!self || generation != m_reloadGeneration)
                co_return;
            // Answer k belongs to request k. If the reader returns fewer answers than requests,
            // the remaining slots stay empty.
            for (qsizetype k = 0; k < indexes.size() && k < read.size(); ++k)
                tables[indexes.at(k)] = read.at(k);
        } catch (const std::exception&) {
            // An unreadable file only leaves its sources without tables.
            if (!self || generation != m_reloadGeneration)
                co_return;
        }
    }

    // Dropping empty slots loses the match with source positions: if the second of three sources
    // is unread, kept.at(1) is the third source's table. Code that needs the position goes through
    // tablesBySource().
    QList<TableData> kept;
    for (const auto& table : tables) {
        if (table)
            kept.append(*table);
    }
    setState(state().copyWith({.loadedSheetsData = std::move(kept), .isLoadingPreview = false}));

    if (state().config.mode == MergeMode::horizontalJoin) {
        const auto sheet1 = state().sheet1Data();
        const auto sheet2 = state().sheet2Data();
        if (sheet1 && sheet2) {
            // Only empty keys are filled, with a matching candidate or else the first header. Key
            // 1 comes first because it is the target when key 2 is searched.
            HorizontalJoinConfig join = state().config.joinConfig;
            if (join.primaryKey1.isEmpty() && !sheet1->headers.isEmpty())
                join.primaryKey1 = _findMatchingKeyCandidate(sheet1->headers).value_or(sheet1->headers.first());
            if (join.primaryKey2.isEmpty() && !sheet2->headers.isEmpty())
                join.primaryKey2
                    = _findMatchingKeyCandidate(sheet2->headers, join.primaryKey1).value_or(sheet2->headers.first());
            // Skips a state change when both keys were already set.
            if (!(join == state().config.joinConfig))
                setState(state().copyWith({.config = state().config.copyWith({.joinConfig = std::move(join)})}));
        }
    }
    _updatePreview();
}

// ---- setting actions ----

void MergeTwoSheetsNotifier::setMergeMode(MergeMode mode)
{
    // Loaded tables are reused, so changing the mode reads no file.
    setState(state().copyWith({.config = state().config.copyWith({.mode = mode})}));
    _updatePreview();
    _persistConfig();
}

void MergeTwoSheetsNotifier::updateConfig(MergeConfig config)
{
    MergeTwoSheetsState::Changes changes;
    if (!(config.sources == state().config.sources)) {
        // A new list without a reload: whatever is being read belongs to the old one.
        ++m_reloadGeneration;
        // The outdated reload returns without resetting this flag, so it has to be cleared here.
        changes.isLoadingPreview = false;
    }
    changes.config = std::move(config);
    setState(state().copyWith(std::move(changes)));
    _updatePreview();
    _persistConfig();
}

void MergeTwoSheetsNotifier::updateJoinConfig(HorizontalJoinConfig joinConfig)
{
    setState(state().copyWith({.config = state().config.copyWith({.joinConfig = std::move(joinConfig)})}));
    _updatePreview();
    _persistConfig();
}

void MergeTwoSheetsNotifier::resetResult()
{
    setState(state().copyWith({.clearResult = true}));
}

// ---- preview ----

MergeTwoSheetsNotifier::PreviewKey MergeTwoSheetsNotifier::_previewKey(const MergeConfig& config,
                                                                       const QList<TableData>& tables)
{
    PreviewKey key;
    // Rows enter the key as buffer address and count, so no cells are copied or walked however
    // large the table is.
    for (const TableData& t : tables)
        key.tables.append(TableIdentity{t.rows.constData(), t.rows.size(), t.headers, t.name, t.sourcePath,
                                        t.rowHexColors, t.columnHexColors});
    // Where the result goes does not change what it holds; the sheet name
    // only names the table and is put back on a memo hit.
    const MergeConfig defaults;
    // Sources are blanked because the tables already stand for them. Every config field not reset
    // here is part of the key, so a new field that affects only the output must be added, or
    // changing it rebuilds the preview.
    key.config = config.copyWith({.sources = QList<SheetSourceConfig>{},
                                  .destinationType = defaults.destinationType,
                                  .targetExistingFilePath = defaults.targetExistingFilePath,
                                  .outputDirectory = defaults.outputDirectory,
                                  .outputFileName = defaults.outputFileName,
                                  .targetSheetName = defaults.targetSheetName});
    return key;
}

void MergeTwoSheetsNotifier::_applyPreview(const TableData& table)
{
    const QString& name = state().config.targetSheetName;
    // This copy keeps setState from dropping the last reference to a large table on the calling
    // thread; the release is handed to the pool below.
    std::optional<TableData> old = state().previewTable;
    setState(state().copyWith({.previewTable = table.name == name ? table : table.copyWith({.name = name})}));
    if (old)
        releaseOnThreadPool({std::move(*old)});
}

void MergeTwoSheetsNotifier::_rememberPreview(PreviewKey key, const TableData& table)
{
    // Moved out first for the same reason: the assignment below then has no rows to free. Only one
    // preview is remembered at a time.
    std::optional<PreviewMemo> old = std::move(m_previewMemo);
    m_previewMemo = PreviewMemo{std::move(key), table};
    if (old)
        releaseOnThreadPool({std::move(old->table)});
}

// Tries the cheapest way first: no tables clears the preview, a memo hit reuses the last built
// table, and an equal pending key waits for the running build. Otherwise the preview is built,
// here or on the pool. All paths except the waiting one raise the generation, so an older
// background build drops its result.
void MergeTwoSheetsNotifier::_updatePreview()
{
    if (state().loadedSheetsData.isEmpty()) {
        ++m_previewGeneration;
        m_pendingPreview.reset();
        std::optional<TableData> old = state().previewTable;
        setState(state().copyWith({.clearPreview = true}));
        if (old)
            releaseOnThreadPool({std::move(*old)});
        return;
    }
    const MergeConfig config = state().config;
    const QList<TableData> tables = state().mergeTables();
    PreviewKey key = _previewKey(config, tables);
    if (m_previewMemo && m_previewMemo->key == key) {
        ++m_previewGeneration;
        // An outdated build returns before it clears the pending key. If the key stayed, a later
        // request for it would wait for a result that never arrives.
        m_pendingPreview.reset();
        _applyPreview(m_previewMemo->table);
        return;
    }
    if (m_pendingPreview && *m_pendingPreview == key)
        return; // the same preview is already being built
    const quint64 generation = ++m_previewGeneration;
    m_pendingPreview.reset();
    // Stacking previews cut every source to a few rows first; only a join
    // of large tables is worth a trip to the thread pool.
    if (config.mode == MergeMode::horizontalJoin && totalRows(tables) > kBackgroundPreviewRows) {
        // Set before the build starts, because the build clears it on finishing, and copied
        // because the call below takes the key itself.
        m_pendingPreview = key;
        _buildPreviewInBackground(generation, std::move(key), config, tables);
        return;
    }
    try {
        // If this throws, nothing is remembered, so the next call with the same key tries again.
        TableData table = m_merge->generateMergePreview(config, tables);
        _rememberPreview(std::move(key), table);
        _applyPreview(table);
    } catch (const std::exception&) {
        // The old preview stays.
    }
}

QCoro::Task<void> MergeTwoSheetsNotifier::_buildPreviewInBackground(quint64 generation, PreviewKey key,
                                                                    MergeConfig config, QList<TableData> tables)
{
    QPointer<MergeTwoSheetsNotifier> self(this);
    std::shared_ptr<MergeService> service = m_merge;
    // The lambda captures copies and the shared service but not the notifier, so it can run on
    // after the notifier is gone. A failed build becomes an empty optional and no exception
    // crosses the future.
    auto build = [service, config, tables]() -> std::optional<TableData> {
        try {
            return service->generateMergePreview(config, tables);
        } catch (...) {
            return std::nullopt;
        }
    };
    QFuture<std::optional<TableData>> building = QtConcurrent::run(std::move(build));
    const std::optional<TableData> table = co_await building;
    // When outdated, the pending key is left alone, since it may already belong to a newer build.
    if (!self || generation != m_previewGeneration)
        co_return;
    // Cleared before the failure test, so a build that failed can be requested again; the old
    // preview stays in that case.
    m_pendingPreview.reset();
    if (!table)
        co_return;
    _rememberPreview(std::move(key), *table);
    _applyPreview(*table);
}

void MergeTwoSheetsNotifier::_persistConfig()
{
    // The JSON is made from the state at this moment; the write itself is not awaited.
    writeConfig(m_storage, state().config.toJson());
}

// ---- run ----

QCoro::Task<ProcessResult> MergeTwoSheetsNotifier::executeMerge()
{
    QPointer<MergeTwoSheetsNotifier> self(this);
    // The run keeps these copies, so changes to sources or settings while it is under way do not
    // affect it.
    const MergeConfig config = state().config;
    const QList<TableData> tables = state().mergeTables();
    // A source that vanished or cannot be read is never dropped silently:
    // a batch names what it skips, the other modes refuse and say which.
    const QStringList unread = state().isLoadingPreview ? QStringList() : unreadSources(state());
    // During a reload an empty slot may just not be read yet, so nothing counts as unread then. A
    // batch of four with one unread source merges the other three; a batch left with fewer than
    // two tables is refused by name.
    if (!unread.isEmpty() && (config.mode != MergeMode::batchConsolidation || tables.size() < 2)) {
        const ProcessResult failed
            = refused(QStringLiteral("Gagal melakukan merge: sumber tidak dapat dibaca: ") + unread.join(QStringLiteral("; ")));
        setState(state().copyWith({.lastResult = failed}));
        co_return failed;
    }
    // This refusal and the next go only to the caller; unlike the one above, they leave lastResult
    // as it is.
    if (tables.size() < 2)
        co_return refused(QStringLiteral("Silakan pilih minimal 2 sheet untuk digabungkan."));
    if (config.mode == MergeMode::horizontalJoin
        && (config.joinConfig.primaryKey1.isEmpty() || config.joinConfig.primaryKey2.isEmpty()))
        co_return refused(QStringLiteral("Silakan pilih Kolom Kunci (Primary Key) untuk Sheet 1 dan Sheet 2."));

    // The previous result is cleared, so it is not shown beside the progress text of the new run.
    setState(state().copyWith({.isProcessing = true,
                               .statusMessage = std::optional<QString>(processingText),
                               .clearResult = true}));

    ProcessResult result;
    // Carries the error out of the catch block, so the notifier can be tested before any member is
    // touched.
    std::optional<QString> raised;
    try {
        if (m_runner) {
            result = co_await m_runner(config, tables);
        } else {
            std::shared_ptr<MergeService> service = m_merge;
            result = co_await service->executeMergeTwoSheets(config, tables);
        }
    } catch (const std::exception& error) {
        raised = QStringLiteral("Gagal melakukan merge: ") + errorText(error);
    }
    // Without a notifier the caller still gets the outcome, but there is no state or history to
    // update.
    if (!self)
        co_return raised ? refused(*raised) : result;

    // One reading serves as both the id and the time of the history entry.
    const qint64 now = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
    if (raised) {
        result = refused(*raised);
        setState(state().copyWith(
            {.isProcessing = false, .statusMessage = std::optional<QString>(), .lastResult = result}));
        m_history.addHistoryItem(HistoryItem(QString::number(now), ActivityType::merge,
                                             QStringLiteral("Merge Gagal: ") + config.outputFileName, *raised,
                                             QDateTime::fromMSecsSinceEpoch(now), false, std::nullopt,
                                             config.outputDirectory));
        co_return result;
    }

    // Only a batch gets here with unread sources, because the other modes were refused earlier.
    if (result.success && !unread.isEmpty())
        result.message += QStringLiteral(" Dilewati (tidak dapat dibaca): ") + unread.join(QStringLiteral("; "))
                          + QStringLiteral(".");
    setState(state().copyWith({.isProcessing = false, .statusMessage = std::optional<QString>(), .lastResult = result}));
    // A failure that was returned and not thrown shows in lastResult but adds no history entry.
    if (result.success) {
        Json metadata = Json::object();
        metadata["rowsCount"] = result.rowsCount;
        metadata["mode"] = name(config.mode).toStdString();
        metadata["sheetsCount"] = tables.size();
        // Stays empty when the result lists no files; otherwise only the first one is recorded.
        std::optional<QString> outputFile;
        if (!result.outputFiles.isEmpty())
            outputFile = result.outputFiles.first();
        m_history.addHistoryItem(HistoryItem(
            QString::number(now), ActivityType::merge,
            QStringLiteral("Merge (") + modeLabel(config.mode) + QStringLiteral("): ") + config.outputFileName,
            QString::number(tables.size()) + QStringLiteral(" sheet digabungkan ➔ ") + QString::number(result.rowsCount)
                + QStringLiteral(" baris data berhasil dihasilkan.")
                + (unread.isEmpty() ? QString()
                                    : QString(QStringLiteral(" Dilewati: ") + unread.join(QStringLiteral("; ")) + QStringLiteral("."))),
            QDateTime::fromMSecsSinceEpoch(now), true, outputFile,
            result.outputDirectory.value_or(config.outputDirectory), std::move(metadata)));
    }
    co_return result;
}

MergeTwoSheetsNotifier& mergeTwoSheetsProvider(ProviderScope& scope)
{
    return scope.get<MergeTwoSheetsNotifier>();
}

} // namespace vorda
