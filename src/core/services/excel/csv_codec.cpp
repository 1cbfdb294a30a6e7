#include "core/services/excel/csv_codec.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QStringView>

#include "core/services/excel/memory_budget.h"
#include "core/utils/vorda_error.h"

namespace vorda::csv {

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;
// The workbook limit holds for CSV too: one line of millions of fields would
// otherwise become a table nothing can show or write.
constexpr qsizetype kMaxFields = 16384;

[[noreturn]] void tooManyFields(const QString& fileName)
{
    throw VordaError(QStringLiteral("File ") + fileName + QStringLiteral(" memiliki lebih dari ")
                     + QString::number(kMaxFields) + QStringLiteral(" kolom dalam satu baris (batas lembar kerja)."));
}
constexpr char16_t kReplacement = 0xFFFD;

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        // ASCII runs, most of a CSV file, are passed eight bytes at a time
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k < length; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF)
                return false;
        p += length;
    }
    return true;
}

// 0x80..0x9F of Windows-1252. The five unassigned bytes keep their C1 code
// point, so no byte of the file is lost.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeWindows1252(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        dst[i] = (c >= 0x80 && c <= 0x9F) ? kCp1252High[c - 0x80] : char16_t(c);
    }
    return out;
}

// UTF-16 after its two-byte mark, which is dropped like a UTF-8 one.
// Unpaired surrogates and an odd last byte become U+FFFD.
QString decodeUtf16(const QByteArray& withMark, bool bigEndian)
{
    const QByteArray bytes = withMark.sliced(2);
    const qsizetype units = bytes.size() / 2;
    QString out;
    out.reserve(units + 1);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    auto unitAt = [&](qsizetype i) -> char16_t {
        const unsigned a = p[2 * i];
        const unsigned b = p[2 * i + 1];
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < units) {
                const char16_t next = unitAt(i + 1);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    out.append(QChar(u));
                    out.append(QChar(next));
                    ++i;
                    continue;
                }
            }
            out.append(QChar(kReplacement));
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out.append(QChar(kReplacement));
        } else {
            out.append(QChar(u));
        }
    }
    if (bytes.size() % 2 != 0)
        out.append(QChar(kReplacement));
    return out;
}

// The reader works on code units of either width: the bytes of a UTF-8 or
// Windows-1252 file as they are (every delimiter, quote and line break is
// ASCII), or UTF-16 text. Fields become texts only once, as they are found.
template <class Unit>
bool isBreak(Unit c)
{
    return c == Unit('\r') || c == Unit('\n');
}

// Index just past the line break that starts at `i` (CR LF counts as one).
template <class Unit>
qsizetype skipBreak(const Unit* text, qsizetype size, qsizetype i)
{
    if (text[i] == Unit('\r') && i + 1 < size && text[i + 1] == Unit('\n'))
        return i + 2;
    return i + 1;
}

constexpr std::array<char, 4> kCandidates = {',', ';', '\t', '|'};

bool contains(const char* text, qsizetype size, char unit)
{
    return size > 0 && std::memchr(text, unit, std::size_t(size)) != nullptr;
}

bool contains(const char16_t* text, qsizetype size, char16_t unit)
{
    return std::find(text, text + size, unit) != text + size;
}

