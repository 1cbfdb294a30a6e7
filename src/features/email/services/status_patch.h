#pragma once

#include <QString>

#include <QCoroTask>

#include "core/models/table_data.h"
#include "features/email/services/status_writeback.h"

namespace vorda {

// The cell-level write of writeStatusInPlace.
QCoro::Task<void> patchStatusColumns(QString path, QString sheetName, int headerRowIndex, TableData loaded,
                                     StatusWriteback plan);

} // namespace vorda
