/*
 * Turns tables into worksheet XML and packs them with their styles into a workbook package. Styles
 * get their index when a cell first asks for them, so one style table passes through the sheets in
 * order and the style part is produced after the last of them. A large sheet is split into row
 * ranges handled on several threads in two rounds: the first collects the styles of each range,
 * and the second writes cells with indexes translated to the shared table. Both rounds must
 * therefore pick the same style for the same cell.
 */
#include "core/services/excel/xlsx_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "core/services/excel/zip_writer.h"
#include "core/utils/parallel_for.h"
#include "core/utils/vorda_error.h"

namespace vorda::xlsx {

namespace {

bool isHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Where sheet XML goes: a QByteArray, or a bounded buffer drained through a
// deflater, so a large sheet is never held whole.
class XmlSink {
public:
    explicit XmlSink(QByteArray& whole)
        : m_whole(&whole)
    {
    }
    // The deflater is borrowed and must outlive the sink. The destructor does not flush, so the
    // owner has to call flush() before finishing the deflater or the last bytes are lost.
    explicit XmlSink(RunDeflater& deflater)
        : m_deflater(&deflater)
        , m_buffer(new char[kCapacity])
    {
    }
    ~XmlSink() { delete[] m_buffer; }
    // A copy would share the raw buffer and free it twice.
    XmlSink(const XmlSink&) = delete;
    XmlSink& operator=(const XmlSink&) = delete;

