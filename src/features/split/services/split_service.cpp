/*
 * Cuts a table, or a workbook's sheets, into named output tables in memory, and counts the groups
 * a column would give. Column splitting and the category analysis share one key function, so the
 * names a user ticks match the names the split filters on. The row-based cuts first settle the
 * output columns, then drop blank or repeated rows as configured, and only then build names.
 * Nothing here writes to disk: executeSplit calls one of the three cutting methods and passes its
 * map to the writers.
 */
#include "features/split/services/split_service.h"

#include <algorithm>
#include <vector>

#include <QHash>
#include <QSet>

#include "core/utils/output_names.h"
#include "core/utils/row_identity.h"
#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

// Limits the cleaned name before the file prefix is added, so a prefixed output name can be
// longer. executeSplit later applies its own limit in bytes.
constexpr int kMaxNameLength = 80;

// Header positions of the key columns, with -1 for a column that was not found. A missing
// secondary column is simply ignored, while both callers raise an error for a missing primary one.
struct KeyColumns {
    int primary = -1;
    int secondary = -1;
};

KeyColumns findKeyColumns(const TableData& table, const QString& primary, const std::optional<QString>& secondary)
{
    KeyColumns k;
    k.primary = int(table.headers.indexOf(primary));
    if (secondary && !secondary->isEmpty())
        k.secondary = int(table.headers.indexOf(*secondary));
    return k;
}

// The row's split key; nothing when the row belongs to no category.
std::optional<QString> splitKey(const Row& row, const KeyColumns& k, bool handleEmptyAsGroup, const QString& emptyLabel)
{
    // The primary position must already be checked as non-negative, because only the upper bound
    // is tested here. Rows may be shorter than the header, and a missing cell counts as empty
    // text.
    QString key = k.primary < row.size() ? row.at(k.primary).toText().trimmed() : QString();
    if (k.secondary >= 0 && k.secondary < row.size()) {
        const QString second = row.at(k.secondary).toText().trimmed();
        // Primary "North" with secondary "2024" gives "North_2024". If either value is empty the
        // other stands alone, without an underscore.
        if (!second.isEmpty())
            key = key.isEmpty() ? second : key + QLatin1Char('_') + second;
    }
    if (key.isEmpty()) {
        if (!handleEmptyAsGroup)
            return std::nullopt;
        // A cell whose real text equals the label falls into the same group as the empty ones.
        return emptyLabel;
    }
    return key;
}

// Positions of the written columns; `all` when every column is written in order.
struct KeptColumns {
    std::vector<int> positions;
    QStringList headers;
    bool all = false;
};

// Chosen names that match no header are ignored, and an empty choice means every column. The
// dropped key columns are left out even when they are chosen; an absent secondary position of -1
// never equals an index, so it drops nothing.
KeptColumns keptColumns(const TableData& table, const SplitConfig& config, const KeyColumns* dropped)
{
    const QSet<QString> chosen(config.selectedOutputColumns.begin(), config.selectedOutputColumns.end());
    KeptColumns kept;
    for (int i = 0; i < table.headers.size(); ++i) {
        if (dropped && (i == dropped->primary || i == dropped->secondary))
            continue;
        if (!chosen.isEmpty() && !chosen.contains(table.headers.at(i)))
            continue;
        kept.positions.push_back(i);
        kept.headers.append(table.headers.at(i));
    }
    // Positions are collected in ascending order without repeats, so an equal count proves the
    // selection is the whole header in its original order.
    kept.all = kept.positions.size() == std::size_t(table.headers.size());
    // Writing empty rows under no header would report a run that lost every cell.
    if (kept.positions.empty() && !table.headers.isEmpty())
        throw VordaError(QStringLiteral("Tidak ada kolom yang dipilih untuk diekspor."));
    return kept;
}

