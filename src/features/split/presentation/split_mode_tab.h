#pragma once

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace vorda {

// One of the three mode tabs of the split page: a small painted picture of
// the mode over its title and a two-line subtitle. The selected tab is drawn
// raised; the change of look takes 200 ms.
class SplitModeTab final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Picture { categories, rowBlocks, sheets };
    static constexpr int kAnimationMs = 200;

    SplitModeTab(Picture picture, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintPicture(QPainter& p, const QRectF& frame, const QColor& accent, bool active) const;

    Picture m_picture;
    QString m_title;
    QString m_subtitle;
    bool m_selected = false;
    bool m_hover = false;
    qreal m_raise = 0; // 0 flat, 1 raised
    QVariantAnimation* m_animation = nullptr;
};

} // namespace vorda
