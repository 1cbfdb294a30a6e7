#pragma once

#include <chrono>
#include <functional>

#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"

namespace vorda::test {

// Runs the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// A workspace whose reader makes a one-sheet file of any path, so tests can
// load files without touching the disk. Install before anything uses it.
inline WorkspaceFilesNotifier& installFakeWorkspace(ProviderScope& scope)
{
    return scope.install(std::make_shared<WorkspaceFilesNotifier>(
        scope, [](QString path) -> QCoro::Task<ParsedFileModel> {
            const QString name = QFileInfo(path).fileName();
            co_return ParsedFileModel(path, name, 2048,
                                      {TableData(QStringLiteral("Sheet1"), {QStringLiteral("Nama")}, {})});
        }));
}

} // namespace vorda::test
