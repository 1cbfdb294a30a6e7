/*
 * Turns the raw texts of worksheet cells into values: numbers, dates, escaped strings, cell
 * references and shifted formulas. A numeric cell goes through numberCell, which takes the date
 * decision as a flag; isBuiltinDateFormat and isDateFormatCode answer that question for a format
 * id or a format code. Serial dates share one layout routine, so serialDateText and numberCell
 * write the same text for the same serial. ISO date texts take their own path but end in the same
 * digit writers. The functions keep no state between calls, and input that cannot be read comes
 * back as its own text or as false.
 */
#include "core/services/excel/xlsx_read_cells.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <QDate>

namespace vorda::xlsx {

namespace {

constexpr qint64 kMsPerDay = 86'400'000;

// Date and time texts are laid out by hand into one buffer: a large sheet
// holds hundreds of thousands of them and each should cost one allocation.
struct TextBuffer {
    // A layout must fit in these 40 units, as the writers only append. A date with a four-digit
    // year, "T" and milliseconds takes 23; a serial just under the 1e9 limit of numberCell has a
    // seven-digit year and takes 26.
    char16_t data[40];
    int size = 0;
    // Appends the value padded with zeros to at least `width` digits. The width is a minimum, so a
    // longer number is written whole, and a minus sign is not counted in it: -5 at width 2 gives
    // "-05".
    void digits(qint64 value, int width)
    {
        char16_t tmp[20];
        int n = 0;
        const bool negative = value < 0;
        // Adding one before the negation and again after it keeps the lowest 64-bit value from
        // overflowing, since its positive twin does not fit in qint64.
        quint64 v = negative ? static_cast<quint64>(-(value + 1)) + 1 : static_cast<quint64>(value);
        // The body runs once even for zero, which gives "0". Digits come out lowest first, so 305
        // is held as 5, 0, 3 and copied back in reverse; 20 places hold the largest 64-bit number.
        do {
            tmp[n++] = static_cast<char16_t>(u'0' + v % 10);
            v /= 10;
        } while (v && n < 20);
        if (negative)
            data[size++] = u'-';
        for (int pad = n; pad < width; ++pad)
            data[size++] = u'0';
        while (n > 0)
            data[size++] = tmp[--n];
    }
    void put(char16_t c) { data[size++] = c; }
    QString text() const { return QString(reinterpret_cast<const QChar*>(data), size); }
    // Points into this buffer, so it must not outlive it, and characters put later are not part of
    // it.
    QStringView view() const { return QStringView(data, size); }
};

// Expects less than one day. 48,600,000 ms gives 13 whole hours, then 810 minutes % 60 = 30, so
// "13:30:00"; without `withMs` the milliseconds are cut off, not rounded.
void putTime(TextBuffer& out, qint64 msOfDay, bool withMs)
{
    out.digits(msOfDay / 3'600'000, 2);
    out.put(u':');
    out.digits(msOfDay / 60'000 % 60, 2);
    out.put(u':');
    out.digits(msOfDay / 1000 % 60, 2);
    if (withMs) {
        out.put(u'.');
        out.digits(msOfDay % 1000, 3);
    }
}

// The flag matters only for years before 1000: year 999 is "0999" with it and "999" without.
void putDate(TextBuffer& out, const QDate& date, bool fourDigitYear)
{
    // one calendar conversion for the three parts
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    out.digits(year, fourDigitYear ? 4 : 1);
    out.put(u'-');
    out.digits(month, 2);
    out.put(u'-');
    out.digits(day, 2);
}

QString timeText(qint64 msOfDay, bool withMs)
{
    TextBuffer out;
    putTime(out, msOfDay, withMs);
    return out.text();
}

QString dateText(const QDate& date, bool fourDigitYear)
{
    TextBuffer out;
    putDate(out, date, fourDigitYear);
    return out.text();
}

QString dateTimeText(const QDate& date, qint64 msOfDay)
{
    TextBuffer out;
    putDate(out, date, true);
    out.put(u'T');
    putTime(out, msOfDay, true);
    return out.text();
}

// Writes a day count from the epoch as a time, a date or both. In the 1900 system 0.5 gives
// "12:00:00", 45292 gives "2024-01-01", and 45292.5 with `withFraction` gives
// "2024-01-01T12:00:00.000".
void putSerialDate(TextBuffer& out, double serial, bool withFraction, bool date1904)
{
    // Julian days of 1904-01-01 and 1899-12-30
    const qint64 epoch = date1904 ? 2416481 : 2415019;
    // Rounded to whole milliseconds once, before day and time are split, so both parts agree:
    // 1.9999999999 rounds to 172,800,000 ms, which is day 2 at midnight and not day 1 with an hour
    // of 24.
    const qint64 totalMs = serial == 0 ? 0 : std::llround(serial * static_cast<double>(kMsPerDay));
    // Below one there is no day to show, so only the time is written, whatever `withFraction`
    // says. The remainder keeps a value that rounds up to a full day at "00:00:00".
    if (serial < 1) {
        putTime(out, totalMs % kMsPerDay, false);
        return;
    }
    const QDate date = QDate::fromJulianDay(epoch + totalMs / kMsPerDay);
    putDate(out, date, withFraction);
    if (withFraction) {
        out.put(u'T');
        putTime(out, totalMs % kMsPerDay, true);
    }
}

bool isLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// Both ends of each range count: 22 is a date format, 23 is not.
bool isBuiltinDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Looks for a date or time letter that is not part of literal text. "yyyy-mm" is a date at its
// first letter, while in `0.0" days"` the letters stand inside quotes and are skipped. An unclosed
// quote or bracket ends the search with false.
bool isDateFormatCode(const QString& code)
{
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"')) {
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                return false;
            i = end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i; // the next character is literal (or padding)
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                return false;
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            // Only a run of one letter h, m or s counts, as in "[h]:mm"; "[Red]" is skipped whole,
            // or its "d" would pass for a day. Empty brackets need their own test, because a count
            // of 0 would equal the size of 0.
            if (!inside.isEmpty()
                && (inside.count(QLatin1Char('h')) == inside.size() || inside.count(QLatin1Char('m')) == inside.size()
                    || inside.count(QLatin1Char('s')) == inside.size()))
                return true; // elapsed time
            i = end;
        } else {
            switch (c.toLower().unicode()) {
            case 'd':
            case 'm':
            case 'y':
            case 'h':
            case 's':
                return true;
            case 'e':
                // "E+"/"E-" is scientific notation, a lone "e" no date either
                break;
            default:
                break;
            }
        }
    }
    return false;
}

QString serialDateText(double serial, bool withFraction, bool date1904)
{
    TextBuffer out;
    putSerialDate(out, serial, withFraction, date1904);
    return out.text();
}

// Tries a cheap exact read first and falls back to a full parse. With `dateFormat`, values from 0
// to below 1e9 become date text; negative or larger ones stay numbers.
CellValue numberCell(std::string_view v, bool dateFormat, bool date1904, std::string_view dateOrigin)
{
    const auto dateCell = [&](double serial, bool withFraction) {
        TextBuffer out;
        putSerialDate(out, serial, withFraction, date1904);
        return dateOrigin.empty() ? CellValue::text(out.text()) : CellValue::textWithOrigin(out.view(), dateOrigin, true);
    };
    std::string_view t = v;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r'))
        t.remove_suffix(1);
    // std::from_chars does not accept a leading plus, so it is dropped here.
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    // Takes `v`, not the trimmed `t`, so a text that is no number keeps its spaces and its plus
    // sign.
    const auto asText = [&] { return CellValue::text(QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()))); };
    if (t.empty())
        return asText();
    const char first = t.front();
    if (!(first == '-' || first == '.' || (first >= '0' && first <= '9')))
        return asText(); // also keeps "inf" and "nan" out
    {
        // Plain whole numbers and decimals, most numeric cells, without a
        // floating-point parse: a decimal's digits as one whole number up to
        // 2^53 over a power of ten up to 10^22 are both exact doubles, so the
        // one division rounds as a full parse would.
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        constexpr std::uint64_t kExact = std::uint64_t(1) << 53;
        const bool negative = first == '-';
        const size_t n = t.size();
        size_t i = negative ? 1 : 0;
        const size_t from = i;
        std::uint64_t digits = 0;
        // The limit is tested before each digit is added, so the total can pass 2^53 by one digit
        // at most, about 9e16, and cannot overflow 64 bits.
        for (; i < n && t[i] >= '0' && t[i] <= '9' && digits <= kExact; ++i)
            digits = digits * 10 + std::uint64_t(t[i] - '0');
        const size_t wholeDigits = i - from;
        // Fifteen digits always stay below 2^53, so the value is also exact as the double that
        // dateCell takes. Longer whole numbers go to the full parse.
        if (i == n && wholeDigits >= 1 && wholeDigits <= 15 && !(negative && digits == 0)) {
            const qint64 whole = negative ? -qint64(digits) : qint64(digits);
            if (dateFormat && whole >= 0 && whole < 1'000'000'000)
                return dateCell(double(whole), false);
            return CellValue::integer(whole);
        }
        if (i < n && t[i] == '.') {
            const size_t point = ++i;
            bool fraction = false;
            for (; i < n && t[i] >= '0' && t[i] <= '9' && digits <= kExact; ++i) {
                digits = digits * 10 + std::uint64_t(t[i] - '0');
                fraction = fraction || t[i] != '0';
            }
            const size_t places = i - point;
            // a fraction of zeros only is a whole number, read below
            if (i == n && fraction && places <= 22 && digits <= kExact) {
                const double value = (negative ? -double(digits) : double(digits)) / kPow10[places];
                if (dateFormat && value >= 0 && value < 1e9)
                    return dateCell(value, true);
                return CellValue::real(value);
            }
        }
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec == std::errc::result_out_of_range)
        value = (first == '-' ? -1 : 1) * std::numeric_limits<double>::infinity();
    else if (ec != std::errc() || end != t.data() + t.size())
        return asText();
    // integral: no exponent and nothing but zeros after the point
    bool exponent = false;
    // Whether a number is an integer is judged from its spelling, not its value: "3.00" is the
    // integer 3, while "1e3" stays a real.
    qsizetype point = -1;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == 'e' || t[i] == 'E')
            exponent = true;
        else if (t[i] == '.')
            point = static_cast<qsizetype>(i);
    }
    bool zerosAfterPoint = true;
    if (point >= 0) {
        for (size_t i = static_cast<size_t>(point) + 1; i < t.size(); ++i) {
            if (t[i] != '0') {
                zerosAfterPoint = false;
                break;
            }
        }
    }
    const bool integral = !exponent && zerosAfterPoint;
    // A serial spelled "45292.0" counts as whole, so it is written as a date without a time.
    if (dateFormat && value >= 0 && value < 1e9)
        return dateCell(value, !integral);
    if (integral) {
        const std::string_view digits = point >= 0 ? t.substr(0, static_cast<size_t>(point)) : t;
        qint64 whole = 0;
        // With nothing before the point, as in ".0" or "-.0", there are no digits to parse and the
        // value is zero.
        if (digits == "-" || digits.empty())
            return CellValue::integer(0);
        // Read again from the text instead of converting `value`, as a double would lose digits:
        // 9007199254740993 is past 2^53 and stays exact here. What does not fit in 64 bits falls
        // through to a real.
        const auto [iend, iec] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
        if (iec == std::errc() && iend == digits.data() + digits.size())
            return CellValue::integer(whole);
    }
    return CellValue::real(value);
}

