/*
 * Feeds a checkable category list to a view, narrows it by a typed query and paints its rows. The
 * list model keeps a copy of the categories and the total row count, and answers the view through
 * roles. The filter model sits between model and view and matches on the display text, while the
 * delegate draws from the roles alone, so it works the same on filtered and unfiltered indexes.
 * New data enters through setCategories, which picks between a full reset and small change
 * signals.
 */
#include "features/split/presentation/category_list_model.h"

#include <utility>

#include <QPainter>
#include <QPainterPath>

#include "core/widgets/page_style.h"
#include "core/widgets/widget_helpers.h"
#include "features/split/models/split_simulation.h"

namespace vorda {

CategoryListModel::CategoryListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void CategoryListModel::setCategories(const QList<SplitCategorySummary>& categories, qsizetype totalRows)
{
    // The total belongs to the comparison because each share is worked out from it: with the same
    // counts but another total, all share texts change and a tick-only update would leave them
    // stale.
    bool sameNames = categories.size() == m_categories.size() && totalRows == m_totalRows;
    for (qsizetype i = 0; sameNames && i < categories.size(); ++i)
        sameNames = categories.at(i).categoryName == m_categories.at(i).categoryName
            && categories.at(i).rowCount == m_categories.at(i).rowCount;
    if (!sameNames) {
        // A reset makes the view drop its scroll position and indexes, so it is kept for lists
        // that really differ in names, order, counts or total.
        beginResetModel();
        m_categories = categories;
        m_totalRows = totalRows;
        endResetModel();
        return;
    }
    // A toggle changes one tick: signal runs of changed rows only.
    qsizetype runStart = -1;
    // Signals the open run, if there is one, and closes it. The end is exclusive: with rows 2 and
    // 3 changed out of 5, the run starts at 2, flush(4) arrives at the first unchanged row and
    // rows 2 to 3 are signalled.
    const auto flush = [&](qsizetype end) {
        if (runStart >= 0)
            emit dataChanged(index(int(runStart)), index(int(end - 1)), {Qt::CheckStateRole, SelectedRole, Qt::FontRole});
        runStart = -1;
    };
    // The new list must be in place before the first dataChanged, because a view may call data()
    // from inside the signal. The old one is kept just for comparing; both have the same length
    // here, as sameNames checked it.
    const QList<SplitCategorySummary> old = std::exchange(m_categories, categories);
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const bool changed = categories.at(i).isSelected != old.at(i).isSelected;
        if (changed && runStart < 0)
            runStart = i;
        else if (!changed)
            flush(i);
    }
    // A run that reaches the last row meets no unchanged row to close it, so it is closed here.
    flush(categories.size());
}

int CategoryListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children; answering 0 for a valid parent keeps the list flat.
    return parent.isValid() ? 0 : int(m_categories.size());
}

QVariant CategoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_categories.size())
        return {};
    const SplitCategorySummary& c = m_categories.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c.categoryName;
    case Qt::CheckStateRole:
        return c.isSelected ? Qt::Checked : Qt::Unchecked;
    case SelectedRole:
        return c.isSelected;
    case RowCountRole:
        return qint64(c.rowCount);
    case ShareRole:
        return split_view::categoryShare(c.rowCount, m_totalRows);
    case ColorRole:
        return split_view::paletteColor(index.row());
    case PositionRole:
        // The row in the full list. Through the filter model a view's own row number can be
        // smaller, so callers that need the real position ask for this role.
        return index.row();
    default:
        return {};
    }
}

Qt::ItemFlags CategoryListModel::flags(const QModelIndex& index) const
{
    // Rows can be ticked but not selected, since ItemIsSelectable is left out; the tick is the one
    // state a row has.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

CategoryFilterModel::CategoryFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

void CategoryFilterModel::setQuery(const QString& query)
{
    const QString lowered = query.toLower();
    // The comparison is made on the lowered text, so changing "Ab" to "ab" does not filter again.
    if (lowered == m_query)
        return;
    m_query = lowered;
    invalidateFilter();
}

bool CategoryFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_query.isEmpty())
        return true;
    // The name is read through the source model, as sourceRow counts its rows and not those of the
    // filtered list.
    const QModelIndex i = sourceModel()->index(sourceRow, 0, sourceParent);
    return i.data(Qt::DisplayRole).toString().toLower().contains(m_query);
}