    void append(const char* data, qsizetype size)
    {
        if (m_whole) {
            m_whole->append(data, size);
            return;
        }
        // Flushing first keeps the bytes in order. With 262000 of 262144 bytes used, an append of
        // 200 drains the buffer and then starts it afresh.
        if (m_used + size > kCapacity) {
            flush();
            // A piece larger than the whole buffer goes straight to the deflater; the buffer is
            // empty by now, so nothing is overtaken.
            if (size > kCapacity) {
                m_deflater->feed(data, std::size_t(size));
                return;
            }
        }
        std::memcpy(m_buffer + m_used, data, std::size_t(size));
        m_used += size;
    }
    void append(const char* text) { append(text, qsizetype(std::strlen(text))); }
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    void append(char c)
    {
        if (m_whole) {
            m_whole->append(c);
            return;
        }
        if (m_used == kCapacity)
            flush();
        m_buffer[m_used++] = c;
    }
    void flush()
    {
        // Does nothing for a sink that writes to a QByteArray, as its bytes are already in place.
        if (m_deflater && m_used > 0)
            m_deflater->feed(m_buffer, std::size_t(m_used));
        m_used = 0;
    }

private:
    static constexpr qsizetype kCapacity = qsizetype(1) << 18;
    QByteArray* m_whole = nullptr;
    RunDeflater* m_deflater = nullptr;
    char* m_buffer = nullptr;
    qsizetype m_used = 0;
};

template <class Out>
void appendHex4(Out& out, unsigned value)
{
    char buffer[8];
    // The mask keeps the value to four digits, so exactly four characters are there to append; 0x1
    // gives "0001".
    std::snprintf(buffer, sizeof buffer, "%04X", value & 0xFFFF);
    out.append(buffer, 4);
}

template <class Out>
void appendNumber(Out& out, qint64 value)
{
    char buffer[24];
    // The result has no terminating zero, so its length comes from the returned pointer. The
    // longest 64-bit value takes 20 characters with its sign.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end - buffer);
}

template <class Out>
void appendNumber(Out& out, double value)
{
    char buffer[32];
    // Gives the shortest text that reads back as the same double, with a decimal point whatever
    // the locale: 0.1 is written "0.1". At most 24 characters are needed.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end - buffer);
}

void appendAttributeText(QByteArray& out, const QString& text)
{
    // Working on UTF-8 bytes is enough, as the bytes of a multi-byte character are all above 0x7F
    // and cannot match one of the escaped characters.
    for (const char ch : text.toUtf8()) {
        switch (ch) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        default: out.append(ch);
        }
    }
}

// Converts UTF-16 to UTF-8 and escapes in a single pass, without building a temporary string for
// the cell.
template <class Out>
void appendText(Out& out, const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    // Runs of plain ASCII are gathered here and appended in blocks. The run must be flushed before
    // anything else is appended, or characters would change places.
    char narrow[256];
    qsizetype narrowUsed = 0;
    const auto flushNarrow = [&] {
        out.append(narrow, narrowUsed);
        narrowUsed = 0;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            // Tab, line feed and carriage return go out as they are; other control characters take
            // the "_xHHHH_" form, because XML 1.0 cannot hold them.
            const bool special = c == u'&' || c == u'<' || c == u'>' || c == u'_'
                || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r');
            if (!special) {
                if (narrowUsed == qsizetype(sizeof narrow))
                    flushNarrow();
                narrow[narrowUsed++] = char(c);
                continue;
            }
            flushNarrow();
            switch (c) {
            case u'&': out.append("&amp;", 5); continue;
            case u'<': out.append("&lt;", 4); continue;
            case u'>': out.append("&gt;", 4); continue;
            case u'_':
                // A literal "_x0041_" would be read back as "A": escape its underscore.
                if (i + 6 < n && (p[i + 1] == u'x' || p[i + 1] == u'X') && isHex(p[i + 2]) && isHex(p[i + 3])
                    && isHex(p[i + 4]) && isHex(p[i + 5]) && p[i + 6] == u'_') {
                    // Only the underscore is replaced and the rest follows as ordinary text:
                    // "_x0041_" becomes "_x005F_x0041_", which a reader turns back into "_x0041_".
                    out.append("_x005F_", 7);
                    continue;
                }
                out.append('_');
                continue;
            default:
                // U+0001 comes out as "_x0001_".
                out.append("_x", 2);
                appendHex4(out, c);
                out.append('_');
                continue;
            }
        }
        flushNarrow();
        char32_t code = c;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            // Joins the two halves of a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The index then moves on so that the low half is not handled again
            // as a lone one.
            code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00);
            ++i;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            // Not a character XML can carry.
            out.append("_x", 2);
            appendHex4(out, c);
            out.append('_');
            continue;
        }
        char bytes[4];
        qsizetype size = 0;
        // The first byte tells the length and each later byte carries six bits: U+00E9 becomes C3
        // A9, U+20AC becomes E2 82 AC.
        if (code < 0x800) {
            bytes[size++] = char(0xC0 | (code >> 6));
            bytes[size++] = char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes[size++] = char(0xE0 | (code >> 12));
            bytes[size++] = char(0x80 | ((code >> 6) & 0x3F));
            bytes[size++] = char(0x80 | (code & 0x3F));
        } else {
            bytes[size++] = char(0xF0 | (code >> 18));
            bytes[size++] = char(0x80 | ((code >> 12) & 0x3F));
            bytes[size++] = char(0x80 | ((code >> 6) & 0x3F));
            bytes[size++] = char(0x80 | (code & 0x3F));
        }
        out.append(bytes, size);
    }
    flushNarrow();
}

// Column letters for every column a sheet uses, computed before writing so
// that pieces written on several threads can share them.
class ColumnNames {
public:
    explicit ColumnNames(qsizetype count)
    {
        m_names.reserve(count);
        for (qsizetype c = 0; c < count; ++c) {
            QByteArray name;
            // Letters are base 26 without a zero digit, hence the 1 taken off at each step.
            // Zero-based column 27 starts with n = 28: 27 % 26 gives B, then n = 1 gives A, so the
            // name is AB.
            for (qsizetype n = c + 1; n > 0; n = (n - 1) / 26)
                name.prepend(char('A' + (n - 1) % 26));
            m_names.append(name);
        }
    }
    // There is no range check of its own, so the count given at construction must cover the widest
    // row.
    const QByteArray& operator[](qsizetype column) const { return m_names[column]; }
    qsizetype size() const { return m_names.size(); }

private:
    QList<QByteArray> m_names;
};

