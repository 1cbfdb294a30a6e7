#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>

#include "core/models/table_data.h"

namespace vorda {

// Read-only model over the first `maxRows` rows of a table. Cells are turned
// into text only when the view asks, so a sheet of any size costs nothing
// until it is scrolled to.
class TablePreviewModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // headerData role: true when the column has a colour of its own.
    static constexpr int ColumnColoredRole = Qt::UserRole + 1;

    explicit TablePreviewModel(QObject* parent = nullptr);

    void setTable(TableData table, int maxRows);
    void setDark(bool dark);
    const TableData& table() const { return m_table; }
    int shownRows() const { return m_shownRows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TableData m_table;
    int m_shownRows = 0;
    bool m_dark = false;
    QHash<int, QColor> m_rowColors;
    QHash<int, QColor> m_columnColors;
};

} // namespace vorda
