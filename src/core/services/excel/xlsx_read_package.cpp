/*
 * Opens a workbook's ZIP archive, from bytes in memory or straight from a file, and hands out its
 * parts inflated, with UTF-16 parts turned into UTF-8. Both constructors prepare a libzip source
 * and the leading bytes, then leave the checks and the opening to open(). A caller first turns a
 * part name into the stored entry name with locate(); the other methods look that name up exactly.
 * read() is stream() gathered into one array, so both keep the same size limits and integrity
 * checks. These methods share one libzip handle, so calls on one Package must not overlap between
 * threads.
 */
#include "core/services/excel/xlsx_read_package.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>

#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <QFile>

namespace vorda::xlsx {

namespace {

// The most inflated bytes one round of stream() takes. Small parts ask for less: one recorded at
// 10000 bytes is read in rounds of 10001, one at 100 in rounds of 4096.
constexpr qsizetype kChunk = 256 << 10;
constexpr qint64 kSizeSlack = 64 * 1024;

// UTF-16 code units to UTF-8, across chunk borders (an odd byte or a high
// surrogate waits for the next chunk). Unpaired surrogates become U+FFFD.
class Utf16ToUtf8 {
public:
    explicit Utf16ToUtf8(bool bigEndian)
        : m_bigEndian(bigEndian)
    {
    }

    // Writes at most 3 bytes per 2 input bytes, plus 4 for what waited.
    qsizetype convert(const char* in, qsizetype size, char* out)
    {
        char* o = out;
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        const auto* end = p + size;
        while (p < end) {
            // A held byte pairs with the first byte of the next chunk, and the loop is then back
            // on whole units. Two chunks of 3 bytes give one unit, one across the border, and one
            // more.
            if (!m_hasByte) {
                if (end - p >= 2) {
                    unit(o, m_bigEndian ? char16_t((p[0] << 8) | p[1]) : char16_t((p[1] << 8) | p[0]));
                    p += 2;
                    continue;
                }
                m_byte = *p++;
                m_hasByte = true;
                continue;
            }
            const unsigned char second = *p++;
            m_hasByte = false;
            unit(o, m_bigEndian ? char16_t((m_byte << 8) | second) : char16_t((second << 8) | m_byte));
        }
        return o - out;
    }

    // What is left at the end of the part.
    qsizetype finish(char* out)
    {
        char* o = out;
        // The waiting surrogate came before the odd byte, so it is replaced first. With both left
        // this writes 6 bytes, which the caller must have room for.
        if (m_high) {
            put(o, 0xFFFD);
            m_high = 0;
        }
        if (m_hasByte) {
            put(o, 0xFFFD);
            m_hasByte = false;
        }
        return o - out;
    }

private:
    void unit(char*& o, char16_t u)
    {
        // Only the very first unit of the part can be a byte-order mark; a later U+FEFF is text
        // and is kept.
        if (m_skipMark) {
            m_skipMark = false;
            if (u == 0xFEFF)
                return;
        }
        if (m_high) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                // Each half carries 10 bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                put(o, 0x10000 + ((char32_t(m_high) - 0xD800) << 10) + (u - 0xDC00));
                m_high = 0;
                return;
            }
            // The waiting half found no partner, but the current unit still has to be handled
            // below: it may be an ordinary character or the start of a new pair.
            put(o, 0xFFFD);
            m_high = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            m_high = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            put(o, 0xFFFD);
        else
            put(o, u);
    }