// Brings an ISO text to the layouts used for serial dates: "2024-03-05T00:00:00" becomes
// "2024-03-05", a time other than midnight is kept with milliseconds, and a bare time is written
// without them. A text that does not parse is returned as given, untrimmed.
QString isoDateCellText(const QString& iso)
{
    QString text = iso.trimmed();
    // zone suffixes carry no meaning for wall-clock values
    if (text.endsWith(QLatin1Char('Z')))
        text.chop(1);
    const qsizetype tPos = text.indexOf(QLatin1Char('T'));
    const QDate date = QDate::fromString(tPos < 0 ? text : text.left(tPos), Qt::ISODate);
    if (tPos < 0) {
        if (date.isValid())
            return dateText(date, false);
        const QTime time = QTime::fromString(text, Qt::ISODateWithMs);
        return time.isValid() ? timeText(time.msecsSinceStartOfDay(), false) : iso;
    }
    const QTime time = QTime::fromString(text.mid(tPos + 1), Qt::ISODateWithMs);
    if (!date.isValid() || !time.isValid())
        return iso;
    if (time.msecsSinceStartOfDay() == 0)
        return dateText(date, false);
    return dateTimeText(date, time.msecsSinceStartOfDay());
}

// Replaces each `_xHHHH_` by the UTF-16 unit with that hex code, so "a_x000D_b" gets a carriage
// return between the letters.
QString decodeEscapes(QString text)
{
    qsizetype at = text.indexOf(QLatin1String("_x"));
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (at >= 0) {
        bool ok = at + 6 < text.size() && text[at + 6] == QLatin1Char('_');
        ushort code = 0;
        if (ok)
            code = text.mid(at + 2, 4).toUShort(&ok, 16);
        if (ok) {
            out += QStringView(text).mid(from, at - from);
            out += QChar(code);
            // Skips all seven characters, closing underscore included, so decoded text is not
            // decoded again: "_x005F_x000D_" gives the literal "_x000D_".
            from = at + 7;
            at = text.indexOf(QLatin1String("_x"), from);
        } else {
            // Moves on by one character only, as a real escape may start inside the failed one.
            // `from` stays, so the skipped text is copied later.
            at = text.indexOf(QLatin1String("_x"), at + 1);
        }
    }
    out += QStringView(text).mid(from);
    return out;
}