// The format part of a written cell's style: 0 general, 1 integer, 2 real,
// 3 date-time; 4 to 6 a date, date-time or time read from a workbook.
constexpr int kSlots = 7;
// formatSlot and dateSlot return positions in this array, and slotKey relies on the date and time
// formats starting at 3, so the order must change in all of them together.
constexpr NumberFormat kSlotFormats[kSlots] = {NumberFormat::General,  NumberFormat::Integer,     NumberFormat::Real,
                                               NumberFormat::DateTime, NumberFormat::IsoDate,     NumberFormat::IsoDateTime,
                                               NumberFormat::Time};

int dateSlot(NumberFormat format)
{
    return format == NumberFormat::IsoDate ? 4 : format == NumberFormat::IsoDateTime ? 5 : 6;
}

int formatSlot(const CellValue& value)
{
    switch (value.kind()) {
    case CellValue::Kind::Integer: return 1;
    // An infinite or undefined number gets the general format.
    case CellValue::Kind::Real: return std::isfinite(value.realValue()) ? 2 : 0;
    case CellValue::Kind::DateTime: return 3;
    case CellValue::Kind::Text:
        if (value.origin()) {
            // A text cell can stand for a date taken from a workbook; it needs the date format
            // here because rows() writes its serial number instead of its text.
            if (const std::optional<DateCell> date = originDate(value))
                return dateSlot(date->format);
        }
        return 0;
    default: return 0;
    }
}

// The style of a data cell of that slot and colour: a coloured cell shows its
// fill in the general format, except a date or time, which keeps its date
// format so it never shows as a bare serial number.
StyleKey slotKey(std::optional<std::uint32_t> fill, int slot)
{
    if (fill)
        return StyleKey{fill, false, slot >= 3 ? kSlotFormats[slot] : NumberFormat::General};
    return StyleKey{std::nullopt, false, kSlotFormats[slot]};
}

// Style indexes of data cells by fill and format, remembered for the few
// fills a sheet uses, so most cells need no hash lookup. With `remap` the
// indexes of `table` (a piece's own) become the workbook's.
class StyleResolver {
public:
    // Both the table and the remap are borrowed, so they must stay in place as long as the
    // resolver is used.
    StyleResolver(StyleTable& table, const std::vector<int>* remap = nullptr)
        : m_table(&table)
        , m_remap(remap)
    {
    }
    // Called between the two rounds. Indexes remembered in the first stay those of the piece's own
    // table and are translated on each lookup.
    void setRemap(const std::vector<int>* remap) { m_remap = remap; }

    int operator()(std::optional<std::uint32_t> fill, int slot)
    {
        // Index 0 is taken as the plain style without asking the table, and cells with it are
        // written without a style attribute.
        if (!fill && slot == 0)
            return 0;
        int& index = entry(fill)[slot];
        // -1 marks a combination not asked for yet; the table is consulted once per fill and slot,
        // and the answer is kept.
        if (index < 0)
            index = m_table->indexOf(slotKey(fill, slot));
        // If the piece's own index 1 is 4 in the workbook, remap[1] holds 4. A style first met
        // after the remap was built would lie past its end, so collectStyles must have asked for
        // each style that rows() will use.
        return m_remap ? (*m_remap)[std::size_t(index)] : index;
    }

private:
    struct Entry {
        std::optional<std::uint32_t> fill;
        // Needs one -1 for each slot; a slot left out would start at 0 and pass for a known index.
        int byFormat[kSlots] = {-1, -1, -1, -1, -1, -1, -1};
    };
    // The last fill is tried first because neighbouring cells tend to share one; otherwise a short
    // linear search is enough. The returned pointer holds only until the next new fill, which may
    // move the vector's storage.
    int* entry(std::optional<std::uint32_t> fill)
    {
        if (m_last < m_entries.size() && m_entries[m_last].fill == fill)
            return m_entries[m_last].byFormat;
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].fill == fill) {
                m_last = i;
                return m_entries[i].byFormat;
            }
        }
        m_entries.push_back(Entry{fill});
        m_last = m_entries.size() - 1;
        return m_entries[m_last].byFormat;
    }

    StyleTable* m_table;
    const std::vector<int>* m_remap;
    std::vector<Entry> m_entries;
    std::size_t m_last = 0;
};

