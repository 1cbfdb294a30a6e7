#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/models/cell_value.h"
#include "core/utils/huge_page_allocator.h"

namespace vorda {

// Typed cell equality of duplicate removal: texts by their characters (rich
// text by its joined text), numbers by value (the integer 3 equals the real
// 3.0), booleans and date-times by value; a text never equals a number.
bool sameCellValue(const CellValue& a, const CellValue& b);
// Agrees with sameCellValue: equal cells hash alike (3, 3.0 and -0.0/0 included).
std::size_t cellValueHash(const CellValue& cell);

bool sameRowValues(const Row& a, const Row& b);
std::size_t rowValuesHash(const Row& row);

// Hash index from a row identity to the position of the row kept for it. An
// equal hash is only a candidate: every hit is confirmed cell by cell. Open
// addressing over one flat table: no allocation per row.
class RowIndex {
public:
    void reserve(std::size_t count);
    // Inserts the identity with `position` when it is new and gives -1;
    // otherwise gives the position stored for the equal identity. The index
    // keeps the identity (sharing its cells).
    qsizetype findOrInsert(const Row& identity, qsizetype position);
    // The same for an identity the caller holds itself: `hash` is its
    // rowValuesHash and same(p) tells whether the row kept at p equals it.
    template <class Same>
    qsizetype findOrInsert(std::size_t hash, qsizetype position, Same&& same)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t i = slotOf(tag);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.value == 0) {
                // Positions are row numbers of tables in memory: far below 2^32.
                slot = Slot{tag, std::uint32_t(position + 1)};
                ++m_used;
                return -1;
            }
            if (slot.tag == tag && same(qsizetype(slot.value) - 1))
                return qsizetype(slot.value) - 1;
        }
    }
    // A hint that `hash` is probed soon: its slot is fetched ahead. Only
    // after reserve(); unconditional, as GCC drops a prefetch under a branch.
    void prefetch(std::size_t hash) const { __builtin_prefetch(m_slots.data() + slotOf(tagOf(hash))); }

private:
    // Eight bytes a slot: part of the hash (the rest is checked by `same`)
    // and the position plus one, 0 for a free slot.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t value = 0;
    };
    static std::uint32_t tagOf(std::size_t hash) { return std::uint32_t(hash ^ (hash >> 32)); }
    std::size_t slotOf(std::uint32_t tag) const { return std::size_t(std::uint32_t(tag * 0x9E3779B9u) >> m_shift); }
    void grow(std::size_t atLeast = 0);

    // Huge pages where the system gives them: a probe lands anywhere in the table.
    using Slots = std::vector<Slot, HugePageAllocator<Slot>>;
    Slots m_slots;
    std::size_t m_mask = 0;
    int m_shift = 32;
    std::size_t m_used = 0;
    std::vector<std::pair<Row, qsizetype>> m_kept; // identities given as rows, with their positions
};

} // namespace vorda