// Reads letters then digits into zero-based indexes: "AA10" gives column 1 * 26 + 1 - 1 = 26 and
// row 9. "$" signs, a missing part and row 0 are refused, and the outputs are set only on success.
// Oversized parts are capped and still return true, so the result says nothing about the sheet's
// limits.
bool parseCellReference(std::string_view ref, int& row, int& column)
{
    size_t i = 0;
    qint64 col = 0;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        const char c = static_cast<char>(ref[i] & ~0x20);
        col = col * 26 + (c - 'A' + 1);
        if (col > 1'000'000)
            col = 1'000'000; // far out anyway; keeps the count bounded
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    qint64 r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9')
            return false;
        r = r * 10 + (ref[i] - '0');
        if (r > 100'000'000)
            r = 100'000'000;
    }
    if (r == 0)
        return false;
    row = static_cast<int>(r - 1);
    column = static_cast<int>(col - 1);
    return true;
}

// Returns the index of the closing quote, or the formula's size when there is none. A doubled
// quote is an escaped one and is stepped over: for `"a""b"` from 0 the result is 5.
qsizetype quotedEnd(const QString& formula, qsizetype start)
{
    const QChar quote = formula[start];
    const qsizetype n = formula.size();
    qsizetype end = start + 1;
    while (end < n) {
        if (formula[end] == quote) {
            if (end + 1 < n && formula[end + 1] == quote) {
                end += 2;
                continue;
            }
            break;
        }
        ++end;
    }
    return end;
}