template <class Unit>
char detectDelimiter(const Unit* text, qsizetype size)
{
    // ten lines of any real table fit well inside this; a file of one
    // endless line must not be scanned whole before its first record
    size = std::min<qsizetype>(size, qsizetype(4) << 20);
    std::array<bool, 4> present = {false, false, false, false};
    int found = 0;
    for (std::size_t c = 0; c < kCandidates.size(); ++c) {
        present[c] = contains(text, size, Unit(kCandidates[c]));
        found += present[c] ? 1 : 0;
    }
    if (found == 0)
        return ',';

    // The first ten lines, split at CR LF, CR or LF, quotes not considered.
    std::array<int, 4> score = {0, 0, 0, 0};
    std::array<int, 4> previous = {-1, -1, -1, -1};
    qsizetype pos = 0;
    for (int line = 0; line < 10 && pos <= size; ++line) {
        std::array<int, 4> count = {0, 0, 0, 0};
        qsizetype i = pos;
        for (; i < size; ++i) {
            const Unit unit = text[i];
            const auto code = static_cast<std::make_unsigned_t<Unit>>(unit);
            if (code > ';' && code != '|')
                continue; // no candidate nor break: the letters of a line
            if (isBreak(unit))
                break;
            for (std::size_t c = 0; c < kCandidates.size(); ++c)
                if (unit == Unit(kCandidates[c]))
                    ++count[c];
        }
        for (std::size_t c = 0; c < kCandidates.size(); ++c) {
            if (count[c] == 0)
                continue;
            score[c] += count[c];
            if (count[c] == previous[c])
                score[c] += 2;
            previous[c] = count[c];
        }
        if (i >= size)
            break;
        pos = skipBreak(text, size, i);
    }

    int best = -1;
    std::size_t winner = 0;
    for (std::size_t c = 0; c < kCandidates.size(); ++c) {
        if (present[c] && score[c] > best) {
            best = score[c];
            winner = c;
        }
    }
    return kCandidates[winner];
}

// Calls sink.field(units, count, fromSource) for every field and
// sink.endRecord(anyText) at the end of every record; stops early when
// endRecord gives false. `fromSource` says the units lie in `text` itself (an
// unquoted field, or a quoted one without doubled quotes).
template <class Unit, class Sink>
void scanRecords(const Unit* text, qsizetype size, const Unit* delimiter, qsizetype delimiterLength, Sink& sink)
{
    const Unit first = delimiter[0];
    auto delimiterAt = [&](qsizetype i) {
        if (i >= size || text[i] != first)
            return false;
        if (delimiterLength == 1)
            return true;
        if (size - i < delimiterLength)
            return false;
        return std::equal(delimiter, delimiter + delimiterLength, text + i);
    };

    std::basic_string<Unit> scratch;
    bool recordHasText = false;
    qsizetype i = 0;
    if (size == 0)
        return;
    for (;;) {
        if (i < size && text[i] == Unit('"')) {
            ++i;
            scratch.clear();
            bool copied = false;
            qsizetype segment = i;
            qsizetype closedAt = -1;
            for (;;) {
                if (i >= size) {
                    // An unbalanced quote: the field runs to the end of the text.
                    closedAt = i;
                    break;
                }
                if (text[i] != Unit('"')) {
                    ++i;
                    continue;
                }
                if (i + 1 < size && text[i + 1] == Unit('"')) {
                    scratch.append(text + segment, std::size_t(i - segment + 1));
                    copied = true;
                    i += 2;
                } else if (i + 1 >= size || isBreak(text[i + 1]) || delimiterAt(i + 1)) {
                    closedAt = i;
                    ++i;
                    break;
                } else {
                    // a lone quote inside the field is taken literally
                    scratch.append(text + segment, std::size_t(i - segment + 1));
                    copied = true;
                    ++i;
                }
                segment = i;
            }
            if (copied) {
                scratch.append(text + segment, std::size_t(closedAt - segment));
                recordHasText = recordHasText || !scratch.empty();
                sink.field(scratch.data(), qsizetype(scratch.size()), false);
            } else {
                recordHasText = recordHasText || closedAt > segment;
                sink.field(text + segment, closedAt - segment, true);
            }
        } else {
            const qsizetype start = i;
            if (delimiterLength == 1) {
                while (i < size && text[i] != first && !isBreak(text[i]))
                    ++i;
            } else {
                while (i < size && !isBreak(text[i]) && !delimiterAt(i))
                    ++i;
            }
            recordHasText = recordHasText || i > start;
            sink.field(text + start, i - start, true);
        }

        if (i < size && delimiterAt(i)) {
            i += delimiterLength;
            continue;
        }
        // End of the record: a line break or the end of the text.
        const bool more = sink.endRecord(recordHasText);
        recordHasText = false;
        if (!more || i >= size)
            break;
        i = skipBreak(text, size, i);
        if (i >= size)
            break;
    }
}

