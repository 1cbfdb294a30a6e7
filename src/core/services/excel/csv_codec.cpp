#include "core/services/excel/csv_codec.h"

#include <array>

#include <QStringView>

namespace vorda::csv {

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr char16_t kReplacement = 0xFFFD;

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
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

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Index just past the line break that starts at `i` (CR LF counts as one).
qsizetype skipLineBreak(QStringView text, qsizetype i)
{
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        return i + 2;
    return i + 1;
}

QString detectDelimiter(QStringView text)
{
    static const std::array<QChar, 4> candidates = {u',', u';', u'\t', u'|'};

    std::array<bool, 4> present = {false, false, false, false};
    int found = 0;
    for (qsizetype i = 0; i < text.size() && found < 4; ++i) {
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            if (!present[c] && text[i] == candidates[c]) {
                present[c] = true;
                ++found;
            }
        }
    }
    if (found == 0)
        return QStringLiteral(",");

    // The first ten lines, split at CR LF, CR or LF, quotes not considered.
    std::array<int, 4> score = {0, 0, 0, 0};
    std::array<int, 4> previous = {-1, -1, -1, -1};
    qsizetype pos = 0;
    for (int line = 0; line < 10 && pos <= text.size(); ++line) {
        std::array<int, 4> count = {0, 0, 0, 0};
        qsizetype i = pos;
        while (i < text.size() && !isLineBreak(text[i])) {
            for (std::size_t c = 0; c < candidates.size(); ++c)
                if (text[i] == candidates[c])
                    ++count[c];
            ++i;
        }
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            if (count[c] == 0)
                continue;
            score[c] += count[c];
            if (count[c] == previous[c])
                score[c] += 2;
            previous[c] = count[c];
        }
        if (i >= text.size())
            break;
        pos = skipLineBreak(text, i);
    }

    int best = -1;
    std::size_t winner = 0;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (present[c] && score[c] > best) {
            best = score[c];
            winner = c;
        }
    }
    return QString(candidates[winner]);
}

QList<Row> readWithDelimiter(QStringView text, const QString& delimiter)
{
    QList<Row> records;
    const qsizetype size = text.size();
    const qsizetype delimiterLength = delimiter.size();
    const QChar firstDelimiterChar = delimiter.at(0);
    auto delimiterAt = [&](qsizetype i) {
        if (i >= size || text[i] != firstDelimiterChar)
            return false;
        return delimiterLength == 1 || text.sliced(i).startsWith(delimiter);
    };

    Row record;
    bool recordHasText = false;
    qsizetype i = 0;
    if (size == 0)
        return records;
    for (;;) {
        QString field;
        if (i < size && text[i] == u'"') {
            ++i;
            qsizetype segment = i;
            for (;;) {
                if (i >= size) {
                    // An unbalanced quote: the field runs to the end of the text.
                    field.append(text.sliced(segment, i - segment));
                    break;
                }
                if (text[i] != u'"') {
                    ++i;
                    continue;
                }
                field.append(text.sliced(segment, i - segment));
                if (i + 1 < size && text[i + 1] == u'"') {
                    field.append(u'"');
                    i += 2;
                } else if (i + 1 >= size || isLineBreak(text[i + 1]) || delimiterAt(i + 1)) {
                    ++i;
                    break;
                } else {
                    field.append(u'"');
                    ++i;
                }
                segment = i;
            }
        } else {
            const qsizetype start = i;
            while (i < size && !isLineBreak(text[i]) && !delimiterAt(i))
                ++i;
            field = text.sliced(start, i - start).toString();
        }

        if (!field.isEmpty())
            recordHasText = true;
        record.append(CellValue::text(std::move(field)));

        if (i < size && delimiterAt(i)) {
            i += delimiterLength;
            continue;
        }
        // End of the record: a line break or the end of the text.
        if (recordHasText)
            records.append(std::move(record));
        record = Row();
        recordHasText = false;
        if (i >= size)
            break;
        i = skipLineBreak(text, i);
        if (i >= size)
            break;
    }
    return records;
}

bool allBlank(const Row& row)
{
    for (const CellValue& cell : row)
        if (!cell.isBlank())
            return false;
    return true;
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

} // namespace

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

QList<Row> readRecords(const QString& input)
{
    QStringView text(input);
    if (text.isEmpty())
        return {};
    if (text.front() == QChar(kByteOrderMark))
        text = text.sliced(1);
    if (text.isEmpty())
        return {};

    if (text.startsWith(u"sep=")) {
        qsizetype lineBreak = 4;
        while (lineBreak < text.size() && !isLineBreak(text[lineBreak]))
            ++lineBreak;
        if (lineBreak < text.size()) {
            const QStringView raw = text.sliced(4, lineBreak - 4);
            QString delimiter = raw.trimmed().toString();
            // Trimming would swallow a tab delimiter; "sep=<TAB>" means tab.
            if (delimiter.isEmpty() && raw == u"\t")
                delimiter = QStringLiteral("\t");
            if (!delimiter.isEmpty())
                return readWithDelimiter(text.sliced(skipLineBreak(text, lineBreak)), delimiter);
        }
    }
    return readWithDelimiter(text, detectDelimiter(text));
}

TableData parseCsv(const QString& text, int headerIndex, const QString& name, const QString& sourcePath)
{
    TableData table;
    table.name = name;
    table.sourcePath = sourcePath;

    const QList<Row> records = readRecords(text);
    if (records.isEmpty())
        return table;
    const qsizetype header = (headerIndex < 0 || headerIndex >= records.size()) ? 0 : headerIndex;

    QStringList headers;
    headers.reserve(records[header].size());
    for (const CellValue& cell : records[header])
        headers.append(cell.toText().trimmed());
    table.headers = std::move(headers);

    QList<Row> rows;
    rows.reserve(records.size() - header - 1);
    for (qsizetype r = header + 1; r < records.size(); ++r)
        if (!allBlank(records[r]))
            rows.append(records[r]);
    table.rows = std::move(rows);
    return table;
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
