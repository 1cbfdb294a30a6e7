/*
 * Applies cell, row and column edits to the XML of one worksheet and returns the new part as a
 * chain of views, partly into the input text and partly into freshly written bytes. A patch
 * without row or column steps goes through a byte scan that parses just the rows it touches; a
 * patch with steps, or a part the scan turns down, goes through a full pugixml parse. Both routes
 * share `positions`, the zero-based sheet row of each data row, which steps keep in line with the
 * document, so cells are written after the steps. One reference scanner serves the formula
 * rewriting, whether for moved cells, shared formulas or the editor's own row numbering. A
 * separate loader inflates the part, on several threads where the stream allows it.
 */
#include "core/services/excel/sheet_patch.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <type_traits>

#include <isa-l/igzip_lib.h>

#include <pugixml.hpp>

#include <QStringList>
#include <QThread>

#include "core/services/excel/xlsx_read_cells.h"
#include "core/services/excel/xlsx_read_package.h"
#include "core/services/excel/xml_local_names.h"
#include "core/services/excel/zip_rewrite.h"
#include "core/services/excel/zip_writer.h"
#include "core/utils/parallel_for.h"
#include "core/utils/vorda_error.h"

namespace vorda::xlsx {

namespace {

// ASCII letters are enough here: column names use A to Z, and a wider test such as QChar::isLetter
// would take accented letters for column letters and break the arithmetic in mapReferences.
bool isLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Characters that can continue a name. The dot and underscore count, so the "A1" in "tax.A1" or
// "my_A1" is seen as the tail of a name and not as a cell.
bool isWordChar(QChar c)
{
    return isLetter(c) || isDigit(c) || c == QLatin1Char('_') || c == QLatin1Char('.');
}

// Bijective base 26: there is no zero digit, so 1 is taken off before each division. Column 25
// gives "Z" and column 26 gives "AA". For column 27, k = 28 gives 27 % 26 = 1, "B", then k = 27 /
// 26 = 1 gives "A", so "AB". A negative column gives an empty text, so callers check for that
// first.
QString columnName(qint64 column) // zero-based
{
    QString letters;
    for (qint64 k = column + 1; k > 0; k = (k - 1) / 26)
        letters.prepend(QChar(static_cast<ushort>('A' + (k - 1) % 26)));
    return letters;
}

// One A1 reference taken apart. The dollar signs are kept as flags so that referenceText can put
// them back, and the role tells a range's two ends from a lone cell, because deleting a row treats
// the three differently.
struct Reference {
    qint64 row = 0; // zero-based
    qint64 column = 0;
    bool rowAbsolute = false;
    bool columnAbsolute = false;
    bool qualified = false; // preceded by a sheet name and "!"
    enum class Role { Single, Start, End } role = Role::Single;
};

// The inverse of the reading in mapReferences: row 4, column 1 with an absolute row gives "B$5". A
// sheet name is not part of the result; mapReferences copies it separately, ahead of the
// reference.
QString referenceText(const Reference& ref)
{
    return (ref.columnAbsolute ? QStringLiteral("$") : QString()) + columnName(ref.column)
        + (ref.rowAbsolute ? QStringLiteral("$") : QString()) + QString::number(ref.row + 1);
}

// Calls `map` for every A1 reference outside string literals; it gives the
// reference's new text, or none to keep it as written.
QString mapReferences(const QString& formula, const std::function<std::optional<QString>(const Reference&)>& map)
{
    // `start` and `end` bound the reference in the formula, with `end` one past its last digit, so
    // the text can be copied unchanged when `map` gives none.
    struct Found {
        qsizetype start, end;
        Reference ref;
    };
    const qsizetype n = formula.size();
    // Reads one reference at i; false when there is none.
    const auto readAt = [&](qsizetype i, Found& found) {
        // A reference may start only where a word starts. Without this check the "E5" in the
        // number "1E5" would be read as column E, row 5.
        const bool boundary = i == 0 || !isWordChar(formula[i - 1]);
        if (!boundary || !(formula[i] == QLatin1Char('$') || isLetter(formula[i])))
            return false;
        qsizetype j = i;
        Reference ref;
        ref.columnAbsolute = formula[j] == QLatin1Char('$');
        if (ref.columnAbsolute)
            ++j;
        const qsizetype colStart = j;
        // At most three letters are taken. In "ABCD1" the fourth letter then stands where a digit
        // is needed, so the word is refused as a whole instead of being cut to a shorter
        // reference.
        while (j < n && isLetter(formula[j]) && j - colStart < 3)
            ++j;
        const qsizetype colEnd = j;
        if (j < n && formula[j] == QLatin1Char('$')) {
            ref.rowAbsolute = true;
            ++j;
        }
        const qsizetype rowStart = j;
        // Eight digits at most keep the row number small; a ninth digit counts as a word character
        // in the check below and so refuses the reference.
        while (j < n && isDigit(formula[j]) && j - rowStart < 8)
            ++j;
        // What follows decides too: "LOG10(" is a function call and the "AB1" in "AB1!C2" is a
        // sheet name, so "(" and "!" rule a reference out, as does any further word character.
        const bool followOk = j >= n
            || !(isWordChar(formula[j]) || formula[j] == QLatin1Char('(') || formula[j] == QLatin1Char('!'));
        if (colEnd == colStart || j == rowStart || !followOk)
            return false;
        qint64 col = 0;
        // Letters are read as digits 1 to 26 in either case: "BC" gives 2 * 26 + 3 = 55, column 54
        // once counted from zero.
        for (qsizetype k = colStart; k < colEnd; ++k)
            col = col * 26 + (formula[k].toUpper().unicode() - 'A' + 1);
        const qint64 row = QStringView(formula).mid(rowStart, j - rowStart).toLongLong();
        // Rows count from 1 in a formula, so "A0" is a name and not a cell; letting it through
        // would give row -1.
        if (row < 1)
            return false;
        ref.column = col - 1;
        ref.row = row - 1;
        ref.qualified = i > 0 && formula[i - 1] == QLatin1Char('!');
        found = {i, j, ref};
        return true;
    };
    QString out;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = formula[i];
        // Double quotes hold text and single quotes hold sheet names. Both are copied whole, so a
        // sheet called 'A1 B2' is not rewritten while the reference after its "!" still is.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = quotedEnd(formula, i);
            out += QStringView(formula).mid(i, end + 1 - i);
            i = end + 1;
            continue;
        }
        Found first;
        if (readAt(i, first)) {
            Found second;
            // The second end is tried only straight after the colon. When it is not a cell, as in
            // "A1:OFFSET(...)", the first is mapped as a single reference and the loop goes on
            // from the colon.
            const bool range = first.end < n && formula[first.end] == QLatin1Char(':') && first.end + 1 < n
                && readAt(first.end + 1, second);
            if (range) {
                first.ref.role = Reference::Role::Start;
                second.ref.role = Reference::Role::End;
                // In "Data!A1:B2" the sheet name stands before the first end only, yet it applies
                // to both. Without this copy, B2 would be rewritten as a cell of the current sheet
                // while A1 stayed.
                second.ref.qualified = first.ref.qualified;
                out += map(first.ref).value_or(QStringView(formula).mid(first.start, first.end - first.start).toString());
                out += QLatin1Char(':');
                out += map(second.ref).value_or(QStringView(formula).mid(second.start, second.end - second.start).toString());
                i = second.end;
            } else {
                out += map(first.ref).value_or(QStringView(formula).mid(first.start, first.end - first.start).toString());
                i = first.end;
            }
            continue;
        }
        if (isLetter(c) || c == QLatin1Char('$') || c == QLatin1Char('_')) {
            // not a reference: copy the whole word so its tail is not taken for one
            qsizetype w = i + 1;
            while (w < n && (isWordChar(formula[w]) || formula[w] == QLatin1Char('$')))
                ++w;
            out += QStringView(formula).mid(i, w - i);
            i = w;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Returns the name as a formula may carry it. Names made only of ASCII letters, digits and
// underscores that do not start with a digit stay bare; others are quoted with inner quotes
// doubled, so "It's" becomes 'It''s'. An empty name counts as not plain and gets quotes too.
QString quotedSheetName(const QString& name)
{
    bool plain = !name.isEmpty() && !isDigit(name.front());
    for (const QChar c : name)
        plain = plain && (isLetter(c) || isDigit(c) || c == QLatin1Char('_'));
    if (plain)
        return name;
    QString escaped = name;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// A shared formula as its cell at the given offset from the master reads it.
QString shiftRelative(const QString& formula, qint64 rowOffset, qint64 columnOffset)
{
    // Only the parts without a dollar sign move. For a cell 2 rows below and 1 column right of the
    // master, "A1" becomes "B3" and "$A1" becomes "$A3". A part that would fall above row 1 or
    // left of column A turns the reference into #REF!.
    return mapReferences(formula, [&](const Reference& ref) -> std::optional<QString> {
        Reference moved = ref;
        if (!ref.rowAbsolute)
            moved.row += rowOffset;
        if (!ref.columnAbsolute)
            moved.column += columnOffset;
        if (moved.row < 0 || moved.column < 0)
            return QStringLiteral("#REF!");
        return referenceText(moved);
    });
}

// ---- the worksheet part ----

int parseRowAttribute(const pugi::xml_node& node, int fallback)
{
    const pugi::xml_attribute r = node.attribute("r");
    if (!r)
        return fallback;
    const int value = r.as_int(0);
    return value >= 1 ? value - 1 : fallback;
}

// Zero-based column of a cell reference ("BC12"), or -1.
int parseColumn(const char* ref)
{
    int column = 0;
    int i = 0;
    // Clearing bit 0x20 turns a lower-case ASCII letter into its upper-case one, so "bc12" and
    // "BC12" both give 54.
    while (ref[i] && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        column = column * 26 + ((ref[i] & ~0x20) - 'A' + 1);
        // Stops a long run of letters before the multiplication can overflow an int. The limit
        // lies above the last column of the format, XFD or 16384, so real references pass.
        if (column > 20000)
            return -1;
        ++i;
    }
    return i == 0 ? -1 : column - 1;
}

std::string cellReference(int row, int column)
{
    return QString(columnName(column) + QString::number(row + 1)).toStdString();
}

// Zero-based corners, both inclusive; a single cell has equal corners.
struct RangeRef {
    int row1, col1, row2, col2;
};

// Reads "B2" or "B2:D9", with or without dollar signs. Whole columns ("A:A") and whole rows
// ("3:3") give none, since both a column and a row number are needed; callers then leave the text
// as it stands.
std::optional<RangeRef> parseRange(const std::string& text)
{
    const auto one = [](const std::string& part, int& row, int& col) {
        std::string plain;
        for (const char c : part)
            if (c != '$')
                plain += c;
        col = parseColumn(plain.c_str());
        std::size_t digits = 0;
        while (digits < plain.size() && !(plain[digits] >= '0' && plain[digits] <= '9'))
            ++digits;
        if (col < 0 || digits >= plain.size())
            return false;
        int value = 0;
        const auto [end, ec] = std::from_chars(plain.data() + digits, plain.data() + plain.size(), value);
        // The digits must run to the end of the text, so "A1B" or an overflowing number is refused
        // instead of being read in part.
        if (ec != std::errc() || end != plain.data() + plain.size() || value < 1)
            return false;
        row = value - 1;
        return true;
    };
    RangeRef range{};
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        if (!one(text, range.row1, range.col1))
            return std::nullopt;
        range.row2 = range.row1;
        range.col2 = range.col1;
        return range;
    }
    if (!one(text.substr(0, colon), range.row1, range.col1) || !one(text.substr(colon + 1), range.row2, range.col2))
        return std::nullopt;
    return range;
}

// A one-cell range is written without a colon, "B2" and not "B2:B2"; this matters for lists in
// which single cells and ranges stand side by side.
std::string rangeText(const RangeRef& range)
{
    if (range.row1 == range.row2 && range.col1 == range.col2)
        return cellReference(range.row1, range.col1);
    return cellReference(range.row1, range.col1) + ":" + cellReference(range.row2, range.col2);
}

// One structural change in sheet coordinates: rows (or columns) at and after
// `at` move by `delta` (+1 insert, -1 delete of `at` itself).
struct Shift {
    bool rows = true;
    int at = 0;
    int delta = 1;

    // Moves the span lo..hi, whose positions count like `start`; false when
    // it lay wholly in what was deleted.
    bool span(int& lo, int& hi, int start) const
    {
        // An insert at `start` pushes down what begins there and stretches what reaches across it.
        // With start 3, the span 3..5 becomes 4..6 and 2..5 becomes 2..6.
        if (delta > 0) {
            if (lo >= start)
                ++lo;
            if (hi >= start)
                ++hi;
            return true;
        }
        // On a delete the comparisons differ on purpose: a span that begins at the deleted place
        // keeps its start, since the next one moves into it, while its end comes up. With start 3,
        // 3..5 becomes 3..4 and 4..5 becomes 3..4, but 3..3 becomes 3..2, which the final test
        // reports as gone.
        if (lo > start)
            --lo;
        if (hi >= start)
            --hi;
        return hi >= lo;
    }

    // A range's new extent, or none when it lay wholly in what was deleted.
    std::optional<RangeRef> range(RangeRef r) const
    {
        // `lo` and `hi` refer to the copy taken by value, so the caller's range is untouched and
        // the other axis comes back as it was.
        int& lo = rows ? r.row1 : r.col1;
        int& hi = rows ? r.row2 : r.col2;
        if (!span(lo, hi, at))
            return std::nullopt;
        return r;
    }
};

// Spreadsheet text escapes for what XML cannot carry as it is, and for a
// literal "_xHHHH_" that a reader would otherwise decode.
QString escapeCellText(const QString& text)
{
    const auto isHex = [](QChar c) {
        return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF) {
            // Four hex digits, padded with zeros: character 1 gives "_x0001_". toUpper also raises
            // the x, so it is put back to lower case, the form the escape is written in.
            out += QStringLiteral("_x%1_").arg(u, 4, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("_X"), QStringLiteral("_x"));
            continue;
        }
        if (c == QLatin1Char('_') && i + 6 < text.size() && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))
            && isHex(text[i + 2]) && isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5])
            && text[i + 6] == QLatin1Char('_')) {
            // Escaping just the underscore is enough: the literal "_x0041_" becomes
            // "_x005F_x0041_", which decodes to the original text and not to "A". The rest of the
            // pattern is copied by the following turns of the loop.
            out += QStringLiteral("_x005F_");
            continue;
        }
        out += c;
    }
    return out;
}

