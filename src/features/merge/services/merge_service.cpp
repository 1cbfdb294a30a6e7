#include "features/merge/services/merge_service.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include "features/merge/services/row_identity.h"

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

// Runs work(i) for i in [0, count) on up to `threads` threads, the caller's included.
void parallelFor(qsizetype count, int threads, const std::function<void(qsizetype)>& work)
{
    std::atomic<qsizetype> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto loop = [&] {
        for (qsizetype i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                next = count;
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min<qsizetype>(count, threads); ++t) {
        try {
            helpers.emplace_back(loop);
        } catch (const std::system_error&) {
            break;
        }
    }
    loop();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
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
        std::vector<Row> rows;            // the result rows of its kept source rows, in order
        std::vector<std::size_t> hashes;  // their rowValuesHash, when the whole row is the identity
    };
    constexpr qsizetype kStretchRows = 16384;
    std::vector<Stretch> stretches;
    for (qsizetype t = 0; t < tables.size(); ++t) {
        const qsizetype rowCount = tables.at(t).rows.size();
        for (qsizetype first = 0; first < rowCount; first += kStretchRows)
            stretches.push_back(Stretch{t, first, std::min(rowCount, first + kStretchRows), {}, {}});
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
        if (wholeRow)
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
            if (wholeRow)
                stretch.hashes.push_back(rowValuesHash(out));
            stretch.rows.push_back(std::move(out));
        }
    };
    constexpr qsizetype kParallelRows = 32768;
    const int threads = total >= kParallelRows ? std::max(1, QThread::idealThreadCount()) : 1;
    parallelFor(qsizetype(stretches.size()), threads, buildStretch);

    QList<Row> rows;
    rows.reserve(total);
    HexColorMap colors;
    RowIndex index;
    if (config.removeDuplicates)
        index.reserve(std::size_t(total));
    for (Stretch& stretch : stretches) {
        const QString& color = palette.at(stretch.table % palette.size());
        const std::size_t count = stretch.rows.size();
        for (std::size_t k = 0; k < count; ++k) {
            Row& out = stretch.rows[k];
            if (config.removeDuplicates) {
                qsizetype kept = -1;
                if (wholeRow) {
                    // Slots a few rows ahead are fetched while this one is probed.
                    constexpr std::size_t kAhead = 8;
                    if (k + kAhead < count)
                        index.prefetch(stretch.hashes[k + kAhead]);
                    kept = index.findOrInsert(stretch.hashes[k], rows.size(),
                                              [&](qsizetype position) { return sameRowValues(rows.at(position), out); });
                } else {
                    kept = index.findOrInsert(keyIdentity(out, keyIndices), rows.size());
                }
                if (kept >= 0) {
                    if (keepLast) {
                        rows[kept] = std::move(out);
                        colors[int(kept)] = color;
                    }
                    continue;
                }
            }
            colors.insert(colors.cend(), int(rows.size()), color);
            rows.append(std::move(out));
        }
        stretch = Stretch{};
    }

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
    for (const CellValue& cell : row)
        if (!cell.isBlank())
            return false;
    return true;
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

QString keyText(const std::u16string& key)
{
    return QString(reinterpret_cast<const QChar*>(key.data()), qsizetype(key.size()));
}

bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= 0x09 && c <= 0x0D);
}

} // namespace

