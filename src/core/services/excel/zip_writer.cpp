/*
 * Deflates data into runs and builds whole archives from runs or stored bytes. RunDeflater
 * collects its output in blocks along with a CRC and a size, and deflateInRuns() cuts large input
 * into runs for several threads. A run that is not the last ends in a full flush, so runs can be
 * joined byte for byte, and combineCrc() merges their CRCs without reading the data again.
 * ZipWriter gathers entries and lays them out only in finish(), where sizes, offsets or counts too
 * large for the plain fields bring in ZIP64 records.
 */
#include "core/services/excel/zip_writer.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include "core/services/excel/zip_archive.h"
#include "core/services/excel/zip_bytes.h"
#include "core/utils/parallel_for.h"

namespace vorda::xlsx {

namespace {

using namespace zip_bytes;

constexpr std::size_t kBlockSize = std::size_t(1) << 20;
constexpr std::size_t kFirstBlockSize = std::size_t(1) << 16;

// Product of two polynomials modulo the reflected CRC-32 polynomial.
std::uint32_t multiplyModP(std::uint32_t a, std::uint32_t b)
{
    // The bits are reflected: bit 31 stands for x^0, bit 30 for x^1. `m` walks down the terms of
    // `a` while `b` is multiplied by x at each step.
    std::uint32_t m = 1u << 31;
    std::uint32_t p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            // This is the only way out of the loop, so `a` must not be 0. The callers pass powers
            // of x, which are never 0 modulo this polynomial.
            if ((a & (m - 1)) == 0)
                break;
        }
        m >>= 1;
        // Multiplying by x is a shift to the right; a bit that falls off the end is folded back in
        // with the polynomial.
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return p;
}

// x^(8 * bytes) modulo the polynomial.
std::uint32_t shiftFor(std::uint64_t bytes)
{
    std::uint32_t power = 1u << 30; // x^1
    for (int k = 0; k < 3; ++k)
        power = multiplyModP(power, power); // x^8
    std::uint32_t p = 1u << 31;             // x^0
    // Square and multiply, so the cost grows with the number of bits in `bytes`. For 5, binary
    // 101, it takes x^8 and x^32 and gives x^40. For 0 it gives x^0, which is 1.
    for (; bytes; bytes >>= 1) {
        if (bytes & 1)
            p = multiplyModP(power, p);
        power = multiplyModP(power, power);
    }
    return p;
}

// Both the largest 32-bit value and the ZIP64 marker, so a size equal to it already needs the
// 64-bit field.
constexpr std::uint32_t kLarge = 0xFFFFFFFFu;

// Bit 11 says the name is UTF-8; plain ASCII names go without it.
std::uint16_t nameFlags(const QByteArray& name)
{
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return 1u << 11;
    return 0;
}

} // namespace

std::uint32_t combineCrc(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize)
{
    // Appending n bytes multiplies the first CRC by x^(8n), and the second is then XORed in. With
    // a second part of no bytes and CRC 0 the result is `first`.
    return multiplyModP(shiftFor(secondSize), first) ^ second;
}

std::uint32_t crcOf(const char* data, std::size_t size)
{
    // ISA-L inverts the value on the way in and out, so 0 is the CRC of no data and a result can
    // be passed back in to continue.
    return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(data), size);
}

// `block` is the output block being filled and `filled` the bytes used in it; an empty `block`
// means the next one is still to be made. `stream` points into `levelBuffer`, so that vector must
// not be resized while the stream is in use.
struct RunDeflater::State {
    isal_zstream stream{};
    std::vector<std::uint8_t> levelBuffer;
    QByteArray block;
    std::size_t filled = 0;
    int level = 1;
    bool last = false;
    bool zlibWrapped = false;
};

RunDeflater::RunDeflater(int level, bool last, bool zlibWrapped)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.level = std::clamp(level, 1, 3);
    s.zlibWrapped = zlibWrapped;
    // The working memory ISA-L needs depends on the level, so this follows the clamped level, not
    // the one asked for.
    s.levelBuffer.resize(s.level == 1 ? ISAL_DEF_LVL1_DEFAULT : s.level == 2 ? ISAL_DEF_LVL2_DEFAULT : ISAL_DEF_LVL3_DEFAULT);
    restart(last);
}

// Starts a new run with the same level buffer, which saves allocating it again.
// isal_deflate_init() resets the stream, so the level, buffer and format are set after it.
// Whatever was left of an unfinished run is dropped.
void RunDeflater::restart(bool last)
{
    State& s = *m_state;
    isal_deflate_init(&s.stream);
    s.stream.level = std::uint32_t(s.level);
    s.stream.level_buf = s.levelBuffer.data();
    s.stream.level_buf_size = std::uint32_t(s.levelBuffer.size());
    s.stream.gzip_flag = s.zlibWrapped ? IGZIP_ZLIB : IGZIP_DEFLATE;
    s.last = last;
    s.block = QByteArray();
    s.filled = 0;
    m_run = DeflatedRun();
}

