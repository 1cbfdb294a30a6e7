#include "features/merge/services/join_key_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace vorda {

namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

} // namespace

std::uint64_t joinKeyHash(std::u16string_view key)
{
    const char* p = reinterpret_cast<const char*>(key.data());
    std::size_t bytes = key.size() * sizeof(char16_t);
    std::uint64_t h = bytes * kMultiplier;
    while (bytes >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = std::rotl((h ^ word) * kMultiplier, 31);
        p += 8;
        bytes -= 8;
    }
    if (bytes > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, bytes);
        h = std::rotl((h ^ word) * kMultiplier, 31);
    }
    return mix(h);
}

JoinKeyIndex::JoinKeyIndex(const std::vector<JoinKey>& keys, std::vector<std::u16string> store, bool keepLast)
    : m_store(std::move(store))
    , m_next(keys.size(), kNone)
    , m_entryOfRow(keys.size(), kNone)
{
    // At most half full, so probe runs stay short.
    if (keys.size() >= (std::size_t(1) << 29))
        throw std::length_error("join lookup sheet has too many rows");
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, keys.size() * 2));
    m_slots.resize(capacity);
    m_mask = capacity - 1;
    // Each entry's last row so far.
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> last(capacity, kNone);

    // Slots fetched a few rows ahead: their hashes are known already.
    constexpr std::size_t kAhead = 16;
    for (std::size_t r = 0; r < keys.size(); ++r) {
        if (r + kAhead < keys.size()) {
            prefetch(keys[r + kAhead].hash);
            __builtin_prefetch(&last[keys[r + kAhead].hash & m_mask], 1);
        }
        const JoinKey& key = keys[r];
        if (key.length == 0)
            continue;
        const std::uint32_t tag = tagOf(key.hash);
        for (std::uint64_t at = key.hash & m_mask;; at = (at + 1) & m_mask) {
            Slot& slot = m_slots[at];
            if (!slot.key) {
                slot.key = key.data;
                slot.tag = tag;
                slot.keyLength = key.length;
            } else if (slot.tag == tag && slot.keyLength == key.length
                       && std::memcmp(slot.key, key.data, key.length * sizeof(char16_t)) == 0) {
                m_next[last[at]] = std::uint32_t(r);
                if (!keepLast) {
                    last[at] = std::uint32_t(r);
                    m_entryOfRow[r] = std::uint32_t(at);
                    break;
                }
            } else {
                continue;
            }
            last[at] = std::uint32_t(r);
            slot.row = std::uint32_t(r);
            slot.item = key.item;
            slot.itemSize = key.itemSize;
            m_entryOfRow[r] = std::uint32_t(at);
            break;
        }
    }
}

std::uint32_t JoinKeyIndex::find(std::u16string_view key, std::uint64_t hash) const
{
    const std::uint32_t tag = tagOf(hash);
    for (std::uint64_t at = hash & m_mask;; at = (at + 1) & m_mask) {
        const Slot& slot = m_slots[at];
        if (!slot.key)
            return kNone;
        if (slot.tag == tag && slot.keyLength == key.size()
            && std::memcmp(slot.key, key.data(), key.size() * sizeof(char16_t)) == 0)
            return std::uint32_t(at);
    }
}

} // namespace vorda
