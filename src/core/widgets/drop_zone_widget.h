#pragma once

#include <functional>

#include <QFrame>
#include <QStringList>

#include "core/widgets/page_icons.h"

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace vorda {

// The area files are dragged onto from the desktop. Items whose extension is
// not allowed (and non-local URLs) are dropped silently.
class DropZoneWidget final : public QFrame {
    Q_OBJECT
public:
    struct Config {
        QString title;
        QString subtitle;
        PageIcon icon = PageIcon::Upload;
        QStringList allowedExtensions; // lower case, without the dot
        QString buttonLabel;
        std::function<void(const QStringList&)> onFilesDropped;
        std::function<void()> onBrowse;
    };

    explicit DropZoneWidget(Config config, QWidget* parent = nullptr);

    // The owning page changes these when its state or language changes.
    void setTexts(const QString& title, const QString& subtitle, const QString& buttonLabel);

    bool isDragging() const { return m_isDragging; }
    // 1.5 at rest, 2.5 while dragging, in between while animating.
    qreal borderWidth() const;
    QString title() const;
    QPushButton* browseButton() const { return m_button; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setDragging(bool dragging);
    void applyColors();

    Config m_config;
    bool m_isDragging = false;
    qreal m_highlight = 0.0; // 0 idle .. 1 dragging
    bool m_darkApplied = false;
    bool m_colorsApplied = false;
    QVariantAnimation* m_animation = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_subtitleLabel = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace vorda
