/*
 * Streams two kinds of workbook XML, shared strings and sheets, into cell values without building
 * a tree. Chunks enter a scanner through prepare and commit; a commit parses up to the first
 * unfinished markup, keeps the tail for the next chunk, and finish gives the result. A sheet can
 * also be read piecewise from memory with scanPiece, which reports the state at the piece's edges.
 * Cells collect in a current row, rows in a list beside their indexes, and assembleGrid sorts and
 * merges them. Copies of shared strings and cached dates are counted locally, so those counts must
 * be settled before such cells are dropped.
 */
#include "core/services/excel/xlsx_read_sheet.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "core/services/excel/memory_budget.h"
#include "core/services/excel/xlsx_read_cells.h"
#include "core/services/excel/xlsx_read_package.h"
#include "core/utils/vorda_error.h"

namespace vorda::xlsx {

// Quotes are tracked because an attribute value may hold a '>' of its own, which must not end the
// tag. A result equal to end means the tag is unfinished, so callers test for that before they use
// the position.
std::size_t findTagEnd(const char* data, std::size_t from, std::size_t end)
{
    char quote = 0;
    for (std::size_t q = from; q < end; ++q) {
        const char ch = data[q];
        if (quote) {
            if (ch == quote)
                quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '>') {
            return q;
        }
    }
    return end;
}

namespace {

constexpr int kMaxRows = 1'048'576;
// Bounds one unfinished tag, comment or declaration. The unread tail is kept between chunks, so
// without a bound markup that never ends would be collected whole in the buffer.
constexpr size_t kMaxMarkup = 16u << 20;
// Compared with the raw size before entities are decoded. Decoding can only shorten text, so the
// check also bounds what appendDecoded adds.
constexpr size_t kMaxCellText = 16u << 20;
constexpr int kMaxColumns = 16'384;
// Shared-string cells are looked for this far ahead, a few rows, a row or
// so at a time (more fetches at once would wait for each other); a table
// smaller than kFetchAheadFrom entries stays in the core's cache anyway.
constexpr size_t kFetchAhead = 4096;
// The window reaches this much past kFetchAhead, so a new fetch is due only after about one step:
// from offset 0 it ends at 4608, and the test in scan holds again once the position passes 512.
constexpr size_t kFetchStep = 512;
constexpr qsizetype kFetchAheadFrom = 16'384;
// Empty cells inside rows that any sheet may hold before the gaps count
// against its values (64 MB of cells).
constexpr qint64 kHoleAllowance = qint64(1) << 22;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Finds attribute `name` in the attribute text of a tag; gives its raw value.
bool attribute(const char* s, size_t n, std::string_view name, std::string_view& value)
{
    size_t i = 0;
    while (i < n) {
        // The slash is skipped along with the spaces, so the end of a self-closing tag is not
        // taken for an attribute name.
        while (i < n && (isSpace(s[i]) || s[i] == '/'))
            ++i;
        const size_t nameStart = i;
        while (i < n && s[i] != '=' && !isSpace(s[i]))
            ++i;
        const std::string_view found(s + nameStart, i - nameStart);
        while (i < n && isSpace(s[i]))
            ++i;
        if (i >= n || s[i] != '=')
            return false;
        ++i;
        while (i < n && isSpace(s[i]))
            ++i;
        if (i >= n || (s[i] != '"' && s[i] != '\''))
            return false;
        const char quote = s[i++];
        const size_t valueStart = i;
        while (i < n && s[i] != quote)
            ++i;
        // Names are compared whole, prefix included. An earlier attribute with another name is
        // stepped over with its quoted value, so text inside a value is never mistaken for a name.
        if (found == name) {
            value = std::string_view(s + valueStart, i - valueStart);
            return true;
        }
        ++i;
    }
    return false;
}

// Calls visit(name, value) for each attribute of a tag, in order.
template <typename Visit>
void forEachAttribute(const char* s, size_t n, Visit visit)
{
    size_t i = 0;
    while (i < n) {
        while (i < n && (isSpace(s[i]) || s[i] == '/'))
            ++i;
        const size_t nameStart = i;
        while (i < n && s[i] != '=' && !isSpace(s[i]))
            ++i;
        const std::string_view name(s + nameStart, i - nameStart);
        while (i < n && isSpace(s[i]))
            ++i;
        if (i >= n || s[i] != '=')
            return;
        ++i;
        while (i < n && isSpace(s[i]))
            ++i;
        if (i >= n || (s[i] != '"' && s[i] != '\''))
            return;
        const char quote = s[i++];
        const size_t valueStart = i;
        while (i < n && s[i] != quote)
            ++i;
        // The views point into the scanned bytes and hold the raw value, entities not decoded; a
        // visitor that keeps them must use them before the buffer moves. Malformed attribute text
        // ends the walk, with the attributes before it already visited.
        visit(name, std::string_view(s + valueStart, i - valueStart));
        ++i;
    }
}

// The whole text has to be a number in int range: "12" gives 12, while an empty text, "12 ", "+12"
// or "1.5" gives the fallback.
int toInt(std::string_view text, int fallback)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// Encodes one code point in one to four bytes, for example 0x20AC as E2 82 AC. It checks no range
// itself; appendDecoded filters out zero, surrogates and anything above 0x10FFFF first.
void appendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Copies runs between ampersands in one go and resolves the five named XML entities and numeric
// ones. Anything it cannot resolve is kept as written, so no text is lost: an unknown name or a
// bad number stays with its '&' and ';'.
void appendDecoded(std::string& out, const char* s, size_t n)
{
    const char* end = s + n;
    while (s < end) {
        const char* amp = static_cast<const char*>(std::memchr(s, '&', static_cast<size_t>(end - s)));
        if (!amp) {
            out.append(s, static_cast<size_t>(end - s));
            return;
        }
        out.append(s, static_cast<size_t>(amp - s));
        // The semicolon is looked for within 12 bytes counted from the '&', enough for the longest
        // hexadecimal form, "&#x10FFFF;" with 10. An ampersand without one that near stands for
        // itself.
        const char* semi = static_cast<const char*>(std::memchr(amp, ';', static_cast<size_t>(std::min<ptrdiff_t>(end - amp, 12))));
        if (!semi) {
            out += '&';
            s = amp + 1;
            continue;
        }
        const std::string_view entity(amp + 1, static_cast<size_t>(semi - amp - 1));
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            unsigned code = 0;
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            const auto [pend, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // The number must fill the whole entity and name a character that UTF-8 can carry;
            // surrogate halves and zero are left as their source text.
            if (ec == std::errc() && pend == digits.data() + digits.size() && code > 0 && code <= 0x10FFFF
                && !(code >= 0xD800 && code <= 0xDFFF))
                appendUtf8(out, code);
            else
                out.append(amp, static_cast<size_t>(semi - amp + 1));
        } else {
            out.append(amp, static_cast<size_t>(semi - amp + 1));
        }
        s = semi + 1;
    }
}

// Bijective base 26, where no digit stands for zero, hence the k - 1 in both places. Column 25
// gives Z; column 26 starts with k = 27, yields A, goes on with k = 1, yields A again and gives
// AA.
QString columnName(int column)
{
    QString letters;
    for (int k = column + 1; k > 0; k = (k - 1) / 26)
        letters.prepend(QChar(static_cast<ushort>('A' + (k - 1) % 26)));
    return letters;
}

// Moves the unread tail to the front and leaves room for size more bytes after it.
char* makeRoom(std::string& buffer, size_t& pos, size_t& fill, qsizetype size)
{
    // Progress is held as offsets, not pointers, so the move here and the resize below leave it
    // valid; pointers and views into the buffer are not.
    if (pos > 0) {
        std::memmove(buffer.data(), buffer.data() + pos, fill - pos);
        fill -= pos;
        pos = 0;
    }
    // Grows only when needed and never shrinks, so chunks of similar size reuse the same memory.
    // The fill mark is not advanced here; commit does that once the bytes are in.
    if (buffer.size() < fill + static_cast<size_t>(size))
        buffer.resize(fill + static_cast<size_t>(size));
    return buffer.data() + fill;
}

} // namespace

SharedStringsScanner::SharedStringsScanner(QString partName, qsizetype limit)
    : m_partName(std::move(partName))
    , m_limit(limit)
{
}

// The pointer is good until the next prepare. The caller writes at most size bytes there and then
// reports the real number through commit.
char* SharedStringsScanner::prepare(qsizetype size)
{
    return makeRoom(m_buffer, m_pos, m_fill, size);
}

void SharedStringsScanner::commit(qsizetype got)
{
    m_fill += static_cast<size_t>(got);
    process();
}

VordaError SharedStringsScanner::broken(const char* why) const
{
    return VordaError(notWorkbookText(QStringLiteral("bagian ") + m_partName + QStringLiteral(" berisi XML yang rusak (")
                                      + QString::fromLatin1(why) + QStringLiteral(").")));
}

// Consumes what is complete and leaves m_pos at the first byte it could not finish. The text flag,
// the phonetic depth, the string so far and the stack of open tags are members, so a string may
// span several chunks.
void SharedStringsScanner::process()
{
    const char* b = m_buffer.data();
    const size_t n = m_fill;
    size_t p = m_pos;
    while (p < n) {
        if (b[p] != '<') {
            const char* lt = static_cast<const char*>(std::memchr(b + p, '<', n - p));
            size_t stop = lt ? static_cast<size_t>(lt - b) : n;
            // Only text inside a t element and outside phonetic runs belongs to the string; the
            // rest, such as line breaks between elements, is skipped.
            const bool keep = m_inText && m_phonetic == 0;
            if (!lt && keep && !m_final) {
                // an entity cut by the chunk border waits for the rest
                const size_t look = std::min<size_t>(n - p, 12);
                const void* amp = std::memchr(b + n - look, '&', look);
                if (amp && !std::memchr(amp, ';', static_cast<size_t>(b + n - static_cast<const char*>(amp))))
                    stop = static_cast<size_t>(static_cast<const char*>(amp) - b);
            }
            if (keep) {
                // Checked against the string collected so far, because one si element may hold
                // several t runs that add up.
                if (m_current.size() + (stop - p) > kMaxCellText)
                    throw PackageRefusal(notWorkbookText(QStringLiteral("bagian ") + m_partName
                                                         + QStringLiteral(" memuat string yang terlalu panjang (lebih dari 16 MB).")));
                appendDecoded(m_current, b + p, stop - p);
            }
            p = stop;
            if (!lt)
                break;
            continue;
        }
        const std::string_view rest(b + p, n - p);
        if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!") {
            // Nine bytes are needed to recognise the longest opening, that of a CDATA section.
            // With fewer the decision waits for more input, except at the end of the part.
            if (rest.size() < 9 && !m_final)
                break;
            std::string_view close = ">";
            size_t skip = 0;
            if (rest.substr(0, 2) == "<?")
                close = "?>";
            else if (rest.substr(0, 4) == "<!--")
                close = "-->";
            else if (rest.substr(0, 9) == "<![CDATA[") {
                close = "]]>";
                skip = 9;
            } else if (rest.find('[') < rest.find('>'))
                close = "]>";
            // A declaration with '[' before its first '>' is ended by "]>" so that a '>' inside
            // the brackets does not cut it short. A character not found compares as the largest
            // position, so an incomplete declaration simply waits.
            const size_t found = rest.find(close, 2);
            if (found == std::string_view::npos) {
                if (rest.size() > kMaxMarkup)
                    throw broken("tag tanpa akhir");
                break;
            }
            // CDATA content is literal, so it is appended without entity decoding.
            if (skip && m_inText && m_phonetic == 0)
                m_current.append(rest.data() + skip, found - skip);
            p += found + close.size();
            continue;
        }
        // An unfinished tag leaves p on its '<', so the tag is read again from its start when more
        // bytes have come.
        const size_t q = findTagEnd(b, p + 1, n);
        if (q >= n) {
            if (n - p > kMaxMarkup)
                throw broken("tag tanpa akhir");
            break;
        }
        const char* tag = b + p + 1;
        const size_t size = q - p - 1;
        p = q + 1;
        m_sawElement = true;
        const bool closing = size > 0 && tag[0] == '/';
        const bool selfClosing = !closing && size > 0 && tag[size - 1] == '/';
        size_t i = closing ? 1 : 0;
        while (i < size && !isSpace(tag[i]) && tag[i] != '/')
            ++i;
        // The name with its prefix is used to pair closing tags with opening ones; the name
        // without it decides the meaning, so x:si is handled like si.
        const std::string_view qualified(tag + (closing ? 1 : 0), i - (closing ? 1 : 0));
        std::string_view name = qualified;
        if (const size_t colon = name.rfind(':'); colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
        if (closing) {
            if (m_open.empty() || m_open.back() != qualified)
                throw broken("tag penutup tidak cocok");
            m_open.pop_back();
        } else if (!selfClosing) {
            m_open.emplace_back(qualified);
        }
        // A declared count of 5,000,000 reserves at most 1,048,576 entries; a missing or
        // unreadable count reserves nothing and the list grows as usual.
        if (name == "sst" && !closing && m_strings.isEmpty()) {
            // room for the count the part declares, within the limit and a
            // bound a false count cannot push past; growing by doubling would
            // leave the smaller lists behind on the heap
            constexpr int kReserveAtMost = 1 << 20;
            forEachAttribute(tag + i, size - i, [&](std::string_view attribute, std::string_view value) {
                if (const int count = attribute == "uniqueCount" ? toInt(value, 0) : 0; count > 0)
                    m_strings.reserve(std::min<qsizetype>({count, m_limit, kReserveAtMost}));
            });
        } else if (name == "si") {
            // Tested before the append, so the list never grows past m_limit.
            if ((closing || selfClosing) && m_strings.size() >= m_limit)
                throw PackageRefusal(notWorkbookText(
                    QStringLiteral("bagian ") + m_partName + QStringLiteral(" memuat lebih dari ") + QString::number(m_limit)
                    + QStringLiteral(" shared string, lebih banyak daripada sel yang dapat memakainya.")));
            // A self-closing si adds an empty entry too. Cells refer to strings by position, so
            // leaving one out would shift the entries after it.
            if (closing || selfClosing)
                // boxed at once: the decoded text is freed before the next one is made,
                // so no run of freed texts stays behind between the boxes
                m_strings.append(CellValue::richText(
                    decodeEscapes(QString::fromUtf8(m_current.data(), static_cast<qsizetype>(m_current.size())))));
            // Cleared at the opening tag as well as the closing one, so a string always starts
            // empty. Between t runs it is kept, which joins the runs of rich text.
            m_current.clear();
        } else if (name == "t") {
            m_inText = !closing && !selfClosing;
        } else if (name == "rPh") {
            // The match against m_open above lets a closing tag through only after its opening
            // one, so the depth cannot fall below zero.
            if (closing)
                --m_phonetic;
            else if (!selfClosing)
                ++m_phonetic;
        }
    }
    m_pos = p;
}

// Ends the input and moves the list out, so it is to be called once. With m_final set, process no
// longer holds back trailing text, and whatever is still unread must be unfinished markup.
QList<CellValue> SharedStringsScanner::finish()
{
    m_final = true;
    process();
    if (m_pos < m_fill || !m_open.empty()) // markup left without its end
        throw broken("terpotong");
    if (!m_sawElement)
        throw broken("tidak ada elemen");
    return std::move(m_strings);
}

SheetScanner::SheetScanner(SheetContext context)
    : m_context(std::move(context))
    , m_heap(HeapAhead::kStep)
{
}

// Also runs when a read ends in an exception. The body settles the counts before the members, and
// with them the rows holding uncounted cells, are destroyed.
SheetScanner::~SheetScanner()
{
    settleUncountedCopies();
}

// Hands the local counts to the values the cells were copied from, one addCopies call per value
// instead of one per cell. Counts return to zero and the touched lists are emptied, so calling it
// again without new cells does nothing.
void SheetScanner::settleUncountedCopies() noexcept
{
    if (!m_dateTouched.empty())
        settleDateUses();
    if (m_sharedTouched.empty())
        return;
    const QList<CellValue>& strings = *m_context.sharedStrings;
    // Walking only the touched entries keeps this cheap for a long string list of which few are
    // used.
    for (const int index : m_sharedTouched) {
        strings[index].addCopies(static_cast<std::int32_t>(m_sharedUses[static_cast<size_t>(index)]));
        m_sharedUses[static_cast<size_t>(index)] = 0;
    }
    m_sharedTouched.clear();
}

// Separate from the shared strings because a date slot can be refilled during the scan; its count
// must be handed over while the slot still holds the value that was copied.
void SheetScanner::settleDateUses() noexcept
{
    for (const std::uint32_t index : m_dateTouched) {
        DateSlot& slot = m_dateCells[index];
        slot.cell.addCopies(static_cast<std::int32_t>(slot.uses));
        slot.uses = 0;
    }
    m_dateTouched.clear();
}

// Tells the heap helper how much has been fed in all and, when asked, how much is still expected.
// With a share of 40 MB and 8 MB fed, 32 MB are left and a quarter is added, giving 40 MB. The
// total carries on from one piece to the next.
void SheetScanner::prepareHeap(size_t fed)
{
    m_fed += qint64(fed);
    m_heap.progress(m_fed, [&] {
        // the cells of a sheet take about as much memory as its XML; a heap
        // grown for the whole part by each of several readers would hold
        // cleared pages no cell fills
        const qint64 share = m_context.readerShare();
        const qint64 left = share > m_fed ? share - m_fed : 0;
        return left + left / 4;
    });
}

char* SheetScanner::prepare(qsizetype size)
{
    return makeRoom(m_buffer, m_pos, m_fill, size);
}

// The heap is prepared before the bytes are parsed, since parsing is what allocates the cells.
void SheetScanner::commit(qsizetype got)
{
    prepareHeap(static_cast<size_t>(got));
    m_fill += static_cast<size_t>(got);
    process();
}

// Always throws; callers rely on that and go on without a check, as closeCell does when it indexes
// the shared strings after its range test.
void SheetScanner::fail(const QString& detail) const
{
    throw VordaError(QStringLiteral("Sheet ") + m_context.sheetName + QStringLiteral(" tidak dapat dibaca: ") + detail);
}

// Turns the zero-based position into the address a user sees: column 2 and row index 4 give C5.
QString SheetScanner::cellName() const
{
    return columnName(m_column) + QString::number(m_rowIndex + 1);
}

void SheetScanner::process()
{
    m_pos = scan(m_buffer.data(), m_pos, m_fill);
}

void SheetScanner::prefetchSharedAhead(const char* b, size_t p, size_t e)
{
    // A hint only: a cell written otherwise is simply not fetched.
    constexpr std::string_view kMark = "t=\"s\"><v>";
    const QList<CellValue>& strings = *m_context.sharedStrings;
    // Made on first need with one counter per shared string, so it can be indexed with the same
    // entry number as the list. It must exist here because the address of a counter is fetched
    // below.
    if (m_sharedUses.empty())
        m_sharedUses.resize(static_cast<size_t>(strings.size()));
    const size_t end = std::min(e, p + kFetchAhead + kFetchStep);
    std::string_view rest(b, end);
    size_t at = std::max(m_aheadDone, p);
    while ((at = rest.find(kMark, at)) != std::string_view::npos) {
        at += kMark.size();
        std::uint32_t index = 0;
        // An unsigned parse rejects a minus sign. A number cut by the window's end may name
        // another entry, which costs only a useless fetch, as the range test keeps it inside the
        // list.
        const auto [stop, ec] = std::from_chars(b + at, b + end, index);
        if (ec != std::errc() || index >= static_cast<std::uint32_t>(strings.size()))
            continue;
        __builtin_prefetch(strings.constData() + index);
        // The 1 asks for the counter to be fetched for writing, since closeCell increments it.
        __builtin_prefetch(m_sharedUses.data() + index, 1);
        at = static_cast<size_t>(stop - b);
    }
    m_aheadDone = end;
}

// Parses b from p up to e and returns the offset of the first byte not consumed. It serves both
// the chunk buffer and the memory given to scanPiece, so it keeps no pointer into b; what must
// outlive the call is copied into members.
size_t SheetScanner::scan(const char* b, size_t p, size_t e)
{
    const bool fetchAhead = m_context.sharedStrings->size() >= kFetchAheadFrom;
    // Offsets from the previous call mean nothing now, because the buffer may have been moved to
    // the front.
    m_aheadDone = p;
    while (p < e) {
        if (b[p] != '<') {
            const char* lt = static_cast<const char*>(std::memchr(b + p, '<', e - p));
            if (!lt) {
                // text running past the chunk is used or dropped now, never
                // kept: a part of filler without tags costs no memory
                size_t stop = e;
                if (m_capture != Capture::None) {
                    // an entity cut by the chunk border waits for the rest
                    const size_t look = std::min<size_t>(e - p, 12);
                    const void* amp = std::memchr(b + e - look, '&', look);
                    if (amp && !std::memchr(amp, ';', static_cast<size_t>(b + e - static_cast<const char*>(amp))))
                        stop = static_cast<size_t>(static_cast<const char*>(amp) - b);
                    appendText(b + p, stop - p);
                } else {
                    // The dropped text is no longer in the buffer for finish to look at, so this
                    // flag remembers that it held something other than white space.
                    m_strayText = m_strayText || std::any_of(b + p, b + e, [](char c) { return !isSpace(c); });
                }
                p = stop;
                break;
            }
            const size_t stop = static_cast<size_t>(lt - b);
            if (m_capture != Capture::None)
                appendText(b + p, stop - p);
            // Text followed by a tag is not at the end of the part, so the mark set at an earlier
            // chunk border is taken back.
            m_strayText = false;
            p = stop;
            continue;
        }
        // A lone '<' at the border does not yet tell a tag from a comment.
        if (p + 1 >= e)
            break;
        const char next = b[p + 1];
        if (next == '?' || next == '!') {
            std::string_view rest(b + p, e - p);
            std::string_view close;
            size_t skip = 0;
            if (next == '?') {
                close = "?>";
            } else if (rest.size() < 9) {
                break;
            } else if (rest.substr(0, 4) == "<!--") {
                close = "-->";
            } else if (rest.substr(0, 9) == "<![CDATA[") {
                close = "]]>";
                skip = 9;
            } else {
                close = rest.find('[') < rest.find('>') ? "]>" : ">";
            }
            const size_t found = rest.find(close, 2);
            if (found == std::string_view::npos) {
                refuseHugeMarkup(e - p);
                break;
            }
            // CDATA goes as it stands to the text being captured, past the entity decoding that
            // appendText would do.
            if (skip && m_capture != Capture::None) {
                std::string* target = m_capture == Capture::Value ? &m_value : m_capture == Capture::Formula ? &m_formula : &m_inline;
                target->append(rest.data() + skip, found - skip);
            }
            p += found + close.size();
            continue;
        }
        // The fast path is tried only between cells. Other names starting with c fall through,
        // because scanPlainCell accepts nothing but a space, a slash or '>' after the c.
        if (next == 'c' && m_inSheetData && !m_cellOpen) {
            if (fetchAhead && p + kFetchAhead > m_aheadDone && m_aheadDone < e)
                prefetchSharedAhead(b, p, e);
            // Zero can serve as "not handled" because the end of a cell always lies beyond its
            // start. In that case the same bytes go through handleTag.
            if (const size_t after = scanPlainCell(b, p, e)) {
                p = after;
                continue;
            }
        }
        // Handles everything the fast path left, one tag at a time. An incomplete tag stays
        // unread, but only up to the size refuseHugeMarkup allows.
        const size_t q = findTagEnd(b, p + 1, e);
        if (q >= e) {
            refuseHugeMarkup(e - p);
            break;
        }
        handleTag(b + p + 1, q - p - 1);
        p = q + 1;
    }
    return p;
}

void SheetScanner::refuseHugeMarkup(size_t pending) const
{
    // no tag, comment or declaration of a real sheet comes near this
    if (pending > kMaxMarkup)
        throw PackageRefusal(notWorkbookText(QStringLiteral("bagian ") + m_context.partName
                                         + QStringLiteral(" berisi XML yang rusak (tag tanpa akhir).")));
}

// The size is checked against the text already gathered, since a value may arrive in several
// chunks or an inline string in several runs.
void SheetScanner::appendText(const char* text, size_t size)
{
    const std::string& target = m_capture == Capture::Value ? m_value : m_capture == Capture::Formula ? m_formula : m_inline;
    if (target.size() + size > kMaxCellText)
        throw PackageRefusal(QStringLiteral("Sheet ") + m_context.sheetName + QStringLiteral(" tidak dapat dibaca: isi sel ")
                             + cellName() + QStringLiteral(" terlalu panjang (lebih dari 16 MB)."));
    switch (m_capture) {
    case Capture::Value:
        appendDecoded(m_value, text, size);
        break;
    case Capture::Formula:
        appendDecoded(m_formula, text, size);
        break;
    case Capture::InlineText:
        appendDecoded(m_inline, text, size);
        break;
    case Capture::None:
        break;
    }
}

// Gets the bytes between '<' and '>' and acts on the name without its prefix. There is no stack of
// open tags here: flags such as m_inSheetData, m_cellOpen and m_capture say where the scan stands,
// so the order of the tests below matters.
void SheetScanner::handleTag(const char* s, size_t n)
{
    m_sawElement = true;
    const bool closing = n > 0 && s[0] == '/';
    const bool selfClosing = !closing && n > 0 && s[n - 1] == '/';
    size_t i = closing ? 1 : 0;
    const size_t nameStart = i;
    while (i < n && !isSpace(s[i]) && s[i] != '/')
        ++i;
    std::string_view name(s + nameStart, i - nameStart);
    if (const size_t colon = name.rfind(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    const char* attrs = s + i;
    const size_t attrSize = n - i;

    if (!m_inSheetData && !closing && name == "dimension") {
        reserveRows(attrs, attrSize);
        return;
    }
    if (name == "sheetData") {
        m_inSheetData = !closing && !selfClosing;
        // A last row whose closing tag is absent is still stored here.
        if (closing)
            flushRow();
        return;
    }
    // Outside sheetData, tags beyond this point are ignored, so a c or row element elsewhere in
    // the part makes no cell.
    if (!m_inSheetData)
        return;
    if (name == "c") {
        if (closing)
            closeCell();
        else
            openCell(attrs, attrSize, selfClosing);
        return;
    }
    if (name == "row") {
        if (closing)
            flushRow();
        else
            openRow(attrs, attrSize, selfClosing);
        return;
    }
    if (!m_cellOpen)
        return;
    if (name == "v") {
        if (closing) {
            m_capture = Capture::None;
        } else {
            // Set for a self-closing v too. An empty value then counts for string and error cells,
            // while closeCell asks for text in number, date, boolean and shared cells.
            m_hasValue = true;
            m_value.clear();
            m_capture = selfClosing ? Capture::None : Capture::Value;
        }
    } else if (name == "f") {
        if (closing) {
            m_capture = Capture::None;
            return;
        }
        m_hasFormula = true;
        m_formula.clear();
        std::string_view type;
        std::string_view si;
        // A shared formula is written out once, at the cell whose f element has a ref; the others
        // give just the index. An unreadable index becomes -1, which closeCell does not store.
        if (attribute(attrs, attrSize, "t", type) && type == "shared" && attribute(attrs, attrSize, "si", si)) {
            m_sharedIndex = toInt(si, -1);
            std::string_view ref;
            m_sharedMaster = attribute(attrs, attrSize, "ref", ref) && !selfClosing;
            m_sharedChild = !m_sharedMaster;
        }
        // Nothing may be captured after a self-closing tag, since no closing tag would come to
        // stop it.
        m_capture = selfClosing ? Capture::None : Capture::Formula;
    } else if (name == "is") {
        m_inInline = !closing && !selfClosing;
        if (!closing)
            m_hasInline = true;
    } else if (name == "rPh") {
        m_inPhonetic = !closing && !selfClosing;
    } else if (name == "t") {
        // Captured runs add up in m_inline, which only startCell clears, so a rich inline string
        // becomes one text. Phonetic runs are left out, as in the shared strings.
        if (closing)
            m_capture = Capture::None;
        else if (m_inInline && !m_inPhonetic && !selfClosing)
            m_capture = Capture::InlineText;
    }
}

void SheetScanner::openRow(const char* attrs, size_t size, bool selfClosing)
{
    // a row opened inside a cell: that cell is cut off and left out
    m_cellOpen = false;
    m_capture = Capture::None;
    // Stores a preceding row that was not closed; after a normal closing tag the cell list is
    // empty and no second row is added.
    flushRow();
    std::string_view r;
    if (attribute(attrs, size, "r", r)) {
        const int number = toInt(r, 0);
        if (number < 1 || number > kMaxRows)
            fail(QStringLiteral("nomor baris ") + QString::fromUtf8(r.data(), static_cast<qsizetype>(r.size()))
                 + QStringLiteral(" melewati batas lembar kerja (XFD1048576)."));
        m_rowIndex = number - 1;
        m_rowHasReference = true;
    } else {
        // A row without a number follows the last one seen, counting rows that held no cells.
        m_rowIndex = m_lastRow + 1;
        m_rowHasReference = false;
        if (m_rowIndex >= kMaxRows)
            fail(QStringLiteral("terlalu banyak baris (batas 1048576)."));
    }
    m_rowAdopted = false;
    m_column = -1;
    // For a piece, the first row's index tells the caller whether it joins what came before; -1
    // stands for a row without a number, whose real place depends on the earlier rows.
    if (!m_pieceFirstSeen) {
        m_pieceFirstSeen = true;
        m_pieceFirstRow = m_rowHasReference ? m_rowIndex : -1;
    }
    if (selfClosing)
        m_lastRow = m_rowIndex;
}

void SheetScanner::reserveRows(const char* attrs, size_t size)
{
    // the rows the sheet says it spans, so the row list is not regrown as it fills
    std::string_view ref;
    if (!m_rows.isEmpty() || !attribute(attrs, size, "ref", ref))
        return;
    const size_t colon = ref.find(':');
    if (colon == std::string_view::npos)
        return;
    int firstRow = 0;
    int lastRow = 0;
    int column = 0;
    if (!parseCellReference(ref.substr(0, colon), firstRow, column)
        || !parseCellReference(ref.substr(colon + 1), lastRow, column) || lastRow < firstRow)
        return;
    // a row holding a value takes some 20 bytes of XML at the least
    const qint64 fits = m_context.partSize < 0 ? 0 : m_context.partSize / 20;
    // The declared range is only a claim, so the part's size caps it: A1:D500 asks for 500 rows,
    // but a part of 4000 bytes reserves 200. An unknown size, given as a negative number, reserves
    // nothing.
    const qsizetype rows = static_cast<qsizetype>(std::min<qint64>({lastRow - firstRow + 1, kMaxRows, fits}));
    if (rows <= 0)
        return;
    if (m_inPiece) {
        m_dimensionRows = rows; // for the whole grid, not this piece
        return;
    }
    m_rows.reserve(rows);
    m_rowIndexes.reserve(static_cast<size_t>(rows));
}

// Moves the current row into the row list and its index into the parallel list, so both keep the
// same length. The cells are moved, not copied or dropped, so uncounted ones need no settling
// here.
void SheetScanner::flushRow()
{
    if (m_rowIndex < 0)
        return;
    m_lastRow = std::max(m_lastRow, m_rowIndex);
    // A row without cells is not stored; only m_lastRow has moved on, which keeps the numbering of
    // later unnumbered rows right.
    if (m_cells.isEmpty())
        return;
    // Equal indexes count as unsorted too, because assembleGrid merges repeated rows only on that
    // path.
    if (!m_rowIndexes.empty() && m_rowIndexes.back() >= m_rowIndex)
        m_sorted = false;
    // Empty cells before a row's last one are held as cells: a sheet whose
    // rows are mostly gaps (one value far out in each) is refused before it
    // takes gigabytes, while ordinary sparse sheets stay well inside.
    m_holes += m_cells.size() - m_rowValues;
    m_values += m_rowValues;
    m_rowValues = 0;
    // With a single value in the last column, a row brings 16,383 gaps. 256 such rows make
    // 4,194,048, still below the limit of 4,198,400; the 257th makes 4,210,431 against 4,198,416
    // and is refused.
    if (m_holes > kHoleAllowance + 16 * m_values)
        fail(QStringLiteral("baris ") + QString::number(m_rowIndex + 1)
             + QStringLiteral(" dan sebelumnya hampir seluruhnya berisi sel kosong sampai kolom terjauhnya; sheet ini "
                              "memerlukan memori jauh melebihi isinya."));
    // Neighbouring rows tend to be equally wide, so the next row reserves this width at once.
    m_lastWidth = m_cells.size();
    m_maxColumns = std::max(m_maxColumns, static_cast<int>(m_cells.size()));
    m_maxRows = std::max(m_maxRows, m_rowIndex + 1);
    if (isBlankRow(m_cells)) // mostly settled by the first cell, while the row is in the cache
        ++m_blankRows;
    m_rows.append(std::move(m_cells));
    m_rowIndexes.push_back(m_rowIndex);
    m_cells = Row();
    m_cells.reserve(m_lastWidth);
}

// Keeps r, t and s and ignores longer or prefixed names; a repeated attribute takes its last
// value. The views point into the scanned bytes, so they must be used before the buffer moves.
void SheetScanner::CellAttributes::take(std::string_view name, std::string_view value)
{
    if (name.size() != 1)
        return;
    if (name[0] == 'r') {
        r = value;
        hasR = true;
    } else if (name[0] == 't') {
        t = value;
        hasT = true;
    } else if (name[0] == 's') {
        s = value;
        hasS = true;
    }
}

// Ends in the same startCell as the fast path, so both ways of reading leave a cell in the same
// state.
void SheetScanner::openCell(const char* attrs, size_t size, bool selfClosing)
{
    CellAttributes attributes;
    forEachAttribute(attrs, size, [&](std::string_view name, std::string_view value) { attributes.take(name, value); });
    startCell(attributes, selfClosing);
}

// The common cell, `<c a="…" …/>` or `<c a="…" …><v>text</v></c>` with
// double-quoted attributes after single spaces and a value without entities,
// read in one pass over its bytes; 0 for anything else, or a cell cut by the
// chunk's end, which the tag-by-tag path then reads to the same result.
size_t SheetScanner::scanPlainCell(const char* b, size_t p, size_t e)
{
    // Until the cell has been recognised whole, only local variables change. Any return of 0
    // therefore leaves the scanner as it was, and the slower path can start again from the same
    // '<'.
    CellAttributes attributes;
    size_t i = p + 2; // after "<c"
    bool selfClosing = false;
    for (;;) {
        if (i >= e)
            return 0;
        const char ch = b[i];
        if (ch == '>') {
            ++i;
            break;
        }
        if (ch == '/') {
            if (i + 1 >= e || b[i + 1] != '>')
                return 0;
            selfClosing = true;
            i += 2;
            break;
        }
        // One space exactly: a second space, or a space before the closing slash, gives an empty
        // name below and is left to the other path.
        if (ch != ' ')
            return 0;
        const size_t nameStart = ++i;
        while (i < e && b[i] != '=' && b[i] != '"' && b[i] != '>' && b[i] != '/' && !isSpace(b[i]))
            ++i;
        if (i + 1 >= e || i == nameStart || b[i] != '=' || b[i + 1] != '"')
            return 0;
        const size_t valueStart = i + 2;
        const void* quote = valueStart < e ? std::memchr(b + valueStart, '"', e - valueStart) : nullptr;
        if (!quote)
            return 0;
        const size_t valueEnd = static_cast<size_t>(static_cast<const char*>(quote) - b);
        attributes.take(std::string_view(b + nameStart, i - nameStart),
                        std::string_view(b + valueStart, valueEnd - valueStart));
        i = valueEnd + 1;
    }
    std::string_view text;
    if (!selfClosing) {
        if (e - i < 3 || std::memcmp(b + i, "<v>", 3) != 0)
            return 0;
        i += 3;
        const void* lt = std::memchr(b + i, '<', e - i);
        if (!lt)
            return 0;
        const size_t textEnd = static_cast<size_t>(static_cast<const char*>(lt) - b);
        constexpr std::string_view kClose = "</v></c>";
        // Text over the limit is passed on as well, so the refusal with its message comes from
        // appendText alone. An '&' is passed on because the text here is taken without decoding.
        if (textEnd - i > kMaxCellText || e - textEnd < kClose.size()
            || std::memcmp(b + textEnd, kClose.data(), kClose.size()) != 0
            || std::memchr(b + i, '&', textEnd - i))
            return 0;
        text = std::string_view(b + i, textEnd - i);
        i = textEnd + kClose.size();
    }
    // what the tags one by one would have done
    m_sawElement = true;
    startCell(attributes, selfClosing);
    if (selfClosing)
        return i;
    m_hasValue = true;
    m_value.assign(text);
    // Matches scan, which clears this mark when it passes text that is followed by a tag; an empty
    // value has no such text.
    if (!text.empty())
        m_strayText = false;
    closeCell();
    return i;
}

// Fixes the position, type and style of the new cell and resets whatever the previous one left, so
// closeCell sees only this cell's data.
void SheetScanner::startCell(const CellAttributes& attributes, bool selfClosing)
{
    if (m_rowIndex < 0)
        m_rowIndex = 0; // a cell outside any row: take the first one
    const auto& [r, t, s, hasR, hasT, hasS] = attributes;
    if (hasR) {
        int row = 0;
        int column = 0;
        if (!parseCellReference(r, row, column))
            fail(QStringLiteral("alamat sel tidak valid: ") + QString::fromUtf8(r.data(), static_cast<qsizetype>(r.size())));
        if (row >= kMaxRows || column >= kMaxColumns)
            fail(QStringLiteral("alamat sel ") + QString::fromUtf8(r.data(), static_cast<qsizetype>(r.size()))
                 + QStringLiteral(" melewati batas lembar kerja (XFD1048576)."));
        // Only the first cell with an address can set the row, and only if the row has no number
        // of its own. Cells already gathered without addresses belong to the assumed row and are
        // flushed before the index changes. Otherwise the row in an address is ignored and just
        // its column counts.
        if (!m_rowHasReference && !m_rowAdopted && row != m_rowIndex) {
            // a row written without its number: its cells tell it
            if (!m_cells.isEmpty())
                flushRow();
            m_rowIndex = row;
        }
        m_rowAdopted = true;
        m_column = column;
    } else {
        // A cell without an address follows the previous one; m_column is -1 at the start of a
        // row, so the first lands in column 0.
        ++m_column;
        if (m_column >= kMaxColumns)
            fail(QStringLiteral("terlalu banyak kolom pada baris ") + QString::number(m_rowIndex + 1)
                 + QStringLiteral(" (batas 16384)."));
    }
    // A missing or unknown type is read as a number.
    m_type = CellType::Number;
    if (hasT) {
        if (t == "s")
            m_type = CellType::Shared;
        else if (t == "inlineStr")
            m_type = CellType::Inline;
        else if (t == "b")
            m_type = CellType::Boolean;
        else if (t == "e")
            m_type = CellType::Error;
        else if (t == "str")
            m_type = CellType::String;
        else if (t == "d")
            m_type = CellType::Date;
    }
    m_style = hasS ? toInt(s, 0) : 0;
    m_hasValue = m_hasFormula = m_hasInline = m_inInline = m_inPhonetic = false;
    m_sharedChild = m_sharedMaster = false;
    m_sharedIndex = -1;
    m_capture = Capture::None;
    m_value.clear();
    m_formula.clear();
    m_inline.clear();
    // A self-closing cell has no content and gets no closeCell, so it stores nothing, though it
    // still moves m_column on.
    m_cellOpen = !selfClosing;
}

namespace {

// Escapes byte by byte in one pass, so the '&' of an entity just written is not escaped again.
// Other bytes are copied as they are, which keeps multi-byte UTF-8 intact.
void appendEscaped(std::string& out, const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        switch (data[i]) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        default: out += data[i];
        }
    }
}

} // namespace

void SheetScanner::appendStyle(std::string& xml) const
{
    // Style 0 is what startCell assumes for a missing attribute, so it is left out. Sixteen
    // characters hold any int.
    if (m_style > 0) {
        char digits[16];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, m_style);
        xml.append(" s=\"");
        xml.append(digits, end);
        xml += '"';
    }
}

