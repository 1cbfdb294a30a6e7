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
#include "support/wait_until.h"

namespace vorda::test {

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