// Where the records begin and which delimiter splits them: a leading mark is
// skipped, a "sep=" line names the delimiter, otherwise it is detected.
template <class Unit>
struct Layout {
    const Unit* text = nullptr;
    qsizetype size = 0;
    std::basic_string<Unit> delimiter;
};

// How one encoding's units become text and back: the "sep=" value is
// trimmed as text, exactly as the decoded-text reader trims it.
template <class Unit>
struct Codec {
    QString (*decode)(const Unit*, qsizetype);
    std::basic_string<Unit> (*encode)(const QString&);
};

template <class Unit>
Layout<Unit> layoutOf(const Unit* text, qsizetype size, const Codec<Unit>& codec)
{
    Layout<Unit> layout{text, size, {}};
    static constexpr Unit sep[] = {Unit('s'), Unit('e'), Unit('p'), Unit('=')};
    if (size >= 4 && std::equal(sep, sep + 4, text)) {
        qsizetype lineBreak = 4;
        while (lineBreak < size && !isBreak(text[lineBreak]))
            ++lineBreak;
        if (lineBreak < size) {
            std::basic_string<Unit> delimiter = codec.encode(codec.decode(text + 4, lineBreak - 4).trimmed());
            // Trimming would swallow a tab delimiter; "sep=<TAB>" means tab.
            if (delimiter.empty() && lineBreak - 4 == 1 && text[4] == Unit('\t'))
                delimiter = std::basic_string<Unit>(1, Unit('\t'));
            if (!delimiter.empty()) {
                const qsizetype from = skipBreak(text, size, lineBreak);
                layout.text = text + from;
                layout.size = size - from;
                layout.delimiter = std::move(delimiter);
                return layout;
            }
        }
    }
    layout.delimiter = std::basic_string<Unit>(1, Unit(detectDelimiter(text, size)));
    return layout;
}

template <class Unit, class Sink>
void scanText(const Unit* text, qsizetype size, const Codec<Unit>& codec, Sink& sink)
{
    const Layout<Unit> layout = layoutOf(text, size, codec);
    scanRecords(layout.text, layout.size, layout.delimiter.data(), qsizetype(layout.delimiter.size()), sink);
}

// Records as rows of text cells, at most `limit` of them.
template <class Convert>
struct RecordSink {
    RecordSink(Convert convert, qsizetype limit)
        : convert(convert)
        , limit(limit)
    {
    }

    Convert convert;
    qsizetype limit;
    QList<Row> records;
    Row record;

    QString fileName;

    void field(const auto* p, qsizetype n, bool)
    {
        if (record.size() >= kMaxFields)
            tooManyFields(fileName);
        record.append(CellValue::text(convert(p, n)));
    }
    bool endRecord(bool keep)
    {
        if (keep)
            records.append(std::move(record));
        record = Row();
        return records.size() < limit;
    }
};

bool allBlank(const Row& row)
{
    for (const CellValue& cell : row)
        if (!cell.isBlank())
            return false;
    return true;
}

