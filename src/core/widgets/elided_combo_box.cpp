#include "core/widgets/elided_combo_box.h"

#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "core/widgets/widget_helpers.h"

namespace vorda {

ElidedComboBox::ElidedComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // The menu-like rows of the default popup fill a chosen row with the
    // highlight green, where a green file icon vanishes; list rows take the
    // style sheet's light tint.
    setItemDelegate(new QStyledItemDelegate(this));
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) { setToolTip(plainToolTip(text)); });
}

void ElidedComboBox::paintEvent(QPaintEvent*)
{
    // As QComboBox paints itself, with the text cut to the room it has.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    int room = field.width() - 4;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, qMax(0, room));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace vorda