RunDeflater::~RunDeflater() = default;

// Runs the deflater until its input is used up and there is still room in the block, moving each
// full block into the run.
void RunDeflater::pump(bool end)
{
    State& s = *m_state;
    isal_zstream& z = s.stream;
    // The last run closes the stream with a final block. The others end on a byte boundary with
    // the history cleared, so the next run can follow directly and refers to nothing before it.
    if (end) {
        z.end_of_stream = s.last ? 1 : 0;
        z.flush = s.last ? NO_FLUSH : FULL_FLUSH;
    }
    for (;;) {
        if (s.block.isEmpty()) {
            // Small parts stay small: the first block of a run is short.
            // Made at its size (resize() would reserve twice it): the short
            // one then stays below the allocator's threshold for a mapping of
            // its own, whose trimming and release on every page of a PDF
            // stall all the other threads for their address caches.
            s.block = QByteArray(qsizetype(m_run.blocks.empty() ? kFirstBlockSize : kBlockSize), Qt::Uninitialized);
            s.filled = 0;
        }
        // Set on every pass, since the block may be a new one.
        z.next_out = reinterpret_cast<std::uint8_t*>(s.block.data()) + s.filled;
        z.avail_out = std::uint32_t(std::size_t(s.block.size()) - s.filled);
        const int rc = isal_deflate(&z);
        s.filled = std::size_t(s.block.size()) - z.avail_out;
        if (rc != COMP_OK)
            throw ZipArchive::Failure("deflate");
        // A block filled to the last byte may mean more output is waiting, so the deflater is
        // called again even when no input is left.
        if (z.avail_out == 0) {
            m_run.blocks.push_back(std::move(s.block));
            s.block = QByteArray();
            continue;
        }
        if (z.avail_in != 0)
            continue;
        // Room left in the block and no input: everything given is flushed.
        if (!end || !s.last || z.internal_state.state == ZSTATE_END)
            return;
    }
}

void RunDeflater::feed(const char* data, std::size_t size)
{
    if (size == 0)
        return;
    // Bare deflate data carries no checksum, so the CRC is kept here, over the bytes before
    // compression.
    m_run.crc = crc32_gzip_refl(m_run.crc, reinterpret_cast<const unsigned char*>(data), size);
    m_run.rawSize += size;
    isal_zstream& z = m_state->stream;
    z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data));
    // The stream counts input in 32 bits, so a caller has to split anything of 4 GiB or more.
    // pump() returns only once avail_in is 0.
    z.avail_in = std::uint32_t(size);
    pump(false);
}

DeflatedRun RunDeflater::finish()
{
    isal_zstream& z = m_state->stream;
    z.next_in = nullptr;
    z.avail_in = 0;
    pump(true);
    QByteArray& block = m_state->block;
    if (!block.isEmpty()) {
        // The unused end of the block is cut off and its memory given back. Nothing may remain:
        // when the output exactly filled the block before, pump() began a new one and left it
        // empty.
        block.truncate(qsizetype(m_state->filled));
        block.squeeze();
        if (!block.isEmpty())
            m_run.blocks.push_back(std::move(block));
        block = QByteArray();
    }
    // The run is moved out, so restart() has to be called before the next one is fed.
    return std::move(m_run);
}