bool isBlankText(const QString& text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// Builds the table as the records come: the records up to the header index
// are kept aside (the index falls back to 0 when there are fewer), every later
// record goes straight into the rows. Short texts repeated in a column share
// one cell, as the workbook's shared strings do; the cost of what is held
// is counted against the memory budget.
template <class Unit, class Convert>
struct TableSink {
    using View = std::basic_string_view<Unit>;
    // Open addressing over the texts met so far: a lookup is one probe into a
    // flat array, not a walk through scattered nodes.
    struct ColumnStrings {
        struct Slot {
            std::size_t hash = 0;
            const Unit* units = nullptr;
            qsizetype size = -1; // -1: free
            CellValue cell;
        };
        std::vector<Slot> entries;
        std::size_t used = 0;
        int lookups = 0;
        int hits = 0;
        bool off = false;

        Slot& slotFor(std::size_t hash, const Unit* p, qsizetype n)
        {
            const std::size_t mask = entries.size() - 1;
            for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
                Slot& slot = entries[i];
                if (slot.size < 0
                    || (slot.hash == hash && slot.size == n && std::equal(p, p + n, slot.units)))
                    return slot;
            }
        }
        void grow()
        {
            std::vector<Slot> old = std::move(entries);
            entries = std::vector<Slot>(old.empty() ? 256 : old.size() * 2);
            for (Slot& slot : old) {
                if (slot.size >= 0)
                    slotFor(slot.hash, slot.units, slot.size) = std::move(slot);
            }
        }
    };

    TableSink(Convert convert, qsizetype headerIndex, QString fileName)
        : convert(convert)
        , headerIndex(headerIndex)
        , fileName(std::move(fileName))
    {
    }

    Convert convert;
    qsizetype headerIndex;
    QString fileName;
    qint64 budget = tableMemoryBudget();
    qint64 cost = 0;
    // what the table will take, about twice its text, and this thread's
    // heap grown ahead of the rows
    qint64 expected = 0;
    HeapAhead heap;
    QList<Row> head;
    QStringList headerFields;
    bool haveHeader = false;
    QList<Row> rows;
    Row record;
    qsizetype width = 0;
    bool recordBlank = true;
    std::vector<ColumnStrings> columns;

    // a text cell holds its characters and the box they share with its copies
    static qint64 textCellCost(qsizetype units) { return units == 0 ? 0 : textMemoryCost(units) + 32; }

    CellValue text(std::size_t column, const Unit* p, qsizetype n, bool fromSource)
    {
        constexpr qsizetype kShort = 48;
        // columns past the first few hundred share one table: a record of
        // millions of fields must not make millions of tables
        constexpr std::size_t kOwnTables = 256;
        column = std::min(column, kOwnTables);
        if (!fromSource || n > kShort || n == 0) {
            QString made = convert(p, n);
            cost += textCellCost(made.size());
            return CellValue::text(std::move(made));
        }
        if (columns.size() <= column)
            columns.resize(column + 1);
        ColumnStrings& strings = columns[column];
        if (strings.off) {
            QString made = convert(p, n);
            cost += textCellCost(made.size());
            return CellValue::text(std::move(made));
        }
        ++strings.lookups;
        if (strings.entries.empty())
            strings.grow();
        const std::size_t hash = std::hash<View>()(View(p, std::size_t(n)));
        auto* slot = &strings.slotFor(hash, p, n);
        if (slot->size >= 0) {
            ++strings.hits;
            return slot->cell;
        }
        CellValue made = CellValue::text(convert(p, n));
        cost += textCellCost(made.textValue().size()) + 64;
        if (strings.used < 65536) {
            if (2 * (strings.used + 1) > strings.entries.size()) {
                strings.grow();
                slot = &strings.slotFor(hash, p, n);
            }
            *slot = {hash, p, n, made};
            ++strings.used;
        }
        // a column of mostly unique texts gains nothing from the lookups
        if (strings.lookups == 4096 && strings.hits * 4 < strings.lookups) {
            strings.off = true;
            std::vector<typename ColumnStrings::Slot>().swap(strings.entries);
            strings.used = 0;
        }
        return made;
    }

    // The record at the header index, when there is one, is the header: its
    // fields go straight into the header list, never held as a row too.
    bool inHeader() const { return !haveHeader && head.size() == headerIndex; }

    void field(const Unit* p, qsizetype n, bool fromSource)
    {
        if (inHeader()) {
            if (headerFields.size() >= kMaxFields)
                tooManyFields(fileName);
            headerFields.append(text(std::size_t(headerFields.size()), p, n, fromSource).textValue().trimmed());
            cost += qint64(sizeof(QString));
            return;
        }
        if (record.isEmpty() && width > 0)
            record.reserve(width);
        else if (record.size() >= kMaxFields)
            tooManyFields(fileName);
        CellValue value = text(std::size_t(record.size()), p, n, fromSource);
        if (recordBlank && !isBlankText(value.textValue()))
            recordBlank = false;
        record.append(std::move(value));
        cost += qint64(sizeof(CellValue));
    }

    bool endRecord(bool keep)
    {
        if (inHeader()) {
            if (keep)
                haveHeader = true;
            else
                headerFields.clear();
            if (cost > budget)
                throw VordaError(tableTooLargeText(fileName));
            return true;
        }
        if (keep) {
            width = record.size();
            cost += 48;
            if (!haveHeader)
                head.append(std::move(record)); // before the header index
            else if (!recordBlank)
                rows.append(std::move(record));
        }
        record = Row();
        recordBlank = true;
        if (cost > budget)
            throw VordaError(tableTooLargeText(fileName));
        // the guess of the table's size may fall short: while records come,
        // more is coming
        heap.progress(cost, [&] { return std::max(expected - cost, qint64(8) << 20); });
        return true;
    }

    TableData take(const QString& name, const QString& sourcePath)
    {
        TableData table;
        table.name = name;
        table.sourcePath = sourcePath;
        if (haveHeader) {
            table.headers = std::move(headerFields);
            table.rows = std::move(rows);
            return table;
        }
        if (head.isEmpty())
            return table;
        qsizetype header = headerIndex;
        if (header >= head.size()) {
            // fewer records than the index: the first is the header, the others its rows
            header = 0;
            QList<Row> kept;
            for (qsizetype r = 1; r < head.size(); ++r)
                if (!allBlank(head[r]))
                    kept.append(head[r]);
            rows = std::move(kept);
        }
        QStringList headers;
        headers.reserve(head[header].size());
        for (const CellValue& cell : head[header])
            headers.append(cell.toText().trimmed());
        table.headers = std::move(headers);
        table.rows = std::move(rows);
        return table;
    }
};

