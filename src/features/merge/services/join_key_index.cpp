#include "features/merge/services/join_key_index.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/utils/parallel_for.h"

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

qsizetype joinPieceRows(qsizetype rows, int threads)
{
    return std::clamp<qsizetype>(rows / (qsizetype(std::max(1, threads)) * 4), 1024, 16384);
}

JoinKeyIndex::JoinKeyIndex(const std::vector<JoinKey>& keys, std::vector<std::u16string> store, bool keepLast, int threads)
    : m_next(keys.size(), kNone)
    , m_entryOfRow(keys.size(), kNone)
{
    // At most half full, so probe runs stay short.
    if (keys.size() >= (std::size_t(1) << 29))
        throw std::length_error("join lookup sheet has too many rows");
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, keys.size() * 2));
    m_slots.resize(capacity);
    m_mask = capacity - 1;
    const qsizetype count = qsizetype(keys.size());
    threads = std::max(1, threads);

    const qsizetype pieceRows = joinPieceRows(count, threads);
    const qsizetype pieces = std::max<qsizetype>(1, (count + pieceRows - 1) / pieceRows);
    const int pieceThreads = pieces > 1 ? threads : 1;

    // Keys too long for a slot are copied into one block of huge pages,
    // piece after piece: a probe's compare then rarely misses the address
    // cache, however long sheet 2 is.
    std::vector<std::size_t> keyStart(std::size_t(pieces) + 1, 0);
    parallelFor(pieces, pieceThreads, [&](qsizetype piece, int) {
        std::size_t units = 0;
        for (qsizetype r = piece * pieceRows, end = std::min(count, r + pieceRows); r < end; ++r)
            if (keys[std::size_t(r)].length > kInlineUnits)
                units += keys[std::size_t(r)].length;
        keyStart[std::size_t(piece) + 1] = units;
    });
    for (std::size_t piece = 0; piece < std::size_t(pieces); ++piece)
        keyStart[piece + 1] += keyStart[piece];
    m_keys.resize(std::max<std::size_t>(1, keyStart.back()));

    // Every key finds its slot: a free slot is taken by setting its claim
    // word, and its key pointer follows once the key is in place; a thread
    // meeting the same claim waits for that pointer.
    parallelFor(pieces, pieceThreads, [&](qsizetype piece, int) {
        const std::size_t from = std::size_t(piece * pieceRows);
        const std::size_t to = std::min(std::size_t(count), from + std::size_t(pieceRows));
        char16_t* copy = m_keys.data() + keyStart[std::size_t(piece)];
        // Slots fetched a few rows ahead: their hashes are known already.
        constexpr std::size_t kAhead = 16;
        for (std::size_t r = from; r < to; ++r) {
            if (r + kAhead < to)
                prefetch(keys[r + kAhead].hash);
            const JoinKey& key = keys[r];
            if (key.length == 0)
                continue;
            const char16_t* mine = nullptr;
            if (key.length > kInlineUnits) {
                std::memcpy(copy, key.data, key.length * sizeof(char16_t));
                mine = copy;
                copy += key.length;
            }
            const std::uint64_t claim = claimOf(key.hash, key.length);
            for (std::uint64_t at = key.hash & m_mask;; at = (at + 1) & m_mask) {
                Slot& slot = m_slots[at];
                std::atomic_ref<std::uint64_t> word(slot.claim);
                std::uint64_t seen = word.load(std::memory_order_acquire);
                if (seen == 0) {
                    if (word.compare_exchange_strong(seen, claim, std::memory_order_acq_rel)) {
                        if (!mine) {
                            std::memcpy(slot.inlineKey, key.data, key.length * sizeof(char16_t));
                            mine = slot.inlineKey;
                        }
                        std::atomic_ref<const char16_t*>(slot.key).store(mine, std::memory_order_release);
                        m_entryOfRow[r] = std::uint32_t(at);
                        break;
                    }
                }
                if (seen != claim)
                    continue;
                while (!std::atomic_ref<const char16_t*>(slot.key).load(std::memory_order_acquire))
                    std::this_thread::yield();
                if (std::memcmp(keyOf(slot, key.length), key.data, key.length * sizeof(char16_t)) == 0) {
                    m_entryOfRow[r] = std::uint32_t(at);
                    break;
                }
            }
        }
    });
    store.clear();
    store.shrink_to_fit();

    // Then each key's rows are chained in sheet order, and its slot gets its
    // first row (its last with `keepLast`): each thread takes the keys whose
    // slots lie in its part of the table, so no two write the same slot.
    const int parts = int(std::min<qsizetype>(pieces, threads));
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> last(capacity, kNone); // each key's last row so far
    const std::size_t slotsPerPart = capacity / std::size_t(parts);
    parallelFor(parts, parts, [&](qsizetype part, int) {
        const std::uint32_t low = std::uint32_t(slotsPerPart * std::size_t(part));
        const std::uint32_t high = part + 1 == parts ? std::uint32_t(capacity) : std::uint32_t(low + slotsPerPart);
        for (std::size_t r = 0; r < keys.size(); ++r) {
            const std::uint32_t at = m_entryOfRow[r];
            if (at < low || at >= high)
                continue;
            Slot& slot = m_slots[at];
            if (last[at] != kNone)
                m_next[last[at]] = std::uint32_t(r);
            if (last[at] == kNone || keepLast) {
                slot.row = std::uint32_t(r);
                slot.item = keys[r].item;
                slot.itemSize = keys[r].itemSize;
            }
            last[at] = std::uint32_t(r);
        }
    });
}

std::uint32_t JoinKeyIndex::find(std::u16string_view key, std::uint64_t hash) const
{
    const std::uint64_t claim = claimOf(hash, key.size());
    for (std::uint64_t at = hash & m_mask;; at = (at + 1) & m_mask) {
        const Slot& slot = m_slots[at];
        if (slot.claim == 0)
            return kNone;
        if (slot.claim == claim && std::memcmp(keyOf(slot, key.size()), key.data(), key.size() * sizeof(char16_t)) == 0)
            return std::uint32_t(at);
    }
}

} // namespace vorda