// The code units of MergeService::_normalizeKey, written into `out`: plain
// ASCII texts and integers take a path that allocates nothing.
void MergeService::normalizedKeyInto(const CellValue& cell, const HorizontalJoinConfig& config, std::u16string& out)
{
    out.clear();
    switch (cell.kind()) {
    case CellValue::Kind::Empty:
        return;
    case CellValue::Kind::Integer: {
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, cell.integerValue());
        out.assign(digits, end);
        return;
    }
    case CellValue::Kind::Text:
    case CellValue::Kind::RichText: {
        const QString& text = cell.textValue();
        const char16_t* begin = reinterpret_cast<const char16_t*>(text.utf16());
        const char16_t* end = begin + text.size();
        if (std::all_of(begin, end, [](char16_t c) { return c < 0x80; })) {
            if (config.trimWhitespace) {
                while (begin < end && isAsciiSpace(*begin))
                    ++begin;
                while (end > begin && isAsciiSpace(end[-1]))
                    --end;
            }
            const QString view = QString::fromRawData(reinterpret_cast<const QChar*>(begin), end - begin);
            if (std::optional<QString> number = canonicalWholeNumber(view)) {
                out.assign(reinterpret_cast<const char16_t*>(number->utf16()), std::size_t(number->size()));
                return;
            }
            out.assign(begin, end);
            if (config.matchCaseInsensitive)
                for (char16_t& c : out)
                    if (c >= u'A' && c <= u'Z')
                        c = char16_t(c + (u'a' - u'A'));
            return;
        }
        break;
    }
    default:
        break;
    }
    const QString key = _normalizeKey(cell, config);
    out.assign(reinterpret_cast<const char16_t*>(key.utf16()), std::size_t(key.size()));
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
    const qsizetype width1 = sheet1.headers.size();
    const qsizetype lookupCount = qsizetype(lookupPositions.size());

    // Sheet 2 indexed once: key -> first and last row, rows of one key chained.
    const qsizetype count2 = sheet2.rows.size();
    std::vector<qsizetype> next(std::size_t(count2), -1);
    std::vector<QString> keys2;
    if (type == JoinType::fullOuterJoin)
        keys2.resize(std::size_t(count2));
    // Keys are compared as code units held once (views into the store), so
    // the probe builds no string per row.
    std::deque<std::u16string> keyStore;
    std::unordered_map<std::u16string_view, std::pair<qsizetype, qsizetype>> index;
    index.reserve(std::size_t(count2));
    std::u16string scratch;
    for (qsizetype r = 0; r < count2; ++r) {
        const Row& row = sheet2.rows.at(r);
        if (key2 >= row.size())
            continue;
        normalizedKeyInto(row.at(key2), join, scratch);
        if (scratch.empty())
            continue;
        auto it = index.find(std::u16string_view(scratch));
        if (it == index.end()) {
            keyStore.push_back(scratch);
            index.emplace(std::u16string_view(keyStore.back()), std::pair<qsizetype, qsizetype>{r, r});
        } else {
            next[std::size_t(it->second.second)] = r;
            it->second.second = r;
        }
        if (type == JoinType::fullOuterJoin)
            keys2[std::size_t(r)] = keyText(scratch);
    }

    const auto appendLookups = [&](Row& out, const Row* match) {
        for (int at : lookupPositions)
            out.append(match && at < match->size() ? match->at(at) : CellValue());
    };
    const auto joinedRow = [&](const Row& source, const Row* match) {
        Row out;
        out.reserve(width1 + lookupCount);
        for (qsizetype j = 0; j < width1; ++j)
            out.append(j < source.size() ? source.at(j) : CellValue());
        appendLookups(out, match);
        return out;
    };

    QSet<QString> sheet1Keys;
    const bool firstOnly = join.duplicateKeyHandling == QLatin1String("first");
    const bool lastOnly = join.duplicateKeyHandling == QLatin1String("last");
    // Rows [from, to) of sheet 1 joined, in order.
    const auto probe = [&](qsizetype from, qsizetype to, QList<Row>& rows) {
        std::u16string key;
        for (qsizetype s = from; s < to; ++s) {
            const Row& source = sheet1.rows.at(s);
            if (key1 < source.size())
                normalizedKeyInto(source.at(key1), join, key);
            else
                key.clear();
            if (type == JoinType::fullOuterJoin)
                sheet1Keys.insert(keyText(key));
            if (config.skipEmptyRows && _isRowBlank(source))
                continue;
            const auto it = key.empty() ? index.cend() : index.find(std::u16string_view(key));
            const bool matched = it != index.cend();
            if (type == JoinType::antiJoin) {
                if (!matched)
                    rows.append(source);
                continue;
            }
            if (!matched) {
                if (type != JoinType::innerJoin)
                    rows.append(joinedRow(source, nullptr));
                continue;
            }
            if (firstOnly) {
                rows.append(joinedRow(source, &sheet2.rows.at(it->second.first)));
            } else if (lastOnly) {
                rows.append(joinedRow(source, &sheet2.rows.at(it->second.second)));
            } else {
                for (qsizetype r = it->second.first; r >= 0; r = next[std::size_t(r)])
                    rows.append(joinedRow(source, &sheet2.rows.at(r)));
            }
        }
    };

    QList<Row> rows;
    const qsizetype count1 = sheet1.rows.size();
    // The probe only reads the index and the sources, so many rows are split
    // across threads in contiguous stretches and joined back in order; the
    // full outer join also collects the keys of sheet 1 and stays on one thread.
    constexpr qsizetype kRowsPerWorker = 50000;
    const qsizetype workers = type == JoinType::fullOuterJoin
        ? 1
        : std::clamp<qsizetype>(count1 / kRowsPerWorker, 1, qsizetype(std::max(1u, std::thread::hardware_concurrency())));
    if (workers <= 1) {
        rows.reserve(count1);
        probe(0, count1, rows);
    } else {
        std::vector<QList<Row>> parts(static_cast<std::size_t>(workers));
        std::vector<std::exception_ptr> errors(static_cast<std::size_t>(workers));
        std::vector<std::thread> threads;
        for (qsizetype w = 0; w < workers; ++w) {
            const qsizetype from = count1 * w / workers;
            const qsizetype to = count1 * (w + 1) / workers;
            threads.emplace_back([&, w, from, to] {
                try {
                    parts[std::size_t(w)].reserve(to - from);
                    probe(from, to, parts[std::size_t(w)]);
                } catch (...) {
                    errors[std::size_t(w)] = std::current_exception();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (const std::exception_ptr& error : errors)
            if (error)
                std::rethrow_exception(error);
        qsizetype total = 0;
        for (const QList<Row>& part : parts)
            total += part.size();
        rows.reserve(total);
        for (QList<Row>& part : parts) {
            for (Row& row : part)
                rows.append(std::move(row));
            part = QList<Row>();
        }
    }

    if (type == JoinType::fullOuterJoin) {
        for (qsizetype r = 0; r < count2; ++r) {
            const QString& key = keys2[std::size_t(r)];
            if (key.isEmpty() || sheet1Keys.contains(key))
                continue;
            const Row& match = sheet2.rows.at(r);
            Row out;
            out.reserve(width1 + lookupCount);
            for (qsizetype j = 0; j < width1; ++j)
                out.append(j == key1 ? CellValue::text(match.at(key2).toText()) : CellValue());
            appendLookups(out, &match);
            rows.append(std::move(out));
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