    static void put(char*& o, char32_t c)
    {
        // Nothing checks the room here, so the callers' size bounds must hold. U+20AC takes the
        // three-byte branch and becomes E2 82 AC.
        if (c < 0x80) {
            *o++ = char(c);
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }

    bool m_bigEndian;
    bool m_skipMark = true;
    bool m_hasByte = false;
    unsigned char m_byte = 0;
    char16_t m_high = 0;
};

// 0: not UTF-16; 1: little-endian; 2: big-endian.
int utf16Order(const char* data, qsizetype size)
{
    if (size < 2)
        return 0;
    const auto b0 = static_cast<unsigned char>(data[0]);
    const auto b1 = static_cast<unsigned char>(data[1]);
    if (b0 == 0xFF && b1 == 0xFE)
        return 1;
    if (b0 == 0xFE && b1 == 0xFF)
        return 2;
    // Without a mark, a zero byte beside the first "<" tells the order. Valid UTF-8 XML cannot
    // hold a zero byte, so it is not mistaken for UTF-16.
    if (b0 == '<' && b1 == 0)
        return 1;
    if (b0 == 0 && b1 == '<')
        return 2;
    return 0;
}

// One entry name stored twice: which of them a reader takes is not defined.
void refuseDuplicateEntries(zip* archive)
{
    std::unordered_set<std::string> seen;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Names are compared as their stored bytes, without any conversion. Two names that differ
        // only in case therefore both pass, and locate() prefers the exact one.
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name && !seen.insert(name).second)
            throw PackageRefusal(notWorkbookText(QStringLiteral("entri ") + QString::fromUtf8(name)
                                                 + QStringLiteral(" tersimpan lebih dari sekali di dalam arsip.")));
    }
}

QString zipErrorText(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

} // namespace

qint64 inflateLimit(bool sizeKnown, quint64 declaredSize)
{
    // Compared while still unsigned, so a declared size too large for qint64 never reaches the
    // cast below. A declared 1000 bytes gives a limit of 66536; an unknown size gives the full
    // cap.
    if (!sizeKnown || declaredSize >= quint64(kPartSizeCap))
        return kPartSizeCap;
    return std::min<qint64>(kPartSizeCap, qint64(declaredSize) + kSizeSlack);
}

QString notWorkbookText(const QString& detail)
{
    return QStringLiteral("File ini bukan workbook .xlsx yang valid: ") + detail;
}

Package::Package(const QByteArray& bytes)
    : m_bytes(bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // A ZIP end record alone takes 22 bytes, so for anything shorter no source is made and open()
    // refuses it. Otherwise libzip reads the bytes in place without taking ownership, which is why
    // m_bytes has to outlive the archive.
    zip_source* source = m_bytes.size() < 22 ? nullptr
                                              : zip_source_buffer_create(m_bytes.constData(),
                                                                         static_cast<zip_uint64_t>(m_bytes.size()), 0, &error);
    open(m_bytes.left(8), m_bytes.size(), source, &error);
}

Package::Package(const File& file)
{
    QFile in(file.path);
    if (!in.open(QIODevice::ReadOnly))
        throw VordaError(QStringLiteral("Gagal membuka file ") + file.path + QStringLiteral(": ") + in.errorString());
    // Only the signature bytes are read through Qt; libzip then opens the file by its path itself.
    const QByteArray head = in.read(8);
    const qint64 size = in.size();
    in.close();
    zip_error_t error;
    zip_error_init(&error);
    zip_source* source = size < 22 ? nullptr : zip_source_file_create(QFile::encodeName(file.path).constData(), 0, -1, &error);
    open(head, size, source, &error);
}

