/*
 * Computes spreadsheet formulas held as text in a matrix of cells. Context::build collects the
 * formula cells, links them by the names and ranges in their text and orders them dependencies
 * first; it must run before ids, taint or memo are used. Evaluation then goes from
 * evaluateFormulaText to evaluateExpression, which picks a function call, a cell reference or
 * arithmetic, and referenceValue leads back to other cells through the memo or by evaluating them
 * in place. The Path of names under evaluation detects cycles, and EvalAbort ends work beyond the
 * limits. evaluateMatrix computes everything at once, while FormulaSession keeps a Context between
 * edits and computes on demand.
 */
#include "core/services/formula_evaluator_service.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include <QRegularExpression>

namespace vorda {

namespace formula_detail {

using Matrix = FormulaEvaluatorService::Matrix;
using Coordinate = FormulaEvaluatorService::Coordinate;

// Nesting or cycle work beyond the limits: the cell being evaluated from
// evaluateMatrix (or the value handed to evaluateCell) becomes "#VALUE!".
struct EvalAbort {};
// Division by zero: arithmetic gives its text.
struct ArithmeticError {};

// Capture 1 is the name, capture 2 everything between the first "(" and the closing ")":
// "ROUND(A1,2)" gives "ROUND" and "A1,2".
const QRegularExpression& functionCallRegex()
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("([A-Za-z]+)\\((.*)\\)")));
    return re;
}

const QRegularExpression& rangePieceRegex()
{
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]+[0-9]+:[A-Za-z]+[0-9]+")));
    return re;
}

// The two-character operators come first, because alternatives are tried from left to right and
// ">=" would otherwise match as ">".
const QRegularExpression& comparisonRegex()
{
    static const QRegularExpression re(QStringLiteral("(>=|<=|!=|<>|=|>|<)"));
    return re;
}

// ASCII only, unlike QChar::isDigit: parseName subtracts '0' from the digit, which would go wrong
// for digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Letters then digits, nothing else (the cell-name pattern, done by hand: it
// runs for every token of every formula).
bool isCellName(QStringView text)
{
    // "AB12" passes; "AB", "12" and "A1B" do not.
    qsizetype i = 0;
    while (i < text.size() && isAsciiLetter(text[i]))
        ++i;
    if (i == 0 || i == text.size())
        return false;
    for (qsizetype j = i; j < text.size(); ++j)
        if (!isAsciiDigit(text[j]))
            return false;
    return true;
}

bool isWordChar(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_';
}

// visit(start, length) for each run of word characters.
template <class Visit>
void forEachWord(QStringView text, Visit&& visit)
{
    // "A1:B2" gives the runs (0, 2) and (3, 2).
    for (qsizetype i = 0, n = text.size(); i < n;) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && isWordChar(text[i]))
            ++i;
        visit(start, i - start);
    }
}

// What "\b([A-Za-z]+[0-9]+)\b" finds, without the regular expression (it
// runs for every formula): the word runs ([A-Za-z0-9_]+) that are letters
// then digits. visit(start, length).
template <class Visit>
void forEachCellToken(QStringView text, Visit&& visit)
{
    // The whole run has to be a cell name, so nothing is found inside "A1_x" or "A1B".
    forEachWord(text, [&](qsizetype start, qsizetype length) {
        if (isCellName(text.mid(start, length)))
            visit(start, length);
    });
}

// What "\b([A-Za-z]+[0-9]+):([A-Za-z]+[0-9]+)\b" finds, matches not overlapping.
template <class Visit>
void forEachRangeToken(QStringView text, Visit&& visit)
{
    struct Run {
        qsizetype start;
        qsizetype length;
    };
    std::vector<Run> runs;
    forEachWord(text, [&runs](qsizetype start, qsizetype length) { runs.push_back({start, length}); });
    // Two neighbouring runs form a range if exactly one colon lies between them and both are cell
    // names.
    for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
        const Run a = runs[r];
        const Run b = runs[r + 1];
        if (a.start + a.length < text.size() && text[a.start + a.length] == u':' && b.start == a.start + a.length + 1
            && isCellName(text.mid(a.start, a.length)) && isCellName(text.mid(b.start, b.length))) {
            visit(text.mid(a.start, a.length), text.mid(b.start, b.length));
            // Skips the second name, so it cannot start another range: "A1:B2:C3" yields A1:B2
            // alone.
            ++r;
        }
    }
}

// parseCellCoordinate for a text known to be letters then digits.
std::optional<Coordinate> parseName(QStringView name)
{
    // Letters are read in base 26 with A = 1, and both results are zero-based: "AB12" gives 1 * 26
    // + 2 = 28, hence column 27, and row 11. "A0" gives row -1, which the lookups treat as outside
    // the matrix.
    qsizetype i = 0;
    quint64 column = 0;
    bool overflow = false;
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    for (; i < name.size() && isAsciiLetter(name[i]); ++i) {
        // Setting bit 0x20 turns an upper-case ASCII letter into lower case, so "b" and "B" both
        // give 2.
        const quint64 digit = quint64((name[i].unicode() | 0x20) - u'a' + 1);
        // Tested before multiplying, so the value cannot wrap. After an overflow the loop goes on
        // just to find where the letters end.
        if (column > (limit - digit) / 26)
            overflow = true;
        else
            column = column * 26 + digit;
    }
    if (i == 0 || i == name.size())
        return std::nullopt;
    qint64 row = 0;
    bool rowOverflow = false;
    for (qsizetype k = i; k < name.size(); ++k) {
        if (!isAsciiDigit(name[k]))
            return std::nullopt;
        const qint64 d = name[k].unicode() - u'0';
        if (row > (std::numeric_limits<qint64>::max() - d) / 10)
            rowOverflow = true;
        else
            row = row * 10 + d;
    }
    if (rowOverflow)
        row = 1; // too many digits to read: row 1, as the rule says
    // A column name too long to compute becomes the largest index, which no row reaches.
    const qint64 col = overflow ? std::numeric_limits<qint64>::max() : qint64(column) - 1;
    return Coordinate{row - 1, col};
}

