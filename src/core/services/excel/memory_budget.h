#pragma once

#include <QString>

namespace vorda {

// How much memory the cells of one file read may take: half the machine's
// physical memory unless set lower (tests do). A read past it stops with a
// clear error instead of exhausting the machine.
qint64 tableMemoryBudget();
// 0 restores the default.
void setTableMemoryBudget(qint64 bytes);

// "File <name> terlalu besar untuk dibaca: ..." naming the budget in MB.
QString tableTooLargeText(const QString& fileName);

// Grows the calling thread's heap by about `bytes` at once, on huge pages
// where the kernel offers them, before a read or a join fills it with many
// small blocks. Left alone, the allocator grows a thread's heap a few pages
// at a time, and those steps and the small-page faults under them cost more
// than the work itself. Takes no memory: the pages are given back at once and
// faulted in only as they are used. Does nothing below a few MiB.
void prepareThreadHeap(qint64 bytes);

// Approximate heap cost of a text of `units` UTF-16 code units held in a QString.
inline qint64 textMemoryCost(qsizetype units)
{
    return units == 0 ? 0 : ((16 + 2 * (qint64(units) + 1) + 15) & ~qint64(15)) + 16;
}

} // namespace vorda
