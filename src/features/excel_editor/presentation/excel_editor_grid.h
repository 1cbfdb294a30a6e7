#pragma once

#include <functional>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include "core/models/table_data.h"
#include "core/services/formula_evaluation_cache.h"

namespace vorda {

// The active sheet as the grid shows it: raw values for editing and, while
// computed values are shown, the evaluated matrix, worked out once per
// change of the formulas when a formula cell is first shown (the view paints
// visible cells only; a sheet without formulas never works one out).
class ExcelEditorGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { RawTextRole = Qt::UserRole + 1, IsFormulaRole, IsComputedRole, IsSelectedRole };

    explicit ExcelEditorGridModel(QObject* parent = nullptr);

    // A sheet of the same shape refreshes in place, so an open editor survives.
    void setSheet(const TableData& sheet, bool showEvaluated, int selectedRow, int selectedCol);
    // Called with (row, column, text) when an in-place edit is confirmed.
    std::function<void(int, int, QString)> onEdit;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    int selectedRow() const { return m_selectedRow; }
    QString displayText(int row, int col) const;

private:
    QStringList m_headers;
    QList<Row> m_rows;
    bool m_showEvaluated = true;
    int m_selectedRow = -1;
    int m_selectedCol = -1;
    mutable FormulaEvaluationCache m_cache;
};

// Paints a data cell (selection, error red, semi-bold computed formulas, the
// "fx" badge) and edits one in place; only Enter writes the typed text.
class ExcelEditorCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};

// Column letters above the header text, a "more" button and a resize strip.
// Row numbers with a "more" button on the vertical side.
class ExcelEditorHeaderView final : public QHeaderView {
    Q_OBJECT
public:
    explicit ExcelEditorHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Where the "more" button of a section lies, in the header's coordinates.
    QRect moreButtonRect(int logicalIndex) const;

signals:
    void moreRequested(int logicalIndex, QPoint globalPos);
    void rowClicked(int row);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    QSize sizeHint() const override;
};

} // namespace vorda
