#pragma once

#include <QComboBox>

namespace vorda {

// A drop-down that, when a crowded row gives it less room than its text
// needs, cuts the shown text with an ellipsis instead of clipping it (the
// full text is its tooltip), and whose list shows a chosen row's icon.
class ElidedComboBox final : public QComboBox {
    Q_OBJECT
public:
    explicit ElidedComboBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vorda
