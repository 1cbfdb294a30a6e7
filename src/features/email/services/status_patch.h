#pragma once

#include <QString>

#include <QCoroTask>

#include "core/models/table_data.h"
#include "features/email/services/status_writeback.h"

namespace vorda {

// The cell-level write of writeStatusInPlace: reads `path`, writes the
// patched bytes to `output` (the same file, or its "_StatusUpdated" copy).
QCoro::Task<void> patchStatusColumns(QString path, QString output, QString sheetName, int headerRowIndex,
                                     TableData loaded, StatusWriteback plan);

} // namespace vorda
