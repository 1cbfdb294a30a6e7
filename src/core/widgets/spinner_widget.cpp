/*
 * A looping 0 to 360 animation stores each value as the angle and asks for a repaint, which draws
 * a faint full ring with a stronger arc over it; the show and hide events start and stop that
 * loop.
 */
#include "core/widgets/spinner_widget.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vorda {

SpinnerWidget::SpinnerWidget(QWidget* parent, int diameter)
    : QWidget(parent)
    , m_color(0x10, 0x7C, 0x41)
{
    setFixedSize(diameter, diameter);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(900);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

void SpinnerWidget::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void SpinnerWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(3.0, width() / 10.0);
    // A stroke is centred on its outline, so the inset keeps the ring from being clipped at the
    // widget's edges.
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = m_color;
    track.setAlphaF(0.15f);
    p.setPen(QPen(track, pen));
    p.drawEllipse(box);
    p.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs counter-clockwise in sixteenths of a degree, so the negated angle turns
    // this 100-degree arc clockwise.
    p.drawArc(box, int(-m_angle * 16), 100 * 16);
}

void SpinnerWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void SpinnerWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

} // namespace vorda
