/*
 * Answers file and folder questions from queues without opening a window. Each question is
 * recorded first, then a set failure is raised; otherwise the next answer leaves the front of its
 * queue. FakeDialogs swaps the fakes in through FileDialogs' static setters and puts the earlier
 * objects back when destroyed.
 */
#include "support/fake_dialogs.h"

#include <utility>

#include "core/utils/vorda_error.h"

namespace vorda::test {

QCoro::Task<QStringList> ScriptedDialogBackend::openFiles(QString title, QStringList nameFilters)
{
    calls.append({Call::OpenFiles, std::move(title), std::move(nameFilters), std::nullopt});
    // The exchange clears the failure before raising it, so just one question fails, and its
    // scripted answer stays queued.
    if (failure)
        throw VordaError(*std::exchange(failure, std::nullopt));
    if (fileAnswers.empty())
        co_return QStringList{};
    QStringList answer = std::move(fileAnswers.front());
    fileAnswers.pop_front();
    co_return answer;
}

QCoro::Task<std::optional<QString>> ScriptedDialogBackend::chooseFolder(QString title,
                                                                        std::optional<QString> startFolder)
{
    calls.append({Call::ChooseFolder, std::move(title), {}, std::move(startFolder)});
    if (failure)
        throw VordaError(*std::exchange(failure, std::nullopt));
    if (folderAnswers.empty())
        co_return std::nullopt;
    std::optional<QString> answer = std::move(folderAnswers.front());
    folderAnswers.pop_front();
    co_return answer;
}

FakeDialogs::FakeDialogs()
    : m_dialogs(std::make_shared<ScriptedDialogBackend>())
    , m_shell(std::make_shared<RecordingShellActions>())
    , m_previousDialogs(FileDialogs::dialogBackend())
    , m_previousShell(FileDialogs::shellActions())
{
    // The initialiser list has already saved the earlier backends; reading them after this would
    // save the fakes.
    FileDialogs::setDialogBackend(m_dialogs);
    FileDialogs::setShellActions(m_shell);
}

FakeDialogs::~FakeDialogs()
{
    FileDialogs::setDialogBackend(m_previousDialogs);
    FileDialogs::setShellActions(m_previousShell);
}

} // namespace vorda::test
