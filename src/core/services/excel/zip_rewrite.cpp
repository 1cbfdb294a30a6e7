/*
 * Edits a ZIP archive without recompressing the entries that stay. open() checks the end record,
 * the central directory and the local headers, and keeps views into the caller's bytes. write(),
 * writeDeflated() and remove() then change only the entry list, and finish() lays out the result.
 * An entry's `written` index decides where its data comes from: -1 means the source views, any
 * other value a slot in m_written. A layout that cannot be copied makes open() return null, while
 * later failures throw.
 */
#include "core/services/excel/zip_rewrite.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <unordered_set>

#include <isa-l/igzip_lib.h>

#include "core/services/excel/zip_archive.h"
#include "core/services/excel/zip_bytes.h"

namespace vorda::xlsx {

namespace {

using namespace zip_bytes;

// Signatures as get32() reads them: the file bytes 50 4B 03 04 come out as 0x04034b50.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
// The fixed parts of the records only. Names, extra fields and comments follow them, with lengths
// stored in the record.
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;

bool isAscii(QByteArrayView name)
{
    // Where char is signed, a byte such as 0xC3 would be negative and pass as below 0x80 without
    // the cast. An empty name counts as ASCII.
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Bit 11 says the name is UTF-8; plain ASCII names go without it.
std::uint16_t nameFlags(const QByteArray& name)
{
    return isAscii(name) ? 0 : std::uint16_t(1u << 11);
}

// Inflates bare deflate data given in pieces; the CRC and size are checked
// against what the archive records.
QByteArray inflatePieces(const std::vector<QByteArrayView>& pieces, std::uint32_t crc, std::uint64_t rawSize,
                         qint64 limit, const QByteArray& name)
{
    // Checked before the buffer is made, so an entry that records a huge size costs no memory.
    if (qint64(rawSize) > limit)
        throw ZipArchive::Failure("entry too large: " + name);
    inflate_state z;
    isal_inflate_init(&z);
    // Bare deflate with no header or trailer, but with the CRC computed along the way. It is set
    // after isal_inflate_init(), which resets the flag.
    z.crc_flag = ISAL_GZIP_NO_HDR;
    // One byte past the recorded size shows a stream that inflates further.
    QByteArray out(qsizetype(rawSize) + 1, Qt::Uninitialized);
    std::size_t piece = 0;
    qsizetype made = 0;
    // The stream decides when it is over, by its final block, not by the pieces running out.
    while (z.block_state != ISAL_BLOCK_FINISH) {
        // The next piece is taken only when the last one is used up. The state carries over, so a
        // deflate symbol may straddle two pieces.
        if (z.avail_in == 0) {
            if (piece == pieces.size())
                throw ZipArchive::Failure("read entry: data cut short in " + name);
            z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(pieces[piece].data()));
            z.avail_in = std::uint32_t(pieces[piece].size());
            ++piece;
        }
        z.next_out = reinterpret_cast<std::uint8_t*>(out.data()) + made;
        z.avail_out = std::uint32_t(out.size() - made);
        if (isal_inflate(&z) < 0)
            throw ZipArchive::Failure("read entry: invalid deflate data in " + name);
        // With a recorded size of 100 the buffer has 101 bytes: 1 byte of room left means 100 were
        // made, and no room left means 101, which is refused below.
        made = out.size() - qsizetype(z.avail_out);
        if (made > qsizetype(rawSize))
            throw ZipArchive::Failure("read entry: " + name + " is larger than recorded");
    }
    // A stream that ends early leaves the loop normally, so the size has to be compared here as
    // well as the CRC.
    if (std::uint64_t(made) != rawSize || z.crc != crc)
        throw ZipArchive::Failure("read entry: CRC error in " + name);
    out.truncate(made);
    return out;
}

} // namespace

// Works backwards: from the end record to the central directory, and from each central record to
// its local header. Each length is checked against the bytes before it is used to read further,
// and the first mismatch gives null, so a partly filled object never gets out.
std::unique_ptr<ZipRewrite> ZipRewrite::open(const QByteArray& bytes)
{
    const char* const data = bytes.constData();
    const std::size_t size = std::size_t(bytes.size());
    if (size < kEndSize)
        return nullptr;
    // The end record, with a comment that runs exactly to the end.
    std::size_t end = std::size_t(-1);
    // Each step back allows for one more byte of comment. In a 1000-byte archive with a 10-byte
    // comment the search starts at 978 and stops at 968, as 968 + 22 + 10 = 1000. The length test
    // passes over a signature that merely occurs inside the comment.
    for (std::size_t at = size - kEndSize;; --at) {
        if (get32(data + at) == kEndSignature && at + kEndSize + get16(data + at + 20) == size) {
            end = at;
            break;
        }
        // The comment length has 16 bits, so the record cannot lie further back than this. Zero is
        // tested before the loop counts down, since `at` is unsigned and would wrap.
        if (at == 0 || size - at > kEndSize + 0xFFFF)
            break;
    }
    if (end == std::size_t(-1))
        return nullptr;
    // A ZIP64 locator is 20 bytes long and sits directly before the end record.
    if (end >= 20 && get32(data + end - 20) == kZip64LocatorSignature)
        return nullptr;
    const std::uint16_t disk = get16(data + end + 4);
    const std::uint16_t centralDisk = get16(data + end + 6);
    const std::uint16_t onDisk = get16(data + end + 8);
    const std::uint16_t count = get16(data + end + 10);
    const std::uint32_t centralSize = get32(data + end + 12);
    const std::uint32_t centralOffset = get32(data + end + 16);
    // The directory must end exactly where the end record starts, which rules out bytes put before
    // the archive, as they would shift all its offsets. The sum is made in 64 bits so it cannot
    // wrap. Fields of all ones are the ZIP64 markers.
    if (disk != 0 || centralDisk != 0 || onDisk != count || count == 0xFFFF || centralSize == 0xFFFFFFFFu
        || centralOffset == 0xFFFFFFFFu || std::uint64_t(centralOffset) + centralSize != end)
        return nullptr;

    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<ZipRewrite> archive(new ZipRewrite);
    archive->m_comment = QByteArrayView(data + end + kEndSize, get16(data + end + 20));
    archive->m_entries.reserve(count);
    std::unordered_set<std::string> names;
    std::size_t at = centralOffset;
    for (std::uint16_t i = 0; i < count; ++i) {
        // The fixed part has to fit before its fields are read; the full record size is checked
        // once its lengths are known.
        if (at + kCentralSize > end || get32(data + at) != kCentralSignature)
            return nullptr;
        const char* c = data + at;
        const std::uint16_t flags = get16(c + 8);
        const std::uint16_t method = get16(c + 10);
        const std::uint32_t crc = get32(c + 16);
        const std::uint32_t packed = get32(c + 20);
        const std::uint32_t raw = get32(c + 24);
        const std::size_t nameSize = get16(c + 28);
        const std::size_t recordSize = kCentralSize + nameSize + get16(c + 30) + get16(c + 32);
        const std::uint16_t startDisk = get16(c + 34);
        const std::uint32_t offset = get32(c + 42);
        // Encrypted (bits 0 and 6, 13) or with a data descriptor (bit 3).
        if ((flags & (1u | 8u | 0x40u | 0x2000u)) || (method != 0 && method != 8) || (method == 0 && packed != raw)
            || packed == 0xFFFFFFFFu || raw == 0xFFFFFFFFu || offset == 0xFFFFFFFFu || startDisk != 0
            || at + recordSize > end)
            return nullptr;
        const QByteArrayView name(c + kCentralSize, qsizetype(nameSize));
        // find() goes by name and stops at the first match, so with a repeated name the second
        // entry could be neither replaced nor removed.
        if ((!(flags & 0x800u) && !isAscii(name)) || !names.insert(std::string(name.data(), nameSize)).second)
            return nullptr;
        if (std::size_t(offset) + kLocalSize > centralOffset || get32(data + offset) != kLocalSignature)
            return nullptr;
        const char* l = data + offset;
        const std::size_t localNameSize = get16(l + 26);
        const std::size_t headerSize = kLocalSize + localNameSize + get16(l + 28);
        // Both headers are copied out unchanged, so they must tell the same story. Mask 9 covers
        // bits 0 and 3, already known to be clear in the central record, so the local header may
        // not set them either. The order matters: the lengths and the extent are tested before
        // memcmp() reads the name.
        if (get16(l + 8) != method || (get16(l + 6) & 9u) != (flags & 9u) || get32(l + 14) != crc
            || get32(l + 18) != packed || get32(l + 22) != raw || localNameSize != nameSize
            || std::uint64_t(offset) + headerSize + packed > centralOffset
            || std::memcmp(l + kLocalSize, name.data(), nameSize) != 0)
            return nullptr;
        Entry entry;
        entry.name = name.toByteArray();
        // Header, name, extra field and data in one view. The data lies at its end, which is why
        // packed() and read() take the last packedSize bytes.
        entry.local = QByteArrayView(l, qsizetype(headerSize + packed));
        entry.central = QByteArrayView(c, qsizetype(recordSize));
        entry.method = method;
        entry.crc = crc;
        entry.packedSize = packed;
        entry.rawSize = raw;
        archive->m_entries.push_back(std::move(entry));
        at += recordSize;
    }
    // The records must fill the directory exactly; fewer bytes used than declared means something
    // unknown lies behind them.
    if (at != end)
        return nullptr;
    return archive;
}

// Removed entries are passed over, so writing a name after removing it makes a new entry at the
// end of the list. The pointer is good only until m_entries grows.
ZipRewrite::Entry* ZipRewrite::find(const QString& name)
{
    const QByteArray key = name.toUtf8();
    for (Entry& entry : m_entries)
        if (!entry.removed && entry.name == key)
            return &entry;
    return nullptr;
}

const ZipRewrite::Entry* ZipRewrite::find(const QString& name) const
{
    // The other overload changes nothing itself, so casting const away is harmless here.
    return const_cast<ZipRewrite*>(this)->find(name);
}

bool ZipRewrite::contains(const QString& name) const
{
    return find(name) != nullptr;
}

std::optional<ZipRewrite::Packed> ZipRewrite::packed(const QString& name) const
{
    const Entry* entry = find(name);
    if (!entry || entry->written >= 0)
        return std::nullopt;
    return Packed{entry->local.last(qsizetype(entry->packedSize)), entry->method, entry->crc, entry->rawSize};
}

QByteArray ZipRewrite::read(const QString& name, qint64 limit) const
{
    const Entry* entry = find(name);
    if (!entry)
        throw ZipArchive::Failure("no entry " + name.toUtf8());
    std::vector<QByteArrayView> pieces;
    std::uint16_t method = entry->method;
    std::uint32_t crc = entry->crc;
    std::uint64_t rawSize = entry->rawSize;
    // For a replaced entry the fields in Entry still describe the source, and for a new one they
    // are zero, so the method, CRC and size must come from the Written slot.
    if (entry->written >= 0) {
        const Written& written = m_written[std::size_t(entry->written)];
        for (const QByteArray& block : written.blocks)
            pieces.emplace_back(block);
        method = written.method;
        crc = written.crc;
        rawSize = written.rawSize;
    } else {
        pieces.push_back(entry->local.last(qsizetype(entry->packedSize)));
    }
    if (method == 8)
        return inflatePieces(pieces, crc, rawSize, limit, entry->name);
    // Deflated data has its limit checked in inflatePieces(); this is the same check for stored
    // data.
    if (qint64(rawSize) > limit)
        throw ZipArchive::Failure("entry too large: " + entry->name);
    QByteArray out;
    out.reserve(qsizetype(rawSize));
    for (const QByteArrayView piece : pieces)
        out.append(piece);
    if (crcOf(out.constData(), std::size_t(out.size())) != crc)
        throw ZipArchive::Failure("read entry: CRC error in " + entry->name);
    return out;
}

void ZipRewrite::write(const QString& name, const QByteArray& bytes, int level, int threads)
{
    if (level <= 0) {
        Written stored;
        stored.crc = crcOf(bytes.constData(), std::size_t(bytes.size()));
        stored.rawSize = stored.packedSize = std::uint64_t(bytes.size());
        // An empty entry gets no block at all. Otherwise QByteArray shares its data, so the bytes
        // are not copied here.
        if (!bytes.isEmpty())
            stored.blocks.push_back(bytes);
        place(name, std::move(stored));
        return;
    }
    // RunDeflater brings levels above 3 down to 3.
    writeDeflated(name, deflateInRuns({QByteArrayView(bytes)}, level, threads));
}

void ZipRewrite::writeDeflated(const QString& name, std::vector<DeflatedRun> runs)
{
    // The blocks are laid end to end as one deflate stream, so the runs must come in order and
    // only the last may end the stream. The CRC starts at 0, which combineCrc() treats as that of
    // no data, so the first run's CRC passes through unchanged.
    Written deflated;
    deflated.method = 8;
    for (DeflatedRun& run : runs) {
        deflated.crc = combineCrc(deflated.crc, run.crc, run.rawSize);
        deflated.rawSize += run.rawSize;
        for (QByteArray& block : run.blocks) {
            deflated.packedSize += std::uint64_t(block.size());
            deflated.blocks.push_back(std::move(block));
        }
    }
    place(name, std::move(deflated));
}

// Both ways of writing end here. A known name keeps its place in the list and so in the finished
// archive; an unknown one goes to the end.
void ZipRewrite::place(const QString& name, Written written)
{
    Entry* entry = find(name);
    if (!entry) {
        m_entries.push_back(Entry{});
        entry = &m_entries.back();
        entry->name = name.toUtf8();
    }
    // A second write reuses the slot, which frees the earlier data and leaves the other entries'
    // indexes valid.
    if (entry->written >= 0) {
        m_written[std::size_t(entry->written)] = std::move(written);
        return;
    }
    entry->written = int(m_written.size());
    m_written.push_back(std::move(written));
}

void ZipRewrite::remove(const QString& name)
{
    // The entry is only marked, which keeps the order of the rest. A name that is not there is
    // ignored.
    if (Entry* entry = find(name))
        entry->removed = true;
}

QByteArray ZipRewrite::finish()
{
    QByteArray out;
    finish([this, &out](QByteArrayView piece) {
        if (out.isEmpty())
            out.reserve(m_total); // known before the first piece goes out
        out.append(piece);
    });
    return out;
}

void ZipRewrite::finish(const std::function<void(QByteArrayView)>& sink)
{
    // Sizes first, so every offset is known before anything goes out.
    std::uint64_t localTotal = 0;
    std::uint64_t centralTotal = 0;
    std::size_t live = 0;
    for (const Entry& entry : m_entries) {
        if (entry.removed)
            continue;
        // Counted apart from m_entries.size(), which includes the removed entries.
        ++live;
        if (entry.written < 0) {
            localTotal += std::uint64_t(entry.local.size());
            centralTotal += std::uint64_t(entry.central.size());
        } else {
            // New headers carry no extra field. An 8-byte name with 100 packed bytes takes 30 + 8
            // + 100 = 138 bytes here and 46 + 8 = 54 in the directory.
            localTotal += kLocalSize + std::uint64_t(entry.name.size()) + m_written[std::size_t(entry.written)].packedSize;
            centralTotal += kCentralSize + std::uint64_t(entry.name.size());
        }
    }
    const std::uint64_t total = localTotal + centralTotal + kEndSize + std::uint64_t(m_comment.size());
    // Past these an archive needs the ZIP64 records this writer does not write.
    if (live >= 0xFFFF || localTotal >= 0xFFFFFFFFu || centralTotal >= 0xFFFFFFFFu
        || total > std::uint64_t(std::numeric_limits<qsizetype>::max()))
        throw ZipArchive::Failure("write archive: too large without ZIP64");
    m_total = qsizetype(total);

    const std::pair<std::uint16_t, std::uint16_t> dos = dosNow();
    // The run of fields that both headers hold in the same order, from the version needed to the
    // name's length. `q` is a reference, so the caller's pointer moves on past them.
    const auto sharedFields = [&](char*& q, const Entry& entry, const Written& written) {
        put16(q, 20); // version needed
        put16(q, nameFlags(entry.name));
        put16(q, written.method);
        put16(q, dos.first);
        put16(q, dos.second);
        put32(q, written.crc);
        put32(q, std::uint32_t(written.packedSize));
        put32(q, std::uint32_t(written.rawSize));
        put16(q, std::uint16_t(entry.name.size()));
    };
    // The central directory is built as the entries go out.
    QByteArray central(qsizetype(centralTotal + kEndSize) + m_comment.size(), Qt::Uninitialized);
    char* c = central.data();
    // 32 bits are enough, as localTotal was checked above and no offset exceeds it.
    std::uint32_t offset = 0;
    for (const Entry& entry : m_entries) {
        if (entry.removed)
            continue;
        if (entry.written < 0) {
            sink(entry.local);
            std::memcpy(c, entry.central.data(), std::size_t(entry.central.size()));
            // put32() advances the pointer it is given, so a separate one is used to patch the
            // offset at byte 42. It is the only field that changes: if a 138-byte entry ahead is
            // removed, the entry that lay at 138 now records 0.
            char* field = c + 42;
            put32(field, offset);
            c += entry.central.size();
            offset += std::uint32_t(entry.local.size());
            continue;
        }
        const Written& written = m_written[std::size_t(entry.written)];
        QByteArray header(qsizetype(kLocalSize) + entry.name.size(), Qt::Uninitialized);
        char* h = header.data();
        put32(h, kLocalSignature);
        sharedFields(h, entry, written);
        put16(h, 0); // extra
        std::memcpy(h, entry.name.constData(), std::size_t(entry.name.size()));
        sink(header);
        for (const QByteArray& block : written.blocks)
            sink(block);

        put32(c, kCentralSignature);
        put16(c, 20); // made by: MS-DOS attributes
        sharedFields(c, entry, written);
        put16(c, 0); // extra
        put16(c, 0); // comment
        put16(c, 0); // disk
        put16(c, 0); // internal attributes
        put32(c, 0); // external attributes
        put32(c, offset);
        std::memcpy(c, entry.name.constData(), std::size_t(entry.name.size()));
        c += entry.name.size();
        offset += std::uint32_t(header.size()) + std::uint32_t(written.packedSize);
    }
    Q_ASSERT(offset == localTotal);
    // The end record goes into the same buffer, so the directory, this record and the comment
    // leave in one last piece.
    put32(c, kEndSignature);
    put16(c, 0);
    put16(c, 0);
    put16(c, std::uint16_t(live));
    put16(c, std::uint16_t(live));
    put32(c, std::uint32_t(centralTotal));
    put32(c, offset);
    put16(c, std::uint16_t(m_comment.size()));
    if (!m_comment.isEmpty())
        std::memcpy(c, m_comment.data(), std::size_t(m_comment.size()));
    c += m_comment.size();
    // The buffer was not initialised, so every byte of it must have been written by now.
    Q_ASSERT(c == central.constData() + central.size());
    sink(central);
    m_entries.clear();
    m_written.clear();
}

} // namespace vorda::xlsx