// Without a precision, to_chars gives the shortest digits that read back as the same double, and
// it ignores the locale, so the decimal sign is a point whatever the user's settings. The buffer
// holds the longest such text.
std::string numberText(const CellValue& value)
{
    if (value.kind() == CellValue::Kind::Integer)
        return std::to_string(value.integerValue());
    char digits[40];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value.realValue());
    return ec == std::errc() ? std::string(digits, end) : std::string("0");
}

// The literals a formula result can show as an error. setCell uses this to store such a text with
// the error type and not as a plain string.
bool isErrorText(const QString& text)
{
    static const QStringList errors{QStringLiteral("#VALUE!"), QStringLiteral("#DIV/0!"), QStringLiteral("#NUM!"),
                                    QStringLiteral("#REF!"),   QStringLiteral("#NAME?"),  QStringLiteral("#N/A"),
                                    QStringLiteral("#NULL!")};
    return errors.contains(text);
}

int cellColumn(const pugi::xml_node& cell, int fallback)
{
    const pugi::xml_attribute r = cell.attribute("r");
    if (!r)
        return fallback;
    const int column = parseColumn(r.value());
    return column < 0 ? fallback : column;
}

// Calls visit(cell, column) for each cell of a row in order, a cell without a
// reference taking the column after the one before it. The visit may remove
// the cell it is given; one that returns false ends the walk.
template <class Visit>
void forEachCell(const pugi::xml_node& row, Visit&& visit)
{
    int next = 0;
    for (pugi::xml_node cell = row.first_child(); cell;) {
        // Taken before the visit, because a removed cell no longer leads to its sibling.
        const pugi::xml_node after = cell.next_sibling();
        if (cell.type() == pugi::node_element && localName(cell.name()) == "c") {
            const int column = cellColumn(cell, next);
            // Set from the column as it was before the visit, so a visitor may renumber the cell
            // in place without upsetting the count for later cells that have no reference.
            next = column + 1;
            if constexpr (std::is_same_v<std::invoke_result_t<Visit&, pugi::xml_node, int>, bool>) {
                if (!visit(cell, column))
                    return;
            } else {
                visit(cell, column);
            }
        }
        cell = after;
    }
}

