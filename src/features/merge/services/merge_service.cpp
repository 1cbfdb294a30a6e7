#include "features/merge/services/merge_service.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include "core/services/excel/memory_budget.h"
#include "core/utils/parallel_for.h"
#include "core/utils/row_identity.h"
#include "features/merge/services/join_key_index.h"

namespace vorda {

namespace {

QString lowerTrimmed(const QString& text)
{
    return text.trimmed().toLower();
}

// Lower-cased trimmed header to its position; where two headers share that
// form the later one counts.
QHash<QString, int> laterHeaderLookup(const QStringList& headers)
{
    QHash<QString, int> lookup;
    lookup.reserve(headers.size());
    for (int i = 0; i < headers.size(); ++i)
        lookup.insert(lowerTrimmed(headers.at(i)), i);
    return lookup;
}

// For each key column, the later result column whose trimmed lower-cased
// header equals the key's (-1 when none).
std::vector<int> resolveKeyColumns(const QStringList& headers, const QStringList& keyColumns)
{
    const QHash<QString, int> lookup = laterHeaderLookup(headers);
    std::vector<int> indices;
    indices.reserve(std::size_t(keyColumns.size()));
    for (const QString& key : keyColumns)
        indices.push_back(lookup.value(lowerTrimmed(key), -1));
    return indices;
}

Row keyIdentity(const Row& row, const std::vector<int>& keyIndices)
{
    Row identity;
    identity.reserve(qsizetype(keyIndices.size()));
    for (int index : keyIndices) {
        if (index < 0 || index >= row.size())
            identity.append(CellValue());
        else
            identity.append(CellValue::text(row.at(index).toText().trimmed().toLower()));
    }
    return identity;
}

// The stacking frame shared by the three strategies: audit cells, source
// colours, blank rows, duplicates. gathers[i][c] is the source position in
// table i feeding strategy column c (-1: none).
//
// Result rows are built (and hashed) in stretches of rows on several threads
// first; then one pass in order keeps the first (or last) of every identity,
// so the outcome is that of one pass row by row.
TableData stackTables(const QList<TableData>& tables, const MergeConfig& config, const QStringList& columns,
                      const std::vector<std::vector<int>>& gathers)
{
    QStringList headers;
    if (config.addSourceFileColumn)
        headers.append(config.sourceFileColumnName);
    if (config.addSourceSheetColumn)
        headers.append(config.sourceSheetColumnName);
    const qsizetype auditCount = headers.size();
    headers.append(columns);

    qsizetype total = 0;
    for (const TableData& t : tables)
        total += t.rows.size();

    std::vector<int> keyIndices;
    if (config.removeDuplicates && !config.duplicateKeyColumns.isEmpty())
        keyIndices = resolveKeyColumns(headers, config.duplicateKeyColumns);
    const bool wholeRow = config.removeDuplicates && keyIndices.empty();
    const bool keepLast = config.keepDuplicateRule == QLatin1String("last");
    const QStringList& palette = MergeService::rowPalette();
    const qsizetype width = headers.size();

    struct Stretch {
        qsizetype table = 0;
        qsizetype first = 0;
        qsizetype end = 0;
        std::vector<Row> rows;           // the result rows of its kept source rows, in order
        std::vector<Row> identities;     // their key cells, when key columns name the identity
        std::vector<std::size_t> hashes; // the rowValuesHash of each identity (the whole row or its key cells)
    };
    constexpr qsizetype kStretchRows = 16384;
    std::vector<Stretch> stretches;
    for (qsizetype t = 0; t < tables.size(); ++t) {
        const qsizetype rowCount = tables.at(t).rows.size();
        for (qsizetype first = 0; first < rowCount; first += kStretchRows)
            stretches.push_back(Stretch{t, first, std::min(rowCount, first + kStretchRows), {}, {}, {}});
    }
    std::vector<QString> fileNames;
    fileNames.reserve(std::size_t(tables.size()));
    for (const TableData& table : tables)
        fileNames.push_back(table.sourcePath ? QFileInfo(*table.sourcePath).fileName() : QString());

    const auto buildStretch = [&](qsizetype s) {
        Stretch& stretch = stretches[std::size_t(s)];
        const TableData& table = tables.at(stretch.table);
        // Audit texts of their own per stretch: threads never share a count.
        const QString& fileName = fileNames[std::size_t(stretch.table)];
        const CellValue fileCell = CellValue::text(QString(fileName.constData(), fileName.size()));
        const CellValue sheetCell = CellValue::text(QString(table.name.constData(), table.name.size()));
        const std::vector<int>& gather = gathers.at(std::size_t(stretch.table));
        bool straight = auditCount == 0;
        for (std::size_t c = 0; straight && c < gather.size(); ++c)
            straight = gather[c] == int(c);
        stretch.rows.reserve(std::size_t(stretch.end - stretch.first));
        if (config.removeDuplicates)
            stretch.hashes.reserve(std::size_t(stretch.end - stretch.first));
        for (qsizetype r = stretch.first; r < stretch.end; ++r) {
            const Row& source = table.rows.at(r);
            if (config.skipEmptyRows && MergeService::_isRowBlank(source))
                continue;
            Row out;
            if (straight && source.size() == qsizetype(gather.size())) {
                out = source; // shares the source's cells
            } else {
                out.reserve(width);
                if (config.addSourceFileColumn)
                    out.append(fileCell);
                if (config.addSourceSheetColumn)
                    out.append(sheetCell);
                for (int from : gather)
                    out.append(from >= 0 && from < source.size() ? source.at(from) : CellValue());
            }
            if (wholeRow) {
                stretch.hashes.push_back(rowValuesHash(out));
            } else if (config.removeDuplicates) {
                stretch.identities.push_back(keyIdentity(out, keyIndices));
                stretch.hashes.push_back(rowValuesHash(stretch.identities.back()));
            }
            stretch.rows.push_back(std::move(out));
        }
    };
    constexpr qsizetype kParallelRows = 32768;
    const int threads = total >= kParallelRows ? usableCores() : 1;
    parallelFor(qsizetype(stretches.size()), threads, [&](qsizetype s, int) { buildStretch(s); });

    // Duplicates: rows are numbered in result order, and every identity's
    // rows share a hash, so each part of the hash range finds its own
    // duplicates on its own thread, in row order. firstOf[n] is the number of
    // the first row with row n's identity (kFirst: row n is that first row);
    // lastOf[n] of a first row is the last row with its identity.
    constexpr std::uint32_t kFirst = UINT32_MAX;
    std::vector<qsizetype> offsets(stretches.size() + 1, 0);
    for (std::size_t s = 0; s < stretches.size(); ++s)
        offsets[s + 1] = offsets[s] + qsizetype(stretches[s].rows.size());
    const qsizetype numbered = offsets.back();
    std::vector<std::uint32_t> firstOf;
    std::vector<std::uint32_t> lastOf;
    if (config.removeDuplicates) {
        if (numbered >= qsizetype(kFirst))
            throw std::length_error("too many rows to remove duplicates from");
        std::vector<const Row*> identityOf(static_cast<std::size_t>(numbered));
        for (std::size_t s = 0; s < stretches.size(); ++s) {
            const std::vector<Row>& identities = wholeRow ? stretches[s].rows : stretches[s].identities;
            for (std::size_t k = 0; k < identities.size(); ++k)
                identityOf[std::size_t(offsets[s]) + k] = &identities[k];
        }
        firstOf.assign(std::size_t(numbered), kFirst);
        if (keepLast)
            lastOf.assign(std::size_t(numbered), kFirst);
        const int parts = numbered >= kParallelRows ? threads : 1;
        parallelFor(parts, parts, [&](qsizetype part, int) {
            struct Numbered {
                std::size_t hash;
                std::uint32_t n;
            };
            std::vector<Numbered> mine;
            mine.reserve(std::size_t(numbered / parts + numbered / (parts * 8) + 16));
            for (std::size_t s = 0; s < stretches.size(); ++s) {
                const std::vector<std::size_t>& hashes = stretches[s].hashes;
                for (std::size_t k = 0; k < hashes.size(); ++k)
                    if (qsizetype((hashes[k] >> 40) % std::size_t(parts)) == part)
                        mine.push_back({hashes[k], std::uint32_t(offsets[s]) + std::uint32_t(k)});
            }
            RowIndex index;
            index.reserve(mine.size());
            // Slots a few rows ahead are fetched while this one is probed.
            constexpr std::size_t kAhead = 8;
            for (std::size_t i = 0; i < mine.size(); ++i) {
                if (i + kAhead < mine.size())
                    index.prefetch(mine[i + kAhead].hash);
                const std::uint32_t n = mine[i].n;
                const Row& identity = *identityOf[n];
                const qsizetype first = index.findOrInsert(
                    mine[i].hash, qsizetype(n), [&](qsizetype other) { return sameRowValues(*identityOf[std::size_t(other)], identity); });
                if (first >= 0) {
                    firstOf[n] = std::uint32_t(first);
                    if (keepLast)
                        lastOf[std::size_t(first)] = n;
                }
            }
        });
    }

    // The kept rows in order: each stretch knows where its own go, so they
    // move on several threads while one more builds the colours.
    const bool dropsRows = !firstOf.empty();
    std::vector<qsizetype> starts(stretches.size() + 1, 0);
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        qsizetype kept = qsizetype(stretches[s].rows.size());
        if (dropsRows)
            kept = qsizetype(std::count(firstOf.begin() + offsets[s], firstOf.begin() + offsets[s + 1], kFirst));
        starts[s + 1] = starts[s] + kept;
    }
    // The stretch holding row n, and where it is inside it.
    const auto stretchOf = [&](std::size_t n) {
        return std::size_t(std::upper_bound(offsets.begin(), offsets.end(), qsizetype(n)) - offsets.begin()) - 1;
    };
    // Where the last row of an identity takes the first one's place, its
    // colour is that of the last row's table.
    const auto sourceOf = [&](std::size_t s, std::size_t k, std::size_t& at) {
        const std::size_t n = std::size_t(offsets[s]) + k;
        if (keepLast && lastOf[n] != kFirst) {
            at = stretchOf(lastOf[n]);
            return std::size_t(lastOf[n]) - std::size_t(offsets[at]);
        }
        at = s;
        return k;
    };
    const auto isKept = [&](std::size_t s, std::size_t k) {
        return !dropsRows || firstOf[std::size_t(offsets[s]) + k] == kFirst;
    };
    QList<Row> rows;
    rows.resize(starts.back());
    Row* const out = rows.data();
    HexColorMap colors;
    // The colour pass reads no stretch: the others free theirs meanwhile.
    std::vector<qsizetype> tableOf(stretches.size());
    for (std::size_t s = 0; s < stretches.size(); ++s)
        tableOf[s] = stretches[s].table;
    const qsizetype tasks = qsizetype(stretches.size()) + 1;
    parallelFor(tasks, threads, [&](qsizetype task, int) {
        if (task == 0) {
            for (std::size_t s = 0; s < tableOf.size(); ++s) {
                int position = int(starts[s]);
                for (std::size_t k = 0, count = std::size_t(offsets[s + 1] - offsets[s]); k < count; ++k) {
                    if (!isKept(s, k))
                        continue;
                    std::size_t at = s;
                    sourceOf(s, k, at);
                    colors.insert(colors.cend(), position++, palette.at(tableOf[at] % palette.size()));
                }
            }
            return;
        }
        const std::size_t s = std::size_t(task - 1);
        Row* next = out + starts[s];
        for (std::size_t k = 0; k < stretches[s].rows.size(); ++k) {
            if (!isKept(s, k))
                continue;
            std::size_t at = s;
            const std::size_t from = sourceOf(s, k, at);
            *next++ = std::move(stretches[at].rows[from]);
        }
        // What is left of a stretch (its duplicates) is freed here, on the
        // thread; the last row of an identity may still be taken from a later
        // stretch, so with that rule they all wait for the end.
        if (!keepLast)
            stretches[s] = Stretch{};
    });
    if (keepLast)
        parallelFor(qsizetype(stretches.size()), threads, [&](qsizetype s, int) { stretches[std::size_t(s)] = Stretch{}; });
    stretches.clear();