// A formula cell's origin without its style (which names the source's
// styles): its type, formula and saved result; empty for any other cell.
QByteArrayView formulaOf(const CellValue& value)
{
    const CellOrigin* origin = value.origin();
    if (!origin)
        return {};
    const QByteArrayView xml(origin->xml);
    // Matches an <f> without attributes that directly follows the cell's start tag; other origins
    // count as having no formula, and their value is written instead.
    const qsizetype formula = xml.indexOf(QByteArrayView("><f>"));
    if (formula < 0)
        return {};
    const qsizetype type = xml.indexOf(QByteArrayView(" t=\""));
    // A type attribute counts only ahead of the formula, so the same characters inside the
    // formula's text are not mistaken for it. An origin of s="3" t="str"><f>A1</f> is kept from t=
    // on, and without a type the view begins at "><f>". It points into the origin's bytes and must
    // not outlive the value.
    QByteArrayView kept = xml.sliced(type >= 0 && type < formula ? type : formula);
    // Some writers leave an empty result, which is no number at all.
    if (kept.endsWith(QByteArrayView("<v></v>")))
        kept.chop(7);
    return kept;
}

// Writes one sheet's parts: the opening with the header row, a range of
// data rows, the closing.
class SheetWriter {
public:
    // All four arguments are held by reference and must outlive the writer. Its methods are const
    // and keep changing state in the sink and the styles passed in, which lets several threads
    // share one writer.
    SheetWriter(const TableData& table, const TableColours& colours, const ColumnNames& columns,
                const SheetXmlOptions& options)
        : m_table(table)
        , m_colours(colours)
        , m_columns(columns)
        , m_options(options)
    {
    }