// A worksheet held as a pugixml tree together with an index of its rows. m_rows must stay sorted
// and agree with the tree's "r" attributes, because rows are found by binary search; the methods
// that add, delete or move rows update both sides together.
class SheetDocument {
public:
    explicit SheetDocument(const QByteArray& xml)
    {
        // parse_ws_pcdata_single keeps text that is all spaces when it is an element's only child,
        // so a cell holding a single blank survives the round trip. parse_full keeps comments and
        // the XML declaration for writing back; the document type is left out.
        const pugi::xml_parse_result result = m_doc.load_buffer(
            xml.constData(), std::size_t(xml.size()), (pugi::parse_full | pugi::parse_ws_pcdata_single) & ~pugi::parse_doctype);
        m_root = m_doc.document_element();
        if (!result || !m_root)
            throw VordaError(QStringLiteral("File bukan workbook .xlsx yang valid: lembar kerja rusak (")
                             + QString::fromUtf8(result.description()) + QStringLiteral(")"));
        m_prefix = prefixOf(m_root);
        m_data = child(m_root, "sheetData");
        if (!m_data)
            m_data = m_root.append_child(name("sheetData").c_str());
        // A row without a number takes the one after its predecessor, so 3, (none), 7 is read as
        // 3, 4, 7. The fallback follows document order, which is why the sort comes after this
        // loop.
        int next = 0;
        for (pugi::xml_node row : m_data.children()) {
            if (row.type() != pugi::node_element || localName(row.name()) != "row")
                continue;
            const int index = parseRowAttribute(row, next);
            m_rows.push_back({index, row});
            next = index + 1;
        }
        // Stable, so that rows sharing a number keep their document order and a search finds the
        // first of them.
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const RowEntry& a, const RowEntry& b) { return a.index < b.index; });
    }

    // Carries one insert or delete through the whole sheet: first the cells, then the ranges, then
    // the formulas. Shared formulas whose master is about to vanish are expanded before anything
    // moves, since their offsets are measured from the old positions.
    void apply(const Shift& shift)
    {
        m_structureChanged = true;
        if (shift.delta < 0)
            expandSharedMastersIn(shift);
        if (shift.rows) {
            if (shift.delta < 0) {
                const auto it = findRow(shift.at);
                // A row that the file leaves out has nothing to remove, yet the rows after it
                // still move up.
                if (it != m_rows.end() && it->index == shift.at) {
                    m_data.remove_child(it->node);
                    m_rows.erase(it);
                }
            }
            // All rows at or past the place move by the same amount, so m_rows stays sorted
            // without another sort. On a delete the removed row is already out of the list and
            // cannot be renumbered into its neighbour.
            for (RowEntry& row : m_rows) {
                if (row.index >= shift.at) {
                    row.index += shift.delta;
                    setRowIndex(row);
                }
            }
        } else {
            for (RowEntry& row : m_rows) {
                forEachCell(row.node, [&](pugi::xml_node cell, int column) {
                    if (shift.delta < 0 && column == shift.at)
                        row.node.remove_child(cell);
                    else if (column >= shift.at)
                        setCellReference(cell, row.index, column + shift.delta);
                    else if (!cell.attribute("r"))
                        setCellReference(cell, row.index, column);
                });
            }
            shiftColumnsElement(shift);
        }
        shiftRanges(shift);
        shiftFormulas(shift);
    }

    // True when the cell holds the text of a shared formula, which is marked by "ref"; the cells
    // that merely use it have no "ref". patchRows asks this because overwriting a master means
    // changing cells in other rows, which a one-row parse does not hold.
    bool isSharedMaster(int rowIndex, int column)
    {
        const auto it = findRow(rowIndex);
        if (it == m_rows.end() || it->index != rowIndex)
            return false;
        bool master = false;
        forEachCell(it->node, [&](pugi::xml_node cell, int at) {
            const pugi::xml_node f = child(cell, "f");
            master = at == column && f && f.attribute("ref") && std::strcmp(f.attribute("t").value(), "shared") == 0;
            return !master;
        });
        return master;
    }

    // True once a row or a cell had to be created. Overwriting existing cells leaves it false, and
    // then the recorded extent needs no change.
    bool cellsAdded() const { return m_cellsAdded; }

    // Sheet rows after the header, in ascending order because m_rows is sorted. The caller
    // compares their number with its own count of data rows before trusting them as positions.
    std::vector<int> rowsBelow(int header) const
    {
        std::vector<int> out;
        for (const RowEntry& row : m_rows) {
            if (row.index > header && (out.empty() || out.back() != row.index))
                out.push_back(row.index);
            else if (row.index > header)
                return {}; // the same row twice: let the reader decide
        }
        return out;
    }

    // Empty cells with the styles of the row above, as a spreadsheet gives an inserted row.
    void styleLikeAbove(int rowIndex)
    {
        const auto above = findRow(rowIndex - 1);
        if (above == m_rows.end() || above->index != rowIndex - 1)
            return;
        pugi::xml_node row;
        forEachCell(above->node, [&](pugi::xml_node cell, int column) {
            const pugi::xml_attribute style = cell.attribute("s");
            if (!style || style.as_int() == 0)
                return;
            // The row is made only when the first styled cell turns up, so an unstyled row above
            // leaves no empty row element behind. rowNode inserts into m_rows and thereby
            // invalidates `above`; the walk has already taken the row's first cell by then, and
            // nothing reads `above` afterwards.
            if (!row)
                row = rowNode(rowIndex);
            pugi::xml_node added = row.append_child(name("c").c_str());
            added.append_attribute("r") = cellReference(rowIndex, column).c_str();
            added.append_attribute("s") = style.value();
        });
    }

    // Replaces a cell's content and keeps its style. The row and the cell are created when
    // missing, and old content goes entirely, so no stale formula, cached value or rich text is
    // left beside the new one. With a formula, `value` is stored as its cached result.
    void setCell(int rowIndex, int column, const CellValue& value, const std::optional<QString>& formula)
    {
        pugi::xml_node row = rowNode(rowIndex);
        pugi::xml_node cell = cellNode(row, rowIndex, column);
        // Has to come before the children are removed: the other cells of a shared formula are
        // rebuilt from this cell's formula text.
        expandShared(cell, rowIndex, column);
        for (pugi::xml_node node = cell.first_child(); node;) {
            const pugi::xml_node after = node.next_sibling();
            cell.remove_child(node);
            node = after;
        }
        // The old type would misread the new value, for example a number taken as an index into
        // the shared strings. "cm" and "vm" point to metadata that belonged to the old content.
        for (const char* attribute : {"t", "cm", "vm"})
            cell.remove_attribute(attribute);
        const auto setType = [&cell](const char* type) {
            // t goes after r and s, where writers put it
            cell.append_attribute("t") = type;
        };
        const auto appendValue = [&](const std::string& text) {
            cell.append_child(name("v").c_str()).text().set(text.c_str());
        };
        if (formula) {
            cell.append_child(name("f").c_str()).text().set(formula->toUtf8().constData());
            switch (value.kind()) {
            case CellValue::Kind::Integer:
            // No type is set for numbers, since a cell without "t" is numeric.
            case CellValue::Kind::Real: appendValue(numberText(value)); break;
            case CellValue::Kind::Boolean:
                setType("b");
                appendValue(value.booleanValue() ? "1" : "0");
                break;
            // A formula without a known result is written with no value element at all.
            case CellValue::Kind::Empty: break;
            default: {
                const QString text = value.toText();
                // "str" marks a text computed by a formula and "e" an error value. Inline strings
                // are for constants, so they are not used beside a formula.
                setType(isErrorText(text) ? "e" : "str");
                appendValue(escapeCellText(text).toUtf8().toStdString());
                break;
            }
            }
            return;
        }
        switch (value.kind()) {
        case CellValue::Kind::Empty:
            // An empty cell is dropped unless it has a style; a styled one stays as a blank so
            // that its fill or border still shows.
            if (!cell.attribute("s"))
                row.remove_child(cell);
            return;
        case CellValue::Kind::Integer:
        case CellValue::Kind::Real: appendValue(numberText(value)); return;
        case CellValue::Kind::Boolean:
            setType("b");
            appendValue(value.booleanValue() ? "1" : "0");
            return;
        default: {
            // The text is stored inside the cell, so the workbook's shared string table, a
            // separate part, needs no change.
            setType("inlineStr");
            pugi::xml_node t = cell.append_child(name("is").c_str()).append_child(name("t").c_str());
            const QString text = escapeCellText(value.toText());
            // Without xml:space, spreadsheet readers may trim blanks at the ends of the text; line
            // breaks get the same treatment.
            if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace() || text.contains(QLatin1Char('\n'))))
                t.append_attribute("xml:space") = "preserve";
            t.text().set(text.toUtf8().constData());
            return;
        }
        }
    }

    QByteArray bytes()
    {
        // The extent is worked out again only after a change that can move it, and before saving,
        // so that the saved text contains it.
        if (m_structureChanged || m_cellsAdded)
            updateDimension();
        struct Writer : pugi::xml_writer {
            QByteArray out;
            void write(const void* data, std::size_t size) override
            {
                out.append(static_cast<const char*>(data), qsizetype(size));
            }
        } writer;
        // Raw format adds no indentation, which would otherwise become text between elements. The
        // flag stops pugixml from adding a declaration of its own; one that came with the part is
        // a node of the tree and is written with it.
        m_doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        // pugixml writes a carriage return in text as it is, which a reader
        // would take for a line end; it only ever comes from text.
        if (writer.out.contains('\r'))
            writer.out.replace("\r", "&#13;");
        return writer.out;
    }