// Builds the cell's XML from its style attribute up to its last child, without the element's name,
// its address or its closing tag. Style 5 with the formula A1+1 and result 3 gives the attribute
// s="5", then f holding A1+1 and v holding 3.
std::shared_ptr<const CellOrigin> SheetScanner::formulaOrigin(const QString& formula, bool date)
{
    std::string& xml = m_originXml;
    xml.clear();
    appendStyle(xml);
    switch (m_type) {
    case CellType::String: xml.append(" t=\"str\""); break;
    case CellType::Boolean: xml.append(" t=\"b\""); break;
    case CellType::Error: xml.append(" t=\"e\""); break;
    case CellType::Date: xml.append(" t=\"d\""); break;
    default: break;
    }
    xml.append("><f>");
    // The formula comes from the caller rather than m_formula, because a shared child has no text
    // of its own and gets the shifted one. Entities were decoded while reading, so they are
    // escaped again here.
    const QByteArray text = formula.toUtf8();
    appendEscaped(xml, text.constData(), std::size_t(text.size()));
    xml.append("</f>");
    if (m_hasValue) {
        xml.append("<v>");
        appendEscaped(xml, m_value.data(), m_value.size());
        xml.append("</v>");
    }
    return m_origins.make(xml, date);
}

// The view points into m_originXml, which the next origin built overwrites; it has to be used up
// before then.
std::string_view SheetScanner::dateOriginXml()
{
    std::string& xml = m_originXml;
    xml.clear();
    appendStyle(xml);
    if (m_type == CellType::Date)
        xml.append(" t=\"d\"");
    xml.append("><v>");
    appendEscaped(xml, m_value.data(), m_value.size());
    xml.append("</v>");
    return xml;
}