std::vector<DeflatedRun> deflateInRuns(const std::vector<QByteArrayView>& pieces, int level, int threads,
                                       bool endsStream)
{
    // Large enough that the dictionary lost at each cut costs nothing visible.
    constexpr qsizetype kRunSize = qsizetype(4) << 20;
    qsizetype total = 0;
    for (const QByteArrayView piece : pieces)
        total += piece.size();
    // Rounded up: 9 MiB gives 3 runs, of 4, 4 and 1 MiB. Empty input still gives one run, which is
    // then there to hold the end of the stream.
    const qsizetype runCount = std::max<qsizetype>(1, (total + kRunSize - 1) / kRunSize);
    // Where each run starts: the piece and the offset in it.
    std::vector<std::pair<std::size_t, qsizetype>> starts;
    starts.reserve(std::size_t(runCount));
    {
        std::size_t piece = 0;
        qsizetype before = 0; // bytes of the pieces ahead of `piece`
        for (qsizetype r = 0; r < runCount; ++r) {
            const qsizetype at = r * kRunSize;
            // The position only moves forward, so each piece is passed once. With two pieces of 3
            // MiB, the run starting at 4 MiB begins in the second piece at offset 1 MiB.
            while (piece < pieces.size() && before + pieces[piece].size() <= at && at > 0) {
                before += pieces[piece].size();
                ++piece;
            }
            starts.emplace_back(piece, at - before);
        }
    }
    std::vector<DeflatedRun> runs(static_cast<std::size_t>(runCount));
    // One deflater for each worker index, made on first use and restarted for later runs.
    std::vector<std::unique_ptr<RunDeflater>> deflaters(static_cast<std::size_t>(std::max(1, threads)));
    parallelFor(runCount, std::max(1, threads), [&](qsizetype r, int worker) {
        const bool last = endsStream && r + 1 == runCount;
        std::unique_ptr<RunDeflater>& deflater = deflaters[std::size_t(worker)];
        if (!deflater)
            deflater = std::make_unique<RunDeflater>(level, last);
        else
            deflater->restart(last);
        // The last run takes what remains: with 9 MiB in total, run 2 gets 1 MiB.
        qsizetype left = std::min(kRunSize, total - r * kRunSize);
        auto [piece, offset] = starts[std::size_t(r)];
        // The offset applies only to the run's first piece; later ones are read from their start.
        for (; left > 0 && piece < pieces.size(); ++piece, offset = 0) {
            const qsizetype take = std::min(left, pieces[piece].size() - offset);
            deflater->feed(pieces[piece].data() + offset, std::size_t(take));
            left -= take;
        }
        // Stored by run number, so the order of the result does not depend on which run is done
        // first.
        runs[std::size_t(r)] = deflater->finish();
    });
    return runs;
}

void ZipWriter::add(const QString& name, const QByteArray& bytes, int level)
{
    if (level > 0) {
        std::vector<DeflatedRun> runs;
        // There is just one run, so it must end the stream. For empty bytes the loop below feeds
        // nothing and finish() still gives a valid empty stream.
        RunDeflater deflater(level, true);
        // feed() takes 32-bit lengths at a time
        for (qsizetype at = 0; at < bytes.size(); at += qsizetype(kBlockSize) * 64)
            deflater.feed(bytes.constData() + at, std::size_t(std::min<qsizetype>(bytes.size() - at, qsizetype(kBlockSize) * 64)));
        runs.push_back(deflater.finish());
        addDeflated(name, std::move(runs));
        return;
    }
    Entry entry;
    entry.name = name.toUtf8();
    entry.crc = crcOf(bytes.constData(), std::size_t(bytes.size()));
    entry.rawSize = entry.packedSize = std::uint64_t(bytes.size());
    entry.stored = bytes;
    m_entries.push_back(std::move(entry));
}

void ZipWriter::addDeflated(const QString& name, std::vector<DeflatedRun> runs)
{
    Entry entry;
    entry.name = name.toUtf8();
    entry.method = 8;
    // The totals are taken before the runs are moved into the entry. Starting from CRC 0 and size
    // 0, the first run's values come through unchanged.
    for (const DeflatedRun& run : runs) {
        entry.crc = combineCrc(entry.crc, run.crc, run.rawSize);
        entry.rawSize += run.rawSize;
        for (const QByteArray& block : run.blocks)
            entry.packedSize += std::uint64_t(block.size());
    }
    entry.runs = std::move(runs);
    m_entries.push_back(std::move(entry));
}

