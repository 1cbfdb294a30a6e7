#pragma once

#include <cstddef>
#include <unordered_map>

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

// Hash index from a row identity to the position of the row kept for it. An
// equal hash is only a candidate: every hit is confirmed cell by cell. The
// identities share their cells with the rows they came from.
class RowIndex {
public:
    void reserve(std::size_t count) { m_map.reserve(count); }
    // Inserts the identity with `position` when it is new and gives -1;
    // otherwise gives the position stored for the equal identity.
    qsizetype findOrInsert(const Row& identity, qsizetype position);

private:
    struct Key {
        Row row;
        std::size_t hash;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return k.hash; }
    };
    struct KeyEqual {
        bool operator()(const Key& a, const Key& b) const { return a.hash == b.hash && sameRowValues(a.row, b.row); }
    };
    std::unordered_map<Key, qsizetype, KeyHash, KeyEqual> m_map;
};

} // namespace vorda