std::shared_ptr<const CellOrigin> SheetScanner::dateOrigin()
{
    return m_origins.make(dateOriginXml(), true);
}

void SheetScanner::closeCell()
{
    // A closing tag can arrive after openRow has already given up the cell it belongs to; nothing
    // is stored then.
    if (!m_cellOpen)
        return;
    m_cellOpen = false;
    m_capture = Capture::None;
    const auto utf8 = [](const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); };
    CellValue value;
    int sharedEntry = -1; // the cell is that shared string, made uncounted as it is stored
    int dateEntry = -1;   // or the cell of that date slot
    bool has = false;
    bool dateValue = false; // the value is the text of a date (a formula's result too)
    switch (m_type) {
    case CellType::Inline:
        // The inline text wins over a plain value if the cell has both.
        if (m_hasInline) {
            value = CellValue::richText(decodeEscapes(utf8(m_inline)));
            has = true;
        } else if (m_hasValue) {
            value = CellValue::text(decodeEscapes(utf8(m_value)));
            has = true;
        }
        break;
    case CellType::Shared:
        if (m_hasValue && !m_value.empty()) {
            // Text that is no number becomes -1 and fails the same range test as an index past the
            // end of the list.
            const int index = toInt(m_value, -1);
            const QList<CellValue>& strings = *m_context.sharedStrings;
            if (index < 0 || index >= strings.size())
                fail(QStringLiteral("indeks shared string ") + utf8(m_value) + QStringLiteral(" pada sel ") + cellName()
                     + QStringLiteral(" di luar jangkauan (") + QString::number(strings.size())
                     + QStringLiteral(" string)."));
            sharedEntry = index;
            has = true;
        }
        break;
    case CellType::Boolean:
        if (m_hasValue && !m_value.empty()) {
            value = CellValue::boolean(m_value == "1" || m_value == "true");
            has = true;
        }
        break;
    case CellType::Error:
        if (m_hasValue) {
            value = CellValue::text(utf8(m_value));
            has = true;
        }
        break;
    case CellType::String:
        if (m_hasValue) {
            value = CellValue::text(decodeEscapes(utf8(m_value)));
            has = true;
        }
        break;
    case CellType::Date:
        if (m_hasValue && !m_value.empty()) {
            value = CellValue::text(isoDateCellText(utf8(m_value)));
            has = true;
            dateValue = true;
        }
        break;
    case CellType::Number:
        if (m_hasValue && !m_value.empty()) {
            // The style number comes from the file, so it is checked against the table first; a
            // style outside it means a plain number.
            const std::vector<bool>& dates = *m_context.dateStyles;
            const bool date = m_style >= 0 && static_cast<size_t>(m_style) < dates.size() && dates[static_cast<size_t>(m_style)];
            if (date) {
                dateValue = true;
                // whole-day serials repeat down a date column; date-times rarely do.
                // A slot is keyed by value and style: the cell keeps both as its origin.
                int serial = 0;
                const auto [end, ec] = std::from_chars(m_value.data(), m_value.data() + m_value.size(), serial);
                // Only a whole, non-negative serial without a formula is cached: "45000"
                // qualifies, while "45000.5" stops at the point and takes one of the branches
                // below. A formula has its own origin, so its cell cannot be shared this way.
                if (ec == std::errc() && end == m_value.data() + m_value.size() && serial >= 0 && !m_hasFormula) {
                    if (m_dateCells.empty())
                        m_dateCells.resize(kDateSlots);
                    // Consecutive days fall into neighbouring slots, so a run of dates shorter
                    // than the table does not collide with itself.
                    const auto index = static_cast<std::uint32_t>(static_cast<size_t>(serial) % m_dateCells.size());
                    DateSlot& slot = m_dateCells[index];
                    // The text is compared, not the serial, because the origin holds it as
                    // written: "045000" and "45000" meet in the same slot but are different
                    // entries.
                    if (slot.stored != m_value || slot.style != m_style) {
                        if (slot.uses > 0)
                            settleDateUses(); // the cells made from the one replaced keep it alive
                        slot.stored = m_value;
                        slot.style = m_style;
                        slot.cell = CellValue::withOrigin(numberCell(m_value, true, m_context.date1904), dateOrigin());
                    }
                    dateEntry = static_cast<int>(index);
                } else if (m_hasFormula) {
                    value = numberCell(m_value, true, m_context.date1904);
                } else {
                    // date-times rarely repeat: each holds its origin in the block of its text
                    value = numberCell(m_value, true, m_context.date1904, dateOriginXml());
                    // If the number came back without an origin, one is attached in a separate
                    // step.
                    if (!value.origin())
                        value = CellValue::withOrigin(std::move(value), dateOrigin());
                }
            } else {
                value = numberCell(m_value, false, m_context.date1904);
            }
            has = true;
        }
        break;
    }
    if (m_hasFormula && m_sharedIndex >= 0) {
        // Stored with the master's own position, from which the distance to each child is
        // measured.
        if (m_sharedMaster)
            m_sharedFormulas.insert(m_sharedIndex, SharedFormula{utf8(m_formula), m_rowIndex, m_column});
    }
    QString formula;
    if (m_hasFormula) {
        // the formula as stored (a shared child's shifted to its cell)
        formula = utf8(m_formula);
        // A child that does carry its own text keeps it. For the others, a master in B2 and a
        // child in B5 shift the formula by 3 rows and 0 columns. If the master has not been read,
        // the cell keeps its stored result without a formula and m_unresolved reports it.
        if (m_sharedChild && formula.isEmpty()) {
            const auto master = m_sharedFormulas.constFind(m_sharedIndex);
            if (master != m_sharedFormulas.cend())
                formula = shiftFormula(master->text, m_rowIndex - master->row, m_column - master->column);
            else
                m_unresolved = true;
        }
    }
    // A formula without a stored result shows its own text as the value.
    if (!has && !formula.isEmpty()) {
        value = CellValue::text(formula);
        has = true;
    }
    // A cell with neither value nor formula, such as one that is only styled, leaves no trace; it
    // becomes a gap only if a later column is filled.
    if (!has)
        return;
    // Formula and date cells remember what the workbook held, so the sheet
    // editor can write them back as they were; their values stay as read.
    if (!formula.isEmpty() && m_type != CellType::Shared && m_type != CellType::Inline)
        value = CellValue::withOrigin(std::move(value), formulaOrigin(formula, dateValue && value.kind() == CellValue::Kind::Text));
    else if (!m_hasFormula && m_type == CellType::Date)
        value = CellValue::withOrigin(std::move(value), dateOrigin());
    // The list reaches just to the furthest cell written; columns skipped on the way are filled
    // with empty cells, which flushRow counts as gaps.
    if (m_cells.size() <= m_column)
        m_cells.resize(m_column + 1);
    CellValue& slot = m_cells[m_column];
    if (slot.isEmpty())
        ++m_rowValues; // a cell written twice counts once
    else
        settleUncountedCopies(); // the cell replaced may be an uncounted one
    if (dateEntry >= 0) {
        DateSlot& date = m_dateCells[static_cast<size_t>(dateEntry)];
        // Settling comes before the new use is counted. It also empties the touched list, and the
        // zero count it leaves makes the next test enter the slot again.
        if (date.uses == kSettleDateAt)
            settleDateUses();
        if (date.uses == 0)
            m_dateTouched.push_back(static_cast<std::uint32_t>(dateEntry));
        ++date.uses;
        slot = CellValue::uncountedCopy(date.cell);
        return;
    }
    if (sharedEntry < 0) {
        slot = std::move(value);
        return;
    }
    const QList<CellValue>& strings = *m_context.sharedStrings;
    // The prefetch may have made this table already; it runs only for long string lists, so short
    // ones get it here.
    if (m_sharedUses.empty())
        m_sharedUses.resize(static_cast<size_t>(strings.size()));
    // The counter has 16 bits. At 65,535 uses, 65,534 are handed over, 1 stays and this cell makes
    // it 2, so the sum of 65,536 is still right.
    std::uint16_t& uses = m_sharedUses[static_cast<size_t>(sharedEntry)];
    if (uses == 0) {
        m_sharedTouched.push_back(sharedEntry);
    } else if (uses == std::numeric_limits<std::uint16_t>::max()) {
        // handed over early, one held back so the entry stays among the touched
        strings[sharedEntry].addCopies(uses - 1);
        uses = 1;
    }
    ++uses;
    slot = CellValue::uncountedCopy(strings[sharedEntry]);
}

