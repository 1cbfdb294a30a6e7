#pragma once

#include <QList>

#include "core/models/table_data.h"

namespace vorda {

// Drops the given references on the thread pool: freeing the rows of a large
// table that nothing else holds takes long enough to stall the window.
void releaseOnThreadPool(QList<TableData> tables);

} // namespace vorda
