#pragma once

#include <functional>

#include <QAbstractListModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

#include "features/split/models/split_config.h"

namespace vorda {

// The detected categories of the split page: one row per category, so
// thousands of them cost only what the view shows.
class CategoryListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        SelectedRole = Qt::UserRole + 1,
        RowCountRole,
        ShareRole,   // "33.3"
        ColorRole,   // "RRGGBB" of the position in the full list
        PositionRole,
    };

    explicit CategoryListModel(QObject* parent = nullptr);

    // Same names in the same order: only the ticks that changed are signalled.
    void setCategories(const QList<SplitCategorySummary>& categories, qsizetype totalRows);
    const QList<SplitCategorySummary>& categories() const { return m_categories; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<SplitCategorySummary> m_categories;
    qsizetype m_totalRows = 0;
};

// Case-insensitive substring filter on the category name.
class CategoryFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CategoryFilterModel(QObject* parent = nullptr);
    void setQuery(const QString& query);
    const QString& query() const { return m_query; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_query; // lower-cased
};

// A dense tick tile: box, palette dot, name (bold when ticked), share line
// and a row-count badge on the category's colour.
class CategoryItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;
    using QStyledItemDelegate::QStyledItemDelegate;
    void setDark(bool dark) { m_dark = dark; }
    void setTexts(std::function<QString(qint64, const QString&)> share, std::function<QString(qint64)> badge);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_dark = false;
    std::function<QString(qint64, const QString&)> m_share;
    std::function<QString(qint64)> m_badge;
};

} // namespace vorda
