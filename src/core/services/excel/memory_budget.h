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

// Before a read or a join fills the calling thread's heap with many small
// blocks, and about `bytes` more are coming: unless the heap already reaches
// well past its top, grows it at once, as far as it goes, on huge pages where
// the kernel offers them. Left alone, the allocator grows a thread's heap a
// few pages at a time, and those steps and the small-page faults under them
// cost more than the work itself. Cheap when nothing is to be done, so it may
// be called often. Takes no memory: the pages are given back at once and
// faulted in only as they are used. Does nothing below a few MiB.
void prepareThreadHeap(qint64 bytes);

// For work that fills the heap as it goes: looks at the heap again after
// every MiB of progress, growing it ahead of what is still coming. A look
// costs one small block; a heap the allocator opens meanwhile grows on small
// pages until the next.
class HeapAhead {
public:
    static constexpr qint64 kStep = qint64(1) << 20;
    // `firstLook`: the progress at which it first looks (a caller that grew
    // the heap before starting passes kStep)
    explicit HeapAhead(qint64 firstLook = 0)
        : m_lookAt(firstLook)
    {
    }
    // `done` so far; `coming()` is about what the rest will allocate
    template <class Coming>
    void progress(qint64 done, Coming coming)
    {
        if (done < m_lookAt)
            return;
        prepareThreadHeap(coming());
        m_lookAt = done + kStep;
    }

private:
    qint64 m_lookAt;
};

// Approximate heap cost of a text of `units` UTF-16 code units held in a QString.
inline qint64 textMemoryCost(qsizetype units)
{
    return units == 0 ? 0 : ((16 + 2 * (qint64(units) + 1) + 15) & ~qint64(15)) + 16;
}

} // namespace vorda
