#include "core/services/excel/memory_budget.h"

#include <atomic>

#include <unistd.h>

namespace vorda {

namespace {

std::atomic<qint64> g_budget{0};

qint64 halfOfPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return qint64(4) << 30;
    return qint64(pages) * qint64(pageSize) / 2;
}

} // namespace

qint64 tableMemoryBudget()
{
    const qint64 set = g_budget.load(std::memory_order_relaxed);
    if (set > 0)
        return set;
    static const qint64 fallback = halfOfPhysicalMemory();
    return fallback;
}

void setTableMemoryBudget(qint64 bytes)
{
    g_budget.store(bytes > 0 ? bytes : 0, std::memory_order_relaxed);
}

QString tableTooLargeText(const QString& fileName)
{
    return QStringLiteral("File ") + fileName + QStringLiteral(" terlalu besar untuk dibaca: tabelnya memerlukan lebih dari ")
        + QString::number(tableMemoryBudget() / (1024 * 1024)) + QStringLiteral(" MB memori.");
}

} // namespace vorda
