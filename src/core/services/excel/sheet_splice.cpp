#include "core/services/excel/sheet_splice.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

#include <isa-l/igzip_lib.h>

#include <QByteArray>

#include "core/utils/parallel_for.h"

namespace vorda::xlsx {

namespace {

constexpr std::size_t kMaxPieces = 8192;
// A piece is one run of our writer (a few MiB); a far larger one is not ours.
constexpr std::uint64_t kMaxPieceSize = std::uint64_t(64) << 20;
// Enough of a piece's start to find its first row, and of the last piece's
// end to find the sheet's last row.
constexpr qsizetype kProbeSize = qsizetype(64) << 10;
constexpr int kMaxFalseCuts = 8;
constexpr std::size_t kChunkSize = std::size_t(256) << 10;

// Inflates one piece of the stream chunk by chunk into a small buffer, so
// that nothing the size of the part is ever held (fresh memory is much of the
// cost of a large part).
class PieceReader {
public:
    PieceReader(QByteArrayView bytes, bool last, std::vector<char>& buffer)
        : m_last(last)
        , m_buffer(buffer)
    {
        isal_inflate_init(&m_z);
        m_z.crc_flag = ISAL_GZIP_NO_HDR;
        m_z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data()));
        m_z.avail_in = std::uint32_t(bytes.size());
    }

    // The next bytes, empty at the piece's end; false when it fails to inflate.
    bool next(QByteArrayView& chunk)
    {
        chunk = {};
        if (m_done)
            return true;
        m_z.next_out = reinterpret_cast<std::uint8_t*>(m_buffer.data());
        m_z.avail_out = std::uint32_t(m_buffer.size());
        if (isal_inflate(&m_z) != ISAL_DECOMP_OK)
            return false;
        const std::size_t got = m_buffer.size() - m_z.avail_out;
        m_size += got;
        if (m_size > kMaxPieceSize)
            return false;
        m_done = m_z.avail_out != 0;
        chunk = QByteArrayView(m_buffer.data(), qsizetype(got));
        return true;
    }

    // Whether the piece ended as a piece of the stream must: the last at the
    // stream's end, every other on a block boundary with all its bytes used.
    // A cut inside a block, or a piece that refers back past its start, fails
    // to inflate or ends elsewhere.
    bool ended() const
    {
        // Asked for more after the flush, the inflater may have begun a header
        // with no bits of it read yet: that is the same place.
        const bool betweenBlocks = (m_z.block_state == ISAL_BLOCK_NEW_HDR || m_z.block_state == ISAL_BLOCK_HDR)
            && m_z.read_in_length == 0 && m_z.tmp_in_size == 0;
        const bool atEnd = m_last ? m_z.block_state == ISAL_BLOCK_FINISH : betweenBlocks;
        return m_done && atEnd && m_z.avail_in == 0;
    }
    std::uint32_t crc() const { return m_z.crc; }
    std::uint64_t size() const { return m_size; }

private:
    inflate_state m_z;
    bool m_last;
    std::vector<char>& m_buffer;
    std::uint64_t m_size = 0;
    bool m_done = false;
};

struct Piece {
    qsizetype begin = 0, end = 0; // in the deflated bytes
    std::uint64_t rawStart = 0, rawSize = 0;
    std::uint32_t crc = 0;
    bool ok = false;
    QByteArray start;     // its first kProbeSize bytes inflated
    QByteArray tail;      // the last piece's last kProbeSize bytes or more
    qsizetype rowAt = -1; // its first row start tag, in its bytes
    int row = -1;         // that row's zero-based index
};

