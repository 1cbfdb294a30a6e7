/*
 * Feeds a table view with the leading rows of a table, their colours and the heading styles.
 * Setting a table fixes the visible row count and parses the stored colour texts once into two
 * hashes, keyed by row and by column. The hashes keep the colours unfaded; fading for a dark page
 * happens on each request, so a theme switch only has to announce changed cells and headings. The
 * linked green of a coloured heading is the same in both themes.
 */
#include "core/widgets/table_preview_model.h"

#include <QFont>

#include "core/widgets/widget_helpers.h"

namespace vorda {

namespace {

// Keys outside 0 to limit - 1 and texts that don't parse are dropped, so a key found in the result
// has a usable colour. A missing map gives an empty hash.
QHash<int, QColor> parseColors(const std::optional<HexColorMap>& map, int limit)
{
    QHash<int, QColor> colors;
    if (!map)
        return colors;
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        if (it.key() < 0 || it.key() >= limit)
            continue;
        if (auto color = parseTableColor(it.value()))
            colors.insert(it.key(), *color);
    }
    return colors;
}

const QColor kLinkedGreen(0x10, 0x7C, 0x41);

} // namespace

TablePreviewModel::TablePreviewModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TablePreviewModel::setTable(TableData table, int maxRows)
{
    beginResetModel();
    m_table = std::move(table);
    // A negative maxRows counts as 0. With 500 rows, maxRows 100 shows 100; with 30 rows it shows
    // 30. The colours below are parsed after this because the count is the limit for row keys.
    m_shownRows = int(qMin<qsizetype>(m_table.rows.size(), qMax(0, maxRows)));
    m_rowColors = parseColors(m_table.rowHexColors, m_shownRows);
    m_columnColors = parseColors(m_table.columnHexColors, int(m_table.headers.size()));
    endResetModel();
}

void TablePreviewModel::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    // The range needs valid corner indexes, which a table without shown rows or headings can't
    // give. Headings are announced separately, since they are painted even when no row is shown.
    if (m_shownRows > 0 && !m_table.headers.isEmpty())
        emit dataChanged(index(0, 0), index(m_shownRows - 1, columnCount() - 1), {Qt::BackgroundRole});
    if (!m_table.headers.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TablePreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

int TablePreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_table.headers.size());
}

QVariant TablePreviewModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const Row& row = m_table.rows.at(index.row());
        // A row may hold fewer cells than there are headings; the absent ones read as empty text.
        return index.column() < row.size() ? row.at(index.column()).toText() : QString();
    }
    case Qt::BackgroundRole:
        // A column's colour wins over its row's: where both exist, the cell returns here and the
        // row's colour is not looked up.
        if (auto it = m_columnColors.constFind(index.column()); it != m_columnColors.cend())
            return tableColorForTheme(*it, m_dark, kDarkCellOpacity);
        if (auto it = m_rowColors.constFind(index.row()); it != m_rowColors.cend())
            return tableColorForTheme(*it, m_dark, kDarkRowOpacity);
        return {};
    default:
        return {};
    }
}

QVariant TablePreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole && section >= 0 && section < m_shownRows)
            return section + 1;
        return {};
    }
    if (section < 0 || section >= m_table.headers.size())
        return {};
    const bool colored = m_columnColors.contains(section);
    switch (role) {
    case Qt::DisplayRole: {
        const QString& header = m_table.headers.at(section);
        return header.isEmpty() ? QStringLiteral("(Tanpa Judul)") : header;
    }
    case Qt::BackgroundRole:
        if (colored)
            return tableColorForTheme(m_columnColors.value(section), m_dark, kDarkHeadingOpacity);
        return {};
    case Qt::ForegroundRole:
        if (colored)
            return kLinkedGreen;
        return {};
    case Qt::FontRole:
        if (colored) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case ColumnColoredRole:
        return colored;
    default:
        return {};
    }
}

Qt::ItemFlags TablePreviewModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace vorda