// Checks that the input ended cleanly, stores the last row and gives the grid away; the row lists
// are moved out, so the scanner is done after this.
SheetGrid SheetScanner::finish()
{
    // The unread tail may hold white space only; anything else is a tag or an entity that was cut
    // off. The extra step at m_fill looks at the mark for text already dropped.
    for (size_t i = m_pos; i <= m_fill; ++i) {
        if (i == m_fill ? m_strayText : !isSpace(m_buffer[i]))
            throw VordaError(notWorkbookText(QStringLiteral("bagian ") + m_context.partName
                                             + QStringLiteral(" berisi XML yang rusak (terpotong).")));
    }
    if (!m_sawElement)
        throw VordaError(notWorkbookText(QStringLiteral("bagian ") + m_context.partName
                                         + QStringLiteral(" berisi XML yang rusak (tidak ada elemen).")));
    flushRow();
    // Has to come before assembleGrid, which may overwrite cells when it merges repeated rows.
    settleUncountedCopies();
    // Swapping with an empty string frees the buffer, which clear would not guarantee, before the
    // grid is put together.
    std::string().swap(m_buffer);
    return assembleGrid(m_context.sheetName, std::move(m_rows), std::move(m_rowIndexes), m_sorted, m_maxColumns,
                        m_maxRows, m_blankRows);
}