private:
    struct RowEntry {
        int index;
        pugi::xml_node node;
    };

    // A shared formula's master that goes away first gives every cell that
    // shares it a formula of its own.
    void expandShared(pugi::xml_node cell, int rowIndex, int column)
    {
        pugi::xml_node f = child(cell, "f");
        // Cells that are not masters return here, including those that only use a shared formula:
        // clearing one of them leaves the group intact.
        if (!f || std::strcmp(f.attribute("t").value(), "shared") != 0 || !f.attribute("ref") || !f.attribute("si"))
            return;
        const std::string si = f.attribute("si").value();
        const QString master = QString::fromUtf8(f.text().get());
        for (const RowEntry& row : m_rows) {
            forEachCell(row.node, [&](pugi::xml_node other, int at) {
                pugi::xml_node shared = child(other, "f");
                if (other == cell || !shared || std::strcmp(shared.attribute("t").value(), "shared") != 0
                    || si != shared.attribute("si").value())
                    return;
                // The offset runs from the master to the user of the formula. A master in C2 with
                // "A2*2" gives the cell in C5 the offset 3 rows, 0 columns, and so the text
                // "A5*2".
                const QString own = shiftRelative(master, row.index - rowIndex, at - column);
                shared.remove_attribute("t");
                shared.remove_attribute("si");
                shared.remove_attribute("ref");
                shared.text().set(own.toUtf8().constData());
            });
        }
        // The master becomes an ordinary formula too. Otherwise it would still announce a group
        // that no cell belongs to any more.
        f.remove_attribute("t");
        f.remove_attribute("si");
        f.remove_attribute("ref");
    }

    // For a row delete just the cells of that row can be masters that vanish; for a column delete
    // the cell at that column in each row can be one, so all rows are visited.
    void expandSharedMastersIn(const Shift& shift)
    {
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const RowEntry row = m_rows[i];
            if (shift.rows && row.index != shift.at)
                continue;
            forEachCell(row.node, [&](pugi::xml_node cell, int at) {
                if (shift.rows || at == shift.at)
                    expandShared(cell, row.index, at);
            });
        }
    }

    // New elements must carry the same namespace prefix as the root, or a reader would not see
    // them as part of the worksheet. The prefix includes its colon.
    std::string name(const char* local) const { return m_prefix + local; }

    // The first entry at or past `index`, so it doubles as the place to insert a missing row.
    // Callers compare the index themselves before using it as a match.
    std::vector<RowEntry>::iterator findRow(int index)
    {
        return std::lower_bound(m_rows.begin(), m_rows.end(), index,
                                [](const RowEntry& row, int wanted) { return row.index < wanted; });
    }

    // A cell's reference repeats the row number, so both are rewritten together; a row numbered 6
    // holding a cell "B5" would contradict itself.
    void setRowIndex(const RowEntry& row)
    {
        pugi::xml_node node = row.node;
        pugi::xml_attribute r = node.attribute("r");
        if (!r)
            r = node.prepend_attribute("r");
        r = row.index + 1;
        forEachCell(row.node, [&](pugi::xml_node cell, int column) { setCellReference(cell, row.index, column); });
    }

    static void setCellReference(pugi::xml_node cell, int row, int column)
    {
        pugi::xml_attribute r = cell.attribute("r");
        if (!r)
            r = cell.prepend_attribute("r");
        r.set_value(cellReference(row, column).c_str());
    }

    // Finds or creates a row. A new one goes into the tree and into m_rows at the same sorted
    // place, since the format wants rows in ascending order. The insert invalidates iterators and
    // references into m_rows, while pugixml node handles stay good.
    pugi::xml_node rowNode(int index)
    {
        const auto it = findRow(index);
        if (it != m_rows.end() && it->index == index)
            return it->node;
        m_cellsAdded = true;
        pugi::xml_node node = it == m_rows.end() ? m_data.append_child(name("row").c_str())
                                                 : m_data.insert_child_before(name("row").c_str(), it->node);
        node.append_attribute("r") = index + 1;
        m_rows.insert(it, RowEntry{index, node});
        return node;
    }

    pugi::xml_node cellNode(pugi::xml_node row, int rowIndex, int column)
    {
        pugi::xml_node found, before;
        // Stops at the first cell at or past the column. If that cell lies past it, the new cell
        // goes in front of it, which keeps the row's cells in column order; if no such cell turns
        // up, the new one is appended.
        forEachCell(row, [&](pugi::xml_node cell, int at) {
            if (at == column)
                found = cell;
            else if (at > column)
                before = cell;
            return at < column;
        });
        if (found)
            return found;
        m_cellsAdded = true;
        pugi::xml_node cell = before ? row.insert_child_before(name("c").c_str(), before) : row.append_child(name("c").c_str());
        cell.append_attribute("r") = cellReference(rowIndex, column).c_str();
        // A new cell shows the row's format, else its column's, as a spreadsheet gives it.
        std::string style;
        if (row.attribute("customFormat").as_bool() && row.attribute("s"))
            style = row.attribute("s").value();
        else if (const pugi::xml_node cols = child(m_root, "cols")) {
            for (pugi::xml_node col : cols.children()) {
                // `column` counts from 0 while min and max count from 1 and include both ends,
                // hence the + 1: column index 2 is covered by min 3, max 3.
                if (col.attribute("min").as_int() <= column + 1 && col.attribute("max").as_int() >= column + 1
                    && col.attribute("style"))
                    style = col.attribute("style").value();
            }
        }
        // Style 0 is the default, so writing it would add nothing.
        if (!style.empty() && style != "0")
            cell.append_attribute("s") = style.c_str();
        return cell;
    }

    void shiftColumnsElement(const Shift& shift)
    {
        pugi::xml_node cols = child(m_root, "cols");
        if (!cols)
            return;
        const int at = shift.at + 1; // <col> counts from 1
        for (pugi::xml_node col = cols.first_child(); col;) {
            const pugi::xml_node after = col.next_sibling();
            int min = col.attribute("min").as_int();
            int max = col.attribute("max").as_int();
            // After a delete a setting for just that column collapses and is removed, while a
            // wider one shrinks: min 2, max 5 with column 3 deleted becomes 2 to 4. The test on
            // `max` also drops children that carry no column numbers.
            if (!shift.span(min, max, at) || max < 1) {
                cols.remove_child(col);
            } else {
                col.attribute("min") = min;
                col.attribute("max") = max;
            }
            col = after;
        }
        // The format does not allow an empty <cols>, so the element goes with its last child.
        if (!cols.first_child())
            m_root.remove_child(cols);
    }

    // Merged cells, links, validation, formats and filters follow their cells.
    void shiftRanges(const Shift& shift)
    {
        // Works on a list parted by blanks, as "sqref" holds. Ranges that were wholly deleted drop
        // out and items that cannot be read stay as written. Deleting row 3 turns "A3 B1:B5" into
        // "B1:B4". An empty result tells the caller that nothing is left to apply to.
        const auto shiftList = [&shift](const std::string& list) -> std::string {
            std::string out;
            std::size_t start = 0;
            while (start <= list.size()) {
                std::size_t end = list.find(' ', start);
                if (end == std::string::npos)
                    end = list.size();
                const std::string part = list.substr(start, end - start);
                if (!part.empty()) {
                    const auto range = parseRange(part);
                    std::optional<RangeRef> moved = range ? shift.range(*range) : std::nullopt;
                    if (!range)
                        out += (out.empty() ? "" : " ") + part;
                    else if (moved)
                        out += (out.empty() ? "" : " ") + rangeText(*moved);
                }
                start = end + 1;
            }
            return out;
        };
        if (pugi::xml_node merges = child(m_root, "mergeCells")) {
            for (pugi::xml_node merge = merges.first_child(); merge;) {
                const pugi::xml_node after = merge.next_sibling();
                const auto range = parseRange(merge.attribute("ref").value());
                const std::optional<RangeRef> moved = range ? shift.range(*range) : range;
                // A merge needs at least two cells, so one shrunk to a single cell is removed
                // along with those wholly deleted. A merge whose range cannot be read matches
                // neither branch and is kept.
                if (range && (!moved || (moved->row1 == moved->row2 && moved->col1 == moved->col2)))
                    merges.remove_child(merge);
                else if (moved)
                    merge.attribute("ref").set_value(rangeText(*moved).c_str());
                merge = after;
            }
            // The count attribute is optional; it is brought up to date where present, so that it
            // agrees with the children left.
            if (merges.attribute("count"))
                merges.attribute("count") = int(std::distance(merges.children().begin(), merges.children().end()));
            if (!merges.first_child())
                m_root.remove_child(merges);
        }
        const auto shiftAttribute = [&](pugi::xml_node node, const char* attribute) {
            pugi::xml_attribute a = node.attribute(attribute);
            // A missing attribute counts as success, which lets the items below be tested for
            // "ref" and "sqref" in one go although links use the first and validations the second.
            // False means the element has lost its whole range.
            if (!a)
                return true;
            const std::string moved = shiftList(a.value());
            if (moved.empty())
                return false;
            a.set_value(moved.c_str());
            return true;
        };
        for (const char* container : {"conditionalFormatting", "hyperlinks", "dataValidations"}) {
            for (pugi::xml_node node = m_root.first_child(); node;) {
                const pugi::xml_node after = node.next_sibling();
                if (node.type() == pugi::node_element && localName(node.name()) == container) {
                    // Conditional formats carry their range on the element itself, and a sheet may
                    // have several such elements; links and validations are items inside one
                    // container, which goes when its last item does.
                    if (std::strcmp(container, "conditionalFormatting") == 0) {
                        if (!shiftAttribute(node, "sqref"))
                            m_root.remove_child(node);
                    } else {
                        for (pugi::xml_node item = node.first_child(); item;) {
                            const pugi::xml_node next = item.next_sibling();
                            if (!shiftAttribute(item, "ref") || !shiftAttribute(item, "sqref"))
                                node.remove_child(item);
                            item = next;
                        }
                        if (!node.first_child())
                            m_root.remove_child(node);
                        else if (node.attribute("count"))
                            node.attribute("count") = int(std::distance(node.children().begin(), node.children().end()));
                    }
                }
                node = after;
            }
        }
        if (pugi::xml_node filter = child(m_root, "autoFilter"); filter && !shiftAttribute(filter, "ref"))
            m_root.remove_child(filter);
    }

    // Formulas of the sheet keep pointing at the cells they named.
    void shiftFormulas(const Shift& shift)
    {
        const auto move = [&shift](const Reference& ref) -> std::optional<QString> {
            // A reference with a sheet name is left alone, as it is taken to point at another
            // sheet, whose rows and columns have not moved.
            if (ref.qualified)
                return std::nullopt;
            const qint64 at = shift.rows ? ref.row : ref.column;
            Reference moved = ref;
            qint64& coordinate = shift.rows ? moved.row : moved.column;
            if (shift.delta > 0) {
                if (at < shift.at)
                    return std::nullopt;
                ++coordinate;
            } else {
                // The role decides what happens to a reference to the deleted place itself.
                // Deleting row 5 turns "A5:A9" into "A5:A8", since the start now names the row
                // that moved up; "A2:A5" becomes "A2:A4"; a lone "A5" becomes #REF!.
                if (at < shift.at || (at == shift.at && ref.role == Reference::Role::Start))
                    return std::nullopt;
                if (at == shift.at && ref.role == Reference::Role::Single)
                    return QStringLiteral("#REF!");
                --coordinate;
            }
            return referenceText(moved);
        };
        for (const RowEntry& row : m_rows) {
            for (pugi::xml_node cell : row.node.children()) {
                const pugi::xml_node f = child(cell, "f");
                if (!f)
                    continue;
                // A cell that only uses a shared formula has an <f> without text, so there is
                // nothing to rewrite in it.
                if (f.text()) {
                    const QString text = QString::fromUtf8(f.text().get());
                    const QString moved = mapReferences(text, move);
                    // Writing only on a difference leaves untouched formulas exactly as they were
                    // parsed.
                    if (moved != text)
                        f.text().set(moved.toUtf8().constData());
                }
                // "ref" is the block of cells a shared or array formula covers, so it follows its
                // cells like the other ranges do.
                if (pugi::xml_attribute ref = f.attribute("ref")) {
                    if (const auto range = parseRange(ref.value()))
                        if (const auto moved = shift.range(*range))
                            ref.set_value(rangeText(*moved).c_str());
                }
            }
        }
    }

    // Rebuilds the used range from the cells present; rows without cells do not count. -1 marks
    // "none seen yet", which is why the minimums need a test of their own while std::max works
    // from -1 as it is.
    void updateDimension()
    {
        int minRow = -1, maxRow = -1, minCol = -1, maxCol = -1;
        for (const RowEntry& row : m_rows) {
            forEachCell(row.node, [&](pugi::xml_node, int column) {
                minRow = minRow < 0 ? row.index : std::min(minRow, row.index);
                maxRow = std::max(maxRow, row.index);
                minCol = minCol < 0 ? column : std::min(minCol, column);
                maxCol = std::max(maxCol, column);
            });
        }
        pugi::xml_node dimension = child(m_root, "dimension");
        if (!dimension) {
            // The element has a fixed place in the format: after the sheet properties when there
            // are any, otherwise first.
            pugi::xml_node anchor = child(m_root, "sheetPr");
            dimension = anchor ? m_root.insert_child_after(name("dimension").c_str(), anchor)
                               : m_root.prepend_child(name("dimension").c_str());
        }
        pugi::xml_attribute ref = dimension.attribute("ref");
        if (!ref)
            ref = dimension.append_attribute("ref");
        ref.set_value(minRow < 0 ? "A1" : rangeText({minRow, minCol, maxRow, maxCol}).c_str());
    }

    pugi::xml_document m_doc;
    // m_root and m_data are handles into m_doc, so they are good only as long as the document is.
    pugi::xml_node m_root;
    pugi::xml_node m_data;
    std::string m_prefix;
    std::vector<RowEntry> m_rows; // ordered by index
    bool m_structureChanged = false;
    bool m_cellsAdded = false;
};

} // namespace