Row writtenRow(const Row& row, const KeptColumns& kept)
{
    // The row length must match too: a short row has to be padded with empty cells, and a long one
    // cut to the header width, so that every written row lines up with the headers.
    if (kept.all && row.size() == qsizetype(kept.positions.size()))
        return row; // shares the source's cells
    Row out;
    out.reserve(qsizetype(kept.positions.size()));
    for (int at : kept.positions)
        out.append(at < row.size() ? row.at(at) : CellValue());
    return out;
}

QString prefixed(const SplitConfig& config, const QString& name)
{
    return config.filePrefix.isEmpty() ? name : config.filePrefix + QLatin1Char('_') + name;
}

} // namespace

QString SplitService::_sanitizeFileName(const QString& name)
{
    QString cleaned = name;
    for (QChar& c : cleaned) {
        switch (c.unicode()) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        return QStringLiteral("Item");
    return cutToCodePoints(cleaned, kMaxNameLength);
}

QList<SplitCategorySummary> SplitService::analyzeColumnValues(const TableData& table, const QString& splitColumnName,
                                                              const std::optional<QString>& secondarySplitColumnName,
                                                              bool handleEmptyAsGroup, const QString& emptyGroupLabel,
                                                              const QStringList& selectedCategories) const
{
    const KeyColumns k = findKeyColumns(table, splitColumnName, secondarySplitColumnName);
    if (k.primary < 0)
        throw VordaError(QStringLiteral("Kolom \"") + splitColumnName + QStringLiteral("\" tidak ditemukan dalam tabel."));

    // Maps each key to its index in the list. Indexes stay valid while the list grows, and sorting
    // must wait until the loop is over because it would invalidate them.
    QHash<QString, qsizetype> groupOf;
    QList<SplitCategorySummary> groups;
    for (const Row& row : table.rows) {
        const std::optional<QString> key = splitKey(row, k, handleEmptyAsGroup, emptyGroupLabel);
        if (!key)
            continue;
        auto it = groupOf.find(*key);
        if (it == groupOf.end()) {
            it = groupOf.insert(*key, groups.size());
            SplitCategorySummary summary;
            summary.categoryName = *key;
            groups.append(std::move(summary));
        }
        SplitCategorySummary& group = groups[*it];
        // Blank and repeated rows are counted here, whereas the split may skip them, so a category
        // can show more rows than its output receives.
        ++group.rowCount;
        if (group.sampleRows.size() < 5)
            group.sampleRows.append(row);
    }
    // An empty selection marks every category as selected, the same reading the split itself uses.
    const QSet<QString> selected(selectedCategories.begin(), selectedCategories.end());
    for (SplitCategorySummary& group : groups)
        group.isSelected = selected.isEmpty() || selected.contains(group.categoryName);
    // Stable: groups of equal size keep their order of first appearance.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const SplitCategorySummary& a, const SplitCategorySummary& b) { return a.rowCount > b.rowCount; });
    return groups;
}

SplitOutputMap SplitService::_splitByColumnValue(const TableData& table, const SplitConfig& config) const
{
    const KeyColumns k = findKeyColumns(table, config.splitColumnName, config.secondarySplitColumnName);
    if (k.primary < 0)
        throw VordaError(QStringLiteral("Kolom \"") + config.splitColumnName + QStringLiteral("\" tidak ditemukan."));
    const KeptColumns kept = keptColumns(table, config, config.dropSplitColumnFromOutput ? &k : nullptr);
    const QSet<QString> selected(config.selectedCategories.begin(), config.selectedCategories.end());

    struct Group {
        QString key;
        QList<Row> rows;
        RowIndex seen;
    };
    QHash<QString, qsizetype> groupOf;
    std::vector<Group> groups;
    for (const Row& row : table.rows) {
        if (config.skipEmptyRows && isBlankRow(row))
            continue;
        const std::optional<QString> key = splitKey(row, k, config.handleEmptyAsGroup, config.emptyGroupLabel);
        if (!key)
            continue;
        if (!selected.isEmpty() && !selected.contains(*key))
            continue;
        // The row is reduced to its output columns before the duplicate check. Two rows that
        // differ only in an omitted column therefore count as duplicates.
        Row out = writtenRow(row, kept);
        auto it = groupOf.find(*key);
        if (it == groupOf.end()) {
            it = groupOf.insert(*key, qsizetype(groups.size()));
            groups.push_back(Group{*key, {}, {}});
        }
        Group& group = groups[std::size_t(*it)];
        // Duplicates are tracked per group, so equal output rows in two categories are both kept.
        // The size passed is the position this row takes if it is appended next.
        if (config.removeDuplicates && group.seen.findOrInsert(out, group.rows.size()) >= 0)
            continue;
        group.rows.append(std::move(out));
    }

    // Values that clean to one name ("a/b", "a:b"; "North", "north") still
    // reach the output each under its own name.
    UniqueNames names(kMaxNameLength);
    SplitOutputMap outputs;
    outputs.reserve(qsizetype(groups.size()));
    for (Group& group : groups) {
        // Uniqueness is settled before the prefix is added; one shared prefix cannot make two
        // different names equal. The table itself carries the name without the prefix.
        const QString name = names.take(_sanitizeFileName(group.key));
        outputs.append({prefixed(config, name), TableData(name, kept.headers, std::move(group.rows))});
    }
    return outputs;
}

SplitOutputMap SplitService::_splitByRowCount(const TableData& table, const SplitConfig& config) const
{
    // A size below 1 falls back to 1000, which also keeps the division below from dividing by
    // zero.
    const qsizetype chunkSize = config.rowsPerChunk < 1 ? 1000 : config.rowsPerChunk;
    const KeptColumns kept = keptColumns(table, config, nullptr);

    // Filtering happens over the whole table before cutting, so the chunks are full except perhaps
    // the last, and a duplicate is removed even if its first copy lands in another chunk.
    QList<Row> rows;
    rows.reserve(table.rows.size());
    RowIndex seen;
    for (const Row& row : table.rows) {
        if (config.skipEmptyRows && isBlankRow(row))
            continue;
        Row out = writtenRow(row, kept);
        if (config.removeDuplicates && seen.findOrInsert(out, rows.size()) >= 0)
            continue;
        rows.append(std::move(out));
    }

    // Rounds up: 1001 rows at 500 per chunk give (1001 + 499) / 500 = 3 chunks of 500, 500 and 1.
    // No rows give no chunks, which executeSplit reports as nothing to export.
    const qsizetype chunks = (rows.size() + chunkSize - 1) / chunkSize;
    // Nine chunks are numbered 1 to 9 and twelve are numbered 01 to 12. Padding never shortens a
    // number, so chunk 100 keeps its three digits.
    const int width = chunks < 10 ? 1 : 2;
    const QString base = config.outputFileName.isEmpty() ? table.name : config.outputFileName;
    SplitOutputMap outputs;
    outputs.reserve(chunks);
    for (qsizetype i = 1; i <= chunks; ++i) {
        const QString number = QString::number(i).rightJustified(width, QLatin1Char('0'));
        outputs.append({prefixed(config, base + QStringLiteral("_Part_") + number),
                        TableData(QStringLiteral("Part_") + number, kept.headers, rows.mid((i - 1) * chunkSize, chunkSize))});
    }
    return outputs;
}

// Sheets pass through whole: column choice, blank-row skipping and duplicate removal do not apply.
// Only the output name is cleaned and made unique, while the table inside keeps its own sheet
// name.
SplitOutputMap SplitService::_splitByWorkbookSheets(const ParsedFileModel& file, const SplitConfig& config) const
{
    const QSet<QString> selected(config.selectedSheetNames.begin(), config.selectedSheetNames.end());
    UniqueNames names(kMaxNameLength);
    SplitOutputMap outputs;
    for (const TableData& sheet : file.sheets) {
        if (!selected.isEmpty() && !selected.contains(sheet.name))
            continue;
        outputs.append({prefixed(config, names.take(_sanitizeFileName(sheet.name))), sheet});
    }
    return outputs;
}

} // namespace vorda