    void opening(XmlSink& out, StyleTable& styles) const
    {
        out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"");
        out.append(m_options.mainNamespace);
        out.append("\"><sheetData>");
        out.append("<row r=\"1\">");
        const char one[] = "1";
        for (qsizetype c = 0; c < m_table.headers.size(); ++c) {
            // A header cell is written even when its text is empty, so the row has one cell per
            // header; without a fill it uses style 0.
            const auto fill = m_colours.header(int(c));
            text(out, c, one, 1, fill ? styles.indexOf(headerStyle(fill)) : 0, m_table.headers.at(c));
        }
        out.append("</row>");
    }

    static void closing(XmlSink& out) { out.append("</sheetData></worksheet>"); }

    // The styles the rows [from, to) use, in first-use order, without writing.
    void collectStyles(qsizetype from, qsizetype to, StyleResolver& styles) const
    {
        for (qsizetype r = from; r < to; ++r) {
            const Row& row = m_table.rows.at(r);
            const auto rowFill = m_colours.any() ? m_colours.row(int(r)) : std::nullopt;
            for (qsizetype c = 0; c < row.size(); ++c) {
                const CellValue& value = row.at(c);
                // Such a cell is written from its saved XML with style 0, so it asks for no style.
                if (m_options.keepOrigins && value.origin())
                    continue;
                const auto fill = m_colours.any() ? m_colours.cellIn(rowFill, int(c)) : std::nullopt;
                const CellKind kind = cellKind(value);
                // An empty cell without a fill is not written at all, so it must not add a style
                // either.
                if ((kind == CellKind::None || kind == CellKind::Blank) && !fill)
                    continue;
                styles(fill, kind == CellKind::None || kind == CellKind::Blank ? 0 : formatSlot(value));
            }
        }
    }

    void rows(XmlSink& out, qsizetype from, qsizetype to, StyleResolver& styles) const
    {
        char number[24];
        for (qsizetype r = from; r < to; ++r) {
            const Row& row = m_table.rows.at(r);
            // Data row 0 lands on sheet row 2, since the header takes row 1 and sheet rows count
            // from 1. The digits are made once per row and reused in the reference of each of its
            // cells.
            const qsizetype numberSize = std::to_chars(number, number + sizeof number, r + 2).ptr - number;
            out.append("<row r=\"", 8);
            out.append(number, numberSize);
            out.append("\">", 2);
            const auto rowFill = m_colours.any() ? m_colours.row(int(r)) : std::nullopt;
            for (qsizetype c = 0; c < row.size(); ++c) {
                const CellValue& value = row.at(c);
                if (m_options.keepOrigins) {
                    if (const CellOrigin* origin = value.origin()) {
                        // The saved XML supplies the remaining attributes and the '>' itself, so
                        // open() is given no style to write.
                        open(out, c, number, numberSize, 0);
                        out.append(origin->xml);
                        out.append("</c>", 4);
                        continue;
                    }
                }
                const auto fill = m_colours.any() ? m_colours.cellIn(rowFill, int(c)) : std::nullopt;
                // Comes before the value cases, which would write the formula's last result as a
                // constant and lose the formula.
                if (m_options.formulas) {
                    if (const QByteArrayView formula = formulaOf(value); !formula.isEmpty()) {
                        open(out, c, number, numberSize, styles(fill, formatSlot(value)));
                        out.append(formula.data(), formula.size());
                        out.append("</c>", 4);
                        continue;
                    }
                }
                switch (cellKind(value)) {
                case CellKind::None:
                case CellKind::Blank:
                    // An empty value writes no cell unless it carries a fill.
                    if (fill) {
                        // A filled empty cell uses slot 0, matching what collectStyles asks for.
                        open(out, c, number, numberSize, styles(fill, 0));
                        out.append("/>", 2);
                    }
                    break;
                case CellKind::Text:
                    // A date read from a workbook stays a date: its serial under a date format.
                    if (value.origin()) {
                        if (const std::optional<DateCell> date = originDate(value)) {
                            // Writes the serial as a number, without a type attribute, so that the
                            // date format applies to it.
                            open(out, c, number, numberSize, styles(fill, dateSlot(date->format)));
                            out.append("><v>", 4);
                            appendNumber(out, date->serial);
                            out.append("</v></c>", 8);
                            break;
                        }
                    }
                    // Texts by reference: a copy would touch the shared count of every cell's text.
                    if (value.kind() == CellValue::Kind::Text || value.kind() == CellValue::Kind::RichText)
                        text(out, c, number, numberSize, styles(fill, 0), value.textValue());
                    else
                        text(out, c, number, numberSize, styles(fill, formatSlot(value)), value.toText());
                    break;
                case CellKind::Boolean:
                    open(out, c, number, numberSize, styles(fill, 0));
                    out.append(value.booleanValue() ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>");
                    break;
                case CellKind::Number:
                    open(out, c, number, numberSize, styles(fill, formatSlot(value)));
                    out.append("><v>", 4);
                    // A number that is neither an integer nor a real is a date-time here and is
                    // written as its serial number.
                    if (value.kind() == CellValue::Kind::Integer)
                        appendNumber(out, value.integerValue());
                    else if (value.kind() == CellValue::Kind::Real)
                        appendNumber(out, value.realValue());
                    else
                        appendNumber(out, dateTimeSerial(value.dateTimeValue()));
                    out.append("</v></c>", 8);
                    break;
                }
            }
            out.append("</row>", 6);
        }
    }

private:
    // Leaves the start tag unfinished, as in <c r="B5" s="2", so that each caller can add a type
    // attribute; whatever it appends next has to close the tag.
    void open(XmlSink& out, qsizetype column, const char* number, qsizetype numberSize, int style) const
    {
        out.append("<c r=\"", 6);
        out.append(m_columns[column]);
        out.append(number, numberSize);
        out.append('"');
        if (style != 0) {
            out.append(" s=\"", 4);
            // The offset is added to non-zero indexes only: style 2 with an offset of 10 gives
            // s="12", while style 0 still writes no attribute.
            appendNumber(out, qint64(style + m_options.xfOffset));
            out.append('"');
        }
    }
    void text(XmlSink& out, qsizetype column, const char* number, qsizetype numberSize, int style,
              const QString& value) const
    {
        open(out, column, number, numberSize, style);
        // Without xml:space="preserve" a reader may drop blanks at either end of the text. The
        // test for empty comes first because front() and back() need at least one character.
        const bool keepBlanks = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
        out.append(keepBlanks ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>");
        appendText(out, value);
        out.append("</t></is></c>", 13);
    }

    const TableData& m_table;
    const TableColours& m_colours;
    const ColumnNames& m_columns;
    const SheetXmlOptions& m_options;
};

// Rows may be longer than the header, and each cell written needs a column name, so the widest of
// them all decides.
qsizetype columnCount(const TableData& table)
{
    qsizetype columns = table.headers.size();
    for (const Row& row : table.rows)
        columns = std::max(columns, row.size());
    return columns;
}

// About this many cells go into one piece of a sheet compressed on its own.
constexpr qsizetype kCellsPerPiece = 131072;

// A worksheet part deflated in pieces on several threads. Styles are
// gathered per piece first and merged in piece order, so the style table and
// every index come out exactly as when the sheet is written in one go.
std::vector<DeflatedRun> deflatedSheet(const TableData& table, StyleTable& styles, const SheetXmlOptions& options,
                                       int level)
{
    const TableColours colours(table, options.colours);
    const ColumnNames columns(columnCount(table));
    const SheetWriter writer(table, colours, columns, options);
    const qsizetype rowCount = table.rows.size();
    // At least 1, so a table without columns does not divide by zero below.
    const qsizetype width = std::max<qsizetype>(1, columns.size());
    // Ten columns give 13107 rows per piece; a hundred would give 1310, which is raised to 2048 so
    // that pieces do not become too small to pay off.
    const qsizetype rowsPerPiece = std::max<qsizetype>(2048, kCellsPerPiece / width);
    // Rounds up, so 30000 rows at 13107 each make 3 pieces. A table without rows still gets one
    // piece, which carries the header and the closing tags.
    const qsizetype pieces = std::max<qsizetype>(1, (rowCount + rowsPerPiece - 1) / rowsPerPiece);
    const int threads = std::min(usableCores(), 16);

    std::vector<DeflatedRun> runs(static_cast<std::size_t>(pieces));
    if (pieces == 1 || threads == 1) {
        RunDeflater deflater(level, true);
        {
            XmlSink out(deflater);
            writer.opening(out, styles);
            StyleResolver resolver(styles);
            writer.rows(out, 0, rowCount, resolver);
            SheetWriter::closing(out);
            // The buffered tail must reach the deflater before finish() below, as the sink does
            // not flush when it goes out of scope.
            out.flush();
        }
        // Replaces the list sized above, which can hold several empty runs when only one thread is
        // available.
        runs.assign(1, deflater.finish());
        return runs;
    }

    QByteArray head; // the header's styles come first; piece 0 starts with these bytes
    {
        XmlSink out(head);
        writer.opening(out, styles);
    }
    // Sized once and never grown, because each resolver keeps a pointer to its piece's table.
    std::vector<StyleTable> own(static_cast<std::size_t>(pieces));
    std::vector<StyleResolver> resolvers;
    resolvers.reserve(std::size_t(pieces));
    for (qsizetype p = 0; p < pieces; ++p)
        resolvers.emplace_back(own[std::size_t(p)]);
    const auto range = [&](qsizetype p) {
        // The last piece may be shorter, so its end is held to the row count.
        return std::pair{p * rowsPerPiece, std::min(rowCount, (p + 1) * rowsPerPiece)};
    };
    // Each piece touches only its own table and resolver, so this round needs no lock.
    parallelFor(pieces, threads, [&](qsizetype p, int) {
        const auto [from, to] = range(p);
        writer.collectStyles(from, to, resolvers[std::size_t(p)]);
    });
    std::vector<std::vector<int>> remaps(static_cast<std::size_t>(pieces));
    for (qsizetype p = 0; p < pieces; ++p) {
        const QList<StyleKey>& keys = own[std::size_t(p)].keys();
        std::vector<int>& remap = remaps[std::size_t(p)];
        remap.reserve(std::size_t(keys.size()));
        // Runs on one thread and in piece order: new styles enter the shared table in the order a
        // single top-to-bottom pass would meet them, after those of the header.
        for (const StyleKey& key : keys)
            remap.push_back(styles.indexOf(key));
        // The outer list already has its full size, so the address given to the resolver stays
        // valid.
        resolvers[std::size_t(p)].setRemap(&remap);
    }
    // One deflater and buffer per thread, reused piece after piece.
    std::vector<std::unique_ptr<RunDeflater>> deflaters(static_cast<std::size_t>(threads));
    // Each sink refers to the deflater of the same worker; being declared later, the sinks are
    // destroyed first.
    std::vector<std::unique_ptr<XmlSink>> sinks(static_cast<std::size_t>(threads));
    parallelFor(pieces, threads, [&](qsizetype p, int worker) {
        const auto [from, to] = range(p);
        std::unique_ptr<RunDeflater>& deflater = deflaters[std::size_t(worker)];
        if (!deflater) {
            // Made when a worker gets its first piece, so idle workers allocate nothing. The flag
            // tells the deflater whether this piece ends the sheet.
            deflater = std::make_unique<RunDeflater>(level, p + 1 == pieces);
            sinks[std::size_t(worker)] = std::make_unique<XmlSink>(*deflater);
        } else {
            deflater->restart(p + 1 == pieces);
        }
        XmlSink& out = *sinks[std::size_t(worker)];
        // The pieces join into one XML document: the first brings the opening and header row, the
        // last the closing tags, and those between hold bare rows.
        if (p == 0)
            out.append(head.constData(), head.size());
        writer.rows(out, from, to, resolvers[std::size_t(p)]);
        if (p + 1 == pieces)
            SheetWriter::closing(out);
        // Has to come before finish(), and also leaves the buffer empty for the next piece this
        // worker takes.
        out.flush();
        // Stored by piece number, so the order in which threads finish does not matter.
        runs[std::size_t(p)] = deflater->finish();
    });
    return runs;
}

} // namespace

