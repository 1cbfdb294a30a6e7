#pragma once

#include <deque>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "core/utils/file_dialogs.h"

namespace vorda::test {

// Answers the pickers from a script and records every question asked.
// An empty script answers as cancelled.
class ScriptedDialogBackend final : public DialogBackend {
public:
    struct Call {
        enum Kind { OpenFiles, ChooseFolder } kind;
        QString title;
        QStringList nameFilters;
        std::optional<QString> startFolder;
    };

    QList<Call> calls;
    std::deque<QStringList> fileAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    // When set, the next question raises VordaError with this sentence.
    std::optional<QString> failure;

    QCoro::Task<QStringList> openFiles(QString title, QStringList nameFilters) override;
    QCoro::Task<std::optional<QString>> chooseFolder(QString title, std::optional<QString> startFolder) override;
};

// Records what would have been handed to the desktop.
class RecordingShellActions final : public ShellActions {
public:
    QStringList shownFolders;
    QStringList openedFiles;

    void showFolder(const QString& folderPath) override { shownFolders.append(folderPath); }
    void openFile(const QString& filePath) override { openedFiles.append(filePath); }
};

// Installs both fakes for the lifetime of the object and restores the defaults after.
class FakeDialogs {
public:
    FakeDialogs();
    ~FakeDialogs();
    FakeDialogs(const FakeDialogs&) = delete;
    FakeDialogs& operator=(const FakeDialogs&) = delete;

    ScriptedDialogBackend& dialogs() { return *m_dialogs; }
    RecordingShellActions& shell() { return *m_shell; }

private:
    std::shared_ptr<ScriptedDialogBackend> m_dialogs;
    std::shared_ptr<RecordingShellActions> m_shell;
    std::shared_ptr<DialogBackend> m_previousDialogs;
    std::shared_ptr<ShellActions> m_previousShell;
};

} // namespace vorda::test