    TableData result(config.targetSheetName, headers, std::move(rows));
    if (!result.rows.isEmpty())
        result.rowHexColors = std::move(colors);
    return result;
}

std::optional<QString> mappedColumn(const ColumnSourceMap& map, const QString& key)
{
    for (const auto& [k, v] : map)
        if (k == key)
            return v;
    return std::nullopt;
}

// Canonical digits of a whole decimal number ("007" -> "7", "-0.0" -> "0"),
// or nothing when the text is not one. Exact for any length: no floating point.
std::optional<QString> canonicalWholeNumber(const QString& text)
{
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    while (p < end && p->isSpace())
        ++p;
    while (end > p && (end - 1)->isSpace())
        --end;
    bool negative = false;
    if (p < end && (*p == QLatin1Char('+') || *p == QLatin1Char('-'))) {
        negative = *p == QLatin1Char('-');
        ++p;
    }
    const auto isAsciiDigit = [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; };
    const QChar* digitsBegin = p;
    while (p < end && isAsciiDigit(*p))
        ++p;
    const QChar* digitsEnd = p;
    if (digitsBegin == digitsEnd)
        return std::nullopt;
    if (p < end && *p == QLatin1Char('.')) {
        ++p;
        const QChar* fractionBegin = p;
        while (p < end && isAsciiDigit(*p)) {
            if (*p != QLatin1Char('0'))
                return std::nullopt; // not whole: stays as written
            ++p;
        }
        if (p == fractionBegin)
            return std::nullopt;
    }
    if (p != end)
        return std::nullopt;
    while (digitsBegin + 1 < digitsEnd && *digitsBegin == QLatin1Char('0'))
        ++digitsBegin;
    QString digits(digitsBegin, digitsEnd - digitsBegin);
    if (negative && digits != QLatin1String("0"))
        digits.prepend(QLatin1Char('-'));
    return digits;
}

} // namespace

