/*
 * Declares a wrapping layout whose height depends on its width: the QLayout overrides work over
 * one item list, and placement goes through a const doLayout that takes a testOnly flag.
 */
#pragma once

#include <QLayout>
#include <QList>

namespace vorda {

// Lays items out left to right and wraps onto further lines as needed.
class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int doLayout(const QRect& rect, bool testOnly) const;
    // Raw pointers: by Qt's layout contract an added item belongs to the layout until takeAt hands
    // it back.
    QList<QLayoutItem*> m_items;
    int m_spacing;
};

} // namespace vorda
