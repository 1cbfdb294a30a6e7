#include "features/email/services/status_patch.h"

#include "core/services/excel_service.h"

namespace vorda {

QCoro::Task<void> patchStatusColumns(QString path, QString, int, TableData, StatusWriteback plan)
{
    ExcelService excel;
    co_await excel.updateSheetInWorkbook(path, path, plan.table);
}

} // namespace vorda