QString fromUtf16Units(const char16_t* p, qsizetype n)
{
    return QString(reinterpret_cast<const QChar*>(p), n);
}

QString fromUtf8Units(const char* p, qsizetype n)
{
    // QString::fromUtf8 drops a leading mark, which inside a file is text
    qsizetype marks = 0;
    while (n - 3 * marks >= 3 && std::memcmp(p + 3 * marks, "\xEF\xBB\xBF", 3) == 0)
        ++marks;
    if (marks == 0)
        return QString::fromUtf8(p, n);
    return QString(marks, QChar(kByteOrderMark)) + QString::fromUtf8(p + 3 * marks, n - 3 * marks);
}

QString fromWindows1252Units(const char* p, qsizetype n)
{
    return decodeWindows1252(QByteArray::fromRawData(p, n));
}

std::u16string toUtf16Units(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size()));
}

std::string toUtf8Units(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The inverse of decodeWindows1252 (every byte maps to its own code point).
std::string toWindows1252Units(const QString& text)
{
    std::string out;
    out.reserve(std::size_t(text.size()));
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        char byte = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = char(u);
        } else {
            for (std::size_t k = 0; k < kCp1252High.size(); ++k)
                if (kCp1252High[k] == u)
                    byte = char(0x80 + k);
        }
        out += byte;
    }
    return out;
}

constexpr Codec<char16_t> kUtf16Codec{&fromUtf16Units, &toUtf16Units};
constexpr Codec<char> kUtf8Codec{&fromUtf8Units, &toUtf8Units};
constexpr Codec<char> kWindows1252Codec{&fromWindows1252Units, &toWindows1252Units};

