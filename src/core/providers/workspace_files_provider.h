#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "core/models/parsed_file_model.h"
#include "core/models/table_data.h"
#include "core/providers/notifier.h"
#include "core/services/storage_service.h"
#include "core/utils/async_mutex.h"

namespace vorda {

class ProviderScope;

// One sheet of one loaded file. Holds its own (implicitly shared) copies, so a
// reference kept by a feature stays valid whatever the workspace does later.
// References have no equality: match them by id().
struct SheetReference {
    ParsedFileModel file;
    TableData sheet;

    // filePath + "::" + sheet name.
    QString id() const;
    // fileName + " ➔ " + sheet name.
    QString displayName() const;
};

struct WorkspaceFilesState {
    QList<ParsedFileModel> files; // in the order they were added
    bool isLoading = false;
    std::optional<QString> errorMessage;

    struct Changes {
        std::optional<QList<ParsedFileModel>> files = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        // Always replaces the old message: leaving it out clears it.
        std::optional<QString> errorMessage = std::nullopt;
    };
    WorkspaceFilesState copyWith(Changes changes) const;

    qsizetype fileCount() const { return files.size(); }
    bool hasFiles() const { return !files.isEmpty(); }
    // Every sheet of every file, file by file; a fresh list on every call that
    // shares the loaded rows (cheap enough to call while drawing).
    QList<SheetReference> allSheets() const;
};

// The common pool of loaded workbooks and CSV files. Restores the saved path
// list at construction without waiting; persists it in workspace_file_paths.json.
class WorkspaceFilesNotifier final : public Notifier<WorkspaceFilesState> {
    Q_OBJECT
public:
    // Reads one file; raises on failure. Defaults to ExcelService::readFile.
    using FileReader = std::function<QCoro::Task<ParsedFileModel>(QString path)>;

    explicit WorkspaceFilesNotifier(ProviderScope& scope);
    // Tests give a reader of their own (a slow or failing fake).
    WorkspaceFilesNotifier(ProviderScope& scope, FileReader reader);
    ~WorkspaceFilesNotifier() override;

    static FileReader excelServiceReader();

    // Reads the paths not yet loaded, one after another. Calls run in turn; each
    // appends what it read to the list as it stands when it ends, so changes
    // made meanwhile survive. Publishes isLoading until the last call ends and
    // one error line per unreadable file. Never fails. Persists the path list
    // afterwards when shouldPersist is true (even when nothing was added).
    QCoro::Task<void> addFiles(QStringList paths, bool shouldPersist = true);
    // Out-of-range indexes do nothing. Both persist without waiting.
    void removeFile(qsizetype index);
    void clearAll();
    // Replace an entry in place; clear the error; never persist.
    void updateFile(qsizetype index, ParsedFileModel file);
    void updateFileByPath(const QString& path, ParsedFileModel file);

    // True until the start-up restore has ended (restoreFinished is emitted then).
    bool isRestoring() const { return m_restoring; }

signals:
    void restoreFinished();

private:
    QCoro::Task<void> _restoreSavedFiles();
    // Runs with the load queue held; publishes the outcome of one call.
    QCoro::Task<void> _loadFiles(QStringList paths);
    QCoro::Task<void> _persistFiles();
    void _startPersist();

    StorageService m_storage;
    FileReader m_reader;
    AsyncMutex m_loadQueue;
    int m_runningLoads = 0; // calls started and not ended: isLoading
    int m_persistCount = 0;
    bool m_restoring = true;
};

WorkspaceFilesNotifier& workspaceFilesProvider(ProviderScope& scope);

} // namespace vorda
