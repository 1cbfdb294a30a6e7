// The production reader lives apart, so programs that give their own reader
// need not link the workbook engine.
#include "core/providers/workspace_files_provider.h"

#include <memory>

#include "core/providers/provider_scope.h"
#include "core/services/excel_service.h"

namespace vorda {

namespace {

// A plain function, not a capturing lambda: the service must live in the
// coroutine frame, whatever happens to the std::function that started it.
QCoro::Task<ParsedFileModel> readWith(std::shared_ptr<const ExcelService> service, QString path)
{
    co_return co_await service->readFile(std::move(path));
}

} // namespace

WorkspaceFilesNotifier::FileReader WorkspaceFilesNotifier::excelServiceReader()
{
    auto service = std::make_shared<const ExcelService>();
    return [service](QString path) { return readWith(service, std::move(path)); };
}

WorkspaceFilesNotifier::WorkspaceFilesNotifier(ProviderScope& scope)
    : WorkspaceFilesNotifier(scope, excelServiceReader())
{
}

WorkspaceFilesNotifier& workspaceFilesProvider(ProviderScope& scope)
{
    return scope.get<WorkspaceFilesNotifier>();
}

} // namespace vorda
