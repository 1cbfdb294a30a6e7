/*
 * Keeps the workspace's list of loaded files and mirrors their paths in a JSON settings file.
 * Construction starts a restore from that file; addFiles queues behind it, and both hand their
 * paths to _loadFiles, which reads the files and then merges the results into the state in one
 * step. Removing and clearing also rewrite the saved paths, while updating a file changes only the
 * state.
 */
#include "core/providers/workspace_files_provider.h"

#include <exception>
#include <utility>

#include <QFileInfo>
#include <QPointer>

#include "core/providers/provider_scope.h"
#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

const QString kPathsFile = QStringLiteral("workspace_file_paths.json");

// The reader's own rule, not the platform's: both separators count everywhere.
QString nameAfterLastSeparator(const QString& path)
{
    // lastIndexOf gives -1 when there is no separator, so mid(0) returns the whole path. For
    // "C:\a/b.csv" the positions are 2 and 4, and mid(5) gives "b.csv".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

bool holdsPath(const QList<ParsedFileModel>& files, const QString& path)
{
    for (const auto& file : files) {
        if (file.filePath == path)
            return true;
    }
    return false;
}

QString jsonTextForm(const Json& value)
{
    // dump() would put quotes around a string. Other values take their JSON form, so the number 12
    // becomes "12".
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

QString SheetReference::id() const
{
    // Same form as SheetSourceConfig::id(), so the two match for the same path and sheet name.
    return file.filePath + QStringLiteral("::") + sheet.name;
}

QString SheetReference::displayName() const
{
    return file.fileName + QStringLiteral(" \u2794 ") + sheet.name;
}

WorkspaceFilesState WorkspaceFilesState::copyWith(Changes changes) const
{
    WorkspaceFilesState next;
    next.files = changes.files ? std::move(*changes.files) : files;
    next.isLoading = changes.isLoading.value_or(isLoading);
    // Not carried over from the current state: a change without a message clears the old one, as
    // the start of a load does.
    next.errorMessage = std::move(changes.errorMessage);
    return next;
}

QList<SheetReference> WorkspaceFilesState::allSheets() const
{
    QList<SheetReference> sheets;
    for (const auto& file : files) {
        for (const auto& sheet : file.sheets)
            sheets.append(SheetReference{file, sheet});
    }
    return sheets;
}

WorkspaceFilesNotifier::WorkspaceFilesNotifier(ProviderScope& scope, FileReader reader)
    : m_storage(scope.options().dataDirectory)
    , m_reader(std::move(reader))
{
    // Not awaited: a QCoro task starts running at once, so its request for the queue comes before
    // that of any addFiles call.
    _restoreSavedFiles();
}

WorkspaceFilesNotifier::~WorkspaceFilesNotifier() = default;

QCoro::Task<void> WorkspaceFilesNotifier::addFiles(QStringList paths, bool shouldPersist)
{
    if (paths.isEmpty())
        co_return;
    // The object may be deleted while this task waits; the pointer then turns null and the task
    // must end without touching a member.
    QPointer<WorkspaceFilesNotifier> self(this);
    // Counted before waiting for a turn, so a load that ends first does not switch isLoading off
    // while this one is queued.
    ++m_runningLoads;
    setState(state().copyWith({.isLoading = true}));
    auto turn = co_await m_loadQueue.lock();
    if (!self)
        co_return;
    co_await _loadFiles(std::move(paths));
    if (!self)
        co_return;
    // Runs even when files failed or were already listed: _loadFiles reports errors through the
    // state, not to its caller.
    if (shouldPersist)
        co_await _persistFiles();
}

// The caller must have raised m_runningLoads by one; this lowers it once, on success and on
// failure alike.
QCoro::Task<void> WorkspaceFilesNotifier::_loadFiles(QStringList paths)
{
    QPointer<WorkspaceFilesNotifier> self(this);
    QList<ParsedFileModel> added;
    QStringList errors;
    bool failed = false;
    QString failure;
    try {
        // Also checks what this load has read so far: paths a, a, b read a once, unless its first
        // read failed.
        for (const QString& path : paths) {
            // Exact text comparison: case and separators make a different file here.
            if (holdsPath(state().files, path) || holdsPath(added, path))
                continue;
            std::optional<ParsedFileModel> file;
            QString error;
            // One unreadable file becomes a line of the error message and the loop goes on with
            // the next path.
            try {
                file = co_await m_reader(path);
            } catch (const std::exception& e) {
                error = errorText(e);
            }
            if (!self)
                co_return;
            if (file)
                added.append(std::move(*file));
            else
                errors.append(QStringLiteral("Gagal membaca ") + nameAfterLastSeparator(path) + QStringLiteral(": ")
                              + error);
        }
    } catch (const std::exception& e) {
        failed = true;
        failure = errorText(e);
    } catch (...) {
        // Whatever it was, the loading state must end.
        failed = true;
        failure = QStringLiteral("Exception: unknown error");
    }
    --m_runningLoads;
    // With two loads counted, the first to end leaves 1 and isLoading stays true; the second
    // leaves 0 and ends it.
    const bool stillLoading = m_runningLoads > 0;
    if (failed) {
        // Files this load had already read are not added; the list stays as it is.
        setState(state().copyWith({.isLoading = stillLoading,
                                   .errorMessage = QStringLiteral("Terjadi kesalahan saat memuat berkas: ") + failure}));
        co_return;
    }
    // Appended to the list as it stands now, so removals, editor saves and
    // other loads made while this one read its files all survive.
    QList<ParsedFileModel> files = state().files;
    // Checked again because the current list may have gained the path during the reads.
    for (auto& file : added) {
        if (!holdsPath(files, file.filePath))
            files.append(std::move(file));
    }
    std::optional<QString> message;
    if (!errors.isEmpty())
        message = errors.join(QLatin1Char('\n'));
    setState(state().copyWith({.files = std::move(files), .isLoading = stillLoading, .errorMessage = message}));
}

void WorkspaceFilesNotifier::removeFile(qsizetype index)
{
    if (index < 0 || index >= state().files.size())
        return;
    QList<ParsedFileModel> files = state().files;
    files.removeAt(index);
    setState(state().copyWith({.files = std::move(files)}));
    _startPersist();
}

void WorkspaceFilesNotifier::clearAll()
{
    // An empty list counts as a given value and replaces the files; leaving the field out would
    // keep them. A load still running adds its files afterwards.
    setState(state().copyWith({.files = QList<ParsedFileModel>{}}));
    _startPersist();
}

void WorkspaceFilesNotifier::updateFile(qsizetype index, ParsedFileModel file)
{
    if (index < 0 || index >= state().files.size())
        return;
    QList<ParsedFileModel> files = state().files;
    files[index] = std::move(file);
    // Nothing is saved: the settings file holds only paths, which stay true while a file is
    // replaced under the same path.
    setState(state().copyWith({.files = std::move(files)}));
}

// An unknown path changes nothing, so a file removed in the meantime is not brought back.
void WorkspaceFilesNotifier::updateFileByPath(const QString& path, ParsedFileModel file)
{
    const auto& files = state().files;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (files[i].filePath == path) {
            updateFile(i, std::move(file));
            // updateFile has replaced the state that `files` refers to, so the loop must not go
            // on.
            return;
        }
    }
}

QCoro::Task<void> WorkspaceFilesNotifier::_restoreSavedFiles()
{
    QPointer<WorkspaceFilesNotifier> self(this);
    // Taken before any drop can queue a load, so a load made during the
    // restore runs after it and persists the restored files too.
    auto turn = co_await m_loadQueue.lock();
    // Any _persistFiles call during the restore raises the counter, which is how the comparison
    // below notices a removal or clearing.
    const int persistsBefore = m_persistCount;
    try {
        const std::optional<Json> saved = co_await m_storage.readJson(kPathsFile);
        if (!self)
            co_return;
        QStringList paths;
        if (saved && saved->is_array()) {
            for (const auto& element : *saved) {
                const QString path = jsonTextForm(element);
                // Only regular files: a FIFO or device named x.csv would block the read.
                if (QFileInfo(path).isFile())
                    paths.append(path);
            }
        }
        if (!paths.isEmpty()) {
            ++m_runningLoads;
            setState(state().copyWith({.isLoading = true}));
            co_await _loadFiles(std::move(paths));
            if (!self)
                co_return;
            // A removal or clearing during the restore wrote a list without the
            // restored files; write it again so the file matches the window.
            if (m_persistCount != persistsBefore)
                co_await _persistFiles();
        }
    } catch (const std::exception&) {
        // A broken saved list leaves the workspace empty.
    }
    if (!self)
        co_return;
    // Freed before the signal, so a load started by a slot need not wait for this task to end. A
    // broken saved list reaches this point too.
    turn.unlock();
    m_restoring = false;
    emit restoreFinished();
}

QCoro::Task<void> WorkspaceFilesNotifier::_persistFiles()
{
    // Raised before the write begins. The paths are also collected before the first wait, so they
    // show the state at the moment of the call.
    ++m_persistCount;
    Json paths = Json::array();
    for (const auto& file : state().files)
        paths.push_back(file.filePath.toStdString());
    co_await m_storage.writeJson(kPathsFile, std::move(paths));
}

void WorkspaceFilesNotifier::_startPersist()
{
    // The task is dropped, not cancelled: a QCoro task runs on without its handle, and the caller
    // returns before the write is known to be done.
    _persistFiles();
}

} // namespace vorda