const QStringList& MergeService::rowPalette()
{
    static const QStringList palette = {
        QStringLiteral("E8F4FD"), QStringLiteral("EAF7EA"), QStringLiteral("FFF9E6"),
        QStringLiteral("F4ECFB"), QStringLiteral("FDE8EC"), QStringLiteral("E0F7FA"),
    };
    return palette;
}

bool MergeService::_isRowBlank(const Row& row)
{
    return isBlankRow(row);
}

Row MergeService::_computeRowHash(const Row& row, const QStringList& headers, const QStringList& keyColumns)
{
    if (keyColumns.isEmpty())
        return row;
    return keyIdentity(row, resolveKeyColumns(headers, keyColumns));
}

TableData MergeService::generateMergePreview(const MergeConfig& config, const QList<TableData>& tables) const
{
    if (tables.isEmpty())
        return TableData(config.targetSheetName, {}, {});
    if (config.mode == MergeMode::horizontalJoin)
        return _performMerge(tables, config);
    constexpr qsizetype kPreviewRows = 5;
    QList<TableData> cut;
    cut.reserve(tables.size());
    for (const TableData& table : tables) {
        QList<Row> rows;
        for (const Row& row : table.rows) {
            if (rows.size() >= kPreviewRows)
                break;
            if (config.skipEmptyRows && _isRowBlank(row))
                continue;
            rows.append(row);
        }
        cut.append(table.copyWith({.rows = std::move(rows)}));
    }
    return _performMerge(cut, config);
}

