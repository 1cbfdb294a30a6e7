#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QStyledItemDelegate>

#include "core/models/header_detection_result.h"
#include "core/widgets/page_style.h"

namespace vorda::split_ui {

QLabel* plainLabel(QWidget* parent, const char* objectName, const char* role = nullptr);
QLabel* iconLabel(QWidget* parent, int size = 20);
QFrame* makeCard(QWidget* parent, const char* objectName);
QString plainToolTipText(const QString& text);

QColor amber(const PageColors& c);
QColor green(const PageColors& c);
QString splitPageStyleSheet(const PageColors& c);

int nonEmptyHeaderCount(const HeaderDetectionResult& result);

// Dropdown rows with an icon, the item text and a count after it in its own
// colour (grey unless the item says otherwise).
class BadgeItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Roles { BadgeRole = Qt::UserRole + 40, BadgeColorRole, BadgeBoldRole };
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vorda::split_ui
