#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorda {

// Hash of a normalised key's code units; stable within a process only.
std::uint64_t joinKeyHash(std::u16string_view key);

// The keys of a join's lookup sheet: open addressing over precomputed hashes,
// every distinct key's code units held once in one buffer, and the rows of one
// key chained in sheet order. Reads are safe from many threads at once.
class JoinKeyIndex {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // For a sheet of `rows` rows, each of which may bring its own key.
    explicit JoinKeyIndex(std::size_t rows);

    // Files `row` (below `rows`) under `key` (never empty), rows in ascending
    // order; gives the key's entry, below 2^30.
    std::uint32_t add(std::u16string_view key, std::uint64_t hash, std::uint32_t row);

    // The slot to look at first for `hash`, worth fetching ahead of find().
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&m_slots[hash & m_mask]); }
    void prefetchEntry(std::uint32_t entry) const { __builtin_prefetch(&m_slots[entry]); }
    // The entry holding `key`, or kNone.
    std::uint32_t find(std::u16string_view key, std::uint64_t hash) const;

    std::uint32_t firstRow(std::uint32_t entry) const { return m_slots[entry].first; }
    std::uint32_t lastRow(std::uint32_t entry) const { return m_slots[entry].last; }
    std::uint32_t rowCount(std::uint32_t entry) const { return m_slots[entry].count; }
    // The next row of the same key after `row`, or kNone.
    std::uint32_t nextRow(std::uint32_t row) const { return m_next[row]; }
    // Number of entry positions (entries are below it).
    std::size_t capacity() const { return m_slots.size(); }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t keyStart = 0;
        std::uint32_t keyLength = 0; // 0: free
        std::uint32_t first = kNone;
        std::uint32_t last = kNone;
        std::uint32_t count = 0;
        std::uint32_t unused = 0;
    };
    std::vector<Slot> m_slots;
    std::uint64_t m_mask = 0;
    std::u16string m_keys;
    std::vector<std::uint32_t> m_next;
};

} // namespace vorda
