#include "core/services/excel/memory_budget.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "core/utils/heap_pages.h"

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
    constexpr qint64 kFrom = qint64(4) << 20;
    // Without huge pages growing ahead gains nothing: the faults stay one
    // per small page, and fewer changes of the memory map were measured to
    // save no time.
    if (bytes < kFrom || !hugePagesPay())
        return;
    // Blocks below the allocator's threshold for mappings of their own come
    // from this thread's heap and lie one after another. The threshold is set
    // once to 8 MiB, which the allocator would pass by itself after the first
    // large block freed: the heap then grows in steps just under it instead
    // of one small-page fault and one remap per 120 KiB, and the row list of
    // a sheet of 100,000 rows lies on the huge pages with its rows. Higher,
    // the largest blocks, freed inside the heaps, would stay there: 4 to 6
    // MiB more at the peak of a read of 500,000 rows.
    // The steps are as long as the threshold allows because each block's
    // header is written where a thread's heap stops being writable: a small
    // page there, whose page table then keeps that whole 2 MiB on small pages
    // for good, since pages given back leave their table in place.
    static const bool largeBlocks = mallopt(M_MMAP_THRESHOLD, 8 << 20) == 1;
    const std::size_t block = largeBlocks ? (std::size_t(8) << 20) - (std::size_t(64) << 10) : std::size_t(120) << 10;
    // A thread's heap is a reservation of 64 MiB aligned to its size; blocks
    // past it would open another heap, unmapped again as soon as they are
    // freed. The main thread's heap has no such bound, so it is grown by what
    // is asked, up to a limit.
    constexpr std::uintptr_t kHeapSpan = std::uintptr_t(64) << 20;
    constexpr std::uintptr_t kMainAtMost = std::uintptr_t(56) << 20;
    // Asked again this soon before the span grown last runs out, the heap is
    // grown once more, as far as it goes.
    constexpr std::uintptr_t kSoon = std::uintptr_t(8) << 20;

    // The span this thread grew its heap over last time stays writable and
    // advised. Growing it again there would gain nothing, and the blocks'
    // release would give back the rest of the huge page now in use, leaving
    // that stretch on small pages.
    thread_local std::uintptr_t grownFrom = 0;
    thread_local std::uintptr_t grownTo = 0;
    // where the heap's top is now, told by a block small enough that freeing
    // it gives nothing back
    void* probe = std::malloc(32 << 10);
    if (!probe)
        return;
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    const bool mainHeap = at < reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t heapEnd = (at & ~(kHeapSpan - 1)) + kHeapSpan;
    // what the blocks' own headers take at the heap's end
    constexpr std::uintptr_t kSlack = std::uintptr_t(64) << 10;
    const std::uintptr_t room = heapEnd - at > kSlack ? heapEnd - at - kSlack : 0;
    const std::size_t want = std::size_t(mainHeap ? std::min(std::uintptr_t(bytes), kMainAtMost) : room);
    if (at >= grownFrom && at < grownTo
        && (grownTo - at >= std::min(std::uintptr_t(bytes), kSoon) || grownTo + kSlack >= at + want))
        return;
    if (want < std::size_t(kFrom) / 2)
        return; // this heap is nearly full: the next is grown when it opens

    std::vector<char*> blocks;
    blocks.reserve(want / block + 1);
    for (std::size_t got = 0; got < want; got += block) {
        char* one = static_cast<char*>(std::malloc(std::min(block, want - got)));
        if (!one)
            break;
        blocks.push_back(one);
    }
    if (blocks.empty())
        return;
    // advice only over runs of blocks that lie together, never beyond them
    std::vector<char*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    // the run of the last block lies in the heap in use now
    const auto last = reinterpret_cast<std::uintptr_t>(blocks.back());
    const auto endRun = [&](std::uintptr_t from, std::uintptr_t to) {
        if (last >= from && last < to) {
            grownFrom = from;
            grownTo = to;
        }
        adviseHugePages(reinterpret_cast<void*>(from), to - from);
    };
    std::uintptr_t runStart = 0;
    std::uintptr_t runEnd = 0;
    for (char* one : sorted) {
        const auto from = reinterpret_cast<std::uintptr_t>(one);
        if (runEnd != 0 && from - runEnd > 64) {
            endRun(runStart, runEnd);
            runStart = 0;
        }
        if (runStart == 0)
            runStart = from;
        runEnd = from + malloc_usable_size(one);
    }
    if (runEnd != 0)
        endRun(runStart, runEnd);
    for (char* one : blocks)
        std::free(one);
}

QString tableTooLargeText(const QString& fileName)
{
    return QStringLiteral("File ") + fileName + QStringLiteral(" terlalu besar untuk dibaca: tabelnya memerlukan lebih dari ")
        + QString::number(tableMemoryBudget() / (1024 * 1024)) + QStringLiteral(" MB memori.");
}

} // namespace vorda