// Rewrites the relative parts of each cell reference and copies the rest. Shifting "A$1+B2" by one
// row and one column gives "B$1+C3": the "$" holds row 1 in place.
QString shiftFormula(const QString& formula, int rowOffset, int columnOffset)
{
    if (rowOffset == 0 && columnOffset == 0)
        return formula;
    QString out;
    const qsizetype n = formula.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = formula[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = quotedEnd(formula, i);
            out += QStringView(formula).mid(i, end + 1 - i);
            i = end + 1;
            continue;
        }
        // A letter right after a word character is the middle of something else, such as the "E5"
        // in the number "1E5", and must not be shifted.
        const bool boundary = i == 0
                              || !(isLetter(formula[i - 1]) || isDigit(formula[i - 1]) || formula[i - 1] == QLatin1Char('_')
                                   || formula[i - 1] == QLatin1Char('.'));
        if (boundary && (c == QLatin1Char('$') || isLetter(c))) {
            qsizetype j = i;
            const bool colAbs = formula[j] == QLatin1Char('$');
            if (colAbs)
                ++j;
            const qsizetype colStart = j;
            while (j < n && isLetter(formula[j]) && j - colStart < 3)
                ++j;
            const qsizetype colEnd = j;
            bool rowAbs = false;
            if (j < n && formula[j] == QLatin1Char('$')) {
                rowAbs = true;
                ++j;
            }
            const qsizetype rowStart = j;
            while (j < n && isDigit(formula[j]))
                ++j;
            // What follows decides too: in "LOG10(" the word is a function name and in "AB1!" a
            // sheet name, though both look like references.
            const bool followOk = j >= n
                                  || !(isLetter(formula[j]) || isDigit(formula[j]) || formula[j] == QLatin1Char('_')
                                       || formula[j] == QLatin1Char('(') || formula[j] == QLatin1Char('!'));
            if (colEnd > colStart && j > rowStart && followOk) {
                qint64 col = 0;
                for (qsizetype k = colStart; k < colEnd; ++k)
                    col = col * 26 + (formula[k].toUpper().unicode() - 'A' + 1);
                qint64 row = QStringView(formula).mid(rowStart, j - rowStart).toLongLong();
                if (!colAbs)
                    col += columnOffset;
                if (!rowAbs)
                    row += rowOffset;
                // A reference that would land above row 1 or left of column A is not rewritten and
                // is copied as it stands.
                if (col >= 1 && row >= 1) {
                    QString letters;
                    // Column letters have no zero digit, hence the k - 1: 26 gives "Z" and stops,
                    // 27 gives "A" and then "A" again, so "AA".
                    for (qint64 k = col; k > 0; k = (k - 1) / 26)
                        letters.prepend(QChar(static_cast<ushort>('A' + (k - 1) % 26)));
                    out += (colAbs ? QStringLiteral("$") : QString()) + letters + (rowAbs ? QStringLiteral("$") : QString())
                           + QString::number(row);
                    i = j;
                    continue;
                }
            }
            // not a reference: copy the whole word so its tail is not taken for one
            qsizetype w = i + (colAbs ? 1 : 0);
            while (w < n && (isLetter(formula[w]) || isDigit(formula[w]) || formula[w] == QLatin1Char('_')
                             || formula[w] == QLatin1Char('.')))
                ++w;
            out += QStringView(formula).mid(i, std::max<qsizetype>(w - i, 1));
            i = std::max<qsizetype>(w, i + 1);
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace vorda::xlsx
