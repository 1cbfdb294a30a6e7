/*
 * Picks which of a table's first rows holds its column headings. The two public overloads turn up
 * to sixteen rows into trimmed labels, and both pass them to detect, so raw and typed rows are
 * judged alike. There each row is reduced to counts of filled, distinct and numeric labels; the
 * counts give a score, and the best row with at least two labels becomes the header. The result
 * carries one-based row numbers, a confidence from 0 to 100 and a reason in Indonesian. No state
 * is kept between calls.
 */
#include "core/services/excel/header_detection.h"

#include <algorithm>
#include <optional>

#include <QSet>
#include <QString>
#include <QStringList>

#include "core/services/excel_service.h"

namespace vorda {

namespace header_detection {

namespace {

// ASCII digits only; QChar::isDigit would also take the decimal digits of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

bool isNumericLabel(QStringView label)
{
    // Commas go wherever they stand, so "1,234.5" and "1,2,3" are both read as plain numbers.
    QString text;
    text.reserve(label.size());
    for (QChar c : label)
        if (c != u',')
            text.append(c);

    qsizetype i = 0;
    const qsizetype size = text.size();
    if (i < size && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const QStringView rest = QStringView(text).sliced(i);
    if (rest == u"NaN" || rest == u"Infinity")
        return true;

    qsizetype digits = 0;
    while (i < size && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < size && text[i] == u'.') {
        ++i;
        while (i < size && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // Refuses an empty label, a lone sign and a lone point, while "5." and ".5" pass with one
    // digit each.
    if (digits == 0)
        return false;
    if (i < size && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < size && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < size && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    // Anything left over makes the label text: "12%" stops at the percent sign and "2024-01" at
    // the hyphen.
    return i == size;
}

} // namespace header_detection

namespace {

// Fifteen rows are scored; the last of them looks at the sixteenth.
constexpr qsizetype kRowsScored = 15;
constexpr qsizetype kRowsLookedAt = kRowsScored + 1;

// A row's labels: std::nullopt for an absent value, else the text form trimmed.
using Labels = QList<std::optional<QString>>;

struct RowStats {
    int labels = 0;   // n: non-blank labels
    int distinct = 0; // d: distinct non-blank labels, lower-cased
    int numeric = 0;  // m: numeric labels
};

RowStats statsOf(const Labels& row)
{
    RowStats stats;
    QSet<QString> seen;
    for (const std::optional<QString>& label : row) {
        if (!label || label->isEmpty())
            continue;
        ++stats.labels;
        // Lower-cased, so "Name" and "NAME" count as two labels but one distinct.
        seen.insert(label->toLower());
        if (header_detection::isNumericLabel(*label))
            ++stats.numeric;
    }
    stats.distinct = static_cast<int>(seen.size());
    return stats;
}

QStringList headerTexts(const Labels& row)
{
    QStringList texts;
    texts.reserve(row.size());
    for (const std::optional<QString>& label : row)
        texts.append(label.value_or(QString()));
    return texts;
}

HeaderDetectionResult detect(const QList<Labels>& rows)
{
    if (rows.isEmpty())
        return HeaderDetectionResult::fallback();

    const int examined = static_cast<int>(std::min(rows.size(), kRowsScored));
    // One row more than is scored, because the score of a row also depends on the row below it.
    const int statted = static_cast<int>(std::min<qsizetype>(rows.size(), examined + 1));
    QList<RowStats> stats;
    stats.reserve(statted);
    for (int i = 0; i < statted; ++i)
        stats.append(statsOf(rows[i]));

    // Starting at -1 means a row scoring below zero is never chosen, even with two or more labels.
    int bestScore = -1;
    int headerRow = 1;
    QStringList headers;
    int firstRowScore = 0;
    bool found = false;

    for (int i = 0; i < examined; ++i) {
        const RowStats& row = stats[i];
        if (row.labels == 0)
            continue;
        // A distinct text label adds 25 and a distinct numeric one only 2. Take the rows "Report";
        // "Name", "Qty"; "A", "5". The first gets 25 - 40 + 3 = -12, the second 50 + 15 + 2 = 67,
        // the third 50 - 23 + 1 = 28, so row 2 is the header with confidence 67.
        int score = 15 * row.labels + 10 * row.distinct - 23 * row.numeric;
        const bool hasNext = i + 1 < statted;
        if (hasNext) {
            const RowStats& next = stats[i + 1];
            if (row.labels == 1 && next.labels > 1)
                score -= 40; // a lone title above a row of labels
            if (next.numeric > 0)
                score += 15; // labels above data
        }
        score += examined - i; // the earlier of two near-equal rows wins
        if (i == 0)
            firstRowScore = score;
        if (score > bestScore && row.labels >= 2) {
            bestScore = score;
            headerRow = i + 1;
            headers = headerTexts(rows[i]);
            found = true;
        }
    }

    // No row had two labels and a score of zero or more, so the first row is taken with a middling
    // confidence.
    if (!found) {
        headers = headerTexts(rows[0]);
        bestScore = 50;
        headerRow = 1;
    }

    HeaderDetectionResult result;
    result.headerRow = headerRow;
    // Row 1 also passes as a header when another row won by no more than 15 points and row 1
    // itself scored at least 35. A blank first row keeps the score 0 and fails here.
    result.isRow1Valid = headerRow == 1 || (firstRowScore >= 35 && firstRowScore >= bestScore - 15);
    if (headerRow == 1) {
        const auto filled = std::count_if(headers.cbegin(), headers.cend(), [](const QString& h) { return !h.isEmpty(); });
        result.reason = QStringLiteral("Baris 1 memiliki ") + QString::number(filled) + QStringLiteral(" label kolom yang valid.");
    } else {
        result.reason = QStringLiteral("Baris 1 terindikasi sebagai judul/banner. Baris ") + QString::number(headerRow)
            + QStringLiteral(" terdeteksi memiliki label kolom terlengkap.");
    }
    result.headers = std::move(headers);
    // Four distinct text labels already reach 100 before the bonuses, so wide headers are capped.
    result.confidence = std::clamp(bestScore, 0, 100);
    return result;
}

} // namespace

HeaderDetectionResult ExcelService::detectHeaderRowFromRows(const QList<RawRow>& rows)
{
    QList<Labels> labels;
    labels.reserve(std::min(rows.size(), kRowsLookedAt));
    for (const RawRow& row : rows.first(std::min(rows.size(), kRowsLookedAt))) {
        Labels line;
        line.reserve(row.size());
        // An absent value and an empty text are both left out of the counts, and both become an
        // empty header text.
        for (const std::optional<CellValue>& value : row)
            line.append(value ? std::optional<QString>(value->toText().trimmed()) : std::nullopt);
        labels.append(std::move(line));
    }
    return detect(labels);
}

HeaderDetectionResult ExcelService::detectHeaderRowFromRows(const QList<Row>& rows)
{
    QList<Labels> labels;
    labels.reserve(std::min(rows.size(), kRowsLookedAt));
    for (const Row& row : rows.first(std::min(rows.size(), kRowsLookedAt))) {
        Labels line;
        line.reserve(row.size());
        for (const CellValue& value : row)
            line.append(value.toText().trimmed());
        labels.append(std::move(line));
    }
    return detect(labels);
}

} // namespace vorda
