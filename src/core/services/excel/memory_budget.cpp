#include "core/services/excel/memory_budget.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <sys/mman.h>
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

void prepareThreadHeap(qint64 bytes)
{
    // below the allocator's threshold for mappings of their own, so the
    // blocks come from this thread's heap and lie one after another
    constexpr std::size_t kBlock = 120 << 10;
    constexpr qint64 kFrom = qint64(4) << 20;
    // a thread's heap spans 64 MiB: blocks past it would open another heap,
    // which is unmapped again as soon as they are freed
    constexpr qint64 kAtMost = qint64(56) << 20;
    if (bytes < kFrom)
        return;
    const std::size_t want = std::size_t(std::min(bytes, kAtMost));
    std::vector<char*> blocks;
    blocks.reserve(want / kBlock + 1);
    for (std::size_t got = 0; got < want; got += kBlock) {
        char* block = static_cast<char*>(std::malloc(kBlock));
        if (!block)
            break;
        blocks.push_back(block);
    }
    // advice only over runs of blocks that lie together, never beyond them
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGE_SIZE) > 0 ? sysconf(_SC_PAGE_SIZE) : 4096);
    std::vector<char*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    const auto advise = [&](std::uintptr_t from, std::uintptr_t to) {
        from = (from + page - 1) & ~(page - 1);
        to &= ~(page - 1);
        if (to > from)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    };
    std::uintptr_t runStart = 0;
    std::uintptr_t runEnd = 0;
    for (char* block : sorted) {
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        if (runEnd != 0 && at - runEnd > 64) {
            advise(runStart, runEnd);
            runStart = 0;
        }
        if (runStart == 0)
            runStart = at;
        runEnd = at + kBlock;
    }
    if (runEnd != 0)
        advise(runStart, runEnd);
    for (char* block : blocks)
        std::free(block);
}

QString tableTooLargeText(const QString& fileName)
{
    return QStringLiteral("File ") + fileName + QStringLiteral(" terlalu besar untuk dibaca: tabelnya memerlukan lebih dari ")
        + QString::number(tableMemoryBudget() / (1024 * 1024)) + QStringLiteral(" MB memori.");
}

} // namespace vorda
