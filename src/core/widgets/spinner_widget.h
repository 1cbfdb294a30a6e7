#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace vorda {

// A small indeterminate progress ring; it turns only while shown.
class SpinnerWidget final : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerWidget(QWidget* parent = nullptr, int diameter = 36);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    qreal m_angle = 0;
    QVariantAnimation* m_animation = nullptr;
};

} // namespace vorda
