#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/models/cell_value.h"

namespace vorda {

// Typed cell equality of duplicate removal: texts by their characters (rich
// text by its joined text), numbers by value (the integer 3 equals the real
// 3.0), booleans and date-times by value; a text never equals a number.
bool sameCellValue(const CellValue& a, const CellValue& b);
// Agrees with sameCellValue: equal cells hash alike (3, 3.0 and -0.0/0 included).
std::size_t cellValueHash(const CellValue& cell);

bool sameRowValues(const Row& a, const Row& b);
std::size_t rowValuesHash(const Row& row);

// One step of rowValuesHash: rowValuesHash(row) folds hashRowStep over the
// cells' cellValueHash, starting from the row's size.
std::size_t hashRowStep(std::size_t seed, std::size_t cellHash);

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
        for (std::size_t i = slotOf(hash);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.value < 0) {
                slot = Slot{hash, position};
                ++m_used;
                return -1;
            }
            if (slot.hash == hash && same(slot.value))
                return slot.value;
        }
    }

private:
    struct Slot {
        std::size_t hash = 0;
        qsizetype value = -1; // -1: free
    };
    std::size_t slotOf(std::size_t hash) const { return std::size_t((hash * 0x9E3779B97F4A7C15ULL) >> m_shift); }
    void grow(std::size_t atLeast = 0);

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    int m_shift = 64;
    std::size_t m_used = 0;
    std::vector<std::pair<Row, qsizetype>> m_kept; // identities given as rows, with their positions
};

} // namespace vorda