// Writes the sheet in one go on the calling thread. New styles are added to the caller's table, so
// the style part has to be written afterwards.
QByteArray sheetXml(const TableData& table, StyleTable& styles, const SheetXmlOptions& options)
{
    const TableColours colours(table, options.colours);
    const ColumnNames columns(columnCount(table));
    const SheetWriter writer(table, colours, columns, options);
    QByteArray bytes;
    // A rough size that only spares reallocations; the first row stands for the width of them all.
    // Five headers and 1000 rows of five cells give 256 + 240 + 1000 * 212 = 212496 bytes.
    qsizetype estimate = 256 + table.headers.size() * 48;
    if (!table.rows.isEmpty())
        estimate += table.rows.size() * (32 + table.rows.front().size() * 36);
    bytes.reserve(estimate);
    XmlSink out(bytes);
    writer.opening(out, styles);
    StyleResolver resolver(styles);
    writer.rows(out, 0, table.rows.size(), resolver);
    SheetWriter::closing(out);
    return bytes;
}

QByteArray stylesXml(const StyleTable& styles)
{
    QByteArray out;
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"");
    out.append(kMainNamespace);
    out.append("\">");
    QList<NumberFormat> custom;
    // Each format that has a code of its own is listed once, however many styles share it; formats
    // without one are only referred to by number.
    for (const StyleKey& key : styles.keys())
        if (customFormatCode(key.format) && !custom.contains(key.format))
            custom.append(key.format);
    if (!custom.isEmpty()) {
        out.append("<numFmts count=\"");
        appendNumber(out, qint64(custom.size()));
        out.append("\">");
        for (const NumberFormat format : custom) {
            out.append("<numFmt numFmtId=\"");
            // The enum's value serves as the format id, both here and in the cell styles below,
            // which is what links the two.
            appendNumber(out, qint64(format));
            out.append("\" formatCode=\"");
            out.append(customFormatCode(format));
            out.append("\"/>");
        }
        out.append("</numFmts>");
    }
    // Font 0 is regular and font 1 bold; the cell styles below choose between them by position.
    out.append("<fonts count=\"2\">"
               "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
               "<font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
               "</fonts>");
    const QList<std::uint32_t> fills = styles.fills();
    out.append("<fills count=\"");
    // Two more than the sheets use, because the format reserves the first two fills for none and
    // gray125. The first colour in the list therefore has fill id 2.
    appendNumber(out, qint64(fills.size() + 2));
    out.append("\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>");
    for (const std::uint32_t rgb : fills) {
        char colour[16];
        // Opaque alpha followed by the colour padded to six digits: 0x00FF00 gives FF00FF00.
        std::snprintf(colour, sizeof colour, "FF%06X", rgb);
        out.append("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"");
        out.append(colour);
        out.append("\"/><bgColor indexed=\"64\"/></patternFill></fill>");
    }
    out.append("</fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
               "<cellXfs count=\"");
    appendNumber(out, qint64(styles.keys().size()));
    out.append("\">");
    // A style's position here is the index that cells refer to, so the order of the keys must not
    // change once a sheet has been written.
    for (const StyleKey& key : styles.keys()) {
        out.append("<xf numFmtId=\"");
        appendNumber(out, qint64(key.format));
        out.append("\" fontId=\"");
        out.append(key.bold ? "1" : "0");
        out.append("\" fillId=\"");
        appendNumber(out, key.fill ? qint64(fills.indexOf(*key.fill) + 2) : qint64(0));
        out.append("\" borderId=\"0\" xfId=\"0\"");
        // The apply attributes tell a reader to use this style's own format, font or fill in place
        // of the base style's.
        if (key.format != NumberFormat::General)
            out.append(" applyNumberFormat=\"1\"");
        if (key.bold)
            out.append(" applyFont=\"1\"");
        if (key.fill)
            out.append(" applyFill=\"1\"");
        out.append("/>");
    }
    out.append("</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
               "</styleSheet>");
    return out;
}

