/*
 * Keeps the full text apart from the text shown, and cuts it again whenever the text, width, font
 * or style changes.
 */
#include "core/widgets/elided_label.h"

#include <QEvent>
#include <QFontMetrics>

#include "core/widgets/widget_helpers.h"

namespace vorda {

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The layout may make the label narrower than its text, which is what makes the cutting
    // useful.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    if (text == m_fullText && !QLabel::text().isEmpty())
        return;
    m_fullText = text;
    setToolTip(plainToolTip(text));
    // sizeHint() depends on the full text, so the layout has to ask again.
    updateGeometry();
    updateElided();
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("\u2026")) * 3, fm.height()};
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_fullText) + 4, fm.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateElided();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateElided();
}

void ElidedLabel::updateElided()
{
    const QFontMetrics fm(font());
    const QString shown = fm.elidedText(m_fullText, Qt::ElideRight, qMax(0, contentsRect().width()));
    // Setting an equal text would trigger a needless layout request, even from inside a resize.
    if (shown != QLabel::text())
        QLabel::setText(shown);
}

} // namespace vorda