// Offset of the needle counted from the start of `text`, not from `from`, or -1. A start past the
// end is answered with -1, so loops may step on from the last hit without a check of their own.
qsizetype findIn(QByteArrayView text, QByteArrayView needle, qsizetype from)
{
    if (from < 0 || from > text.size())
        return -1;
    const void* at = memmem(text.data() + from, std::size_t(text.size() - from), needle.data(), std::size_t(needle.size()));
    return at ? static_cast<const char*>(at) - text.data() : -1;
}

// Finds the first tag that is neither a declaration nor a comment, by looking at the character
// after "<". `end` is one past the closing bracket, and the prefix keeps its colon: "x:worksheet"
// gives "x:", ready to be put before other names.
std::optional<RootTag> rootTagOf(QByteArrayView xml)
{
    qsizetype at = 0;
    while (true) {
        at = xml.indexOf('<', at);
        if (at < 0 || at + 1 >= xml.size())
            return std::nullopt;
        if (xml[at + 1] != '?' && xml[at + 1] != '!')
            break;
        ++at;
    }
    const qsizetype close = xml.indexOf('>', at);
    if (close < 0)
        return std::nullopt;
    qsizetype nameEnd = at + 1;
    while (nameEnd < close && xml[nameEnd] != ' ' && xml[nameEnd] != '>' && xml[nameEnd] != '\t'
           && xml[nameEnd] != '\n' && xml[nameEnd] != '\r' && xml[nameEnd] != '/')
        ++nameEnd;
    RootTag tag;
    tag.start = at;
    tag.end = close + 1;
    tag.name = xml.sliced(at + 1, nameEnd - at - 1).toByteArray();
    const qsizetype colon = tag.name.indexOf(':');
    tag.prefix = colon < 0 ? QByteArray() : tag.name.left(colon + 1);
    return tag;
}

// Translates a data row into its sheet row. Negative means the header; a row past the last known
// one continues below it. With positions {3, 4, 7}, data row 2 is sheet row 7 and data row 4 is 7
// + 1 + (4 - 3) = 9. With no data rows, counting starts just below the header.
int sheetRowOf(const std::vector<int>& positions, int headerIndex, int dataRow)
{
    if (dataRow < 0)
        return headerIndex;
    if (dataRow < int(positions.size()))
        return positions[std::size_t(dataRow)];
    const int last = positions.empty() ? headerIndex : positions.back();
    return last + 1 + (dataRow - int(positions.size()));
}

