/*
 * Supplies the building blocks of the split page: small labelled widgets, accent colours, the page
 * style sheet and the rows of a dropdown that carries counts. The widget makers stamp object names
 * and a role property on what they create, and splitPageStyleSheet writes rules that select on
 * such names and properties, so a renamed one drops its look without an error. The shades from
 * amber and green feed that sheet. The delegate reads badge text, colour and weight from item
 * roles; sizeHint asks for the width, and paint shares it between name and badge.
 */
#include "features/split/presentation/split_screen_parts.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>

#include "core/widgets/widget_helpers.h"

namespace vorda::split_ui {

// Fixes the text format to plain, so a column or sheet name that looks like HTML is shown letter
// by letter instead of being rendered. A null role leaves the property unset, and rules such as
// the one for fieldLabel then don't match. The parent owns the label.
QLabel* plainLabel(QWidget* parent, const char* objectName, const char* role)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    if (role)
        label->setProperty("role", QString::fromLatin1(role));
    return label;
}

QLabel* iconLabel(QWidget* parent, int size)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    return label;
}

QFrame* makeCard(QWidget* parent, const char* objectName)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QString::fromLatin1(objectName));
    card->setProperty("role", QStringLiteral("card"));
    return card;
}

QString plainToolTipText(const QString& text)
{
    return plainToolTip(text);
}

QColor amber(const PageColors& c)
{
    return c.dark ? QColor(0xFB, 0xBF, 0x24) : QColor(0xB4, 0x53, 0x09);
}

QColor green(const PageColors& c)
{
    return c.dark ? QColor(0x4A, 0xDE, 0x80) : QColor(0x15, 0x80, 0x3D);
}

// Counts the headers that have text, so City, an empty header and Month give 2. An empty list
// gives 0.
int nonEmptyHeaderCount(const HeaderDetectionResult& result)
{
    return int(std::count_if(result.headers.begin(), result.headers.end(), [](const QString& h) { return !h.isEmpty(); }));
}

QString splitPageStyleSheet(const PageColors& c)
{
    const QColor a = amber(c);
    const QColor g = green(c);
    // Fills and borders are see-through copies of one accent, so they blend with whatever lies
    // behind them. The fills get a higher alpha on dark pages, where a thin tint is hard to see.
    QColor amberFill = a;
    amberFill.setAlphaF(c.dark ? 0.14f : 0.09f);
    QColor amberBorder = a;
    amberBorder.setAlphaF(0.4f);
    QColor greenFill = g;
    greenFill.setAlphaF(c.dark ? 0.14f : 0.08f);
    QColor greenBorder = g;
    greenBorder.setAlphaF(0.35f);
    QColor tonalHover = c.primary;
    tonalHover.setAlphaF(c.dark ? 0.28f : 0.16f);
    QColor chipChecked = c.primary;
    chipChecked.setAlphaF(c.dark ? 0.24f : 0.12f);
    QColor hover = c.text;
    hover.setAlphaF(0.06f);
    QColor disabledFill = c.primary;
    disabledFill.setAlphaF(0.35f);
    // The common rules come first, because of two rules with equal weight the later one wins in a
    // Qt style sheet.
    QString s = commonPageStyleSheet(c);
    s += QStringLiteral("QWidget#splitContent,QWidget#splitEmptyPage{background:%1;}").arg(css(c.pageBackground));
    s += QStringLiteral("QLabel[role=\"fieldLabel\"]{font-size:12px;font-weight:600;color:%1;}").arg(css(c.mutedText));
    s += QStringLiteral("QPushButton[role=\"tonal\"]{background:%1;color:%2;border:none;padding:8px 14px;}"
                        "QPushButton[role=\"tonal\"]:hover{background:%3;}"
                        "QPushButton[role=\"tonal\"]:disabled{color:%4;}")
             .arg(css(c.primaryTint), css(c.primary), css(tonalHover), css(c.mutedText));
    s += QStringLiteral("QPushButton[role=\"warningFilled\"]{background:%1;color:%2;border:none;padding:7px 14px;}")
             .arg(css(a), css(c.dark ? QColor(Qt::black) : QColor(Qt::white)));
    s += QStringLiteral("QPushButton#splitButton{font-size:15px;font-weight:700;border-radius:10px;}"
                        "QPushButton#splitButton:disabled{background:%1;color:%2;}")
             .arg(css(disabledFill), css(c.dark ? QColor(0, 0, 0, 150) : QColor(255, 255, 255, 220)));
    // Qt matches property selectors such as kind when the widget is polished, so a notice whose
    // kind changes while shown has to be polished again to take on the new colours.
    s += QStringLiteral("QFrame#detectionNotice[kind=\"neutral\"]{background:%1;border:1px solid %2;border-radius:10px;}")
             .arg(css(c.subtleFill), css(c.cardBorder));
    s += QStringLiteral("QFrame#detectionNotice[kind=\"warning\"],QFrame#singleSheetWarning{background:%1;border:1px solid %2;"
                        "border-radius:10px;}")
             .arg(css(amberFill), css(amberBorder));
    s += QStringLiteral("QFrame#detectionNotice[kind=\"warning\"] QLabel,QFrame#singleSheetWarning QLabel{color:%1;}").arg(css(a));
    s += QStringLiteral("QFrame#detectionNotice[kind=\"success\"]{background:%1;border:1px solid %2;border-radius:10px;}"
                        "QFrame#detectionNotice[kind=\"success\"] QLabel{color:%3;}")
             .arg(css(greenFill), css(greenBorder), css(g));
    s += QStringLiteral("QLabel#minTwoSheetsWarning{color:%1;font-weight:600;}").arg(css(c.error));
    s += QStringLiteral("QFrame#estimateBox,QFrame#simulationNoteBox{background:%1;border:1px solid %2;border-radius:10px;}")
             .arg(css(c.primaryTint), css(c.cardBorder));
    s += QStringLiteral("QLabel#estimateText{color:%1;font-weight:600;}").arg(css(c.primary));
    // Radius 15 is half the 30 px height, which gives the chip round ends. The checked rule
    // follows the hover rule, so a checked chip keeps its checked fill under the pointer.
    s += QStringLiteral("QPushButton[chip=\"true\"]{background:%1;color:%2;border:1px solid %3;border-radius:15px;"
                        "padding:0px 12px;min-height:30px;max-height:30px;font-size:12px;font-weight:600;}"
                        "QPushButton[chip=\"true\"]:hover{background:%4;}"
                        "QPushButton[chip=\"true\"]:checked{background:%5;color:%6;border-color:%6;}")
             .arg(css(c.card), css(c.outlineButtonText), css(c.cardBorder), css(hover), css(chipChecked), css(c.primary));
    s += QStringLiteral("QComboBox,QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:7px 10px;"
                        "min-height:20px;}"
                        "QComboBox:disabled,QLineEdit:read-only{color:%4;background:%5;}"
                        "QComboBox:focus,QLineEdit:focus{border-color:%6;}"
                        "QComboBox::drop-down{border:none;width:26px;}"
                        "QComboBox QAbstractItemView{background:%1;color:%2;border:1px solid %3;selection-background-color:%7;"
                        "selection-color:%2;outline:0;}")
             .arg(css(c.inputFill), css(c.text), css(c.inputBorder), css(c.mutedText), css(c.subtleFill), css(c.primary),
                  css(chipChecked));
    s += QStringLiteral("QListView#categoryList{background:%1;border:1px solid %2;border-radius:10px;}")
             .arg(css(c.card), css(c.cardBorder));
    s += QStringLiteral("QCheckBox{color:%1;font-size:13px;font-weight:600;spacing:10px;}").arg(css(c.text));
    s += QStringLiteral("QToolButton#cardToggle{background:transparent;border:none;}");
    return s;
}

