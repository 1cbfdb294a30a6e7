#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include "core/models/parsed_file_model.h"
#include "core/models/process_result.h"
#include "core/models/sheet_source_config.h"
#include "core/models/table_data.h"
#include "core/providers/notifier.h"
#include "core/services/storage_service.h"
#include "features/split/models/split_state.h"

namespace vorda {

class HistoryService;
class ProviderScope;
class SplitService;

// Reads what the split page selects. Tests give a fake whose completion
// order they choose; the default reads through ExcelService.
struct SplitSourceReader {
    std::function<QCoro::Task<ParsedFileModel>(QString path)> readFile;
    // Zero-based header index; nothing for a missing sheet.
    std::function<QCoro::Task<std::optional<TableData>>(QString path, int headerRowIndex, QString sheetName)> readSheet;

    static SplitSourceReader excelService();
};

// Named arguments of SplitNotifier::selectSourceSheet.
struct SelectSourceOptions {
    std::optional<ParsedFileModel> sourceFile = std::nullopt;
    std::optional<QString> targetColumn = std::nullopt;
    bool shouldPersist = true;
};

// The split page's state and actions. Restores split_config.json at
// construction without waiting and stores it again after every change.
// Only the newest source selection applies: a load that ends after a newer
// selection (none included) changes nothing.
class SplitNotifier final : public Notifier<SplitState> {
    Q_OBJECT
public:
    static const QString configFileName; // "split_config.json"
    // Settings writes started within this time are written once.
    static constexpr int kPersistDelayMs = 150;
    static constexpr int kMaxRowsPerChunk = 10000000;

    explicit SplitNotifier(ProviderScope& scope);
    SplitNotifier(ProviderScope& scope, SplitSourceReader reader);
    ~SplitNotifier() override;

    // Loads the sheet, chooses the split column and output columns, and
    // analyses its categories. A read failure clears the table, the file and
    // the categories (the source stays selected) and stores nothing.
    QCoro::Task<void> selectSourceSheet(std::optional<SheetSourceConfig> source, SelectSourceOptions options = {});

    void selectSplitColumn(const QString& columnName);
    void setSecondarySplitColumn(const std::optional<QString>& columnName);
    void toggleCategorySelection(const QString& categoryName, bool selected);
    void selectAllCategories(bool selected);
    void toggleSheetSelection(const QString& sheetName, bool selected);
    void selectAllSheets(bool selected);
    void toggleOutputColumn(const QString& columnName, bool selected);
    void selectAllOutputColumns();
    void setRowsPerChunk(qint64 rows);
    void setSplitMode(SplitMode mode);
    void updateConfig(SplitConfig config);
    // Puts the folder into the settings current at the call (a picker that
    // returns late must not write back an older copy).
    void setOutputDirectory(const QString& folder);
    void resetResult();

    // Publishes isProcessing, then lastResult; adds a history entry for a
    // successful run and for one that raised. Never raises.
    QCoro::Task<ProcessResult> executeSplit();

    // True until the start-up restore has ended (restoreFinished then).
    bool isRestoring() const { return m_restoring; }
    // Writes a pending settings change now and waits for it.
    QCoro::Task<void> flushPersist();

signals:
    void restoreFinished();

private:
    void _persistConfig();
    QCoro::Task<void> _writeConfig();
    // Re-analyses off the interface thread; a result that ends after a newer
    // selection or analysis is dropped.
    void _reanalyzeCategories();
    QCoro::Task<void> _runAnalysis(QString key);
    QCoro::Task<void> _initAndRestore();
    QCoro::Task<void> _restoreSavedConfig();
    void _setConfig(SplitConfig config, bool reanalyze, bool store);

    std::function<qint64()> m_clock;
    SplitSourceReader m_reader;
    std::shared_ptr<SplitService> m_splitService;
    std::shared_ptr<HistoryService> m_history;
    StorageService m_storage;
    QTimer m_persistTimer;
    bool m_persistPending = false;
    quint64 m_selection = 0; // bumped by every selectSourceSheet
    quint64 m_analysis = 0;  // bumped by every analysis start and every applied load
    // What the categories shown (and the analysis under way) were computed from:
    // the table's identity and the settings that form the keys.
    QString m_categoriesKey;
    QString m_pendingKey;
    // The file and sheet the kept output columns were ticked for: another
    // sheet starts with all of its columns.
    std::optional<QString> m_columnsMadeFor;
    bool m_restoring = true;
};

SplitNotifier& splitProvider(ProviderScope& scope);

// "Potong per 500 baris", "Pecah Sheet Workbook", "Kategori [Region]".
QString splitModeLabel(const SplitConfig& config);

} // namespace vorda