namespace {

// The rows of a worksheet part found by scanning its text, so that a patch of
// a few cells parses only their rows: each row's index and byte range.
struct ScannedSheet {
    struct Span {
        int index;
        qsizetype start, end;
    };
    QByteArray rootStart; // the root's start tag, with its namespace declarations
    QByteArray rootEnd;
    QByteArray prefix;
    QByteArray cols; // the column settings, which new cells take their style from
    // Where the sheetData end tag starts, which is also where a row past the last one is inserted.
    // All offsets in this struct count bytes of the scanned text and are good for that text alone.
    qsizetype dataEnd = -1;
    qsizetype dimensionRef = -1, dimensionRefEnd = -1; // the dimension's ref value
    std::vector<Span> rows;
};

// The tags with the sheet's prefix already in front. `open` has no closing bracket, as attributes
// may follow the name.
struct RowTags {
    QByteArray open, close, dataClose;
};

// The rows a scan from `pos` finds, up to the end of the sheet data or the
// first row that starts at or past `bound`; `stop` is where that row or the
// data's end tag starts.
struct RowRun {
    std::vector<ScannedSheet::Span> rows;
    qsizetype stop = -1;
    bool dataEnded = false;
};

// False for anything but rows (with numbers, in order) up to there.
bool scanRows(QByteArrayView text, qsizetype pos, qsizetype bound, const RowTags& tags, RowRun& run)
{
    const auto startsAt = [&text](qsizetype at, const QByteArray& what) {
        return text.size() - at >= what.size() && text.sliced(at, what.size()) == QByteArrayView(what);
    };
    while (true) {
        const qsizetype lt = text.indexOf('<', pos);
        if (lt < 0)
            return false;
        if (startsAt(lt, tags.dataClose)) {
            run.stop = lt;
            run.dataEnded = true;
            return true;
        }
        if (!startsAt(lt, tags.open))
            return false;
        // A row that starts before the bound is read to its end even if it reaches past it.
        // scanSheet later compares `stop` with the next piece's start, so a cut in the wrong place
        // shows up there.
        if (lt >= bound) {
            run.stop = lt;
            return true;
        }
        const qsizetype gt = text.indexOf('>', lt);
        if (gt < 0)
            return false;
        const QByteArrayView tag = text.sliced(lt, gt - lt);
        // The leading blank keeps attributes that merely end in r from matching. A number in
        // single quotes is not found, which sends the part to the full parse.
        qsizetype r = findIn(tag, " r=\"", 0);
        if (r < 0)
            return false;
        r += 4;
        int number = 0;
        const auto [digitsEnd, ec] = std::from_chars(tag.data() + r, tag.data() + tag.size(), number);
        if (ec != std::errc() || digitsEnd >= tag.data() + tag.size() || *digitsEnd != '"' || number < 1)
            return false;
        qsizetype end = gt + 1;
        // `<row r="5"/>` ends with its own start tag; looking for an end tag there would swallow
        // the next row.
        if (text[gt - 1] != '/') {
            const qsizetype close = findIn(text, tags.close, gt);
            if (close < 0)
                return false;
            end = close + tags.close.size();
        }
        if (!run.rows.empty() && run.rows.back().index >= number - 1)
            return false; // out of order or twice: the full parse decides
        run.rows.push_back({number - 1, lt, end});
        pos = end;
    }
}

// None for anything unusual (no sheetData, rows without numbers, comments
// between rows): the whole part is then parsed instead.
std::optional<ScannedSheet> scanSheet(const QByteArray& xml)
{
    ScannedSheet out;
    const std::optional<RootTag> root = rootTagOf(xml);
    if (!root)
        return std::nullopt;
    const qsizetype rootClose = root->end - 1;
    out.rootStart = xml.mid(root->start, root->end - root->start);
    out.prefix = root->prefix;
    out.rootEnd = "</" + root->name + ">";
    const auto startTag = [&](const QByteArray& local, qsizetype from) -> qsizetype {
        const QByteArray open = "<" + out.prefix + local;
        // Checks the character after the name, so that a longer name beginning with the same
        // letters is passed over.
        for (qsizetype i = xml.indexOf(open, from); i >= 0; i = xml.indexOf(open, i + 1)) {
            const char after = i + open.size() < xml.size() ? xml[i + open.size()] : '\0';
            if (after == '>' || after == ' ' || after == '/' || after == '\t' || after == '\n' || after == '\r')
                return i;
        }
        return -1;
    };
    const qsizetype data = startTag("sheetData", rootClose);
    if (data < 0)
        return std::nullopt;
    const qsizetype dataOpenEnd = xml.indexOf('>', data);
    // A self-closed sheetData has no end tag to insert rows before, so the full parse takes over.
    if (dataOpenEnd < 0 || xml[dataOpenEnd - 1] == '/')
        return std::nullopt;
    if (const qsizetype cols = startTag("cols", rootClose); cols >= 0 && cols < data) {
        const QByteArray close = "</" + out.prefix + "cols>";
        const qsizetype end = xml.indexOf(close, cols);
        if (end < 0 || end > data)
            return std::nullopt;
        out.cols = xml.mid(cols, end + close.size() - cols);
    }
    if (const qsizetype dimension = startTag("dimension", rootClose); dimension >= 0 && dimension < data) {
        const qsizetype ref = xml.indexOf(" ref=\"", dimension);
        const qsizetype close = xml.indexOf('>', dimension);
        if (ref >= 0 && ref < close) {
            out.dimensionRef = ref + 6;
            // May be -1 when the quote is missing; patchRows touches the dimension only if this
            // end lies after the start.
            out.dimensionRefEnd = xml.indexOf('"', out.dimensionRef);
        }
    }
    const QByteArray rowOpen = "<" + out.prefix + "row";
    const RowTags tags{rowOpen, "</" + out.prefix + "row>", "</" + out.prefix + "sheetData>"};
    const QByteArrayView text(xml);
    const qsizetype first = dataOpenEnd + 1;
    // A large part is scanned in pieces on several threads. Each piece starts
    // at a row's start tag; the pieces join only where each ends exactly where
    // the next begins, so the rows are those one scan from the start finds.
    constexpr qsizetype kPieceSize = qsizetype(4) << 20;
    const int threads = std::max(1, std::min(QThread::idealThreadCount(), 16));
    // Pieces are at least 4 MiB: 20 MiB of rows on 8 threads gives 5 pieces, and anything under 8
    // MiB gives at most one and skips this branch.
    const qsizetype pieces = std::min<qsizetype>(threads, (text.size() - first) / kPieceSize);
    if (pieces > 1) {
        std::vector<qsizetype> starts{first};
        for (qsizetype k = 1; k < pieces; ++k) {
            // Jumps to the even share and moves on to the next row start tag, so pieces differ a
            // little in length. When the search finds nothing new, the starts found so far are
            // used, and the last piece simply runs longer.
            qsizetype at = first + (text.size() - first) / pieces * k;
            for (at = findIn(text, rowOpen, at); at >= 0; at = findIn(text, rowOpen, at + 1)) {
                const char after = at + rowOpen.size() < text.size() ? text[at + rowOpen.size()] : '\0';
                if (after == ' ' || after == '>' || after == '/' || after == '\t' || after == '\n' || after == '\r')
                    break;
            }
            if (at <= starts.back())
                break;
            starts.push_back(at);
        }
        std::vector<RowRun> runs(starts.size());
        // A vector of char and not of bool, because vector<bool> packs its flags into shared bytes
        // and threads writing neighbouring flags would race.
        std::vector<char> scanned(starts.size(), 0);
        parallelFor(qsizetype(starts.size()), threads, [&](qsizetype k, int) {
            const qsizetype bound = std::size_t(k) + 1 < starts.size() ? starts[std::size_t(k) + 1] : text.size();
            scanned[std::size_t(k)] = scanRows(text, starts[std::size_t(k)], bound, tags, runs[std::size_t(k)]) ? 1 : 0;
        });
        bool joined = true;
        for (std::size_t k = 0; joined && k < runs.size(); ++k) {
            const bool last = k + 1 == runs.size();
            // The pieces are accepted only if the last one alone met the end of the data, the
            // others stopped exactly where the next began, and row numbers rise across each seam.
            // If any of this fails, the single scan below decides.
            joined = scanned[k] && runs[k].dataEnded == last && (last || runs[k].stop == starts[k + 1])
                && (k == 0 || runs[k].rows.empty() || runs[k - 1].rows.empty()
                    || runs[k - 1].rows.back().index < runs[k].rows.front().index);
        }
        if (joined) {
            std::size_t total = 0;
            for (const RowRun& run : runs)
                total += run.rows.size();
            out.rows.reserve(total);
            for (const RowRun& run : runs)
                out.rows.insert(out.rows.end(), run.rows.begin(), run.rows.end());
            out.dataEnd = runs.back().stop;
            return out;
        }
    }
    RowRun run;
    if (!scanRows(text, first, text.size(), tags, run) || !run.dataEnded)
        return std::nullopt;
    out.rows = std::move(run.rows);
    out.dataEnd = run.stop;
    return out;
}

// The cells of a patch without row or column moves, row by row: only those
// rows are parsed. None when the part needs the full parse.
std::optional<PatchedPart> patchRows(const QByteArray& xml, const ScannedSheet& scan, const SheetPatch& patch,
                                     const std::vector<int>& positions)
{
    const int header = patch.headerIndex;
    // Grouping by sheet row lets a row with several edits be parsed once. The map is sorted, so
    // the rewritten rows come out in the order in which they stand in the text, which the assembly
    // at the end needs.
    std::map<int, QList<const SheetPatch::Cell*>> byRow;
    for (const SheetPatch::Cell& cell : patch.cells)
        byRow[sheetRowOf(positions, header, cell.row)].append(&cell);
    const QByteArray dataOpen = "<" + scan.prefix + "sheetData>";
    const QByteArray dataClose = "</" + scan.prefix + "sheetData>";
    struct Rewritten {
        qsizetype start, end;
        QByteArray bytes;
    };
    std::vector<Rewritten> rewritten;
    std::optional<RangeRef> added;
    for (const auto& [rowIndex, cells] : byRow) {
        const auto span = std::lower_bound(scan.rows.begin(), scan.rows.end(), rowIndex,
                                           [](const ScannedSheet::Span& s, int wanted) { return s.index < wanted; });
        const bool exists = span != scan.rows.end() && span->index == rowIndex;
        // A missing row is an empty stretch (start equals end) in front of the next higher row, or
        // at the end of the data when there is none.
        const qsizetype start = span != scan.rows.end() ? span->start : scan.dataEnd;
        const qsizetype end = exists ? span->end : start;
        // A worksheet in miniature: the root tag supplies the namespaces, the column settings
        // supply styles for new cells, and the one row, if it exists, is the only data.
        const QByteArray mini = scan.rootStart + scan.cols + dataOpen
            + (exists ? xml.mid(span->start, span->end - span->start) : QByteArray()) + dataClose + scan.rootEnd;
        SheetDocument row(mini);
        // All cells of the row are checked before any is written, since the answer concerns the
        // row as the file has it.
        for (const SheetPatch::Cell* cell : cells) {
            if (row.isSharedMaster(rowIndex, cell->column))
                return std::nullopt;
        }
        int firstColumn = cells.front()->column, lastColumn = firstColumn;
        for (const SheetPatch::Cell* cell : cells) {
            std::optional<QString> formula;
            if (cell->formula)
                formula = sheetFormulaFromEditor(*cell->formula, positions, header);
            row.setCell(rowIndex, cell->column, cell->value, formula);
            firstColumn = std::min(firstColumn, cell->column);
            lastColumn = std::max(lastColumn, cell->column);
        }
        if (row.cellsAdded()) {
            const RangeRef here{rowIndex, firstColumn, rowIndex, lastColumn};
            // The union over the rows that gained cells. It spans all patched columns of such a
            // row, not just the new ones; existing cells lie within the recorded extent anyway.
            added = added ? RangeRef{std::min(added->row1, here.row1), std::min(added->col1, here.col1),
                                     std::max(added->row2, here.row2), std::max(added->col2, here.col2)}
                          : here;
        }
        const QByteArray written = row.bytes();
        // Just what lies between the sheetData tags is kept. The root, the columns and a dimension
        // that bytes() may have added belong to the miniature sheet and are dropped.
        const qsizetype from = written.indexOf(dataOpen);
        const qsizetype to = written.lastIndexOf(dataClose);
        if (from < 0 || to < from)
            return std::nullopt;
        rewritten.push_back({start, end, written.mid(from + dataOpen.size(), to - from - dataOpen.size())});
    }
    PatchedPart out;
    qsizetype copied = 0;
    // `copied` marks how far the input has been dealt with. keep() passes on untouched text as a
    // view without copying it, so `xml` has to outlive the result.
    const auto keep = [&](qsizetype upTo) {
        if (upTo > copied)
            out.pieces.push_back(QByteArrayView(xml).sliced(copied, upTo - copied));
        copied = std::max(copied, upTo);
    };
    const auto put = [&](QByteArray bytes) {
        // The view points at the bytes in the QByteArray's own heap buffer, which stays where it
        // is when `written` grows and moves its elements.
        out.written.push_back(std::move(bytes));
        if (!out.written.back().isEmpty())
            out.pieces.push_back(QByteArrayView(out.written.back()));
    };
    // A cell past the recorded extent widens it.
    if (added && scan.dimensionRef >= 0 && scan.dimensionRefEnd > scan.dimensionRef) {
        const std::string ref = xml.mid(scan.dimensionRef, scan.dimensionRefEnd - scan.dimensionRef).toStdString();
        if (const auto old = parseRange(ref)) {
            const RangeRef grown{std::min(old->row1, added->row1), std::min(old->col1, added->col1),
                                 std::max(old->row2, added->row2), std::max(old->col2, added->col2)};
            const std::string text = rangeText(grown);
            if (text != ref) {
                // The dimension stands before the sheet data, so it has to be handled before the
                // rows: `copied` only moves forward.
                keep(scan.dimensionRef);
                put(QByteArray::fromStdString(text));
                copied = scan.dimensionRefEnd;
            }
        }
    }
    for (Rewritten& row : rewritten) {
        keep(row.start);
        put(std::move(row.bytes));
        // Skips the old text of the row. For an inserted row the end equals the start, so nothing
        // is lost.
        copied = row.end;
    }
    keep(xml.size());
    return out;
}

// A large deflated part cut where its writer reset the stream (a full flush
// ends in an empty stored block, 00 00 FF FF, and the next byte starts a block
// that refers to nothing before it), so its pieces inflate on several threads.
// Each piece must end exactly at a block boundary with all its bytes used, a
// piece that refers back past its start fails to inflate, and the size and
// CRC of the whole must match the archive's record; anything else (a part
// without such cuts, UTF-16, an unusual archive) gives false, and the part is
// inflated in one stream instead. Every piece inflates into its own stretch of
// one mapping (each as long as the whole part), then moves down behind the one
// before; the stretches past the first are released.
struct PieceMapping {
    // The mapping is usually longer than the text in it; `size` tells how many bytes from its
    // start are filled.
    LargePageBuffer pages;
    std::size_t size = 0;
};

std::optional<PieceMapping> inflateInPieces(const QByteArray& package, const QString& part)
{
    const std::unique_ptr<ZipRewrite> archive = ZipRewrite::open(package);
    const std::optional<ZipRewrite::Packed> packed = archive ? archive->packed(part) : std::nullopt;
    constexpr qsizetype kMinPiece = qsizetype(2) << 20; // compressed bytes per piece at least
    constexpr std::size_t kMaxPieces = 32;              // bounds the address space taken
    // Method 8 is deflate in the ZIP format. Parts under 4 MiB compressed cannot give two pieces
    // of the minimum size, so they are left to the single stream.
    if (!packed || packed->method != 8 || packed->rawSize > std::uint64_t(kPartSizeCap)
        || packed->bytes.size() < 2 * kMinPiece)
        return std::nullopt;
    const QByteArrayView bytes = packed->bytes;
    // At least 2 MiB apart, or more when that would make over 32 pieces: 160 MiB of compressed
    // data is cut about every 5 MiB.
    const qsizetype spacing = std::max<qsizetype>(kMinPiece, bytes.size() / qsizetype(kMaxPieces));
    std::vector<qsizetype> cuts{0};
    static const char kMarker[] = {0, 0, char(0xFF), char(0xFF)};
    for (qsizetype at = spacing; at < bytes.size() - spacing / 2 && cuts.size() < kMaxPieces;) {
        // The four marker bytes can also turn up by chance inside compressed data. A wrong cut is
        // not detected here but by the checks after inflating.
        const qsizetype found = findIn(bytes, QByteArrayView(kMarker, 4), at);
        if (found < 0 || found + 4 >= bytes.size())
            break;
        cuts.push_back(found + 4);
        at = found + 4 + spacing;
    }
    if (cuts.size() < 2)
        return std::nullopt;
    cuts.push_back(bytes.size());
    const std::size_t count = cuts.size() - 1;
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    // The part's size rounded to whole 2 MiB pages, with room to spare even when it divides
    // evenly: 5 MiB gives 6 MiB and 4 MiB gives 6 MiB too. So a piece that fills its whole stretch
    // must have produced more than the part's recorded size.
    const std::size_t stride = (std::size_t(packed->rawSize) / kHugePage + 1) * kHugePage;
    LargePageBuffer pages = LargePageBuffer::map(stride * count);
    if (!pages)
        return std::nullopt;
    char* const out = pages.data();
    std::vector<std::size_t> sizes(count, 0);
    std::vector<std::uint32_t> crcs(count, 0);
    std::vector<char> good(count, 0);
    const int threads = std::max(1, std::min(QThread::idealThreadCount(), 16));
    parallelFor(qsizetype(count), threads, [&](qsizetype k, int) {
        const std::size_t i = std::size_t(k);
        inflate_state z;
        isal_inflate_init(&z);
        // The input is bare deflate data without gzip header or trailer; this mode still keeps the
        // CRC-32 of the output in z.crc.
        z.crc_flag = ISAL_GZIP_NO_HDR;
        // The library wants a pointer to non-const although it only reads the input.
        z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data() + cuts[i]));
        z.avail_in = std::uint32_t(cuts[i + 1] - cuts[i]);
        z.next_out = reinterpret_cast<std::uint8_t*>(out + i * stride);
        z.avail_out = std::uint32_t(stride);
        if (isal_inflate(&z) != ISAL_DECOMP_OK || z.avail_out == 0)
            return; // broken, or more than the whole part
        // Only the last piece ends the stream; the others end on a block's start.
        const bool ended = i + 1 == count ? z.block_state == ISAL_BLOCK_FINISH
                                          : z.block_state == ISAL_BLOCK_NEW_HDR && z.read_in_length == 0;
        if (!ended || z.avail_in != 0)
            return;
        sizes[i] = stride - z.avail_out;
        crcs[i] = z.crc;
        good[i] = 1;
    });
    std::uint32_t crc = 0;
    std::vector<std::size_t> offsets{0};
    bool whole = true;
    for (std::size_t i = 0; i < count && whole; ++i) {
        whole = good[i] != 0;
        // Combines checksums of neighbouring stretches without reading the data again. The order
        // matters, so the pieces are joined first to last.
        crc = combineCrc(crc, crcs[i], sizes[i]);
        offsets.push_back(offsets.back() + sizes[i]);
    }
    // A UTF-16 part becomes UTF-8 in the reader's inflate.
    const bool wide = sizes[0] >= 2 && (out[0] == '\0' || out[1] == '\0' || (out[0] == '\xFF' && out[1] == '\xFE')
                                        || (out[0] == '\xFE' && out[1] == '\xFF'));
    if (!whole || crc != packed->crc || offsets.back() != packed->rawSize || wide)
        return std::nullopt;
    // Every piece lands below the stretch it came from: none overlaps another.
    parallelFor(qsizetype(count) - 1, threads, [&](qsizetype k, int) {
        // Piece 0 is already in place, hence the + 1. Targets end within rawSize, which is less
        // than one stride, while sources start at one stride or later, so memcpy never sees an
        // overlap. With a stride of 6 MiB and pieces of 3 and 2 MiB, the second moves from 6 MiB
        // to 3 MiB.
        const std::size_t i = std::size_t(k) + 1;
        std::memcpy(out + offsets[i], out + i * stride, sizes[i]);
    });
    pages.shrink(stride);
    return PieceMapping{std::move(pages), offsets.back()};
}

} // namespace