// The bytes of a file, routed by their encoding: UTF-16 is decoded first,
// UTF-8 and Windows-1252 are read as bytes. Gives what `run` gives.
template <class Run>
auto withUnitsOf(const QByteArray& bytes, Run run)
{
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
            const QString text = decodeUtf16(bytes, b0 == 0xFE);
            // a mark after the mark is skipped too, as the reader of decoded text does
            const qsizetype skip = text.startsWith(QChar(kByteOrderMark)) ? 1 : 0;
            return run(reinterpret_cast<const char16_t*>(text.constData()) + skip, text.size() - skip, kUtf16Codec);
        }
    }
    const bool valid = isValidUtf8(bytes);
    if (valid) {
        // decoding drops one mark and the reader of the text skips one more
        qsizetype skip = 0;
        // a view: slicing the array itself would copy the whole file
        while (skip < 6 && QByteArrayView(bytes).sliced(skip).startsWith("\xEF\xBB\xBF"))
            skip += 3;
        return run(bytes.constData() + skip, bytes.size() - skip, kUtf8Codec);
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // marked UTF-8 with bad bytes: its U+FFFD are only known once decoded
        const QString text = QString::fromUtf8(bytes);
        const qsizetype skip = text.startsWith(QChar(kByteOrderMark)) ? 1 : 0;
        return run(reinterpret_cast<const char16_t*>(text.constData()) + skip, text.size() - skip, kUtf16Codec);
    }
    return run(bytes.constData(), bytes.size(), kWindows1252Codec);
}

bool needsQuotes(const QString& text)
{
    if (text.isEmpty())
        return false;
    if (text.front().isSpace() || text.back().isSpace())
        return true;
    // A leading U+FEFF in the first field would be taken for a byte-order mark.
    if (text.front() == QChar(kByteOrderMark))
        return true;
    for (QChar c : text)
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    return false;
}

void appendField(QByteArray& out, const QString& text)
{
    if (!needsQuotes(text)) {
        out.append(text.toUtf8());
        return;
    }
    out.append('"');
    QString escaped = text;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    out.append(escaped.toUtf8());
    out.append('"');
}

void appendRecord(QByteArray& out, const Row& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.append(',');
        appendField(out, fields[i].toText());
    }
}

// Tells whether the fields of the first records are all quoted: a quoted
// field's units start just after its opening quote (or were copied because
// of doubled quotes).
template <class Unit>
struct QuotingSink {
    const Unit* start = nullptr;
    int records = 0;
    qsizetype fields = 0;
    qsizetype quoted = 0;

    void field(const Unit* p, qsizetype, bool fromSource)
    {
        ++fields;
        if (!fromSource || (p > start && p[-1] == Unit('"')))
            ++quoted;
    }
    bool endRecord(bool) { return ++records < 50; }
};

// Where the first line break outside quotes is, and which it is.
template <class Unit>
QString firstLineBreak(const Unit* text, qsizetype size)
{
    bool quoted = false;
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] == Unit('"'))
            quoted = !quoted;
        else if (!quoted && isBreak(text[i])) {
            if (text[i] == Unit('\r'))
                return i + 1 < size && text[i + 1] == Unit('\n') ? QStringLiteral("\r\n") : QStringLiteral("\r");
            return QStringLiteral("\n");
        }
    }
    return QStringLiteral("\r\n");
}

bool needsQuotesIn(const QString& text, const QString& delimiter)
{
    if (text.isEmpty())
        return false;
    if (text.front().isSpace() || text.back().isSpace() || text.front() == QChar(kByteOrderMark))
        return true;
    for (QChar c : text)
        if (c == u'"' || c == u'\n' || c == u'\r')
            return true;
    return text.contains(delimiter);
}

void appendDialectField(QString& out, const QString& text, const Dialect& dialect)
{
    if (!dialect.quoteAll && !needsQuotesIn(text, dialect.delimiter)) {
        out.append(text);
        return;
    }
    out.append(u'"');
    for (const QChar c : text) {
        if (c == u'"')
            out.append(u'"');
        out.append(c);
    }
    out.append(u'"');
}