// Works out each size and offset first, then allocates the output once and fills it from front to
// back. The sums must match what is written below byte for byte, as nothing checks the bounds
// while writing.
QByteArray ZipWriter::finish()
{
    // Plain locals: clang 14 cannot capture structured bindings in a lambda.
    const std::pair<std::uint16_t, std::uint16_t> dos = dosNow();
    const std::uint16_t dosTime = dos.first;
    const std::uint16_t dosDate = dos.second;
    // The local header needs its ZIP64 field for large sizes, the directory's
    // record also for a large offset.
    const auto largeSizes = [](const Entry& e) { return e.rawSize >= kLarge || e.packedSize >= kLarge; };
    // Reads `offset`, so it is meaningful only after the first loop over the entries. A small
    // entry that starts beyond 4 GiB has a plain local header but a ZIP64 directory record.
    const auto largeRecord = [&](const Entry& e) { return largeSizes(e) || e.offset >= kLarge; };
    // The fields both headers share, from the version needed to the name's length.
    const auto putShared = [&](char*& p, const Entry& e, bool large) {
        put16(p, large ? 45 : 20);
        put16(p, nameFlags(e.name));
        put16(p, e.method);
        put16(p, dosTime);
        put16(p, dosDate);
        put32(p, e.crc);
        // Both sizes are marked even if only one is too large, as the ZIP64 field gives both.
        put32(p, large ? kLarge : std::uint32_t(e.packedSize));
        put32(p, large ? kLarge : std::uint32_t(e.rawSize));
        put16(p, std::uint16_t(e.name.size()));
    };
    // Local header: 30 bytes, the name, and a ZIP64 field (20 bytes) for large sizes.
    std::uint64_t total = 0;
    for (Entry& e : m_entries) {
        // With two 8-byte names and 100 packed bytes each, the second entry starts at 30 + 8 + 100
        // = 138.
        e.offset = total;
        total += 30 + std::uint64_t(e.name.size()) + (largeSizes(e) ? 20 : 0) + e.packedSize;
    }
    const std::uint64_t directoryStart = total;
    // The ZIP64 field here takes 4 bytes for id and length and 24 for three numbers.
    for (const Entry& e : m_entries)
        total += 46 + std::uint64_t(e.name.size()) + (largeRecord(e) ? 28 : 0);
    const std::uint64_t directorySize = total - directoryStart;
    const bool zip64 = directoryStart >= kLarge || directorySize >= kLarge || m_entries.size() >= 0xFFFF;
    total += (zip64 ? 56 + 20 : 0) + 22;

    QByteArray out(qsizetype(total), Qt::Uninitialized);
    char* p = out.data();
    for (Entry& e : m_entries) {
        const bool large = largeSizes(e);
        put32(p, 0x04034b50);
        putShared(p, e, large);
        put16(p, large ? 20 : 0);
        std::memcpy(p, e.name.constData(), std::size_t(e.name.size()));
        p += e.name.size();
        if (large) {
            // ZIP64 field: id 1, 16 bytes of data, then the raw size before the packed one, the
            // reverse of their order in the header.
            put16(p, 0x0001);
            put16(p, 16);
            put64(p, e.rawSize);
            put64(p, e.packedSize);
        }
        if (e.method == 0) {
            std::memcpy(p, e.stored.constData(), std::size_t(e.stored.size()));
            p += e.stored.size();
            // Let go as soon as it is copied, so the entries and the output are not both held in
            // full.
            e.stored = QByteArray();
        }
        for (DeflatedRun& run : e.runs) {
            for (QByteArray& block : run.blocks) {
                std::memcpy(p, block.constData(), std::size_t(block.size()));
                p += block.size();
                block = QByteArray();
            }
        }
        e.runs.clear();
    }
    for (const Entry& e : m_entries) {
        const bool large = largeRecord(e);
        put32(p, 0x02014b50);
        put16(p, large ? 45 : 20); // made by: MS-DOS attributes
        putShared(p, e, large);
        put16(p, large ? 28 : 0);
        put16(p, 0); // comment
        put16(p, 0); // disk
        put16(p, 0); // internal attributes
        put32(p, 0); // external attributes
        put32(p, large ? kLarge : std::uint32_t(e.offset));
        std::memcpy(p, e.name.constData(), std::size_t(e.name.size()));
        p += e.name.size();
        if (large) {
            put16(p, 0x0001);
            put16(p, 24);
            put64(p, e.rawSize);
            put64(p, e.packedSize);
            put64(p, e.offset);
        }
    }
    const std::uint64_t count = m_entries.size();
    if (zip64) {
        // Noted before the record is written, because the locator after it has to point back here.
        const std::uint64_t recordAt = std::uint64_t(p - out.constData());
        put32(p, 0x06064b50);
        // The record's length without its signature and this field: 56 - 12 = 44.
        put64(p, 44);
        put16(p, 45);
        put16(p, 45);
        put32(p, 0);
        put32(p, 0);
        put64(p, count);
        put64(p, count);
        put64(p, directorySize);
        put64(p, directoryStart);
        put32(p, 0x07064b50);
        put32(p, 0);
        put64(p, recordAt);
        put32(p, 1);
    }
    put32(p, 0x06054b50);
    put16(p, 0);
    put16(p, 0);
    // Once there is a ZIP64 record, all these fields are marked, even those whose value would fit,
    // so the counts, size and offset are read from that record.
    put16(p, zip64 ? 0xFFFF : std::uint16_t(count));
    put16(p, zip64 ? 0xFFFF : std::uint16_t(count));
    put32(p, zip64 ? kLarge : std::uint32_t(directorySize));
    put32(p, zip64 ? kLarge : std::uint32_t(directoryStart));
    put16(p, 0);
    m_entries.clear();
    return out;
}

} // namespace vorda::xlsx