// Tries the parallel route first and falls back to the package reader. Where the text sits in
// m_pages, m_bytes is only a view of it made by fromRawData, so neither m_bytes nor shallow copies
// of it may be used after this object is gone.
InflatedPart::InflatedPart(const QByteArray& package, const QString& part)
{
    if (std::optional<PieceMapping> pieces = inflateInPieces(package, part)) {
        m_pages = std::move(pieces->pages);
        m_bytes = QByteArray::fromRawData(m_pages.data(), qsizetype(pieces->size));
        return;
    }
    const Package reader(package);
    const std::optional<QString> entry = reader.locate(part);
    if (!entry)
        throw VordaError(notWorkbookText(QStringLiteral("bagian ") + part + QStringLiteral(" tidak ada.")));
    // Address space for the largest part the reader accepts (a UTF-16 part
    // grows by half as it becomes UTF-8); only what is written takes memory.
    m_pages = LargePageBuffer::map(std::size_t(kPartSizeCap) / 2 * 3 + (std::size_t(4) << 20));
    // Without the mapping the part is read into an ordinary QByteArray, which owns its memory.
    if (!m_pages) {
        m_bytes = reader.read(*entry);
        return;
    }
    std::size_t used = 0;
    reader.stream(
        *entry,
        [&](qsizetype n) {
            // Asked before each block is written, so an oversized part is stopped before it can
            // run past the mapping.
            if (used + std::size_t(n) > m_pages.capacity())
                throw VordaError(notWorkbookText(QStringLiteral("bagian ") + part + QStringLiteral(" terlalu besar.")));
            return m_pages.data() + used;
        },
        [&](qsizetype got) { used += std::size_t(got); });
    m_bytes = QByteArray::fromRawData(m_pages.data(), qsizetype(used));
}