// Adds the badge's width and 24 px of spacing to the standard hint and keeps rows at least 30 px
// high. A base of 80 by 22 with a 30 px badge becomes 134 by 30.
QSize BadgeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString badge = index.data(BadgeRole).toString();
    size.setWidth(size.width() + option.fontMetrics.horizontalAdvance(badge) + 24);
    size.setHeight(std::max(size.height(), 30));
    return size;
}

void BadgeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString badge = index.data(BadgeRole).toString();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QFont badgeFont = opt.font;
    badgeFont.setBold(index.data(BadgeBoldRole).toBool());
    const int badgeWidth = badge.isEmpty() ? 0 : QFontMetrics(badgeFont).horizontalAdvance(badge) + 12;
    // The name is cut before the count, so the count always shows.
    QStyleOptionViewItem nameOpt = opt;
    nameOpt.rect = opt.rect.adjusted(0, 0, -badgeWidth, 0);
    nameOpt.text = QString();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The style draws the row's background and selection from a copy without text and icon, since
    // both are drawn by hand below and would otherwise appear twice.
    QStyleOptionViewItem back = opt;
    back.text = QString();
    back.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &back, painter, widget);
    const int iconSize = opt.decorationSize.width();
    int x = opt.rect.left() + 8;
    if (!opt.icon.isNull()) {
        opt.icon.paint(painter, QRect(x, opt.rect.center().y() - iconSize / 2, iconSize, iconSize));
        x += iconSize + 8;
    }
    const QColor textColor = opt.palette.color(QPalette::Text);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(textColor);
    // Take a row from 0 to 199 with a 16 px icon and a 30 px badge: the name starts at 8 + 16 + 8
    // = 32 and gets 199 - 30 - 32 - 4 = 133 px, beyond which it is elided.
    const QRect nameRect(x, opt.rect.top(), opt.rect.right() - badgeWidth - x - 4, opt.rect.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(opt.font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));
    if (!badge.isEmpty()) {
        const QVariant colour = index.data(BadgeColorRole);
        QColor grey = textColor;
        grey.setAlphaF(0.55f);
        painter->setFont(badgeFont);
        painter->setPen(colour.isValid() ? colour.value<QColor>() : grey);
        const int used = QFontMetrics(opt.font).horizontalAdvance(index.data(Qt::DisplayRole).toString());
        // The badge follows the full name by 8 px but stops at the right edge: with the same sums
        // a 50 px name puts it at 90, and a 200 px name at 169 instead of 240.
        const int bx = std::min(x + used + 8, opt.rect.right() - badgeWidth);
        painter->drawText(QRect(bx, opt.rect.top(), badgeWidth, opt.rect.height()), Qt::AlignLeft | Qt::AlignVCenter, badge);
    }
    painter->restore();
}

} // namespace vorda::split_ui