TableData MergeService::_performMerge(const QList<TableData>& tables, const MergeConfig& config) const
{
    if (tables.isEmpty())
        return TableData(config.targetSheetName, {}, {});
    if (config.mode == MergeMode::horizontalJoin) {
        if (tables.size() >= 2)
            return _mergeHorizontalJoin(tables.at(0), tables.at(1), config);
        return tables.at(0).copyWith({.name = config.targetSheetName});
    }
    return _mergeAppend(tables, config);
}

TableData MergeService::_mergeAppend(const QList<TableData>& tables, const MergeConfig& config) const
{
    switch (config.strategy) {
    case MergeStrategy::byPosition:
        return _mergeByPosition(tables, config);
    case MergeStrategy::customMapping:
        if (!config.customColumnMappings.isEmpty())
            return _mergeByCustomMapping(tables, config);
        break;
    case MergeStrategy::byHeaderName:
        break;
    }
    return _mergeByHeaderName(tables, config);
}

TableData MergeService::_mergeByHeaderName(const QList<TableData>& tables, const MergeConfig& config) const
{
    QStringList columns;
    QSet<QString> seen;
    for (const TableData& table : tables) {
        for (const QString& header : table.headers) {
            const QString name = header.trimmed();
            if (name.isEmpty() || seen.contains(name))
                continue;
            seen.insert(name);
            columns.append(name);
        }
    }
    QStringList lowerColumns;
    lowerColumns.reserve(columns.size());
    for (const QString& c : columns)
        lowerColumns.append(c.toLower());

    std::vector<std::vector<int>> gathers;
    gathers.reserve(std::size_t(tables.size()));
    for (const TableData& table : tables) {
        const QHash<QString, int> lookup = laterHeaderLookup(table.headers);
        std::vector<int> gather;
        gather.reserve(std::size_t(columns.size()));
        for (const QString& lower : lowerColumns)
            gather.push_back(lookup.value(lower, -1));
        gathers.push_back(std::move(gather));
    }
    return stackTables(tables, config, columns, gathers);
}

TableData MergeService::_mergeByPosition(const QList<TableData>& tables, const MergeConfig& config) const
{
    const TableData* reference = nullptr;
    for (const TableData& table : tables)
        if (!reference || table.headers.size() > reference->headers.size())
            reference = &table;
    QStringList columns;
    if (reference) {
        for (qsizetype k = 0; k < reference->headers.size(); ++k) {
            const QString name = reference->headers.at(k).trimmed();
            columns.append(name.isEmpty() ? QStringLiteral("Column_") + QString::number(k + 1) : name);
        }
    }
    std::vector<int> gather(std::size_t(columns.size()));
    for (std::size_t k = 0; k < gather.size(); ++k)
        gather[k] = int(k);
    const std::vector<std::vector<int>> gathers(std::size_t(tables.size()), gather);
    return stackTables(tables, config, columns, gathers);
}

TableData MergeService::_mergeByCustomMapping(const QList<TableData>& tables, const MergeConfig& config) const
{
    QStringList columns;
    for (const auto& mapping : config.customColumnMappings)
        columns.append(mapping.first);

    std::vector<std::vector<int>> gathers;
    gathers.reserve(std::size_t(tables.size()));
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const TableData& table = tables.at(i);
        const QString position = QString::number(i);
        const QString sourceKey = (table.sourcePath ? *table.sourcePath : position) + QStringLiteral("::") + table.name;
        const QHash<QString, int> lookup = laterHeaderLookup(table.headers);
        std::vector<int> gather;
        gather.reserve(std::size_t(columns.size()));
        for (const auto& [column, sourceMap] : config.customColumnMappings) {
            QString sourceColumn = mappedColumn(sourceMap, sourceKey).value_or(mappedColumn(sourceMap, position).value_or(column));
            gather.push_back(lookup.value(lowerTrimmed(sourceColumn), -1));
        }
        gathers.push_back(std::move(gather));
    }
    return stackTables(tables, config, columns, gathers);
}

