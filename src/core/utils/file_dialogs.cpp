/*
 * Stands between the application and the desktop: it asks a replaceable back end for files and
 * folders, and hands existing paths to the desktop's programs. The pickers are coroutines that
 * turn a missing back end, a cancelled dialog and empty paths into an empty result. Opening a path
 * checks it first and then goes through the shell actions, which are created on first use.
 */
#include "core/utils/file_dialogs.h"

#include <utility>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QUrl>

namespace vorda {

namespace {

struct Backends {
    std::shared_ptr<DialogBackend> dialogs;
    std::shared_ptr<ShellActions> shell;
};

// Built at the first call, so a back end can be installed even while other statics are still being
// initialised.
Backends& backends()
{
    static Backends b;
    return b;
}

// Keeps the order and drops empty entries: "a.csv", "", "b.csv" becomes "a.csv", "b.csv".
QStringList withPaths(const QStringList& chosen)
{
    QStringList paths;
    for (const QString& path : chosen) {
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

// The parameters are values because the coroutine frame must own them; a reference could outlive
// the caller's argument while the dialog is open.
QCoro::Task<QStringList> pickFiles(QString title, QStringList filters)
{
    // Held by the frame, so replacing the back end meanwhile is harmless.
    const std::shared_ptr<DialogBackend> backend = FileDialogs::dialogBackend();
    if (!backend)
        co_return QStringList{};
    const QStringList chosen = co_await backend->openFiles(std::move(title), std::move(filters));
    co_return withPaths(chosen);
}

// The result covers only the handover to the desktop: a program that starts and then fails on the
// file still counts as true.
bool openDesktopUrl(const QString& path)
{
    // Without a GUI application there is no platform service to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

const QString FileDialogs::spreadsheetTitle = QStringLiteral("Pilih Berkas Excel / CSV");
const QString FileDialogs::attachmentTitle = QStringLiteral("Pilih Berkas Lampiran Email");
const QString FileDialogs::outputFolderTitle = QStringLiteral("Pilih Folder Tujuan Penyimpanan");
// Name filters match case-sensitively on Linux.
const QStringList FileDialogs::spreadsheetFilters = {
    QStringLiteral("Excel / CSV (*.xlsx *.xls *.csv *.XLSX *.XLS *.CSV)")};

void DesktopShellActions::showFolder(const QString& folderPath)
{
    // A file URL: the path is one argument and never passes through a shell.
    openDesktopUrl(folderPath);
}

void DesktopShellActions::openFile(const QString& filePath)
{
    openDesktopUrl(filePath);
}

bool DesktopShellActions::tryOpenFile(const QString& filePath)
{
    return openDesktopUrl(filePath);
}

// For actions that cannot tell whether a program took the file: it reports success, so a subclass
// with a real answer must override it.
bool ShellActions::tryOpenFile(const QString& filePath)
{
    openFile(filePath);
    return true;
}

void FileDialogs::setDialogBackend(std::shared_ptr<DialogBackend> backend)
{
    backends().dialogs = std::move(backend);
}

void FileDialogs::setShellActions(std::shared_ptr<ShellActions> actions)
{
    backends().shell = std::move(actions);
}

std::shared_ptr<DialogBackend> FileDialogs::dialogBackend()
{
    return backends().dialogs;
}

std::shared_ptr<ShellActions> FileDialogs::shellActions()
{
    auto& b = backends();
    // Created on demand, so after setShellActions(nullptr) the next call brings the default back.
    if (!b.shell)
        b.shell = std::make_shared<DesktopShellActions>();
    return b.shell;
}

QCoro::Task<QStringList> FileDialogs::pickSpreadsheetFiles()
{
    return pickFiles(spreadsheetTitle, spreadsheetFilters);
}

QCoro::Task<QStringList> FileDialogs::pickAttachmentFiles()
{
    return pickFiles(attachmentTitle, {});
}

QCoro::Task<std::optional<QString>> FileDialogs::pickOutputDirectory(std::optional<QString> initialDirectory)
{
    const std::shared_ptr<DialogBackend> backend = dialogBackend();
    if (!backend)
        co_return std::nullopt;
    std::optional<QString> chosen = co_await backend->chooseFolder(outputFolderTitle, std::move(initialDirectory));
    // An empty path would otherwise pass as a folder, and a file name joined to it would land in
    // the working folder.
    if (chosen && chosen->isEmpty())
        chosen.reset();
    co_return chosen;
}

QCoro::Task<std::optional<QString>> FileDialogs::pickSaveSpreadsheetPath(QString fileName)
{
    const std::optional<QString> folder = co_await pickOutputDirectory(std::nullopt);
    if (!folder)
        co_return std::nullopt;
    // fileName has to be relative, since QDir::filePath returns an absolute path unchanged and the
    // chosen folder would be ignored.
    co_return QDir(*folder).filePath(fileName);
}

QString FileDialogs::getDefaultOutputDirectory()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Qt can name a download folder that does not exist, hence the look at the disk.
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return downloads;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty())
        return documents;
    return QDir::currentPath();
}

void FileDialogs::openFolderInExplorer(const QString& folderPath)
{
    if (folderPath.isEmpty() || !QFileInfo(folderPath).isDir())
        return;
    shellActions()->showFolder(folderPath);
}

bool FileDialogs::isOpenableOutputFile(const QString& filePath)
{
    static const QStringList kinds = {
        QStringLiteral(".xlsx"), QStringLiteral(".xls"), QStringLiteral(".csv"),  QStringLiteral(".zip"),
        QStringLiteral(".pdf"),  QStringLiteral(".pptx"), QStringLiteral(".cert_template"), QStringLiteral(".json"),
    };
    if (filePath.isEmpty())
        return false;
    bool known = false;
    for (const QString& kind : kinds) {
        // Only the end of the name counts: REPORT.XLSX passes and report.xlsx.sh does not.
        if (filePath.endsWith(kind, Qt::CaseInsensitive)) {
            known = true;
            break;
        }
    }
    // isFile() turns away a folder named data.zip, but follows a symbolic link to a regular file.
    return known && QFileInfo(filePath).isFile();
}

void FileDialogs::openFileInDefaultApp(const QString& filePath)
{
    // History entries are editable JSON: an executable or a script never reaches the shell.
    if (!isOpenableOutputFile(filePath))
        return;
    shellActions()->openFile(filePath);
}

bool FileDialogs::tryOpenFileInDefaultApp(const QString& filePath)
{
    if (!isOpenableOutputFile(filePath))
        return false;
    return shellActions()->tryOpenFile(filePath);
}

QString FileDialogs::formatBytes(qint64 bytes)
{
    if (bytes < 1)
        return QStringLiteral("0 B");
    static const char* const units[] = {"B", "KB", "MB", "GB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Stops at GB, the last unit: 1536 bytes become 1.5 KB after one division, while 5 * 1024 GB
    // stays at 5120.0 GB.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    // Rounding comes after the unit is chosen, so 1048575 bytes read "1024.0 KB".
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace vorda
