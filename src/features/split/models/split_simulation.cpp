/*
 * Computes what the split page shows before a split runs: row colours, percentages, file counts
 * and the chunk size typed by the user. The simulation builds a category key for each of the first
 * rows, looks up its position among the known categories and turns that into a palette colour.
 * Arithmetic is done on integers, and the functions read their arguments without changing the
 * state they are given.
 */
#include "features/split/models/split_simulation.h"

#include <algorithm>
#include <limits>

#include <QHash>
#include <QSet>
#include <QStringList>

namespace vorda::split_view {

const std::array<QString, 10>& categoryPalette()
{
    static const std::array<QString, 10> palette = {
        QStringLiteral("E8F4FD"), QStringLiteral("EAF7EA"), QStringLiteral("FEF3C7"), QStringLiteral("F3E8FF"),
        QStringLiteral("FCE7F3"), QStringLiteral("E0F2FE"), QStringLiteral("FFEDD5"), QStringLiteral("EDE9FE"),
        QStringLiteral("ECFDF5"), QStringLiteral("FEF9C3")};
    return palette;
}

QString paletteColor(qsizetype position)
{
    // The position must not be negative, as % keeps the sign; 12 gives colour 2.
    return categoryPalette()[std::size_t(position % 10)];
}

namespace {

// The category name a row gets, formed as the split engine forms it.
QString rowKey(const Row& row, int primary, int secondary, const SplitConfig& config)
{
    // A column index of -1 or one past the end of a short row counts as an empty value.
    QString key = primary >= 0 && primary < row.size() ? row.at(primary).toText().trimmed() : QString();
    if (secondary >= 0 && secondary < row.size()) {
        const QString second = row.at(secondary).toText().trimmed();
        // "A" and "B" give "A_B"; an empty second value leaves "A", and an empty first one leaves
        // "B" without the underscore.
        if (!second.isEmpty())
            key = key.isEmpty() ? second : key + QLatin1Char('_') + second;
    }
    if (key.isEmpty() && config.handleEmptyAsGroup)
        key = config.emptyGroupLabel;
    // With grouping off the key may still be empty here; such rows share one colour like those of
    // another key.
    return key;
}

} // namespace

std::optional<TableData> generateSplitSimulationTableData(const SplitState& state, int chunkSize)
{
    if (!state.currentTableData || state.currentTableData->headers.isEmpty())
        return std::nullopt;
    const TableData& table = *state.currentTableData;
    const SplitConfig& config = state.config;
    const int n = int(std::min<qsizetype>(table.rowCount(), kSimulatedRows));
    HexColorMap colors;
    if (config.mode == SplitMode::byRowCount) {
        const int chunk = chunkSize < 1 ? 1000 : chunkSize;
        // Integer division makes the blocks: with a chunk of 5, rows 0 to 4 take colour 0 and rows
        // 5 to 9 colour 1.
        for (int i = 0; i < n; ++i)
            colors.insert(i, paletteColor(i / chunk));
    } else {
        // Only the keys of the coloured rows are needed, so the full list is not hashed.
        QHash<QString, qsizetype> indexOf;
        QSet<QString> wanted;
        // A column name missing from the headers gives -1, which rowKey reads as empty.
        const int primary = int(table.headers.indexOf(config.splitColumnName));
        const int secondary = config.secondarySplitColumnName && !config.secondarySplitColumnName->isEmpty()
            ? int(table.headers.indexOf(*config.secondarySplitColumnName))
            : -1;
        QStringList keys;
        for (int i = 0; i < n; ++i) {
            keys.append(rowKey(table.rows.at(i), primary, secondary, config));
            wanted.insert(keys.last());
        }
        // The scan stops once every wanted key has a position, which spares a long category list.
        // If a name occurs twice, its first position counts.
        for (qsizetype k = 0; k < state.categories.size() && indexOf.size() < wanted.size(); ++k) {
            const QString& name = state.categories.at(k).categoryName;
            if (wanted.contains(name) && !indexOf.contains(name))
                indexOf.insert(name, k % 10);
        }
        // Keys of no category take the next colour, as if appended to the map.
        qsizetype mapSize = state.categories.size();
        for (int i = 0; i < n; ++i) {
            auto it = indexOf.find(keys.at(i));
            // The new key is stored, so its later rows get the same colour. With 12 categories the
            // first unknown key takes 12 % 10 = 2 and the next one 3.
            if (it == indexOf.end())
                it = indexOf.insert(keys.at(i), mapSize++ % 10);
            colors.insert(i, paletteColor(*it));
        }
    }
    // The colours go on a copy of the table; the one held by the state keeps its own.
    return table.copyWith({.rowHexColors = colors});
}

QString categoryShare(qsizetype rows, qsizetype total)
{
    if (total <= 0)
        return QStringLiteral("0.0");
    // Adding half the divisor rounds halves up without floating point. For 1 of 16, (2000 + 16) /
    // 32 = 63, shown as "6.3".
    const qint64 tenths = (qint64(rows) * 2000 + qint64(total)) / (qint64(total) * 2);
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

qint64 estimatedFiles(qint64 rows, int rowsPerChunk)
{
    const qint64 n = rowsPerChunk < 1 ? 1000 : rowsPerChunk;
    // Adding n - 1 rounds up: 2001 rows at 1000 give 3000 / 1000 = 3 files.
    return rows <= 0 ? 0 : (rows + n - 1) / n;
}

std::optional<qint64> wholeNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype at = 0;
    const bool negative = t.front() == u'-';
    if (t.front() == u'-' || t.front() == u'+')
        at = 1;
    // A sign with no digit after it is not a number.
    if (at == t.size())
        return std::nullopt;
    qint64 value = 0;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    for (; at < t.size(); ++at) {
        const QChar c = t.at(at);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // The test comes before the multiplication, so the product cannot overflow. Once at the
        // maximum the value stays there, but the loop goes on so that a later non-digit still
        // rejects the text.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    // The lowest result is -kMax, so the negation cannot overflow.
    return negative ? -value : value;
}

int previewChunkSize(const QString& fieldText, int rowsPerChunk)
{
    const std::optional<qint64> typed = wholeNumber(fieldText);
    // The value is capped before narrowing: "3000000000" gives 2147483647, while "0", "-5" and
    // "abc" fall back to rowsPerChunk.
    if (typed && *typed >= 1)
        return int(std::min<qint64>(*typed, std::numeric_limits<int>::max()));
    return rowsPerChunk;
}

} // namespace vorda::split_view