SheetPiece SheetScanner::scanPiece(const char* data, size_t size, bool first)
{
    // what one pass would carry in from the pieces before is assumed here and
    // checked by the caller against what they left
    m_inPiece = true;
    m_sawElement = false;
    m_strayText = false;
    // The first piece starts ahead of the sheetData tag; later ones are taken to start inside it,
    // between two cells.
    m_inSheetData = !first;
    m_rowIndex = -1;
    m_lastRow = -1;
    m_rowHasReference = false;
    m_rowAdopted = false;
    m_column = -1;
    // Cells left from an earlier piece may still be uncounted, so the counts are settled before
    // the lists below are cleared. The date slots themselves stay filled and serve the next piece.
    settleUncountedCopies();
    m_cells.clear();
    m_rowValues = 0;
    m_values = 0;
    m_holes = 0;
    m_cellOpen = false;
    m_capture = Capture::None;
    // Masters are not carried over, so a child whose master lies in an earlier piece sets
    // m_unresolved and the caller learns of it.
    m_sharedFormulas.clear();
    m_rows.clear();
    m_rowIndexes.clear();
    m_sorted = true;
    m_maxColumns = 0;
    m_maxRows = 0;
    m_blankRows = 0;
    m_pieceFirstSeen = false;
    m_pieceFirstRow = -1;
    m_unresolved = false;
    m_dimensionRows = 0;

    prepareHeap(size);
    const size_t end = scan(data, 0, size);
    SheetPiece piece;
    piece.consumed = end == size;
    // Read before the row is flushed. It says whether this piece stopped in the state that a piece
    // after it assumes at its start.
    piece.between = m_inSheetData && !m_cellOpen && m_capture == Capture::None;
    piece.trailingText = m_strayText;
    piece.sawElement = m_sawElement;
    piece.unresolved = m_unresolved;
    piece.firstRow = m_pieceFirstRow;
    piece.dimensionRows = m_dimensionRows;
    flushRow();
    settleUncountedCopies();
    // Taken after flushRow, which is what brings the last row into this and the values that
    // follow.
    piece.lastRow = m_lastRow;
    piece.sorted = m_sorted;
    piece.maxColumns = m_maxColumns;
    piece.maxRows = m_maxRows;
    piece.blankRows = m_blankRows;
    piece.rows = std::move(m_rows);
    piece.rowIndexes = std::move(m_rowIndexes);
    // Fresh lists replace the moved-from ones, so the scanner can take another piece.
    m_rows = QList<Row>();
    m_rowIndexes = std::vector<int>();
    return piece;
}

