#pragma once

#include <QLabel>

namespace vorda {

// A one-line plain-text label that cuts its text with an ellipsis when the
// space is short; the full text stays in the tooltip.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateElided();
    QString m_fullText;
};

} // namespace vorda