// Windows-1252 bytes of `text`, or nothing when a character has no byte.
std::optional<QByteArray> windows1252Bytes(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            dst[i] = char(u);
            continue;
        }
        const auto found = std::find(kCp1252High.begin(), kCp1252High.end(), u);
        if (found == kCp1252High.end())
            return std::nullopt;
        dst[i] = char(0x80 + (found - kCp1252High.begin()));
    }
    return out;
}

QByteArray utf16Bytes(const QString& text, bool bigEndian)
{
    QByteArray out;
    out.reserve(2 * (text.size() + 1));
    const auto put = [&](char16_t u) {
        const char high = char(u >> 8);
        const char low = char(u & 0xFF);
        out.append(bigEndian ? high : low);
        out.append(bigEndian ? low : high);
    };
    put(kByteOrderMark);
    for (const QChar c : text)
        put(c.unicode());
    return out;
}

} // namespace

Dialect detectDialect(const QByteArray& bytes)
{
    Dialect dialect;
    const auto b0 = bytes.size() >= 2 ? static_cast<unsigned char>(bytes[0]) : 0;
    const auto b1 = bytes.size() >= 2 ? static_cast<unsigned char>(bytes[1]) : 0;
    if (b0 == 0xFF && b1 == 0xFE)
        dialect.encoding = Dialect::Encoding::Utf16Le;
    else if (b0 == 0xFE && b1 == 0xFF)
        dialect.encoding = Dialect::Encoding::Utf16Be;
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        dialect.encoding = Dialect::Encoding::Utf8WithMark;
    else if (!isValidUtf8(bytes))
        dialect.encoding = Dialect::Encoding::Windows1252;
    withUnitsOf(bytes, [&](const auto* units, qsizetype size, const auto& codec) {
        using Unit = std::remove_cv_t<std::remove_pointer_t<decltype(units)>>;
        const Layout<Unit> layout = layoutOf(units, size, codec);
        dialect.sepLine = layout.text != units;
        dialect.delimiter = codec.decode(layout.delimiter.data(), qsizetype(layout.delimiter.size()));
        dialect.lineBreak = firstLineBreak(layout.text, layout.size);
        dialect.finalBreak = layout.size > 0 && isBreak(layout.text[layout.size - 1]);
        QuotingSink<Unit> quoting{layout.text};
        scanRecords(layout.text, layout.size, layout.delimiter.data(), qsizetype(layout.delimiter.size()), quoting);
        dialect.quoteAll = quoting.fields > 0 && quoting.quoted == quoting.fields;
        return 0;
    });
    return dialect;
}

EncodedCsv encodeCsv(const TableData& table, const Dialect& dialect)
{
    QString text;
    if (dialect.sepLine)
        text += QStringLiteral("sep=") + dialect.delimiter + dialect.lineBreak;
    for (qsizetype i = 0; i < table.headers.size(); ++i) {
        if (i > 0)
            text.append(dialect.delimiter);
        appendDialectField(text, table.headers.at(i), dialect);
    }
    for (const Row& row : table.rows) {
        text.append(dialect.lineBreak);
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                text.append(dialect.delimiter);
            appendDialectField(text, row.at(i).toText(), dialect);
        }
    }
    if (dialect.finalBreak)
        text.append(dialect.lineBreak);

    EncodedCsv encoded;
    switch (dialect.encoding) {
    case Dialect::Encoding::Utf8:
        encoded.bytes = text.toUtf8();
        break;
    case Dialect::Encoding::Utf8WithMark:
        encoded.bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        break;
    case Dialect::Encoding::Utf16Le:
    case Dialect::Encoding::Utf16Be:
        encoded.bytes = utf16Bytes(text, dialect.encoding == Dialect::Encoding::Utf16Be);
        break;
    case Dialect::Encoding::Windows1252:
        if (std::optional<QByteArray> bytes = windows1252Bytes(text)) {
            encoded.bytes = std::move(*bytes);
        } else {
            encoded.bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
            encoded.reencoded = true;
        }
        break;
    }
    return encoded;
}