InflatedPart::~InflatedPart() = default;

// The editor counts from the first data row, so rows below the header lose headerIndex + 1. With
// the header in row 1 (index 0), "B3" becomes "B2". The header and what stands above it have no
// editor row; those references get the sheet's own name and keep their real row.
QString editorFormulaFromSheet(const QString& formula, int headerIndex, const QString& sheetName)
{
    return mapReferences(formula, [&](const Reference& ref) -> std::optional<QString> {
        if (ref.qualified)
            return std::nullopt;
        Reference moved = ref;
        if (ref.row <= headerIndex)
            return quotedSheetName(sheetName) + QLatin1Char('!') + referenceText(ref);
        moved.row = ref.row - headerIndex - 1;
        return referenceText(moved);
    });
}

// The way back from the editor, this time through `positions`, so gaps in the sheet are honoured:
// with positions {1, 2, 4}, "A3" is data row 2, sheet row 4, and becomes "A5". References with a
// sheet name already hold real rows and pass through.
QString sheetFormulaFromEditor(const QString& formula, const std::vector<int>& positions, int headerIndex)
{
    return mapReferences(formula, [&](const Reference& ref) -> std::optional<QString> {
        if (ref.qualified)
            return std::nullopt;
        Reference moved = ref;
        // The cap keeps the conversion to int, and the sum sheetRowOf makes for rows past the end,
        // in range.
        moved.row = sheetRowOf(positions, headerIndex, int(std::min<qint64>(ref.row, 1 << 24)));
        return referenceText(moved);
    });
}

qsizetype PatchedPart::size() const
{
    qsizetype total = 0;
    for (const QByteArrayView piece : pieces)
        total += piece.size();
    return total;
}

// Copies the pieces into one buffer, so the result no longer depends on the input text. The space
// is reserved first to avoid regrowth on large sheets.
QByteArray PatchedPart::joined() const
{
    QByteArray out;
    out.reserve(size());
    for (const QByteArrayView piece : pieces)
        out.append(piece);
    return out;
}

// For callers that want plain bytes. None means that the rows of the sheet could not be matched to
// the data rows.
std::optional<QByteArray> patchSheetXml(const QByteArray& xml, const SheetPatch& patch,
                                        std::optional<std::vector<int>>& positions)
{
    const std::optional<PatchedPart> patched = patchSheetPart(xml, patch, positions);
    if (!patched)
        return std::nullopt;
    return patched->joined();
}

std::optional<PatchedPart> patchSheetPart(const QByteArray& xml, const SheetPatch& patch,
                                          std::optional<std::vector<int>>& known)
{
    const int header = patch.headerIndex;
    // Without steps no row moves, so rows outside the patch can be passed on byte for byte. A part
    // that scanSheet or patchRows declines falls through to the full parse below.
    if (patch.steps.isEmpty()) {
        if (const std::optional<ScannedSheet> scan = scanSheet(xml)) {
            std::vector<int> positions;
            // `known` works in both directions: positions from an earlier call are taken as they
            // are, and the ones used here are handed back for the next.
            if (known) {
                positions = *known;
            } else {
                for (const ScannedSheet::Span& row : scan->rows)
                    if (row.index > header)
                        positions.push_back(row.index);
                // When the counts differ, some row below the header is not a data row, and
                // guessing which would put edits in the wrong place.
                if (qsizetype(positions.size()) != patch.dataRows)
                    return std::nullopt;
            }
            if (std::optional<PatchedPart> patched = patchRows(xml, *scan, patch, positions)) {
                known = std::move(positions);
                return patched;
            }
        }
    }
    SheetDocument sheet(xml);
    if (!known) {
        // The reader keeps every row below the header that holds a value: when
        // there are as many rows as data rows, each is one.
        std::vector<int> below = sheet.rowsBelow(header);
        if (qsizetype(below.size()) != patch.dataRows)
            return std::nullopt;
        known = std::move(below);
    }
    // A reference, so the changes made by the steps reach the caller through `known`.
    std::vector<int>& positions = *known;
    // Steps build on one another: each index refers to the data rows as the steps before it left
    // them, so their order must not change.
    for (const SheetPatch::Step& step : patch.steps) {
        const int d = step.index;
        switch (step.kind) {
        case SheetPatch::StepKind::InsertRow: {
            const int at = sheetRowOf(positions, header, d);
            sheet.apply({true, at, 1});
            // The positions follow the sheet. With the header at 0, positions {1, 2, 3} and an
            // insert at d = 1, `at` is 2; the later ones become {1, 3, 4}, and putting 2 in gives
            // {1, 2, 3, 4}. The shift must come before the insert, or the new row would be moved
            // too.
            for (int& p : positions)
                if (p >= at)
                    ++p;
            positions.insert(positions.begin() + std::clamp<std::ptrdiff_t>(d, 0, std::ptrdiff_t(positions.size())), at);
            // The first data row has the header above it, whose styling should not spread into the
            // data.
            if (at - 1 > header)
                sheet.styleLikeAbove(at);
            break;
        }
        case SheetPatch::StepKind::DeleteRow: {
            // A step for a data row that does not exist is skipped without error.
            if (d < 0 || d >= int(positions.size()))
                break;
            const int at = positions[std::size_t(d)];
            sheet.apply({true, at, -1});
            positions.erase(positions.begin() + d);
            // Later rows move up by one: with {1, 3, 4} and d = 1, sheet row 3 goes and {1, 4}
            // becomes {1, 3}.
            for (int& p : positions)
                if (p > at)
                    --p;
            break;
        }
        // Column indices are those of the sheet, so no translation is needed, and the row
        // positions stay as they are.
        case SheetPatch::StepKind::DeleteColumn: sheet.apply({false, d, -1}); break;
        }
    }
    // Cell rows count in the final layout, after all steps, and so do the references in their
    // formulas.
    for (const SheetPatch::Cell& cell : patch.cells) {
        const int row = sheetRowOf(positions, header, cell.row);
        std::optional<QString> formula;
        if (cell.formula)
            formula = sheetFormulaFromEditor(*cell.formula, positions, header);
        sheet.setCell(row, cell.column, cell.value, formula);
    }
    PatchedPart out;
    // After the full parse the whole part is one written piece, so the result holds no view into
    // `xml`.
    out.written.push_back(sheet.bytes());
    out.pieces.push_back(QByteArrayView(out.written.back()));
    return out;
}

} // namespace vorda::xlsx