SheetGrid assembleGrid(QString name, QList<Row> rows, std::vector<int> rowIndexes, bool sorted, int maxColumns,
                       int maxRows, qint64 blankRows)
{
    if (!sorted) {
        // Sorts positions instead of rows. Being stable, the sort keeps rows with equal indexes in
        // file order: indexes 0, 2, 1, 2 give the order 0, 2, 1, 3, and entry 3 is then laid over
        // entry 1.
        std::vector<size_t> order(rowIndexes.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rowIndexes[a] < rowIndexes[b]; });
        // a row written twice: later cells fill in over earlier ones
        QList<Row> merged;
        std::vector<int> mergedIndexes;
        for (const size_t i : order) {
            Row& entry = rows[static_cast<qsizetype>(i)];
            // After the sort repeated rows are neighbours, so comparing with the last merged index
            // is enough.
            if (!mergedIndexes.empty() && mergedIndexes.back() == rowIndexes[i]) {
                Row& target = merged.last();
                if (target.size() < entry.size())
                    target.resize(entry.size());
                for (qsizetype k = 0; k < entry.size(); ++k) {
                    // An empty cell in the later row does not erase a value from the earlier one.
                    if (!entry[k].isEmpty())
                        target[k] = entry[k];
                }
            } else {
                merged.append(std::move(entry));
                mergedIndexes.push_back(rowIndexes[i]);
            }
        }
        rows = std::move(merged);
        rowIndexes = std::move(mergedIndexes);
    }
    // Rows end at their last cell: padding every row to the widest one would
    // turn one far-out cell per row into gigabytes of empty cells.
    SheetGrid grid;
    grid.name = std::move(name);
    // This is the last row's index plus one, not the number of stored rows: values in rows 1 and
    // 1000 alone give a count of 1000 with two rows in the list, placed by rowIndexes.
    grid.rowCount = maxRows;
    grid.columnCount = maxColumns;
    grid.rows = std::move(rows);
    grid.rowIndexes = std::move(rowIndexes);
    // rows written twice only gain cells as they merge
    grid.noBlankRows = blankRows == 0;
    return grid;
}

} // namespace vorda::xlsx
