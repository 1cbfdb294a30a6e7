#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorda {

// Hash of a normalised key's code units; stable within a process only.
std::uint64_t joinKeyHash(std::u16string_view key);

// One row's normalised key: code units held elsewhere (length 0: no key).
struct JoinKey {
    const char16_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint64_t hash = 0;
};

// The keys of a join's lookup sheet: open addressing over precomputed hashes,
// and the rows of one key chained in sheet order. Reads are safe from many
// threads at once.
class JoinKeyIndex {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // keys[r] is row r's key, its code units inside `store`, which the index
    // keeps. Fewer than 2^29 rows.
    JoinKeyIndex(const std::vector<JoinKey>& keys, std::vector<std::u16string> store);

    // Each row's entry (kNone for a row without a key).
    const std::vector<std::uint32_t>& entryOfRow() const { return m_entryOfRow; }

    // The slot to look at first for `hash`, worth fetching ahead of find().
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&m_slots[hash & m_mask]); }
    // Once that slot is in cache: the key it holds when its hash agrees.
    void prefetchKey(std::uint64_t hash) const
    {
        const Slot& slot = m_slots[hash & m_mask];
        if (slot.hash == hash)
            __builtin_prefetch(slot.key);
    }
    void prefetchEntry(std::uint32_t entry) const { __builtin_prefetch(&m_slots[entry]); }
    // The entry holding `key`, below 2^30, or kNone.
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
        const char16_t* key = nullptr; // null: free
        std::uint32_t keyLength = 0;
        std::uint32_t first = kNone;
        std::uint32_t last = kNone;
        std::uint32_t count = 0;
    };
    std::vector<std::u16string> m_store;
    std::vector<Slot> m_slots;
    std::uint64_t m_mask = 0;
    std::vector<std::uint32_t> m_next;
    std::vector<std::uint32_t> m_entryOfRow;
};

} // namespace vorda
