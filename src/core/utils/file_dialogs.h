#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace vorda {

// Shows the platform's pickers. The widget-based back end lives in the
// interface library (QtDialogBackend); tests install a scripted one.
class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    // Several existing files. nameFilters are Qt filter entries ("Label (*.a *.b)");
    // empty shows every file. Empty result when cancelled.
    virtual QCoro::Task<QStringList> openFiles(QString title, QStringList nameFilters) = 0;
    // One folder, or nothing when cancelled. May raise when the start folder cannot be opened.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QString title,
                                                             std::optional<QString> startFolder) = 0;
};

// Hands a path to the desktop. Implementations take the path as one argument,
// never through a shell string.
class ShellActions {
public:
    virtual ~ShellActions() = default;
    virtual void showFolder(const QString& folderPath) = 0;
    virtual void openFile(const QString& filePath) = 0;
    // As openFile, telling whether a program took the file.
    virtual bool tryOpenFile(const QString& filePath);
};

// The desktop's default handler through QDesktopServices (file URL, no shell).
class DesktopShellActions final : public ShellActions {
public:
    void showFolder(const QString& folderPath) override;
    void openFile(const QString& filePath) override;
    bool tryOpenFile(const QString& filePath) override;
};

// Native pickers, the default output folder, shell actions and byte counts.
// Titles are Indonesian in every interface language.
class FileDialogs {
public:
    FileDialogs() = delete;

    // Process-wide back ends; null restores the default (no dialog back end:
    // every picker answers as cancelled; shell: DesktopShellActions).
    static void setDialogBackend(std::shared_ptr<DialogBackend> backend);
    static void setShellActions(std::shared_ptr<ShellActions> actions);
    static std::shared_ptr<DialogBackend> dialogBackend();
    static std::shared_ptr<ShellActions> shellActions();

    static const QString spreadsheetTitle;  // "Pilih Berkas Excel / CSV"
    static const QString attachmentTitle;   // "Pilih Berkas Lampiran Email"
    static const QString outputFolderTitle; // "Pilih Folder Tujuan Penyimpanan"
    static const QStringList spreadsheetFilters;

    // Chosen workbook/CSV paths (several allowed); empty when cancelled.
    static QCoro::Task<QStringList> pickSpreadsheetFiles();
    static QCoro::Task<QStringList> pickAttachmentFiles();
    // Chosen folder, or nothing when cancelled. Dialog failures reach the caller.
    static QCoro::Task<std::optional<QString>> pickOutputDirectory(
        std::optional<QString> initialDirectory = std::nullopt);
    // A chosen folder joined with fileName; nothing when cancelled. Asks no
    // question about an existing file.
    static QCoro::Task<std::optional<QString>> pickSaveSpreadsheetPath(QString fileName);

    // Downloads when it exists, else Documents (not checked), else the working folder.
    static QString getDefaultOutputDirectory();

    // Only an existing folder reaches the shell.
    static void openFolderInExplorer(const QString& folderPath);
    // Paths come from stored, editable history: only an existing regular file
    // of a kind this application writes reaches the shell.
    static void openFileInDefaultApp(const QString& filePath);
    // The same; false when the file was refused or no program opened it.
    static bool tryOpenFileInDefaultApp(const QString& filePath);
    // .xlsx .xls .csv .zip .pdf .pptx .cert_template .json, any case, regular file.
    static bool isOpenableOutputFile(const QString& filePath);

    // "0 B" below 1, else one decimal with B, KB, MB or GB ("1.5 KB").
    static QString formatBytes(qint64 bytes);
};

} // namespace vorda