QByteArray encodeWorkbook(const QList<WorkbookSheet>& sheets, bool colours, bool formulas)
{
    // Limits are checked for all sheets before any is encoded, so a failure comes before the
    // costly work. A sheet may have no table; it is written below as an empty worksheet.
    for (const WorkbookSheet& sheet : sheets) {
        if (sheet.table)
            checkLimits(*sheet.table, sheet.name);
    }
    StyleTable styles;
    ZipWriter archive;
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                       "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"";
    workbook.append(kMainNamespace);
    workbook.append("\" xmlns:r=\"");
    workbook.append(kRelationshipsNamespace);
    workbook.append("\"><bookViews><workbookView/></bookViews><sheets>");
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        // The one-based number ties the parts together: the part name, the sheet id and the
        // relationship id must agree between the three texts. The second sheet is sheet2.xml,
        // sheetId 2 and rId2.
        const QByteArray n = QByteArray::number(i + 1);
        types.append("<Override PartName=\"/xl/worksheets/sheet" + n
                     + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
        workbook.append("<sheet name=\"");
        appendAttributeText(workbook, sheets.at(i).name);
        workbook.append("\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>");
        rels.append("<Relationship Id=\"rId" + n
                    + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet"
                    + n + ".xml\"/>");
    }
    types.append("</Types>");
    workbook.append("</sheets></workbook>");
    // The styles take the first relationship id after the sheets, so three sheets leave rId4.
    rels.append("<Relationship Id=\"rId" + QByteArray::number(sheets.size() + 1)
                + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                  "</Relationships>");
    archive.add(QStringLiteral("[Content_Types].xml"), types);
    archive.add(QStringLiteral("_rels/.rels"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                  "</Relationships>");
    archive.add(QStringLiteral("xl/workbook.xml"), workbook);
    archive.add(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    const TableData empty;
    const SheetXmlOptions options{colours, 0, kMainNamespace, false, formulas};
    // Sheets are encoded one after another because they share the style table; the threads work
    // inside a single sheet.
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        archive.addDeflated(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                            deflatedSheet(sheets.at(i).table ? *sheets.at(i).table : empty, styles, options,
                                          kSheetCompression));
    }
    // Comes after the loop, since any sheet may still add styles.
    archive.add(QStringLiteral("xl/styles.xml"), stylesXml(styles));
    return archive.finish();
}

} // namespace vorda::xlsx
