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

JoinKeyIndex::JoinKeyIndex(std::size_t rows)
    : m_next(rows, kNone)
{
    // At most half full, so probe runs stay short.
    if (rows > (std::size_t(1) << 29))
        throw std::length_error("join lookup sheet has too many rows");
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, rows * 2));
    m_slots.resize(capacity);
    m_mask = capacity - 1;
}

std::uint32_t JoinKeyIndex::add(std::u16string_view key, std::uint64_t hash, std::uint32_t row)
{
    for (std::uint64_t at = hash & m_mask;; at = (at + 1) & m_mask) {
        Slot& slot = m_slots[at];
        if (slot.keyLength == 0) {
            if (m_keys.size() + key.size() > UINT32_MAX)
                throw std::length_error("join keys too long");
            slot.hash = hash;
            slot.keyStart = std::uint32_t(m_keys.size());
            slot.keyLength = std::uint32_t(key.size());
            slot.first = slot.last = row;
            slot.count = 1;
            m_keys.append(key);
            return std::uint32_t(at);
        }
        if (slot.hash == hash && std::u16string_view(m_keys).substr(slot.keyStart, slot.keyLength) == key) {
            m_next[slot.last] = row;
            slot.last = row;
            ++slot.count;
            return std::uint32_t(at);
        }
    }
}

std::uint32_t JoinKeyIndex::find(std::u16string_view key, std::uint64_t hash) const
{
    for (std::uint64_t at = hash & m_mask;; at = (at + 1) & m_mask) {
        const Slot& slot = m_slots[at];
        if (slot.keyLength == 0)
            return kNone;
        if (slot.hash == hash && slot.keyLength == key.size()
            && std::memcmp(m_keys.data() + slot.keyStart, key.data(), key.size() * sizeof(char16_t)) == 0)
            return std::uint32_t(at);
    }
}

} // namespace vorda