// The texts come from callbacks, so the delegate holds no wording of its own. The share callback
// gets the row count and the share text, the badge callback the row count; while a callback is
// unset, paint draws an empty text in its place.
void CategoryItemDelegate::setTexts(std::function<QString(qint64, const QString&)> share,
                                    std::function<QString(qint64)> badge)
{
    m_share = std::move(share);
    m_badge = std::move(badge);
}

QSize CategoryItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kRowHeight);
}

void CategoryItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const PageColors c = pageColors(m_dark);
    const QRect r = option.rect;
    const bool ticked = index.data(CategoryListModel::SelectedRole).toBool();
    const QColor dot = parseTableColor(index.data(CategoryListModel::ColorRole).toString()).value_or(QColor(Qt::gray));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = c.text;
        hover.setAlphaF(0.04f);
        painter->fillRect(r, hover);
    }
    // Tick box.
    const QRect box(r.left() + 12, r.center().y() - 9, 18, 18);
    if (ticked) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.primary);
        painter->drawRoundedRect(box, 4, 4);
        QPainterPath tick;
        tick.moveTo(box.left() + 4.5, box.top() + 9.5);
        tick.lineTo(box.left() + 7.8, box.top() + 12.8);
        tick.lineTo(box.left() + 13.5, box.top() + 5.5);
        painter->setPen(QPen(c.dark ? QColor(Qt::black) : QColor(Qt::white), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    } else {
        // The outline is 1.5 wide and centred on its path, so the path moves in by 0.75 on each
        // side to keep the stroke inside the 18 pixel box.
        painter->setPen(QPen(c.inputBorder, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(box).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
    // Dot, name and share.
    const int textLeft = box.right() + 14;
    QColor dotBorder = dot.darker(170);
    painter->setPen(QPen(dotBorder, 1));
    painter->setBrush(dot);
    painter->drawEllipse(QRect(textLeft, r.top() + 10, 10, 10));

    // The badge is measured before the name is laid out, because the name gets the width the badge
    // leaves.
    const QString badge = m_badge ? m_badge(index.data(CategoryListModel::RowCountRole).toLongLong()) : QString();
    QFont badgeFont = option.font;
    badgeFont.setPointSizeF(option.font.pointSizeF() * 0.85);
    badgeFont.setBold(true);
    const QFontMetrics badgeMetrics(badgeFont);
    const int badgeWidth = badgeMetrics.horizontalAdvance(badge) + 16;
    const QRect badgeRect(r.right() - 12 - badgeWidth, r.center().y() - 11, badgeWidth, 22);

    QFont nameFont = option.font;
    nameFont.setBold(ticked);
    painter->setFont(nameFont);
    painter->setPen(c.text);
    // Starts 16 after the dot's left edge and ends 8 before the badge: textLeft + 16 + (badge left
    // - textLeft - 24) is badge left - 8. The name is cut with the metrics of its own font, since
    // the bold of a ticked row is wider.
    const QRect nameRect(textLeft + 16, r.top() + 5, badgeRect.left() - textLeft - 24, 20);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.85);
    painter->setFont(small);
    painter->setPen(c.mutedText);
    const QString share = m_share ? m_share(index.data(CategoryListModel::RowCountRole).toLongLong(),
                                            index.data(CategoryListModel::ShareRole).toString())
                                  : QString();
    painter->drawText(QRect(textLeft, r.top() + 25, nameRect.right() - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      share);
    // Badge on the category's colour (faded on dark pages, like the preview rows).
    painter->setPen(Qt::NoPen);
    painter->setBrush(tableColorForTheme(dot, c.dark, 0.45));
    painter->drawRoundedRect(badgeRect, 11, 11);
    painter->setFont(badgeFont);
    painter->setPen(c.dark ? c.text : QColor(0x37, 0x41, 0x51));
    painter->drawText(badgeRect, Qt::AlignCenter, badge);
    // Divider.
    painter->setPen(QPen(c.cardBorder, 1));
    painter->drawLine(r.left() + 12, r.bottom(), r.right() - 12, r.bottom());
    painter->restore();
}

} // namespace vorda