bool readPiece(QByteArrayView deflated, bool last, Piece& piece, std::vector<char>& buffer)
{
    PieceReader reader(deflated.sliced(piece.begin, piece.end - piece.begin), last, buffer);
    piece.start.clear();
    piece.tail.clear();
    for (QByteArrayView chunk;;) {
        if (!reader.next(chunk))
            return false;
        if (chunk.isEmpty())
            break;
        if (piece.start.size() < kProbeSize)
            piece.start.append(chunk.first(std::min(chunk.size(), kProbeSize - piece.start.size())));
        if (last) {
            piece.tail.append(chunk);
            if (piece.tail.size() > 2 * kProbeSize)
                piece.tail.remove(0, piece.tail.size() - kProbeSize);
        }
    }
    piece.rawSize = reader.size();
    piece.crc = reader.crc();
    return reader.ended();
}

bool tagEndsAt(QByteArrayView text, qsizetype at)
{
    if (at >= text.size())
        return false;
    const char c = text[at];
    return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\n' || c == '\r';
}

// The zero-based index a row start tag at `at` names, or -1 (no number, or
// the tag does not end in the text).
int rowIndexAt(QByteArrayView text, qsizetype at)
{
    const qsizetype gt = findIn(text, ">", at);
    if (gt < 0)
        return -1;
    const QByteArrayView tag = text.sliced(at, gt - at);
    qsizetype r = findIn(tag, " r=\"", 0);
    if (r < 0)
        return -1;
    r += 4;
    int number = 0;
    const auto [end, ec] = std::from_chars(tag.data() + r, tag.data() + tag.size(), number);
    if (ec != std::errc() || end >= tag.data() + tag.size() || *end != '"' || number < 1)
        return -1;
    return number - 1;
}

// The first row start tag at or past `from`; `index` is the row it names.
qsizetype firstRowStart(QByteArrayView text, QByteArrayView rowOpen, qsizetype from, int& index)
{
    for (qsizetype at = findIn(text, rowOpen, from); at >= 0; at = findIn(text, rowOpen, at + 1)) {
        if (!tagEndsAt(text, at + rowOpen.size()))
            continue;
        index = rowIndexAt(text, at);
        return index >= 0 ? at : -1;
    }
    return -1;
}

// Where the flush marks (00 00 FF FF) end: every candidate cut, found on
// several threads.
std::vector<qsizetype> flushCuts(QByteArrayView deflated, int threads)
{
    const qsizetype parts = std::max<qsizetype>(1, std::min<qsizetype>(threads, deflated.size() >> 20));
    std::vector<std::vector<qsizetype>> found(static_cast<std::size_t>(parts));
    parallelFor(parts, threads, [&](qsizetype k, int) {
        const qsizetype from = deflated.size() / parts * k;
        const qsizetype to = k + 1 == parts ? deflated.size() : deflated.size() / parts * (k + 1);
        // A mark that starts in this stretch may end in the next.
        const QByteArrayView text = deflated.sliced(from, std::min(deflated.size(), to + 3) - from);
        // The mark ends in FF FF, rare in deflated bytes: look for those first.
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        for (const char* at = begin + 2; at + 1 < end;) {
            at = static_cast<const char*>(std::memchr(at, 0xFF, std::size_t(end - at - 1)));
            if (!at)
                break;
            if (at[1] == char(0xFF) && at[-1] == 0 && at[-2] == 0 && from + (at - 2 - begin) < to)
                found[std::size_t(k)].push_back(from + (at - begin) + 2);
            ++at;
        }
    });
    std::vector<qsizetype> cuts;
    for (const std::vector<qsizetype>& some : found)
        for (const qsizetype cut : some)
            if (cut < deflated.size() && (cuts.empty() || cut >= cuts.back() + 4))
                cuts.push_back(cut);
    return cuts;
}

// A target row as the part holds it, in the part's raw offsets.
struct FoundRow {
    int row;
    std::uint64_t from = 0, to = 0;
    QByteArray bytes;
};

// A stretch of the part replaced by new bytes, in the part's raw offsets.
struct Replacement {
    std::uint64_t from, to;
    QByteArray bytes;
};

} // namespace