void Package::open(const QByteArray& head, qint64 size, zip_source* source, zip_error_t* error)
{
    static const char cfb[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // Frees what open() still owns before throwing. It may be used only until the archive is open,
    // because from then on the source belongs to the archive.
    const auto fail = [&](const QString& text) {
        if (source)
            zip_source_free(source);
        zip_error_fini(error);
        throw VordaError(notWorkbookText(text));
    };
    // Checked before the size and before libzip's own error, so that an old or password-protected
    // file gets its dedicated message.
    if (head.startsWith(QByteArray::fromRawData(cfb, 8)))
        fail(QStringLiteral("file .xls lama (format biner) atau workbook yang dilindungi kata sandi tidak dapat dibaca."));
    if (size < 22)
        fail(QStringLiteral("isinya bukan arsip ZIP."));
    if (!source)
        fail(zipErrorText(error));
    m_source = source;
    m_archive = zip_open_from_source(m_source, ZIP_RDONLY, error);
    if (!m_archive) {
        const bool noZip = zip_error_code_zip(error) == ZIP_ER_NOZIP;
        // The text is copied out now, as fail() ends the error object before it throws.
        const QString text = zipErrorText(error);
        m_source = nullptr;
        fail(noZip ? QStringLiteral("isinya bukan arsip ZIP.") : QStringLiteral("arsip ZIP rusak (") + text + QStringLiteral(")."));
    }
    zip_error_fini(error);
    try {
        refuseDuplicateEntries(m_archive);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the archive has to be discarded
        // here.
        zip_discard(m_archive);
        m_archive = nullptr;
        throw;
    }
}

Package::~Package()
{
    // Discarding closes without writing anything back, and it happens before the members, m_bytes
    // among them, are destroyed.
    if (m_archive)
        zip_discard(m_archive); // frees the source too
}

std::optional<QString> Package::locate(const QString& partName) const
{
    const QByteArray name = partName.toUtf8();
    zip_int64_t index = zip_name_locate(m_archive, name.constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        index = zip_name_locate(m_archive, name.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (index < 0)
        return std::nullopt;
    // The name is returned as the archive spells it, so that a match found by ignoring case is
    // found again by the exact lookups of stream() and recordedSize().
    const char* stored = zip_get_name(m_archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    if (!stored)
        return std::nullopt;
    return QString::fromUtf8(stored);
}

qint64 Package::recordedSize(const QString& entryName) const
{
    const QByteArray name = entryName.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_archive, name.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return -1;
    // Any size over the cap comes back as cap + 1: it fits the signed type and still compares as
    // too large.
    return st.size > zip_uint64_t(kPartSizeCap) ? kPartSizeCap + 1 : qint64(st.size);
}

void Package::stream(const QString& entryName, const std::function<char*(qsizetype)>& prepare,
                     const std::function<void(qsizetype)>& commit) const
{
    const QByteArray name = entryName.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_archive, name.constData(), 0, &st) != 0)
        throw VordaError(notWorkbookText(QStringLiteral("bagian ") + entryName + QStringLiteral(" tidak ditemukan.")));
    const PackageRefusal tooLarge(notWorkbookText(QStringLiteral("bagian ") + entryName
                                                  + QStringLiteral(" melebihi 512 MB setelah diekstrak.")));
    const bool sizeKnown = (st.valid & ZIP_STAT_SIZE) != 0;
    // A part that admits to being too large is refused before any of it is inflated.
    if (sizeKnown && st.size > static_cast<zip_uint64_t>(kPartSizeCap))
        throw tooLarge;
    const qint64 limit = inflateLimit(sizeKnown, st.size);
    const PackageRefusal lying(notWorkbookText(QStringLiteral("bagian ") + entryName
                                               + QStringLiteral(" lebih besar setelah diekstrak daripada ukuran yang tercatat di arsip.")));
    const QString broken = notWorkbookText(QStringLiteral("bagian ") + entryName + QStringLiteral(" rusak ("));
    // Deflated entries are inflated here with ISA-L (about 2.5 times zlib's
    // speed), their CRC checked like libzip's; other methods and encrypted
    // entries go through libzip.
    const bool own = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE && (st.valid & ZIP_STAT_CRC)
                     && (!(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method == ZIP_EM_NONE);
    // With ZIP_FL_COMPRESSED libzip returns the deflated bytes as stored and leaves the CRC check
    // to this method.
    zip_file_t* file = zip_fopen(m_archive, name.constData(), own ? ZIP_FL_COMPRESSED : 0);
    if (!file) {
        const QString text = QString::fromUtf8(zip_strerror(m_archive));
        throw VordaError(notWorkbookText(QStringLiteral("bagian ") + entryName
                                         + QStringLiteral(" tidak dapat dibuka (") + text + QStringLiteral(").")));
    }
    std::optional<inflate_state> inflater;
    QByteArray packed;
    bool packedEnd = false;
    if (own) {
        inflater.emplace();
        isal_inflate_init(&*inflater);
        // The entry is bare deflate data without a gzip header, but the running CRC is still
        // wanted for the comparison at the end.
        inflater->crc_flag = ISAL_GZIP_NO_HDR;
        packed.resize(256 * 1024);
    }
    // Up to `cap` inflated bytes into `room`; 0 at the end of the part.
    const auto inflateInto = [&](char* room, qsizetype cap) -> qsizetype {
        if (!inflater) {
            const zip_int64_t got = zip_fread(file, room, zip_uint64_t(cap));
            if (got < 0)
                throw VordaError(broken + QString::fromUtf8(zip_file_strerror(file)) + QStringLiteral(")."));
            return qsizetype(got);
        }
        inflate_state& z = *inflater;
        z.next_out = reinterpret_cast<uint8_t*>(room);
        z.avail_out = uint32_t(cap);
        // Runs until the room is full or the stream ends, so a result of 0 can only mean the end.
        // Input left over stays in `packed`, with the state pointing into it, for the next call.
        while (z.avail_out > 0 && z.block_state != ISAL_BLOCK_FINISH) {
            if (z.avail_in == 0 && !packedEnd) {
                const zip_int64_t got = zip_fread(file, packed.data(), zip_uint64_t(packed.size()));
                if (got < 0)
                    throw VordaError(broken + QString::fromUtf8(zip_file_strerror(file)) + QStringLiteral(")."));
                packedEnd = got == 0;
                z.next_in = reinterpret_cast<uint8_t*>(packed.data());
                z.avail_in = uint32_t(got);
            }
            const uint32_t room = z.avail_out;
            // Negative results mean bad data. Running out of input is not one of them, so a
            // cut-off stream needs the separate check below.
            if (isal_inflate(&z) < 0)
                throw VordaError(broken + QStringLiteral("data deflate tidak valid)."));
            // all input given and nothing more comes out: the stream stops short
            if (packedEnd && z.avail_in == 0 && z.avail_out == room && z.block_state != ISAL_BLOCK_FINISH)
                throw VordaError(broken + QStringLiteral("data terpotong)."));
        }
        const qsizetype made = cap - qsizetype(z.avail_out);
        // The CRC is complete only once the whole part is out, so it is compared on the final,
        // empty call; by then the earlier chunks have already been committed.
        if (made == 0 && z.crc != st.crc)
            throw VordaError(broken + QStringLiteral("CRC tidak cocok)."));
        return made;
    };
    std::optional<Utf16ToUtf8> wide;
    QByteArray raw; // a UTF-16 part's chunk before it becomes UTF-8
    // A small part asks for little room: the room is cleared when it grows.
    const qsizetype chunk = sizeKnown ? qsizetype(std::clamp<qint64>(qint64(st.size) + 1, 4096, kChunk)) : kChunk;
    qint64 total = 0;
    try {
        for (bool first = true;; first = false) {
            // Once a part is known to be UTF-16, its bytes go to `raw`, and the receiver's room is
            // asked for only when the converted size can be bounded.
            char* room = wide ? raw.data() : prepare(chunk);
            const qsizetype got = inflateInto(room, chunk);
            total += got;
            // Counted before the commit, so the chunk that crosses the limit never reaches the
            // receiver.
            if (total > limit)
                throw total > kPartSizeCap ? tooLarge : lying;
            if (first) {
                if (const int order = utf16Order(room, got)) {
                    wide.emplace(order == 2);
                    // The first chunk already sits in the receiver's room, uncommitted. It is
                    // copied out because the next prepare() may move or reuse that room.
                    raw = QByteArray(room, got);
                    raw.resize(std::max<qsizetype>(chunk, got));
                    room = raw.data();
                }
            }
            if (wide) {
                // A unit of 2 bytes can become 3, and the extra 8 cover what waited from the chunk
                // before. A full chunk of 262144 bytes asks for 393224.
                char* out = prepare(got * 3 / 2 + 8);
                qsizetype made = wide->convert(room, got, out);
                if (got == 0)
                    made += wide->finish(out + made);
                commit(made);
                // The end of a part is announced by a commit of 0. When flushing the converter
                // wrote something, that commit carried a size, so an empty one follows.
                if (got == 0 && made > 0)
                    commit(0);
            } else {
                commit(got);
            }
            if (got == 0)
                break;
        }
    } catch (...) {
        // Also reached when `prepare` or `commit` throws: a receiver can stop the reading that
        // way, and its exception passes through unchanged.
        zip_fclose(file);
        throw;
    }
    zip_fclose(file);
}

QByteArray Package::read(const QString& entryName) const
{
    QByteArray out;
    qsizetype used = 0;
    stream(
        entryName,
        [&](qsizetype n) {
            // Only a commit moves `used`, so room that was prepared but not committed is simply
            // written again. The spare bytes are cut off after the last chunk.
            if (out.size() < used + n)
                out.resize(used + n);
            return out.data() + used;
        },
        [&](qsizetype got) { used += got; });
    out.resize(used);
    return out;
}

} // namespace vorda::xlsx