int MergeService::_findHeaderIndex(const QStringList& headers, const QString& name)
{
    const QString wanted = lowerTrimmed(name);
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < headers.size(); ++i)
        if (lowerTrimmed(headers.at(i)) == wanted)
            return i;
    return -1;
}

QString MergeService::_normalizeKey(const CellValue& cell, const HorizontalJoinConfig& config)
{
    switch (cell.kind()) {
    case CellValue::Kind::Empty:
        return {};
    case CellValue::Kind::Integer:
        return QString::number(cell.integerValue()); // already canonical
    default:
        break;
    }
    QString text = cell.toText();
    if (config.trimWhitespace)
        text = text.trimmed();
    if (std::optional<QString> number = canonicalWholeNumber(text))
        return *number;
    if (config.matchCaseInsensitive)
        text = text.toLower();
    return text;
}

namespace {

bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= 0x09 && c <= 0x0D);
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The key of an all-ASCII text appended to `out`, as canonicalWholeNumber and
// the case and trim switches would give it; false for any other text.
bool appendAsciiKey(const char16_t* begin, const char16_t* end, const HorizontalJoinConfig& config, std::u16string& out)
{
    char16_t seen = 0;
    for (const char16_t* p = begin; p < end; ++p)
        seen |= *p;
    if (seen >= 0x80)
        return false;
    if (config.trimWhitespace) {
        while (begin < end && isAsciiSpace(*begin))
            ++begin;
        while (end > begin && isAsciiSpace(end[-1]))
            --end;
    }

    // Whole decimal numbers, spaces around them ignored either way.
    const char16_t* p = begin;
    const char16_t* last = end;
    while (p < last && isAsciiSpace(*p))
        ++p;
    while (last > p && isAsciiSpace(last[-1]))
        --last;
    if (p < last && (isAsciiDigit(*p) || *p == u'+' || *p == u'-')) {
        const bool negative = *p == u'-';
        if (!isAsciiDigit(*p))
            ++p;
        const char16_t* digits = p;
        while (p < last && isAsciiDigit(*p))
            ++p;
        const char16_t* digitsEnd = p;
        bool whole = digits < digitsEnd;
        if (whole && p < last && *p == u'.') {
            const char16_t* fraction = ++p;
            while (p < last && *p == u'0')
                ++p;
            whole = p > fraction;
        }
        if (whole && p == last) {
            while (digits + 1 < digitsEnd && *digits == u'0')
                ++digits;
            if (negative && !(digitsEnd - digits == 1 && *digits == u'0'))
                out.push_back(u'-');
            out.append(digits, digitsEnd);
            return true;
        }
    }

    const std::size_t at = out.size();
    out.append(begin, end);
    if (config.matchCaseInsensitive)
        for (auto c = out.begin() + std::ptrdiff_t(at); c != out.end(); ++c)
            if (*c >= u'A' && *c <= u'Z')
                *c = char16_t(*c + (u'a' - u'A'));
    return true;
}

// MergeService::_normalizeKey's code units appended to `out`; integers and
// ASCII texts allocate nothing once `out` has grown.
void appendNormalizedKey(const CellValue& cell, const HorizontalJoinConfig& config, std::u16string& out)
{
    switch (cell.kind()) {
    case CellValue::Kind::Empty:
        return;
    case CellValue::Kind::Integer: {
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, cell.integerValue());
        out.append(digits, end);
        return;
    }
    case CellValue::Kind::Text:
    case CellValue::Kind::RichText: {
        const QString& text = cell.textValue();
        const char16_t* begin = reinterpret_cast<const char16_t*>(text.utf16());
        if (appendAsciiKey(begin, begin + text.size(), config, out))
            return;
        break;
    }
    default:
        break;
    }
    const QString key = MergeService::_normalizeKey(cell, config);
    out.append(reinterpret_cast<const char16_t*>(key.utf16()), std::size_t(key.size()));
}

} // namespace

// The code units of MergeService::_normalizeKey, written into `out`: plain
// ASCII texts and integers take a path that allocates nothing.
void MergeService::normalizedKeyInto(const CellValue& cell, const HorizontalJoinConfig& config, std::u16string& out)
{
    out.clear();
    appendNormalizedKey(cell, config, out);
}

