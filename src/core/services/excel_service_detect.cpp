#include "core/services/excel_service.h"

namespace vorda {

QCoro::Task<HeaderDetectionResult> ExcelService::detectHeaderRow(QString path, std::optional<QString> sheetName) const
{
    // A missing file, another extension or an unknown sheet give no rows and
    // so the fallback; a workbook that cannot be decoded raises the reader's error.
    const QList<Row> rows = co_await readRawRows(std::move(path), std::move(sheetName));
    co_return detectHeaderRowFromRows(rows);
}

} // namespace vorda