// Optional sign, digits with an optional point, optional exponent; or NaN and
// Infinity. Locale-independent on purpose: the process locale may use commas.
std::optional<double> readLiteral(QStringView s)
{
    // The form is checked by hand first, because from_chars stops quietly at trailing text and
    // takes no leading "+". The sign is set aside and applied at the end: "-1.5e3" is read as 1500
    // and returned as -1500.
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    const QStringView rest = s.mid(i);
    if (rest == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (rest == u"Infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    const qsizetype start = i;
    int digits = 0;
    // Needed further down to tell a huge number from a tiny one when the text has no exponent.
    bool intDigitNonZero = false;
    while (i < n && isAsciiDigit(s[i])) {
        intDigitNonZero = intDigitNonZero || s[i] != u'0';
        ++i;
        ++digits;
    }
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isAsciiDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    // Turns away "", "-" and "."; ".5" and "5." each have a digit and go on.
    if (digits == 0)
        return std::nullopt;
    bool negativeExponent = false;
    bool hasExponent = false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        hasExponent = true;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) {
            negativeExponent = s[i] == u'-';
            ++i;
        }
        int expDigits = 0;
        while (i < n && isAsciiDigit(s[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    // Trailing characters make the whole text a non-number: "12abc" is not 12.
    if (i != n)
        return std::nullopt;
    // Only ASCII characters got here: narrow them without an allocation.
    const QStringView body = s.mid(start);
    // Spares an allocation for literals of up to 64 characters. No terminator is needed, since
    // from_chars gets the end pointer.
    char small[64];
    QByteArray large;
    const char* begin = small;
    if (body.size() <= qsizetype(sizeof small)) {
        for (qsizetype k = 0; k < body.size(); ++k)
            small[k] = char(body[k].unicode());
    } else {
        large = body.toLatin1();
        begin = large.constData();
    }
    double value = 0;
    const auto result = std::from_chars(begin, begin + body.size(), value);
    // from_chars reports too large and too small alike, so the text decides: "1e999" becomes
    // infinity and "1e-999" becomes 0. Without an exponent, a nonzero digit before the point means
    // large.
    if (result.ec == std::errc::result_out_of_range) {
        const bool tiny = hasExponent ? negativeExponent : !intDigitNonZero;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// A number as it goes back into an expression: plain decimal, no exponent.
QString plainDecimal(double value)
{
    // An exponent would not survive tokenizeView, which splits at signs: "1e-7" would fall apart
    // into "1e", "-" and "7". The words for NaN and infinity are the ones readLiteral accepts.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Large enough for fixed notation: the largest double has 309 digits, and 5e-324 takes 326
    // characters.
    char buf[512];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return QString::fromLatin1(buf, result.ptr - buf);
}

// Text counts as a formula if its first character that is not white space is "=". Empty or blank
// text is plain.
bool isFormulaValue(const CellValue& value)
{
    if (value.kind() != CellValue::Kind::Text && value.kind() != CellValue::Kind::RichText)
        return false;
    const QString& text = value.textValue();
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        return c == u'=';
    }
    return false;
}

// Counts one level of nesting for as long as it lives, and throws EvalAbort when the level would
// pass kMaxDepth.
class DepthGuard {
public:
    explicit DepthGuard(int& depth)
        : m_depth(depth)
    {
        if (++m_depth > FormulaEvaluatorService::kMaxDepth) {
            // A constructor that throws gets no destructor call, so the increment has to be undone
            // here.
            --m_depth;
            throw EvalAbort{};
        }
    }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

// The cells under evaluation on the current path: a handful of names, so a
// plain list beats a hash set.
class Path {
public:
    Path() = default;
    explicit Path(const QSet<QString>& names)
        : m_names(names.begin(), names.end())
    {
    }
    // Compares exactly, so "a1" and "A1" differ; the evaluation functions ask with upper-case
    // names.
    bool contains(const QString& name) const
    {
        return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
    }
    void insert(const QString& name) { m_names.push_back(name); }
    void remove(const QString& name)
    {
        auto it = std::find(m_names.begin(), m_names.end(), name);
        if (it != m_names.end())
            m_names.erase(it);
    }
    std::vector<QString>::const_iterator begin() const { return m_names.begin(); }
    std::vector<QString>::const_iterator end() const { return m_names.end(); }

private:
    std::vector<QString> m_names;
};

// What one evaluation shares: the matrix, the static reference graph of its
// formula cells with their strongly connected components, and the values of
// formula cells computed from their own start.
struct Context {
    explicit Context(Matrix matrix_)
        : matrix(std::move(matrix_))
    {
    }

    Matrix matrix; // implicitly shared with the caller's

    // Rows may differ in length: with rows of 3 and 2 cells the starts are 0 and 3, and cell (1,
    // 1) has index 4.
    std::vector<qint64> rowStart; // linear index of each row's first cell
    qint64 maxColumns = 0;
    // Linear cell -> formula id, or -1: only where formulas are dense; a sheet
    // of plain values with a few formulas keeps no entry per cell.
    std::vector<int> formulaAt;
    std::vector<qint64> formulaCells; // linear cell of each formula id, ascending
    std::vector<qint64> formulaRow;
    std::vector<qint64> formulaCol;
    std::vector<int> component;  // formula id -> component
    std::vector<char> cyclic;    // in a cycle, or refers to itself
    std::vector<char> ring;      // in a cycle of two or more cells: "#CIRCULAR!" at once
    std::vector<char> tainted;   // reaches a cell named in a caller's set
    // Empty means not computed yet, or forgotten after an edit.
    std::vector<std::optional<CellValue>> memo;
    int current = -1;            // formula id whose text is being computed
    int depth = 0;
    // Counts the references evaluated in place; computeOne sets it and depth back to 0, so the
    // limits hold per formula and not per sheet.
    qint64 work = 0;

    // Null outside the matrix, including columns past the end of a short row. The pointer is good
    // until the matrix is replaced.
    const CellValue* cellAt(qint64 row, qint64 col) const
    {
        if (row < 0 || col < 0 || row >= matrix.size())
            return nullptr;
        const Row& r = matrix.at(row);
        if (col >= r.size())
            return nullptr;
        return &r.at(col);
    }
    // Gives -1 for a plain cell and for a place outside the matrix. Needs rowStart, so build has
    // to come first.
    int formulaId(qint64 row, qint64 col) const
    {
        if (row < 0 || col < 0 || row >= matrix.size() || col >= matrix.at(row).size())
            return -1;
        const qint64 at = rowStart[std::size_t(row)] + col;
        if (!formulaAt.empty())
            return formulaAt[std::size_t(at)];
        // Binary search for sparse formulas; it depends on formulaCells being ascending, which the
        // row-by-row scan in build ensures.
        const auto it = std::lower_bound(formulaCells.cbegin(), formulaCells.cend(), at);
        return it != formulaCells.cend() && *it == at ? int(it - formulaCells.cbegin()) : -1;
    }

    // To be run once on a new Context: it appends to several lists without clearing them.
    void build();
    void taintFrom(const QSet<QString>& names);
    void computeAll();
    void computeOne(int id);
    // Values of formula cells that depend on the given plain cells are forgotten.
    void invalidateFrom(const std::vector<std::pair<qint64, qint64>>& cells);
    // Computes what `id` needs that is not known yet, dependencies first.
    void ensure(int id);

    std::vector<std::vector<int>> edges;
    std::vector<int> order;      // formula ids, dependencies first
    std::vector<int> orderIndex; // formula id -> its place in order
    // Which formulas name a plain cell of the matrix, by linear index; and the
    // ranges each formula walks, clamped: for invalidating after an edit.
    std::vector<std::pair<qint64, int>> plainRefs;
    struct RangeRef {
        qint64 r1, r2, c1, c2;
        int id;
    };
    std::vector<RangeRef> rangeRefs;
};

CellValue evaluateValue(Context& ctx, const CellValue& value, Path& visiting);
CellValue evaluateExpression(Context& ctx, const QString& expression, Path& visiting);

// The rectangle of a range clamped to the matrix, walked row by row.
template <class Visit>
void forEachCellInRange(const Context& ctx, Coordinate a, Coordinate b, Visit&& visit)
{
    // The corners may come in either order: "B2:A1" covers the same cells as "A1:B2".
    const qint64 r1 = std::max<qint64>(0, std::min(a.first, b.first));
    const qint64 r2 = std::min<qint64>(qint64(ctx.matrix.size()) - 1, std::max(a.first, b.first));
    const qint64 c1 = std::max<qint64>(0, std::min(a.second, b.second));
    const qint64 c2 = std::max(a.second, b.second);
    for (qint64 r = r1; r <= r2; ++r) {
        // Worked out per row, since rows may be short; an empty row gives -1 and is passed over.
        // This also cuts off the huge column of an overflowing name.
        const qint64 last = std::min<qint64>(c2, ctx.matrix.at(r).size() - 1);
        for (qint64 c = c1; c <= last; ++c)
            visit(r, c);
    }
}

// Works in three stages: finding and numbering the formula cells, linking each to the formulas and
// plain cells its text names, and ordering the formulas by their dependencies.
void Context::build()
{
    rowStart.resize(std::size_t(matrix.size()));
    qint64 total = 0;
    for (qsizetype r = 0; r < matrix.size(); ++r) {
        rowStart[std::size_t(r)] = total;
        total += matrix.at(r).size();
        maxColumns = std::max<qint64>(maxColumns, matrix.at(r).size());
    }
    // Formula rows by column, ascending. A range can then look up its formulas by binary search
    // instead of visiting all its cells, which matters for long columns of plain values.
    std::vector<std::vector<qint64>> formulaRowsByColumn(static_cast<std::size_t>(maxColumns));
    for (qsizetype r = 0; r < matrix.size(); ++r) {
        const Row& row = matrix.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (!isFormulaValue(row.at(c)))
                continue;
            formulaCells.push_back(rowStart[std::size_t(r)] + c);
            formulaRow.push_back(r);
            formulaCol.push_back(c);
            formulaRowsByColumn[std::size_t(c)].push_back(r);
        }
    }
    // One formula in eight cells or more: a direct index is worth its size.
    if (!formulaCells.empty() && qint64(formulaCells.size()) * 8 >= total) {
        // With 100 cells, 13 formulas give 104 >= 100 and get the index; 12 give 96 and do
        // without.
        formulaAt.assign(std::size_t(total), -1);
        for (std::size_t id = 0; id < formulaCells.size(); ++id)
            formulaAt[std::size_t(formulaCells[id])] = int(id);
    }
    const std::size_t count = formulaRow.size();
    edges.assign(count, {});
    for (std::size_t id = 0; id < count; ++id) {
        const QString& text = matrix.at(formulaRow[id]).at(formulaCol[id]).textValue();
        std::vector<int>& out = edges[id];
        // Names are taken from the whole text, so both branches of an IF count, whichever is
        // chosen later. A name that leads to a plain cell inside the matrix goes to plainRefs; one
        // that leads outside is dropped.
        forEachCellToken(text, [&](qsizetype start, qsizetype length) {
            if (const auto coord = parseName(QStringView(text).mid(start, length))) {
                const int target = formulaId(coord->first, coord->second);
                if (target >= 0)
                    out.push_back(target);
                else if (cellAt(coord->first, coord->second))
                    plainRefs.emplace_back(rowStart[std::size_t(coord->first)] + coord->second, int(id));
            }
        });
        if (!text.contains(u':'))
            continue;
        std::vector<std::pair<Coordinate, Coordinate>> ranges;
        forEachRangeToken(text, [&](QStringView first, QStringView second) {
            const auto a = parseName(first);
            const auto b = parseName(second);
            if (a && b)
                ranges.emplace_back(*a, *b);
        });
        for (const auto& [ra, rb] : ranges) {
            const auto a = std::optional<Coordinate>(ra);
            const auto b = std::optional<Coordinate>(rb);
            const qint64 r1 = std::min(a->first, b->first);
            const qint64 r2 = std::max(a->first, b->first);
            // Columns are clamped because they index formulaRowsByColumn. Rows need no clamp, as
            // the lookup yields only rows that hold formulas.
            const qint64 c1 = std::max<qint64>(0, std::min(a->second, b->second));
            const qint64 c2 = std::min<qint64>(maxColumns - 1, std::max(a->second, b->second));
            rangeRefs.push_back({r1, r2, c1, c2, int(id)});
            for (qint64 c = c1; c <= c2; ++c) {
                const auto& rows = formulaRowsByColumn[std::size_t(c)];
                for (auto it = std::lower_bound(rows.begin(), rows.end(), r1); it != rows.end() && *it <= r2; ++it)
                    out.push_back(formulaId(*it, c));
            }
        }
        // Drops duplicates from repeated names and overlapping ranges. The sorted order is also
        // needed by the binary search for self-references below.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    // Tarjan without recursion: components come out dependencies first.
    component.assign(count, -1);
    cyclic.assign(count, 0);
    ring.assign(count, 0);
    tainted.assign(count, 0);
    memo.assign(count, std::nullopt);
    // -1 marks a formula not visited yet.
    std::vector<int> index(count, -1);
    std::vector<int> low(count, 0);
    std::vector<char> onStack(count, 0);
    std::vector<int> stack;
    // Stands in for the recursion: each entry is a formula and the position of its next edge to
    // follow. A chain of thousands of formulas thus costs heap memory and not thread stack.
    std::vector<std::pair<int, std::size_t>> callStack;
    int nextIndex = 0;
    int nextComponent = 0;
    for (std::size_t root = 0; root < count; ++root) {
        if (index[root] >= 0)
            continue;
        callStack.emplace_back(int(root), 0);
        index[root] = low[root] = nextIndex++;
        stack.push_back(int(root));
        onStack[root] = 1;
        while (!callStack.empty()) {
            // These references die when callStack grows or shrinks, so nothing may use v or edge
            // after the emplace_back below.
            auto& [v, edge] = callStack.back();
            const auto& next = edges[std::size_t(v)];
            if (edge < next.size()) {
                const int w = next[edge++];
                if (index[std::size_t(w)] < 0) {
                    index[std::size_t(w)] = low[std::size_t(w)] = nextIndex++;
                    stack.push_back(w);
                    onStack[std::size_t(w)] = 1;
                    callStack.emplace_back(w, 0);
                } else if (onStack[std::size_t(w)]) {
                    // A formula still on the stack belongs to an unfinished component and may
                    // close a cycle; one already off it belongs to a finished component and is
                    // ignored.
                    low[std::size_t(v)] = std::min(low[std::size_t(v)], index[std::size_t(w)]);
                }
                continue;
            }
            // Copied, because the pop that follows invalidates v.
            const int done = v;
            callStack.pop_back();
            if (!callStack.empty()) {
                const int parent = callStack.back().first;
                // What a recursive version would do on return: the parent learns how far back its
                // child can reach.
                low[std::size_t(parent)] = std::min(low[std::size_t(parent)], low[std::size_t(done)]);
            }
            // Equality means that nothing earlier is reachable, so this formula and those above it
            // on the stack form one component.
            if (low[std::size_t(done)] != index[std::size_t(done)])
                continue;
            std::vector<int> members;
            int w = -1;
            do {
                w = stack.back();
                stack.pop_back();
                onStack[std::size_t(w)] = 0;
                component[std::size_t(w)] = nextComponent;
                members.push_back(w);
            } while (w != done);
            // A component of one formula is a cycle only if the formula names itself. It is marked
            // cyclic but not ring, so it is still evaluated: "=A1+1" in A1 reads its own cell as 0
            // and gives 1.
            const bool selfLoop = std::binary_search(edges[std::size_t(done)].begin(),
                                                     edges[std::size_t(done)].end(), done);
            if (members.size() > 1 || selfLoop)
                for (int m : members)
                    cyclic[std::size_t(m)] = 1;
            if (members.size() > 1)
                for (int m : members)
                    ring[std::size_t(m)] = 1;
            ++nextComponent;
            // A component finishes after those it refers to, so appending keeps dependencies in
            // front. With A1 "=B1+1" and B1 "=C1*2", B1 comes before A1.
            order.insert(order.end(), members.begin(), members.end());
        }
    }
    orderIndex.assign(count, 0);
    for (std::size_t i = 0; i < order.size(); ++i)
        orderIndex[std::size_t(order[i])] = int(i);
    // invalidateFrom finds the formulas of a cell by binary search in this list.
    std::sort(plainRefs.begin(), plainRefs.end());
}


// Marks the formulas that reach a cell already on the caller's path. Their memo was computed
// without those names on the path, so referenceValue must evaluate them anew.
void Context::taintFrom(const QSet<QString>& names)
{
    std::vector<std::vector<int>> reverse(formulaRow.size());
    for (std::size_t v = 0; v < edges.size(); ++v)
        for (int w : edges[v])
            reverse[std::size_t(w)].push_back(int(v));
    std::vector<int> queue;
    for (const QString& name : names) {
        const auto coord = FormulaEvaluatorService::parseCellCoordinate(name);
        if (!coord)
            continue;
        const int id = formulaId(coord->first, coord->second);
        if (id >= 0) {
            if (!tainted[std::size_t(id)]) {
                tainted[std::size_t(id)] = 1;
                queue.push_back(id);
            }
            continue;
        }
        // A plain (or missing) cell named in the set matters to the formulas
        // that name it or hold a range: plain cells are not in the graph.
        const QString upper = name.trimmed().toUpper();
        // A plain text search that may mark too much, as "A1" is also found in "A10"; a needless
        // mark costs a recomputation but does not change which cells are read.
        for (std::size_t f = 0; f < formulaRow.size(); ++f) {
            if (tainted[f])
                continue;
            const QString text = matrix.at(formulaRow[f]).at(formulaCol[f]).textValue().toUpper();
            if (text.contains(upper) || text.contains(u':')) {
                tainted[f] = 1;
                queue.push_back(int(f));
            }
        }
    }
    // Spreads the mark to everything that depends on a marked formula. Marking before queueing
    // lets each formula in once, so cycles end too.
    while (!queue.empty()) {
        const int v = queue.back();
        queue.pop_back();
        for (int u : reverse[std::size_t(v)]) {
            if (!tainted[std::size_t(u)]) {
                tainted[std::size_t(u)] = 1;
                queue.push_back(u);
            }
        }
    }
}

CellValue evaluateFormulaText(Context& ctx, const QString& text, Path& visiting)
{
    // Strips the outer spaces, the "=" and the spaces after it: "  = A1 + 1" becomes "A1 + 1".
    const QString expression = QStringView(text).trimmed().mid(1).trimmed().toString();
    try {
        return evaluateExpression(ctx, expression, visiting);
    } catch (const EvalAbort&) {
        // A limit concerns the evaluation as a whole, so it passes through to the starting cell.
        // Other errors stay with this cell as "#VALUE!".
        throw;
    } catch (...) {
        return CellValue::text(QStringLiteral("#VALUE!"));
    }
}

void Context::computeOne(int id)
{
    // Following a ring path by path costs its length for every member, and
    // its values would depend on where a walk started.
    if (ring[std::size_t(id)]) {
        memo[std::size_t(id)] = CellValue::text(QStringLiteral("#CIRCULAR!"));
        return;
    }
    // The cell's own name goes on the path first, so that a reference back to itself is noticed.
    const QString name = FormulaEvaluatorService::getCellCoordinate(formulaRow[std::size_t(id)],
                                                                    formulaCol[std::size_t(id)]);
    Path visiting;
    visiting.insert(name);
    // referenceValue compares components with this formula. Both counters restart, so one costly
    // formula does not use up the budget of the next.
    current = id;
    depth = 0;
    work = 0;
    try {
        memo[std::size_t(id)] = evaluateFormulaText(
            *this, matrix.at(formulaRow[std::size_t(id)]).at(formulaCol[std::size_t(id)]).textValue(), visiting);
    } catch (const EvalAbort&) {
        memo[std::size_t(id)] = CellValue::text(QStringLiteral("#VALUE!"));
    }
    current = -1;
}

// In this order a formula usually finds its references in the memo, so a long chain of cells does
// not turn into deep recursion.
void Context::computeAll()
{
    for (int id : order)
        computeOne(id);
}

// Expects cells inside the matrix and an unchanged shape, since rowStart, plainRefs and rangeRefs
// still describe the matrix that build saw.
void Context::invalidateFrom(const std::vector<std::pair<qint64, qint64>>& cells)
{
    std::vector<std::vector<int>> reverse(formulaRow.size());
    std::vector<int> queue;
    // A formula without a value stops the walk: ensure computes dependencies before dependants, so
    // nothing that depends on it can hold a value either.
    const auto mark = [&](int id) {
        if (memo[std::size_t(id)]) {
            memo[std::size_t(id)].reset();
            queue.push_back(id);
        }
    };
    for (const auto& [row, col] : cells) {
        const qint64 linear = rowStart[std::size_t(row)] + col;
        // Ids start at 0, so a pair with -1 sorts before the entries of this cell and the search
        // lands on the first of them.
        for (auto it = std::lower_bound(plainRefs.begin(), plainRefs.end(), std::make_pair(linear, -1));
             it != plainRefs.end() && it->first == linear; ++it)
            mark(it->second);
        for (const RangeRef& range : rangeRefs)
            if (row >= range.r1 && row <= range.r2 && col >= range.c1 && col <= range.c2)
                mark(range.id);
    }
    // Leaves before the reverse graph is filled, which takes a pass over all edges.
    if (queue.empty())
        return;
    for (std::size_t v = 0; v < edges.size(); ++v)
        for (int w : edges[v])
            reverse[std::size_t(w)].push_back(int(v));
    while (!queue.empty()) {
        const int v = queue.back();
        queue.pop_back();
        for (int u : reverse[std::size_t(v)])
            mark(u);
    }
}

// Afterwards memo holds a value for `id`. The search keeps its own stack and stops at formulas
// that are already known, so a small edit costs little on a large sheet.
void Context::ensure(int id)
{
    if (memo[std::size_t(id)])
        return;
    // Everything unknown that id reaches, then computed in dependency order.
    std::vector<int> needed;
    std::vector<int> stack{id};
    std::vector<char> seen(formulaRow.size(), 0);
    seen[std::size_t(id)] = 1;
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        needed.push_back(v);
        for (int w : edges[std::size_t(v)]) {
            if (!seen[std::size_t(w)] && !memo[std::size_t(w)]) {
                seen[std::size_t(w)] = 1;
                stack.push_back(w);
            }
        }
    }
    // The search finds formulas in no useful order; sorted by orderIndex, each one finds its
    // dependencies computed.
    std::sort(needed.begin(), needed.end(),
              [this](int a, int b) { return orderIndex[std::size_t(a)] < orderIndex[std::size_t(b)]; });
    for (int v : needed)
        computeOne(v);
}

// The value of a referenced cell, with upperName added to the set while it is
// computed. The caller has checked that upperName is not in the set yet.
CellValue referenceValue(Context& ctx, Coordinate coord, const QString& upperName, Path& visiting)
{
    // A name outside the matrix reads as empty text and a plain cell as itself; neither touches
    // the path or the work counter.
    const CellValue* raw = ctx.cellAt(coord.first, coord.second);
    if (!raw)
        return CellValue::text(QString());
    const int id = ctx.formulaId(coord.first, coord.second);
    if (id < 0)
        return *raw;
    // The memo is passed over for a tainted cell, for a cell in the component being computed, and
    // for a self-referring cell under another spelling such as "A01", whose reference to A1 would
    // not match the name on the path.
    const auto slot = std::size_t(id);
    if (ctx.ring[slot])
        return CellValue::text(QStringLiteral("#CIRCULAR!"));
    // A cell that cannot reach the current path has one value wherever it is
    // referred to from: the one it has from its own start.
    if (ctx.memo[slot] && !ctx.tainted[slot]
        && (ctx.current < 0 || ctx.component[slot] != ctx.component[std::size_t(ctx.current)])
        && (!ctx.cyclic[slot] || upperName == FormulaEvaluatorService::getCellCoordinate(coord.first, coord.second)))
        return *ctx.memo[slot];

    // Memo hits returned above, so the budget is spent on cells evaluated in place, whose number
    // can multiply along branching references.
    if (++ctx.work > FormulaEvaluatorService::kWorkBudget)
        throw EvalAbort{};
    DepthGuard guard(ctx.depth);
    // Changed after the depth guard, which may throw; at that point there is nothing to put back.
    const int saved = ctx.current;
    ctx.current = id;
    visiting.insert(upperName);
    // The destructor also runs when evaluation throws, so the path and `current` are right again
    // for whoever catches.
    struct Restore {
        Context& ctx;
        Path& visiting;
        const QString& name;
        int saved;
        ~Restore()
        {
            visiting.remove(name);
            ctx.current = saved;
        }
    } restore{ctx, visiting, upperName, saved};
    return evaluateFormulaText(ctx, raw->textValue(), visiting);
}

CellValue evaluateValue(Context& ctx, const CellValue& value, Path& visiting)
{
    if (!isFormulaValue(value))
        return value;
    return evaluateFormulaText(ctx, value.textValue(), visiting);
}

// ---- arithmetic ----

class Parser {
public:
    // A recursive descent over the tokens, one method per level of precedence: 1+2*3^2 takes 3^2 =
    // 9, then 18, then 19. It keeps a reference, so the tokens and the text they view must outlive
    // it.
    explicit Parser(const std::vector<QStringView>& tokens)
        : m_tokens(tokens)
    {
    }
    // Equal operators group to the left: 10-4-3 is (10-4)-3 = 3.
    double parseExpression()
    {
        double value = parseTerm();
        while (peekIs(u'+') || peekIs(u'-')) {
            const bool plus = peekIs(u'+');
            ++m_pos;
            const double right = parseTerm();
            value = plus ? value + right : value - right;
        }
        return value;
    }

private:
    bool peekIs(char16_t op) const
    {
        return m_pos < m_tokens.size() && m_tokens[m_pos].size() == 1 && m_tokens[m_pos][0] == op;
    }
    double parseTerm()
    {
        double value = parsePower();
        while (peekIs(u'*') || peekIs(u'/')) {
            const bool times = peekIs(u'*');
            ++m_pos;
            const double right = parsePower();
            if (times) {
                value *= right;
            } else {
                if (right == 0.0)
                    throw ArithmeticError{}; // "Division by zero"
                value /= right;
            }
        }
        return value;
    }
    // "^" binds tighter than "*" and "/", left to right, after unary signs.
    double parsePower()
    {
        // 2^3^2 is (2^3)^2 = 64. A sign is part of the factor, so -3^2 is 9, and a substituted
        // cell value of -3 stays one operand.
        double value = parseFactor();
        while (peekIs(u'^')) {
            ++m_pos;
            value = std::pow(value, parseFactor());
        }
        return value;
    }
    double parseFactor()
    {
        // A missing operand counts as 0: "5+" gives 5.
        if (m_pos >= m_tokens.size())
            return 0;
        const QStringView token = m_tokens[m_pos++];
        if (token == u"(" || token == u"-" || token == u"+") {
            // Signs count as well as parentheses, because every sign in a row like "---1" is a
            // call of its own.
            if (++m_depth > 4 * FormulaEvaluatorService::kMaxDepth)
                throw EvalAbort{}; // nesting past the limit: "#VALUE!", not the formula's text
            double value = 0;
            if (token == u"(") {
                value = parseExpression();
                // The closing parenthesis may be missing: "(1+2" gives 3.
                if (peekIs(u')'))
                    ++m_pos;
            } else {
                value = token == u"-" ? -parseFactor() : parseFactor();
            }
            --m_depth;
            return value;
        }
        // A token that is no number counts as 0, so "abc+1" gives 1.
        return readLiteral(token).value_or(0.0);
    }

    const std::vector<QStringView>& m_tokens;
    std::size_t m_pos = 0;
    int m_depth = 0;
};

bool isOperatorChar(QChar c)
{
    switch (c.unicode()) {
    case u'+':
    case u'-':
    case u'*':
    case u'/':
    case u'(':
    case u')':
    case u'^':
        return true;
    default:
        return false;
    }
}

// Splits at operators and parentheses and keeps them as tokens: "12+(3)" gives "12", "+", "(", "3"
// and ")". The views point into `text`, which must stay unchanged while they are used.
std::vector<QStringView> tokenizeView(QStringView text)
{
    std::vector<QStringView> tokens;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isOperatorChar(text[i]))
            continue;
        if (i > start)
            tokens.push_back(text.mid(start, i - start));
        tokens.push_back(text.mid(i, 1));
        start = i + 1;
    }
    if (start < text.size())
        tokens.push_back(text.mid(start));
    return tokens;
}

// Looks at the first and last character alone. The length test keeps a single quote mark from
// counting as both ends.
bool quoted(const QString& text)
{
    return text.size() > 1
        && ((text.front() == u'"' && text.back() == u'"') || (text.front() == u'\'' && text.back() == u'\''));
}

// Replaces cell names by their values and then computes the resulting text: with A1 = 2 and B1 =
// "x", "A1*3+B1" becomes "2*3+0" and gives 6.
CellValue evaluateArithmetic(Context& ctx, const QString& expression, Path& visiting)
{
    if (quoted(expression))
        return CellValue::text(FormulaEvaluatorService::_cleanQuotes(expression));

    QString substituted;
    substituted.reserve(expression.size() + 16);
    // End of the part already copied; the text between two names is carried over from here.
    qsizetype last = 0;
    forEachCellToken(expression, [&](qsizetype start, qsizetype length) {
        substituted += QStringView(expression).mid(last, start - last);
        last = start + length;
        const QString name = QStringView(expression).mid(start, length).toString().toUpper();
        // Inside arithmetic a cell already on the path counts as 0, whereas as a lone reference or
        // an argument it gives "#CIRCULAR!".
        if (visiting.contains(name)) {
            substituted += u'0';
            return;
        }
        const auto coord = parseName(name);
        const CellValue value = coord ? referenceValue(ctx, *coord, name, visiting) : CellValue::text(QString());
        if (const auto number = FormulaEvaluatorService::_toDouble(value))
            substituted += plainDecimal(*number);
        else
            substituted += u'0';
    });
    substituted += QStringView(expression).mid(last);
    // readLiteral accepts no spaces, so "1 + 2" has to become "1+2" before it is split.
    substituted.remove(u' ');

    try {
        // The tokens are views into `substituted`, which must not change from here on.
        const auto tokens = tokenizeView(substituted);
        Parser parser(tokens);
        return FormulaEvaluatorService::_formatNumber(parser.parseExpression());
    } catch (const ArithmeticError&) {
        // The answer is the expression as written: "=A1/B1" with an empty B1 shows "A1/B1".
        return CellValue::text(expression);
    }
}

// ---- arguments ----

CellValue circular()
{
    return CellValue::text(QStringLiteral("#CIRCULAR!"));
}

// A name of the set lies in the range when it is the canonical name of one
// of its cells (so "A01" is never one of them, as with a literal walk).
bool rangeHoldsVisited(Coordinate a, Coordinate b, const Path& visiting)
{
    // Tests the few names on the path against the rectangle instead of walking its cells, so a
    // huge range costs no more than a small one.
    const qint64 r1 = std::min(a.first, b.first), r2 = std::max(a.first, b.first);
    const qint64 c1 = std::min(a.second, b.second), c2 = std::max(a.second, b.second);
    for (const QString& name : visiting) {
        const auto coord = FormulaEvaluatorService::parseCellCoordinate(name);
        if (!coord || coord->first < r1 || coord->first > r2 || coord->second < c1 || coord->second > c2)
            continue;
        if (FormulaEvaluatorService::getCellCoordinate(coord->first, coord->second) == name)
            return true;
    }
    return false;
}

// Ranges are flattened into single values, row by row. Meeting a cell of the current path throws
// away what was gathered and leaves one "#CIRCULAR!", which numbersOf skips: "=SUM(A1:A3)" in A3
// gives 0.
QList<CellValue> resolveArgumentValues(Context& ctx, const QString& text, Path& visiting)
{
    QList<CellValue> values;
    for (const QString& rawPiece : FormulaEvaluatorService::_splitArguments(text)) {
        const QString piece = rawPiece.trimmed();
        if (rangePieceRegex().match(piece).hasMatch()) {
            const qsizetype colon = piece.indexOf(u':');
            const auto a = FormulaEvaluatorService::parseCellCoordinate(piece.left(colon));
            const auto b = FormulaEvaluatorService::parseCellCoordinate(piece.mid(colon + 1));
            // Both ends can be dereferenced: the pattern guarantees letters then digits, which
            // parseName turns into a coordinate.
            if (rangeHoldsVisited(*a, *b, visiting))
                return {circular()};
            // Cells outside the matrix read as the empty text, which no
            // function counts: walking only the matrix gives the same result.
            forEachCellInRange(ctx, *a, *b, [&](qint64 r, qint64 c) {
                // Plain cells are copied without building their names, which keeps ranges over
                // large blocks of values cheap.
                if (ctx.formulaId(r, c) < 0) {
                    values.push_back(*ctx.cellAt(r, c));
                    return;
                }
                const QString name = FormulaEvaluatorService::getCellCoordinate(r, c);
                values.push_back(referenceValue(ctx, {r, c}, name, visiting));
            });
            continue;
        }
        if (isCellName(piece)) {
            const QString name = piece.toUpper();
            if (visiting.contains(name))
                return {circular()};
            const auto coord = FormulaEvaluatorService::parseCellCoordinate(name);
            values.push_back(referenceValue(ctx, *coord, name, visiting));
            continue;
        }
        values.push_back(evaluateExpression(ctx, piece, visiting));
    }
    return values;
}

// For arguments that stand for one value. The text is not split at commas, and a lone cell name
// keeps the type of its cell.
CellValue resolveSingleArg(Context& ctx, const QString& text, Path& visiting)
{
    const QString trimmed = text.trimmed();
    if (isCellName(trimmed)) {
        const QString name = trimmed.toUpper();
        if (visiting.contains(name))
            return circular();
        return referenceValue(ctx, *FormulaEvaluatorService::parseCellCoordinate(name), name, visiting);
    }
    return evaluateExpression(ctx, trimmed, visiting);
}

// Values that do not read as numbers are left out, not taken as 0: over 4, "x" and 6, AVERAGE
// gives 10 / 2 = 5.
std::vector<double> numbersOf(const QList<CellValue>& values)
{
    std::vector<double> numbers;
    numbers.reserve(std::size_t(values.size()));
    for (const CellValue& value : values)
        if (const auto number = FormulaEvaluatorService::_toDouble(value))
            numbers.push_back(*number);
    return numbers;
}

// Numbers are true only when equal to 1, so IF(5,...) takes the other branch. Of texts, just
// "TRUE" and "true" count.
bool isTrueValue(const CellValue& value)
{
    switch (value.kind()) {
    case CellValue::Kind::Boolean:
        return value.booleanValue();
    case CellValue::Kind::Integer:
        return value.integerValue() == 1;
    case CellValue::Kind::Real:
        return value.realValue() == 1.0;
    case CellValue::Kind::Text:
    case CellValue::Kind::RichText:
        return value.textValue() == u"TRUE" || value.textValue() == u"true";
    default:
        return false;
    }
}

bool evaluateCondition(Context& ctx, const QString& condition, Path& visiting)
{
    // The first operator found splits the condition into left and right; with none, the value
    // itself has to be true.
    const auto match = comparisonRegex().match(condition);
    if (!match.hasMatch())
        return isTrueValue(resolveSingleArg(ctx, condition, visiting));
    const QString op = match.captured(1);
    const CellValue left = resolveSingleArg(ctx, condition.left(match.capturedStart(1)).trimmed(), visiting);
    const CellValue right = resolveSingleArg(ctx, condition.mid(match.capturedEnd(1)).trimmed(), visiting);
    const bool notEqual = op == u"!=" || op == u"<>";
    const auto a = FormulaEvaluatorService::_toDouble(left);
    const auto b = FormulaEvaluatorService::_toDouble(right);
    // Compared as numbers only if both sides read as such, so the text "5" equals 5.
    if (a && b) {
        if (notEqual)
            return !(*a == *b);
        if (op == u">=")
            return *a >= *b;
        if (op == u"<=")
            return *a <= *b;
        if (op == u">")
            return *a > *b;
        if (op == u"<")
            return *a < *b;
        return *a == *b;
    }
    // Otherwise the sides are compared as text, ignoring case and one pair of quotes: A1="Yes"
    // holds when A1 contains yes.
    const QString x = FormulaEvaluatorService::_cleanQuotes(left.toText().trimmed());
    const QString y = FormulaEvaluatorService::_cleanQuotes(right.toText().trimmed());
    const bool same = x.compare(y, Qt::CaseInsensitive) == 0;
    if (op == u"=")
        return same;
    if (notEqual)
        return !same;
    // Larger and smaller are not defined for texts here, so such a condition is false.
    return false;
}

// ---- functions ----

CellValue valueError()
{
    return CellValue::text(QStringLiteral("#VALUE!"));
}

// `inner` is the raw text between the parentheses; each function resolves it in its own way.
// `known` turns false for a name not handled here, and the result then means nothing.
CellValue callFunction(Context& ctx, const QString& name, const QString& inner, Path& visiting, bool& known)
{
    known = true;
    if (name == u"SUM") {
        double sum = 0;
        for (double x : numbersOf(resolveArgumentValues(ctx, inner, visiting)))
            sum += x;
        return FormulaEvaluatorService::_formatNumber(sum);
    }
    if (name == u"AVERAGE" || name == u"AVG") {
        const auto numbers = numbersOf(resolveArgumentValues(ctx, inner, visiting));
        if (numbers.empty())
            return CellValue::text(QStringLiteral("#DIV/0!"));
        double sum = 0;
        for (double x : numbers)
            sum += x;
        return FormulaEvaluatorService::_formatNumber(sum / double(numbers.size()));
    }
    if (name == u"COUNT")
        return CellValue::integer(qint64(numbersOf(resolveArgumentValues(ctx, inner, visiting)).size()));
    if (name == u"COUNTA") {
        qint64 count = 0;
        for (const CellValue& value : resolveArgumentValues(ctx, inner, visiting))
            if (!value.isBlank())
                ++count;
        return CellValue::integer(count);
    }
    // Without a single number among the arguments the result is 0, not an error.
    if (name == u"MIN" || name == u"MAX") {
        const auto numbers = numbersOf(resolveArgumentValues(ctx, inner, visiting));
        if (numbers.empty())
            return CellValue::integer(0);
        const double result = name == u"MIN" ? *std::min_element(numbers.begin(), numbers.end())
                                             : *std::max_element(numbers.begin(), numbers.end());
        return FormulaEvaluatorService::_formatNumber(result);
    }
    if (name == u"ROUND") {
        const auto pieces = FormulaEvaluatorService::_splitArguments(inner);
        if (pieces.isEmpty())
            return valueError();
        const auto number = FormulaEvaluatorService::_toDouble(resolveSingleArg(ctx, pieces.at(0), visiting));
        if (!number)
            return valueError();
        bool ok = false;
        const int digits = pieces.size() > 1 ? pieces.at(1).trimmed().toInt(&ok) : 0;
        // A missing or unreadable digit count means 0. Negative counts round before the point:
        // ROUND(1234,-2) has the factor 0.01, rounds 12.34 to 12 and gives 1200. Halves go away
        // from zero.
        const double factor = std::pow(10.0, ok ? digits : 0);
        return FormulaEvaluatorService::_formatNumber(std::round(*number * factor) / factor);
    }
    if (name == u"ABS") {
        const auto number = FormulaEvaluatorService::_toDouble(resolveSingleArg(ctx, inner, visiting));
        if (!number)
            return valueError();
        return FormulaEvaluatorService::_formatNumber(std::fabs(*number));
    }
    if (name == u"TRIM")
        return CellValue::text(resolveSingleArg(ctx, inner, visiting).toText().trimmed());
    if (name == u"UPPER")
        return CellValue::text(resolveSingleArg(ctx, inner, visiting).toText().toUpper());
    if (name == u"LOWER")
        return CellValue::text(resolveSingleArg(ctx, inner, visiting).toText().toLower());
    if (name == u"CONCATENATE" || name == u"CONCAT") {
        QString joined;
        for (const CellValue& value : resolveArgumentValues(ctx, inner, visiting))
            joined += value.toText();
        return CellValue::text(joined);
    }
    if (name == u"IF") {
        // Only the chosen branch is evaluated, so an error or a costly reference in the other one
        // has no effect.
        QList<QString> pieces = FormulaEvaluatorService::_splitArguments(inner);
        if (pieces.size() < 2)
            return valueError();
        for (QString& piece : pieces)
            piece = piece.trimmed();
        // A false condition without a third argument gives empty text.
        const QString chosen = evaluateCondition(ctx, pieces.at(0), visiting)
            ? pieces.at(1)
            : (pieces.size() > 2 ? pieces.at(2) : QString());
        if (chosen.isEmpty())
            return CellValue::text(QString());
        return resolveSingleArg(ctx, chosen, visiting);
    }
    known = false;
    return {};
}

// Tries a known function, then a lone cell name, then arithmetic. Each call takes a level of
// depth, which bounds nested function calls.
CellValue evaluateExpression(Context& ctx, const QString& rawExpression, Path& visiting)
{
    DepthGuard guard(ctx.depth);
    const QString expression = rawExpression.trimmed();
    if (expression.isEmpty())
        return CellValue::text(QString());
    // A cheap test of both ends, so the regular expression does not run for plain arithmetic.
    if (!expression.isEmpty() && expression.back() == u')' && isAsciiLetter(expression.front())) {
        const auto match = functionCallRegex().match(expression);
        if (match.hasMatch()) {
            const QString name = match.captured(1).toUpper();
            bool known = false;
            CellValue result = callFunction(ctx, name, match.captured(2), visiting, known);
            if (known)
                return result;
        }
    }
    // An expression with an unknown function name comes through here as well and ends up in the
    // arithmetic.
    if (isCellName(expression)) {
        const QString name = expression.toUpper();
        if (visiting.contains(name))
            return circular();
        return referenceValue(ctx, *FormulaEvaluatorService::parseCellCoordinate(name), name, visiting);
    }
    return evaluateArithmetic(ctx, expression, visiting);
}

} // namespace formula_detail

using namespace formula_detail;

// The result has the shape of the input: formula cells are replaced by their values and plain
// cells copied. After computeAll each formula has a memo, so reading it needs no test.
FormulaEvaluatorService::Matrix FormulaEvaluatorService::evaluateMatrix(const Matrix& matrix)
{
    Context ctx(matrix);
    ctx.build();
    ctx.computeAll();
    Matrix result;
    result.reserve(matrix.size());
    for (qsizetype r = 0; r < matrix.size(); ++r) {
        const Row& row = matrix.at(r);
        Row out;
        out.reserve(row.size());
        for (qsizetype c = 0; c < row.size(); ++c) {
            const int id = ctx.formulaId(r, c);
            out.push_back(id >= 0 ? *ctx.memo[std::size_t(id)] : row.at(c));
        }
        result.push_back(std::move(out));
    }
    return result;
}

// `value` need not stand in the matrix. The graph is built and computed anew on each call, so
// evaluateMatrix suits whole sheets better.
CellValue FormulaEvaluatorService::evaluateCell(const Matrix& matrix, const CellValue& value,
                                                const QSet<QString>& visiting)
{
    if (!isFormulaValue(value))
        return value;
    Context ctx(matrix);
    ctx.build();
    ctx.computeAll();
    // Comes after computeAll, so the memo is filled without regard to the caller's names, and the
    // taint then says which entries may not be used.
    ctx.taintFrom(visiting);
    Path path(visiting);
    try {
        return evaluateFormulaText(ctx, value.textValue(), path);
    } catch (const EvalAbort&) {
        return CellValue::text(QStringLiteral("#VALUE!"));
    }
}

// ---- incremental ----

FormulaSession::FormulaSession() = default;
// Defined here, where Context is a complete type, as a unique_ptr to it needs for deletion.
FormulaSession::~FormulaSession() = default;

// Compares the new matrix with the kept one. If the shape and the formulas are the same, the graph
// stays and the affected values are forgotten; otherwise a new Context starts from nothing.
void FormulaSession::setMatrix(const Matrix& matrix)
{
    if (m_context && m_built && m_context->matrix.size() == matrix.size()) {
        const Matrix& old = m_context->matrix;
        bool sameShape = true;
        bool formulasTouched = false;
        std::vector<std::pair<qint64, qint64>> changed;
        for (qsizetype r = 0; r < matrix.size() && sameShape && !formulasTouched; ++r) {
            const Row& a = old.at(r);
            const Row& b = matrix.at(r);
            // Rows that share their data are equal without looking at the cells, so after a small
            // edit few rows are compared cell by cell.
            if (a.constData() == b.constData() && a.size() == b.size())
                continue;
            if (a.size() != b.size()) {
                sameShape = false;
                break;
            }
            for (qsizetype c = 0; c < a.size(); ++c) {
                if (a.at(c) == b.at(c))
                    continue;
                // A formula that came, went or changed may alter the graph, so the comparison can
                // stop here.
                if (isFormulaValue(a.at(c)) || isFormulaValue(b.at(c))) {
                    formulasTouched = true;
                    break;
                }
                changed.emplace_back(r, c);
            }
        }
        // Plain values changed only: the graph stands, dependants are recomputed when asked for.
        if (sameShape && !formulasTouched) {
            // `old` refers to this very matrix, so the comparison must be finished before the
            // assignment.
            m_context->matrix = matrix;
            m_context->invalidateFrom(changed);
            return;
        }
    }
    // The graph is built when a formula's value is first asked for: a sheet of
    // plain values never pays for it, however large.
    m_context = std::make_unique<formula_detail::Context>(matrix);
    m_built = false;
}

// Empty text before setMatrix has been called and for places outside the matrix.
CellValue FormulaSession::value(qint64 row, qint64 col)
{
    if (!m_context)
        return CellValue::text(QString());
    const CellValue* raw = m_context->cellAt(row, col);
    if (!raw)
        return CellValue::text(QString());
    // A plain cell is answered directly and leaves the graph unbuilt.
    if (!m_built) {
        if (!isFormulaValue(*raw))
            return *raw;
        m_context->build();
        m_built = true;
    }
    const int id = m_context->formulaId(row, col);
    if (id < 0)
        return *raw;
    m_context->ensure(id);
    return *m_context->memo[std::size_t(id)];
}

QString FormulaEvaluatorService::getCellCoordinate(qint64 row, qint64 column)
{
    QString letters;
    // The letters have no zero, hence the n - 1 in each step: column 27 gives n = 28, then "B"
    // with 1 left, then "A", so "AB". Column 25 gives "Z" and ends.
    quint64 n = quint64(column) + 1;
    while (n > 0) {
        const quint64 rem = (n - 1) % 26;
        letters.prepend(QChar(u'A' + char16_t(rem)));
        n = (n - 1) / 26;
    }
    return letters + QString::number(row + 1);
}

std::optional<FormulaEvaluatorService::Coordinate> FormulaEvaluatorService::parseCellCoordinate(const QString& text)
{
    return parseName(QStringView(text).trimmed());
}

// Lists the cells row by row, whichever corner comes first. The list is empty if the text is no
// range or holds more than kMaxRangeCells cells.
QList<FormulaEvaluatorService::Coordinate> FormulaEvaluatorService::parseRange(const QString& text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 2)
        return {};
    const auto a = parseCellCoordinate(parts.at(0));
    const auto b = parseCellCoordinate(parts.at(1));
    if (!a || !b)
        return {};
    const qint64 r1 = std::min(a->first, b->first), r2 = std::max(a->first, b->first);
    const qint64 c1 = std::min(a->second, b->second), c2 = std::max(a->second, b->second);
    // Counted in double, because the huge column of an overflowing name would wrap in integers.
    // "A1:B2" gives 2 * 2 = 4.
    const double cells = (double(r2) - double(r1) + 1) * (double(c2) - double(c1) + 1);
    if (cells > double(kMaxRangeCells))
        return {};
    QList<Coordinate> result;
    result.reserve(qsizetype(cells));
    for (qint64 r = r1; r <= r2; ++r)
        for (qint64 c = c1; c <= c2; ++c)
            result.push_back({r, c});
    return result;
}

std::optional<double> FormulaEvaluatorService::_toDouble(const CellValue& value)
{
    switch (value.kind()) {
    case CellValue::Kind::Integer:
        return double(value.integerValue());
    case CellValue::Kind::Real:
        return value.realValue();
    default:
        break;
    }
    // A comma is read as the decimal point: "12,5" is 12.5. With both signs, as in "1.234,5", two
    // points result and the text is no number.
    QString text = value.toText().trimmed();
    text.replace(u',', u'.');
    return readLiteral(text);
}

// Turns a computed number into a cell: infinity and NaN become "#NUM!", whole values integers, and
// others are rounded to four decimals.
CellValue FormulaEvaluatorService::_formatNumber(double value)
{
    if (!std::isfinite(value))
        return CellValue::text(QStringLiteral("#NUM!"));
    if (value == std::trunc(value)) {
        // 2^63 is exact in a double; whole values beyond stay real.
        constexpr double bound = 9223372036854775808.0;
        // The upper bound is excluded since 2^63 does not fit a qint64, while -2^63 does.
        if (value >= -bound && value < bound)
            return CellValue::integer(qint64(value));
        return CellValue::real(value);
    }
    char buf[512];
    // Rounds through decimal text: 2/3 is written as "0.6667" and read back as the double nearest
    // to that.
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    double rounded = value;
    std::from_chars(buf, written.ptr, rounded);
    return CellValue::real(rounded);
}

// Splits at commas outside double quotes and parentheses: A1,SUM(B1,C1),"x,y" gives three pieces.
// They are not trimmed.
QList<QString> FormulaEvaluatorService::_splitArguments(const QString& text)
{
    QList<QString> pieces;
    bool inQuotes = false;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && c == u'(') {
            ++depth;
        } else if (!inQuotes && c == u')') {
            --depth;
        } else if (!inQuotes && depth == 0 && c == u',') {
            pieces.push_back(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // Nothing after the last comma means no further piece, so "A1," gives one and empty text none;
    // an empty piece in the middle is kept.
    if (start < text.size())
        pieces.push_back(text.mid(start));
    return pieces;
}

// The same split as tokenizeView, but with strings that own their text and may outlive the
// argument.
QList<QString> FormulaEvaluatorService::_tokenize(const QString& text)
{
    QList<QString> tokens;
    for (QStringView token : tokenizeView(text))
        tokens.push_back(token.toString());
    return tokens;
}

// Takes off one pair of matching quotes; other text comes back unchanged.
QString FormulaEvaluatorService::_cleanQuotes(const QString& text)
{
    if (quoted(text))
        return text.mid(1, text.size() - 2);
    return text;
}

} // namespace vorda
