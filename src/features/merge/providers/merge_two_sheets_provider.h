#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "core/models/parsed_file_model.h"
#include "core/providers/notifier.h"
#include "core/services/excel_service.h"
#include "features/history/services/history_service.h"
#include "features/merge/models/merge_two_sheets_state.h"

namespace vorda {

class MergeService;
class ProviderScope;
class StorageService;

// The Merge page's state and actions: the source list and its tables, the
// live preview, merge_config.json and the runs with their history entries.
class MergeTwoSheetsNotifier final : public Notifier<MergeTwoSheetsState> {
    Q_OBJECT
public:
    // Reads the asked sheets of one file, one entry per request (empty where
    // there is no table); raises for an unreadable file.
    using SourceReader
        = std::function<QCoro::Task<QList<std::optional<TableData>>>(QString path, QList<SheetRequest> requests)>;
    // Merges and writes; defaults to MergeService::executeMergeTwoSheets.
    using MergeRunner = std::function<QCoro::Task<ProcessResult>(MergeConfig config, QList<TableData> tables)>;

    static const QString configFileName;  // "merge_config.json"
    static const QString processingText;  // "Sedang memproses penggabungan sheet..."
    // Join previews over more rows than this are built on the thread pool.
    static constexpr qsizetype kBackgroundPreviewRows = 20000;

    // Starts the restore of merge_config.json without waiting.
    explicit MergeTwoSheetsNotifier(ProviderScope& scope);
    MergeTwoSheetsNotifier(ProviderScope& scope, SourceReader reader, MergeRunner runner = {});
    ~MergeTwoSheetsNotifier() override;

    // Source actions change the list at once, then read every source again
    // and save. Calls need not wait: only the newest list's tables apply.
    QCoro::Task<void> addSourceSheet(SheetSourceConfig source);
    QCoro::Task<void> removeSourceSheet(qsizetype index);
    // newIndex counts positions before the removal; out of range is clamped.
    QCoro::Task<void> reorderSourceSheets(qsizetype oldIndex, qsizetype newIndex);
    void clearSources();
    QCoro::Task<void> selectAllSheetsFromFile(ParsedFileModel file);
    QCoro::Task<void> selectAllSheetsInWorkspace(QList<ParsedFileModel> files);
    QCoro::Task<void> selectSource1(SheetSourceConfig source);
    QCoro::Task<void> selectSource2(SheetSourceConfig source);

    // Setting actions refresh the preview and save; none reads the sources.
    void setMergeMode(MergeMode mode);
    void updateConfig(MergeConfig config);
    void updateJoinConfig(HorizontalJoinConfig joinConfig);
    void resetResult();

    // Refuses (returned, not stored) fewer than two merge tables and, for a
    // join, an empty key; otherwise publishes the run and its result.
    QCoro::Task<ProcessResult> executeMerge();
    QCoro::Task<void> reloadAllSheets();

    // True until the start-up restore has ended (restoreFinished then).
    bool isRestoring() const { return m_restoring; }
    // True while a preview is being built on the thread pool.
    bool isPreviewPending() const { return m_pendingPreview.has_value(); }

    static std::optional<QString> _findMatchingKeyCandidate(const QStringList& headers,
                                                            const std::optional<QString>& matchTarget = std::nullopt);

    static SourceReader excelServiceReader();

signals:
    void restoreFinished();

private:
    struct TableIdentity {
        const void* rows = nullptr;
        qsizetype rowCount = 0;
        QStringList headers;
        QString name;
        std::optional<QString> sourcePath;
        std::optional<HexColorMap> rowHexColors;
        std::optional<HexColorMap> columnHexColors;
        bool operator==(const TableIdentity&) const = default;
    };
    struct PreviewKey {
        QList<TableIdentity> tables;
        MergeConfig config; // only the fields that change the merged table
        bool operator==(const PreviewKey&) const = default;
    };
    struct PreviewMemo {
        PreviewKey key;
        TableData table;
    };

    QCoro::Task<void> _initAndRestore();
    QCoro::Task<void> _restoreSavedConfig();
    QCoro::Task<void> _replaceSources(QList<SheetSourceConfig> sources, bool markLoading);
    void _updatePreview();
    QCoro::Task<void> _buildPreviewInBackground(quint64 generation, PreviewKey key, MergeConfig config,
                                                QList<TableData> tables);
    void _applyPreview(const TableData& table);
    void _rememberPreview(PreviewKey key, const TableData& table);
    void _persistConfig();
    static PreviewKey _previewKey(const MergeConfig& config, const QList<TableData>& tables);

    std::shared_ptr<MergeService> m_merge;
    SourceReader m_reader;
    MergeRunner m_runner;
    HistoryService m_history;
    std::shared_ptr<StorageService> m_storage;
    std::function<qint64()> m_clock;
    // Bumped by every change of the source list and every reload: a reload
    // applies its tables only while it still holds the newest number.
    quint64 m_reloadGeneration = 0;
    quint64 m_previewGeneration = 0;
    std::optional<PreviewMemo> m_previewMemo;
    std::optional<PreviewKey> m_pendingPreview;
    bool m_restoring = true;
};

MergeTwoSheetsNotifier& mergeTwoSheetsProvider(ProviderScope& scope);

} // namespace vorda