std::optional<SplicedPart> patchDeflatedSheet(QByteArrayView deflated, std::uint32_t crc, std::uint64_t rawSize,
                                              const SheetPatch& patch, int level, int threads)
{
    if (!patch.steps.isEmpty() || patch.cells.isEmpty())
        return std::nullopt;
    threads = std::max(1, threads);
    std::vector<Piece> pieces;
    {
        const std::vector<qsizetype> cuts = flushCuts(deflated, threads);
        if (cuts.size() + 1 > kMaxPieces || cuts.size() < 2)
            return std::nullopt;
        qsizetype from = 0;
        for (const qsizetype cut : cuts) {
            pieces.emplace_back();
            pieces.back().begin = from;
            pieces.back().end = cut;
            from = cut;
        }
        pieces.emplace_back();
        pieces.back().begin = from;
        pieces.back().end = deflated.size();
    }

    std::vector<std::vector<char>> buffers(static_cast<std::size_t>(threads));
    for (std::vector<char>& buffer : buffers)
        buffer.resize(kChunkSize);
    parallelFor(qsizetype(pieces.size()), threads, [&](qsizetype k, int worker) {
        Piece& piece = pieces[std::size_t(k)];
        piece.ok = readPiece(deflated, std::size_t(k) + 1 == pieces.size(), piece, buffers[std::size_t(worker)]);
    });
    // The mark may also lie inside a block by chance: such a cut is dropped
    // by joining the piece before it to the one after.
    int falseCuts = 0;
    for (std::size_t k = 0; k < pieces.size();) {
        if (pieces[k].ok) {
            ++k;
            continue;
        }
        if (k + 1 >= pieces.size() || ++falseCuts > kMaxFalseCuts)
            return std::nullopt;
        pieces[k].end = pieces[k + 1].end;
        pieces.erase(pieces.begin() + qsizetype(k) + 1);
        pieces[k].ok = readPiece(deflated, k + 1 == pieces.size(), pieces[k], buffers.front());
    }
    const std::size_t n = pieces.size();
    if (n < 3)
        return std::nullopt;
    std::uint64_t total = 0;
    std::uint32_t whole = 0;
    for (Piece& p : pieces) {
        p.rawStart = total;
        total += p.rawSize;
        whole = combineCrc(whole, p.crc, p.rawSize);
    }
    if (total != rawSize || whole != crc)
        return std::nullopt;

    // The head: everything ahead of the first row, in the first piece.
    const QByteArray& first = pieces.front().start;
    if (first.size() >= 2 && (first[0] == '\0' || first[1] == '\0' || first.startsWith("\xFF\xFE") || first.startsWith("\xFE\xFF")))
        return std::nullopt; // UTF-16: the whole-part path converts it
    const std::optional<RootTag> root = rootTagOf(first);
    if (!root)
        return std::nullopt;
    const QByteArray& rootName = root->name;
    const QByteArray& prefix = root->prefix;
    const QByteArray rowOpen = "<" + prefix + "row";
    const QByteArray dataOpen = "<" + prefix + "sheetData";
    const QByteArray dataClose = "</" + prefix + "sheetData>";
    qsizetype data = findIn(first, dataOpen, root->end);
    while (data >= 0 && !tagEndsAt(first, data + dataOpen.size()))
        data = findIn(first, dataOpen, data + 1);
    const qsizetype dataOpenEnd = data < 0 ? -1 : first.indexOf('>', data);
    if (dataOpenEnd < 0 || first[dataOpenEnd - 1] == '/')
        return std::nullopt;
    pieces.front().rowAt = firstRowStart(first, rowOpen, dataOpenEnd + 1, pieces.front().row);
    if (pieces.front().rowAt < 0 || first.sliced(dataOpenEnd + 1, pieces.front().rowAt - dataOpenEnd - 1).contains('<'))
        return std::nullopt;
    const QByteArray head = first.left(pieces.front().rowAt);
    int lastSeen = pieces.front().row;
    for (std::size_t k = 1; k < n; ++k) {
        Piece& p = pieces[k];
        p.rowAt = firstRowStart(p.start, rowOpen, 0, p.row);
        if (p.rowAt < 0)
            continue;
        if (p.row <= lastSeen)
            return std::nullopt; // rows out of order: the whole-part path decides
        lastSeen = p.row;
    }
    // The sheet's last row, just ahead of the data's end in the last piece.
    const QByteArray& tail = pieces.back().tail;
    const qsizetype dataEnd = tail.lastIndexOf(dataClose);
    int lastRow = -1;
    for (qsizetype at = dataEnd <= 0 ? -1 : tail.lastIndexOf(rowOpen, dataEnd - 1); at >= 0;
         at = at == 0 ? -1 : tail.lastIndexOf(rowOpen, at - 1)) {
        if (tagEndsAt(tail, at + rowOpen.size())) {
            lastRow = rowIndexAt(tail, at);
            break;
        }
    }
    if (lastRow < 0 || lastRow < lastSeen)
        return std::nullopt;

    const int header = patch.headerIndex;
    std::vector<int> positions;
    if (patch.rowPositions) {
        positions = *patch.rowPositions;
    } else if (qsizetype(lastRow) - header == patch.dataRows) {
        // As many numbers below the header as data rows, and every data row
        // holds a value: each number is one, in order.
        positions.resize(std::size_t(patch.dataRows));
        for (std::size_t i = 0; i < positions.size(); ++i)
            positions[i] = header + 1 + int(i);
    } else {
        return std::nullopt;
    }

    // Each edited row, from its start tag to the next row's (or the data's
    // end), looked for from the piece its number falls in. Rows that do not
    // exist yet are left to the whole-part path.
    std::map<int, std::size_t> pieceOfRow;
    for (const SheetPatch::Cell& cell : patch.cells) {
        const int row = sheetRowOf(positions, header, cell.row);
        if (row < pieces.front().row || row > lastRow)
            return std::nullopt;
        std::size_t k = 0;
        for (std::size_t p = 1; p < n; ++p)
            if (pieces[p].rowAt >= 0 && pieces[p].row <= row)
                k = p;
        pieceOfRow.emplace(row, k);
    }
    std::vector<FoundRow> rows;
    for (const auto& [row, k] : pieceOfRow) {
        rows.emplace_back();
        rows.back().row = row;
    }
    {
        std::size_t next = 0;
        std::vector<char>& buffer = buffers.front();
        while (next < rows.size()) {
            // From the piece the next row falls in, on through the stream while
            // the rows after it follow there.
            const std::size_t before = next;
            QByteArray hay;
            std::size_t p = pieceOfRow.at(rows[next].row);
            std::uint64_t hayStart = pieces[p].rawStart;
            qsizetype searchFrom = 0, rowStart = -1;
            bool jump = false;
            // A row starts in its piece; its end may lie in the next one.
            for (; !jump && next < rows.size() && p < n && p <= pieceOfRow.at(rows[next].row) + 1; ++p) {
                PieceReader reader(deflated.sliced(pieces[p].begin, pieces[p].end - pieces[p].begin), p + 1 == n, buffer);
                for (QByteArrayView chunk; !jump && next < rows.size();) {
                    if (!reader.next(chunk))
                        return std::nullopt;
                    if (chunk.isEmpty())
                        break;
                    hay.append(chunk);
                    while (!jump && next < rows.size()) {
                        FoundRow& wanted = rows[next];
                        if (rowStart < 0) {
                            const QByteArray tag = rowOpen + " r=\"" + QByteArray::number(wanted.row + 1) + "\"";
                            const qsizetype at = findIn(hay, tag, searchFrom);
                            if (at < 0) {
                                searchFrom = std::max<qsizetype>(searchFrom, hay.size() - tag.size());
                                break;
                            }
                            rowStart = at;
                            searchFrom = at + tag.size();
                        }
                        qsizetype end = -1;
                        for (qsizetype at = findIn(hay, rowOpen, searchFrom); at >= 0; at = findIn(hay, rowOpen, at + 1))
                            if (tagEndsAt(hay, at + rowOpen.size()) || at + rowOpen.size() == hay.size()) {
                                end = at;
                                break;
                            }
                        const qsizetype close = findIn(hay, dataClose, searchFrom);
                        if (close >= 0 && (end < 0 || close < end))
                            end = close;
                        if (end < 0 || end + rowOpen.size() >= hay.size()) {
                            searchFrom = std::max<qsizetype>(searchFrom, hay.size() - dataClose.size());
                            break; // its end may lie in the next chunk
                        }
                        wanted.from = hayStart + std::uint64_t(rowStart);
                        wanted.to = hayStart + std::uint64_t(end);
                        wanted.bytes = hay.mid(rowStart, end - rowStart);
                        rowStart = -1;
                        searchFrom = end;
                        ++next;
                        // The next row further on: start again at its piece.
                        jump = next < rows.size() && pieceOfRow.at(rows[next].row) > p;
                    }
                    // Keep only what the search still needs.
                    const qsizetype keep = rowStart >= 0 ? rowStart : std::max<qsizetype>(0, searchFrom - rowOpen.size());
                    if (keep > 0) {
                        hay.remove(0, keep);
                        hayStart += std::uint64_t(keep);
                        searchFrom -= keep;
                        if (rowStart >= 0)
                            rowStart = 0;
                    }
                }
            }
            if (next == before)
                return std::nullopt; // not written as ours are: the whole-part path finds it
        }
    }

    // The rows patched as one small sheet: the head, the rows, the data's end.
    QByteArray virtualPart = head;
    struct Segment {
        qsizetype from, to;
        std::uint64_t realFrom;
    };
    std::vector<Segment> segments;
    for (const FoundRow& row : rows) {
        // Neighbouring rows make one stretch: a change may run across them.
        // Rows apart are kept apart by a line break, which the patch copies,
        // so that no change runs from one into the other.
        if (!segments.empty() && segments.back().realFrom + std::uint64_t(segments.back().to - segments.back().from) == row.from) {
            segments.back().to += row.bytes.size();
        } else {
            if (!segments.empty())
                virtualPart += '\n';
            segments.push_back({virtualPart.size(), virtualPart.size() + row.bytes.size(), row.from});
        }
        virtualPart += row.bytes;
    }
    virtualPart += dataClose + "</" + rootName + ">";
    SheetPatch part;
    part.headerIndex = header;
    part.dataRows = patch.dataRows;
    part.cells = patch.cells;
    std::optional<std::vector<int>> known = std::move(positions);
    const std::optional<PatchedPart> patched = patchSheetPart(virtualPart, part, known);
    if (!patched || !known)
        return std::nullopt;

    // What changed, as stretches of the rows; the head and the closing tags
    // must come through as they were.
    std::vector<Replacement> changes;
    {
        const char* const base = virtualPart.constData();
        qsizetype copied = 0;
        QByteArray pending;
        const auto change = [&](qsizetype upTo) -> bool {
            if (upTo == copied && pending.isEmpty())
                return true;
            for (const Segment& s : segments) {
                if (s.from <= copied && upTo <= s.to) {
                    changes.push_back({s.realFrom + std::uint64_t(copied - s.from), s.realFrom + std::uint64_t(upTo - s.from),
                                       std::move(pending)});
                    pending = QByteArray();
                    return true;
                }
            }
            return false;
        };
        for (const QByteArrayView piece : patched->pieces) {
            const bool span = piece.data() >= base && piece.data() + piece.size() <= base + virtualPart.size();
            if (!span) {
                pending += piece;
                continue;
            }
            const qsizetype at = piece.data() - base;
            if (at < copied || !change(at))
                return std::nullopt;
            copied = at + piece.size();
        }
        if (!change(virtualPart.size()))
            return std::nullopt;
    }

    // Only the pieces the changes touch are inflated and deflated again, each
    // run of neighbouring ones as one.
    const auto pieceAt = [&](std::uint64_t offset) {
        std::size_t p = 0;
        while (p + 1 < n && pieces[p + 1].rawStart <= offset)
            ++p;
        return p;
    };
    struct Group {
        std::size_t a, b;
        std::vector<const Replacement*> changes;
        std::vector<DeflatedRun> runs;
        bool ok = false;
    };
    std::vector<Group> groups;
    for (const Replacement& r : changes) {
        const std::size_t a = pieceAt(r.from);
        const std::size_t b = pieceAt(r.to > r.from ? r.to - 1 : r.to);
        if (!groups.empty() && a <= groups.back().b + 1) {
            groups.back().b = std::max(groups.back().b, b);
        } else {
            groups.emplace_back();
            groups.back().a = a;
            groups.back().b = b;
        }
        groups.back().changes.push_back(&r);
    }
    std::size_t rewritten = 0;
    for (const Group& g : groups)
        rewritten += g.b - g.a + 1;
    if (rewritten > std::max<std::size_t>(2, n / 2))
        return std::nullopt; // edits all over: the whole part on every core is quicker
    parallelFor(qsizetype(groups.size()), threads, [&](qsizetype i, int worker) {
        Group& g = groups[std::size_t(i)];
        const bool last = g.b + 1 == n;
        // One run per piece, as before, so that later saves find the same cuts.
        RunDeflater deflater(level, last && g.a == g.b);
        std::size_t next = 0;
        bool fed = false; // the next change's bytes
        for (std::size_t p = g.a; p <= g.b; ++p) {
            PieceReader reader(deflated.sliced(pieces[p].begin, pieces[p].end - pieces[p].begin), p + 1 == n,
                               buffers[std::size_t(worker)]);
            std::uint64_t at = pieces[p].rawStart;
            for (QByteArrayView chunk;;) {
                if (!reader.next(chunk))
                    return;
                if (chunk.isEmpty())
                    break;
                const std::uint64_t chunkEnd = at + std::uint64_t(chunk.size());
                std::uint64_t pos = at;
                while (pos < chunkEnd) {
                    const Replacement* r = next < g.changes.size() ? g.changes[next] : nullptr;
                    if (r && r->from <= pos) {
                        if (!fed)
                            deflater.feed(r->bytes.constData(), std::size_t(r->bytes.size()));
                        fed = true;
                        if (r->to > pos) {
                            pos = std::min(r->to, chunkEnd);
                            if (pos < r->to)
                                continue;
                        }
                        ++next;
                        fed = false;
                        continue;
                    }
                    const std::uint64_t upTo = r ? std::min(r->from, chunkEnd) : chunkEnd;
                    deflater.feed(chunk.data() + (pos - at), std::size_t(upTo - pos));
                    pos = upTo;
                }
                at = chunkEnd;
            }
            if (!reader.ended() || reader.crc() != pieces[p].crc)
                return;
            if (p < g.b) {
                g.runs.push_back(deflater.finish());
                deflater.restart(last && p + 1 == g.b);
            }
        }
        for (; next < g.changes.size(); ++next, fed = false)
            if (!fed)
                deflater.feed(g.changes[next]->bytes.constData(), std::size_t(g.changes[next]->bytes.size()));
        g.runs.push_back(deflater.finish());
        g.ok = true;
    });

    SplicedPart out;
    out.positions = std::move(*known);
    auto group = groups.begin();
    for (std::size_t p = 0; p < n; ++p) {
        if (group != groups.end() && p == group->a) {
            if (!group->ok)
                return std::nullopt;
            for (DeflatedRun& run : group->runs)
                out.runs.push_back(std::move(run));
            p = group->b;
            ++group;
            continue;
        }
        const Piece& piece = pieces[p];
        DeflatedRun copy;
        copy.blocks.push_back(QByteArray::fromRawData(deflated.data() + piece.begin, piece.end - piece.begin));
        copy.crc = piece.crc;
        copy.rawSize = piece.rawSize;
        out.runs.push_back(std::move(copy));
    }
    return out;
}

} // namespace vorda::xlsx