QString decodeCsvBytes(const QByteArray& bytes)
{
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE)
            return decodeUtf16(bytes, false);
        if (b0 == 0xFE && b1 == 0xFF)
            return decodeUtf16(bytes, true);
    }
    // A UTF-8 mark declares the encoding: a stray bad byte then becomes U+FFFD
    // rather than turning the mark itself into three Windows-1252 letters.
    if (bytes.startsWith("\xEF\xBB\xBF") || isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return decodeWindows1252(bytes);
}

QList<Row> readRecords(const QString& input, qsizetype limit, const QString& fileName)
{
    QStringView text(input);
    if (!text.isEmpty() && text.front() == QChar(kByteOrderMark))
        text = text.sliced(1);
    RecordSink<decltype(&fromUtf16Units)> sink(&fromUtf16Units, limit);
    sink.fileName = fileName;
    if (limit > 0)
        scanText(reinterpret_cast<const char16_t*>(text.data()), text.size(), kUtf16Codec, sink);
    return std::move(sink.records);
}

QList<Row> readRecordsFromBytes(const QByteArray& bytes, qsizetype limit, const QString& fileName)
{
    return withUnitsOf(bytes, [&](const auto* units, qsizetype size, const auto& codec) {
        RecordSink<decltype(codec.decode)> sink(codec.decode, limit);
        sink.fileName = fileName;
        if (limit > 0)
            scanText(units, size, codec, sink);
        return std::move(sink.records);
    });
}

void refuseWideFirstRecord(const QByteArray& head, const QString& fileName)
{
    // The bytes of an unmarked file are the units every reader scans (as
    // UTF-8 or Windows-1252 alike), and its delimiter is found in these
    // first bytes: the first record's whole fields are the same as in a full read.
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") || head.startsWith("\xEF\xBB\xBF")
        || head.startsWith("sep="))
        return;
    const char* text = head.constData();
    const qsizetype size = std::min(head.size(), kHeadBytes);
    const char delimiter = detectDelimiter(text, size);
    struct Width {
        qsizetype fields = 0;
        void field(const char*, qsizetype, bool) { ++fields; }
        bool endRecord(bool) { return false; }
    } width;
    scanRecords(text, size, &delimiter, 1, width);
    // the last field may go on past these bytes; those before it are whole
    if (width.fields - 1 > kMaxFields)
        tooManyFields(fileName);
}

TableData parseCsv(const QString& input, int headerIndex, const QString& name, const QString& sourcePath)
{
    QStringView text(input);
    if (!text.isEmpty() && text.front() == QChar(kByteOrderMark))
        text = text.sliced(1);
    TableSink<char16_t, decltype(&fromUtf16Units)> sink(&fromUtf16Units, std::max(headerIndex, 0), sourcePath);
    sink.expected = 4 * qint64(text.size());
    scanText(reinterpret_cast<const char16_t*>(text.data()), text.size(), kUtf16Codec, sink);
    return sink.take(name, sourcePath);
}

TableData parseCsvBytes(const QByteArray& bytes, int headerIndex, const QString& name, const QString& sourcePath)
{
    return withUnitsOf(bytes, [&](const auto* units, qsizetype size, const auto& codec) {
        using Unit = std::remove_cv_t<std::remove_pointer_t<decltype(units)>>;
        TableSink<Unit, decltype(codec.decode)> sink(codec.decode, std::max(headerIndex, 0), sourcePath);
        sink.expected = 2 * qint64(bytes.size());
        scanText(units, size, codec, sink);
        return sink.take(name, sourcePath);
    });
}

QByteArray encodeCsv(const TableData& table)
{
    QByteArray out;
    Row headerRecord;
    headerRecord.reserve(table.headers.size());
    for (const QString& header : table.headers)
        headerRecord.append(CellValue::text(header));
    appendRecord(out, headerRecord);
    for (const Row& row : table.rows) {
        out.append("\r\n");
        appendRecord(out, row);
    }
    return out;
}

} // namespace vorda::csv
