/*
 * Moves the tables into a thread-pool task that clears them, so references held only here are
 * dropped off the calling thread.
 */
#include "features/merge/services/release_later.h"

#include <QtConcurrent/QtConcurrentRun>

namespace vorda {

void releaseOnThreadPool(QList<TableData> tables)
{
    if (tables.isEmpty())
        return;
    auto drop = [held = std::move(tables)]() mutable { held.clear(); };
    QFuture<void> dropping = QtConcurrent::run(std::move(drop));
    Q_UNUSED(dropping);
}

} // namespace vorda