TableData MergeService::_mergeHorizontalJoin(const TableData& sheet1, const TableData& sheet2, const MergeConfig& config) const
{
    const HorizontalJoinConfig& join = config.joinConfig;
    QString keyName1 = join.primaryKey1.trimmed();
    int key1 = _findHeaderIndex(sheet1.headers, keyName1);
    if (key1 < 0 && !sheet1.headers.isEmpty()) {
        key1 = 0;
        keyName1 = sheet1.headers.at(0);
    }
    int key2 = _findHeaderIndex(sheet2.headers, join.primaryKey2.trimmed());
    if (key2 < 0 && !sheet2.headers.isEmpty()) {
        key2 = _findHeaderIndex(sheet2.headers, keyName1);
        if (key2 < 0)
            key2 = 0;
    }
    if (key1 < 0 || key2 < 0)
        return sheet1.copyWith({.name = config.targetSheetName});

    QStringList selection = join.selectedColumnsFromSheet2;
    if (selection.isEmpty()) {
        const QString key2Form = lowerTrimmed(sheet2.headers.at(key2));
        for (const QString& h : sheet2.headers)
            if (lowerTrimmed(h) != key2Form)
                selection.append(h);
        if (selection.isEmpty())
            selection = sheet2.headers;
    }
    QSet<QString> sheet1Forms;
    for (const QString& h : sheet1.headers)
        sheet1Forms.insert(lowerTrimmed(h));
    std::vector<int> lookupPositions;
    QStringList lookupHeaders;
    for (const QString& selected : selection) {
        const int at = _findHeaderIndex(sheet2.headers, selected);
        if (at < 0)
            continue;
        lookupPositions.push_back(at);
        lookupHeaders.append(sheet1Forms.contains(lowerTrimmed(selected)) ? selected + join.prefixForDuplicateColumns
                                                                          : selected);
    }

    const JoinType type = join.joinType;
    const bool fullOuter = type == JoinType::fullOuterJoin;
    const bool firstOnly = join.duplicateKeyHandling == QLatin1String("first");
    const bool lastOnly = join.duplicateKeyHandling == QLatin1String("last");
    const bool everyMatch = !firstOnly && !lastOnly;
    const qsizetype width1 = sheet1.headers.size();
    const qsizetype lookupCount = qsizetype(lookupPositions.size());

    // Both sheets' rows go in short pieces handed out to the threads on
    // demand (see joinPieceRows); every pass only reads the sources and the
    // index, and writes its own part of what it builds.
    const int threads = std::max(1, QThread::idealThreadCount());
    const auto pieceRowsOf = [&](qsizetype rows) { return joinPieceRows(rows, threads); };
    const auto piecesOf = [&](qsizetype rows) {
        return std::max<qsizetype>(1, (rows + pieceRowsOf(rows) - 1) / pieceRowsOf(rows));
    };
    const auto threadsFor = [&](qsizetype pieces) { return pieces > 1 ? threads : 1; };

    // Before each piece, its thread's heap is grown ahead of the rows it
    // builds, unless it reaches far enough already. Left to the allocator, a
    // heap grows a page at a time, each step a small-page fault and a change
    // of the memory map, whose lock all the other threads' faults wait on.
    // The calling thread, the one that takes part in both passes (the others
    // are started for each), looks before its index pieces too: a small page
    // faulted where its heap grows by itself would keep that 2 MiB on small
    // pages for the rows it builds after.
    const qint64 rowBytes = 16 * qint64(width1 + lookupCount) + 32;
    const bool growAhead = type != JoinType::antiJoin;
    const qsizetype count1 = sheet1.rows.size();
    const qint64 shareBytes = (count1 / threads + 1) * rowBytes * 5 / 4;
    const auto readyHeap = [&] {
        if (growAhead)
            prepareThreadHeap(shareBytes);
    };

    // Sheet 2 indexed once: each distinct key with its rows in order.
    const Row* const rows1 = sheet1.rows.constData();
    const Row* const rows2 = sheet2.rows.constData();
    const qsizetype count2 = sheet2.rows.size();
    const JoinKeyIndex index = [&] {
        const qsizetype pieces = piecesOf(count2);
        const qsizetype pieceRows = pieceRowsOf(count2);
        std::vector<JoinKey> keys(static_cast<std::size_t>(count2));
        std::vector<std::u16string> store(static_cast<std::size_t>(pieces));
        parallelFor(pieces, threadsFor(pieces), [&](qsizetype piece, int worker) {
            if (worker == 0)
                readyHeap();
            const qsizetype from = piece * pieceRows;
            const qsizetype to = std::min(count2, from + pieceRows);
            std::u16string& buffer = store[std::size_t(piece)];
            std::vector<std::size_t> ends(std::size_t(to - from));
            for (qsizetype r = from; r < to; ++r) {
                const Row& row = rows2[r];
                if (key2 < row.size())
                    appendNormalizedKey(row.at(key2), join, buffer);
                ends[std::size_t(r - from)] = buffer.size();
            }
            std::size_t start = 0;
            for (qsizetype r = from; r < to; ++r) {
                const std::size_t end = ends[std::size_t(r - from)];
                JoinKey& key = keys[std::size_t(r)];
                key.data = buffer.data() + start;
                key.length = std::uint32_t(end - start);
                key.hash = joinKeyHash(std::u16string_view(key.data, key.length));
                key.item = rows2[r].constData();
                key.itemSize = std::uint32_t(rows2[r].size());
                start = end;
            }
        });
        return JoinKeyIndex(keys, std::move(store), lastOnly, threads);
    }();
    const std::vector<std::uint32_t>& entryOf2 = index.entryOfRow();

    // `lookup`: the cells of the sheet-2 row, `lookupSize` of them.
    const auto joinedRow = [&](const Row& source, const CellValue* lookup, qsizetype lookupSize) {
        Row out;
        out.reserve(width1 + lookupCount);
        for (qsizetype j = 0; j < width1; ++j)
            out.append(j < source.size() ? source.at(j) : CellValue());
        for (int at : lookupPositions)
            out.append(at < lookupSize ? lookup[at] : CellValue());
        return out;
    };

    // Sheet-1 rows [from, to) joined and handed to sink(Row&&) in order; gives
    // their number. `seen` gets the entries met (blank rows too), which the
    // full outer join needs. Rows go in blocks, each step fetching for the
    // whole block what the next step reads (slot, key, sheet-2 cells, texts),
    // so the cache misses of a block overlap; a row's cells are still in cache
    // when its result is built.
    const auto joinStretch = [&](qsizetype from, qsizetype to, const auto& sink, std::vector<std::uint32_t>& seen) {
        constexpr qsizetype kBlock = 16;
        qsizetype produced = 0;
        std::u16string keys;
        std::size_t ends[kBlock];
        std::uint64_t hashes[kBlock];
        std::uint32_t lookups[kBlock]; // sheet-2 row, or kNone
        const CellValue* lookupCells[kBlock];
        qsizetype lookupSizes[kBlock];
        bool skipped[kBlock];
        const bool withLookups = type != JoinType::antiJoin && lookupCount > 0;
        for (qsizetype block = from; block < to; block += kBlock) {
            const qsizetype n = std::min(kBlock, to - block);
            const Row* const sources = rows1 + block;
            keys.clear();
            for (qsizetype i = 0; i < n; ++i) {
                const std::size_t start = keys.size();
                if (key1 < sources[i].size())
                    appendNormalizedKey(sources[i].at(key1), join, keys);
                ends[i] = keys.size();
                if (ends[i] > start) {
                    hashes[i] = joinKeyHash(std::u16string_view(keys).substr(start, ends[i] - start));
                    index.prefetch(hashes[i]);
                }
            }
            std::size_t start = 0;
            for (qsizetype i = 0; i < n; ++i) {
                if (ends[i] > start)
                    index.prefetchKey(hashes[i]);
                start = ends[i];
            }
            start = 0;
            for (qsizetype i = 0; i < n; ++i) {
                std::uint32_t entry = JoinKeyIndex::kNone;
                if (ends[i] > start)
                    entry = index.find(std::u16string_view(keys).substr(start, ends[i] - start), hashes[i]);
                start = ends[i];
                if (fullOuter && entry != JoinKeyIndex::kNone)
                    seen.push_back(entry);
                skipped[i] = config.skipEmptyRows && _isRowBlank(sources[i]);
                lookups[i] = JoinKeyIndex::kNone;
                if (entry != JoinKeyIndex::kNone) {
                    lookups[i] = index.row(entry);
                    lookupCells[i] = static_cast<const CellValue*>(index.item(entry));
                    lookupSizes[i] = index.itemSize(entry);
                    if (withLookups)
                        __builtin_prefetch(lookupCells[i]);
                }
            }
            // Copying a boxed cell writes its shared count.
            for (qsizetype i = 0; i < n; ++i) {
                if (skipped[i])
                    continue;
                for (qsizetype j = 0, w = std::min(width1, sources[i].size()); j < w; ++j)
                    sources[i].at(j).prefetchForCopy();
            }
            if (withLookups) {
                for (qsizetype i = 0; i < n; ++i) {
                    if (skipped[i] || lookups[i] == JoinKeyIndex::kNone)
                        continue;
                    for (int at : lookupPositions)
                        if (at < lookupSizes[i])
                            lookupCells[i][at].prefetchForCopy();
                }
            }
            for (qsizetype i = 0; i < n; ++i) {
                if (skipped[i])
                    continue;
                const Row& source = sources[i];
                const std::uint32_t lookup = lookups[i];
                if (type == JoinType::antiJoin) {
                    if (lookup != JoinKeyIndex::kNone)
                        continue;
                    sink(Row(source)); // shares the source's cells
                } else if (lookup == JoinKeyIndex::kNone) {
                    if (type == JoinType::innerJoin)
                        continue;
                    sink(joinedRow(source, nullptr, 0));
                } else if (!everyMatch) {
                    sink(joinedRow(source, lookupCells[i], lookupSizes[i]));
                } else {
                    for (std::uint32_t r = lookup; r != JoinKeyIndex::kNone; r = index.nextRow(r), ++produced)
                        sink(joinedRow(source, rows2[r].constData(), rows2[r].size()));
                    continue;
                }
                ++produced;
            }
        }
        return produced;
    };

    const qsizetype pieces1 = piecesOf(count1);
    const qsizetype pieceRows1 = pieceRowsOf(count1);
    const auto pieceFrom = [&](qsizetype piece) { return std::min(count1, piece * pieceRows1); };
    std::vector<std::vector<std::uint32_t>> seen(static_cast<std::size_t>(pieces1));
    QList<Row> rows;
    if (!everyMatch) {
        // At most one result row per sheet-1 row: each piece writes straight
        // into its own range of the result, and the gaps are closed after.
        rows.resize(count1);
        Row* const out = rows.data();
        std::vector<qsizetype> produced(static_cast<std::size_t>(pieces1));
        parallelFor(pieces1, threadsFor(pieces1), [&](qsizetype piece, int) {
            readyHeap();
            Row* next = out + pieceFrom(piece);
            produced[std::size_t(piece)] = joinStretch(pieceFrom(piece), pieceFrom(piece + 1),
                                                       [&](Row&& row) { *next++ = std::move(row); }, seen[std::size_t(piece)]);
        });
        qsizetype end = 0;
        for (qsizetype piece = 0; piece < pieces1; ++piece) {
            const qsizetype from = pieceFrom(piece);
            if (from != end)
                std::move(out + from, out + from + produced[std::size_t(piece)], out + end);
            end += produced[std::size_t(piece)];
        }
        rows.resize(end);
    } else {
        std::vector<QList<Row>> parts(static_cast<std::size_t>(pieces1));
        parallelFor(pieces1, threadsFor(pieces1), [&](qsizetype piece, int) {
            readyHeap();
            QList<Row>& part = parts[std::size_t(piece)];
            part.reserve(pieceFrom(piece + 1) - pieceFrom(piece));
            joinStretch(pieceFrom(piece), pieceFrom(piece + 1), [&](Row&& row) { part.append(std::move(row)); },
                        seen[std::size_t(piece)]);
        });
        if (pieces1 == 1) {
            rows = std::move(parts.front());
        } else {
            std::vector<qsizetype> offsets(parts.size() + 1, 0);
            for (std::size_t piece = 0; piece < parts.size(); ++piece)
                offsets[piece + 1] = offsets[piece] + parts[piece].size();
            rows.resize(offsets.back());
            Row* const out = rows.data();
            parallelFor(pieces1, threadsFor(pieces1), [&](qsizetype piece, int) {
                QList<Row>& part = parts[std::size_t(piece)];
                std::move(part.begin(), part.end(), out + offsets[std::size_t(piece)]);
                part = QList<Row>();
            });
        }
    }

    // The full outer join adds the sheet-2 rows whose key no sheet-1 row
    // has (blank rows of sheet 1 count as having theirs).
    std::vector<bool> keyInSheet1;
    qsizetype trailing = 0;
    if (fullOuter) {
        keyInSheet1.assign(index.capacity(), false);
        for (const std::vector<std::uint32_t>& entries : seen)
            for (const std::uint32_t entry : entries)
                keyInSheet1[entry] = true;
        for (const std::uint32_t entry : entryOf2)
            trailing += entry != JoinKeyIndex::kNone && !keyInSheet1[entry];
    }

    if (trailing > 0) {
        rows.reserve(rows.size() + trailing);
        for (qsizetype r = 0; r < count2; ++r) {
            const std::uint32_t entry = entryOf2[std::size_t(r)];
            if (entry == JoinKeyIndex::kNone || keyInSheet1[entry])
                continue;
            const Row& match = rows2[r];
            Row row;
            row.reserve(width1 + lookupCount);
            for (qsizetype j = 0; j < width1; ++j)
                row.append(j == key1 ? CellValue::text(match.at(key2).toText()) : CellValue());
            for (int at : lookupPositions)
                row.append(at < match.size() ? match.at(at) : CellValue());
            rows.append(std::move(row));
        }
    }

    QStringList headers = sheet1.headers;
    std::optional<HexColorMap> columnColors;
    if (type != JoinType::antiJoin) {
        headers.append(lookupHeaders);
        if (lookupCount > 0) {
            HexColorMap colors;
            for (qsizetype j = 0; j < lookupCount; ++j)
                colors.insert(int(width1 + j), lookupColumnColor());
            columnColors = std::move(colors);
        }
    }
    TableData result(config.targetSheetName, headers, std::move(rows));
    result.columnHexColors = std::move(columnColors);
    return result;
}

} // namespace vorda
