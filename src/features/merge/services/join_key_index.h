#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QtGlobal>

#include "core/utils/huge_page_allocator.h"

namespace vorda {

// Hash of a normalised key's code units; stable within a process only.
std::uint64_t joinKeyHash(std::u16string_view key);

// Rows per piece when a join's passes hand a sheet's rows to `threads`
// threads on demand: short enough that a thread held up elsewhere delays only
// its piece, and a short sheet still gives every thread a few pieces.
qsizetype joinPieceRows(qsizetype rows, int threads);

// One row's normalised key, its code units held elsewhere (length 0: no
// key), and what the caller wants back for the row (`item`, `itemSize`).
struct JoinKey {
    const char16_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint32_t itemSize = 0;
    std::uint64_t hash = 0;
    const void* item = nullptr;
};

// The keys of a join's lookup sheet: open addressing over precomputed hashes,
// and the rows of one key chained in sheet order. Each key's slot also holds
// the item of its first row (its last with `keepLast`), so a lookup needs no
// further fetch. Built on up to `threads` threads; reads are safe from many
// threads at once.
class JoinKeyIndex {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // keys[r] is row r's key, its code units inside `store` (or elsewhere,
    // alive until the index is built): the index keeps a copy of them.
    // Fewer than 2^29 rows.
    JoinKeyIndex(const std::vector<JoinKey>& keys, std::vector<std::u16string> store, bool keepLast, int threads = 1);

    // Each row's entry (kNone for a row without a key).
    const std::vector<std::uint32_t>& entryOfRow() const { return m_entryOfRow; }

    // The slot to look at first for `hash`, worth fetching ahead of find().
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&m_slots[hash & m_mask]); }
    // Once that slot is in cache: the key it holds when its hash agrees and
    // the key is too long to be held in the slot itself.
    void prefetchKey(std::uint64_t hash) const
    {
        const Slot& slot = m_slots[hash & m_mask];
        if (std::uint32_t(slot.claim >> 32) == tagOf(hash) && std::uint32_t(slot.claim) > kInlineUnits)
            __builtin_prefetch(slot.key);
    }
    // The entry holding `key`, below 2^30, or kNone.
    std::uint32_t find(std::u16string_view key, std::uint64_t hash) const;

    // The first row of the entry (its last with `keepLast`) and that row's item.
    std::uint32_t row(std::uint32_t entry) const { return m_slots[entry].row; }
    const void* item(std::uint32_t entry) const { return m_slots[entry].item; }
    std::uint32_t itemSize(std::uint32_t entry) const { return m_slots[entry].itemSize; }
    // The next row of the same key after `row`, or kNone.
    std::uint32_t nextRow(std::uint32_t row) const { return m_next[row]; }
    // Number of entry positions (entries are below it).
    std::size_t capacity() const { return m_slots.size(); }

private:
    static std::uint32_t tagOf(std::uint64_t hash) { return std::uint32_t(hash >> 32); }
    // Part of the hash and the key's length in one word, never 0 for a key
    // (keys are not empty): a thread takes a free slot by setting it.
    static std::uint64_t claimOf(std::uint64_t hash, std::size_t length)
    {
        return std::uint64_t(tagOf(hash)) << 32 | std::uint32_t(length);
    }
    // A key this short is held in its slot, so a lookup's compare reads the
    // cache line the probe fetched anyway rather than one more at random.
    static constexpr std::uint32_t kInlineUnits = 16;
    struct Slot {
        const char16_t* key = nullptr; // set once the key is in place
        const void* item = nullptr;
        std::uint64_t claim = 0; // 0: free
        std::uint32_t row = kNone;
        std::uint32_t itemSize = 0;
        char16_t inlineKey[kInlineUnits] = {};
    };
    static_assert(sizeof(Slot) == 64);
    // Where the slot's key lies; `length` is the one its claim holds.
    static const char16_t* keyOf(const Slot& slot, std::size_t length)
    {
        return length <= kInlineUnits ? slot.inlineKey : slot.key;
    }
    std::vector<char16_t, HugePageAllocator<char16_t>> m_keys;
    std::vector<Slot, HugePageAllocator<Slot>> m_slots;
    std::uint64_t m_mask = 0;
    std::vector<std::uint32_t> m_next;
    std::vector<std::uint32_t> m_entryOfRow;
};

} // namespace vorda
