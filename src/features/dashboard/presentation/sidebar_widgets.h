#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QPixmap>
#include <QString>

#include "core/theme/app_icons.h"

namespace vorda {

// One page entry of the sidebar: symbol, label and badge when expanded; the
// symbol alone with a circle badge at its corner when collapsed.
class NavEntryButton final : public QAbstractButton {
    Q_OBJECT
public:
    NavEntryButton(AppIcon icon, bool collapsed, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // Empty hides the badge.
    void setBadgeText(const QString& text);
    QString badgeText() const { return m_badge; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AppIcon m_icon;
    bool m_collapsed;
    bool m_selected = false;
    bool m_hovered = false;
    QString m_label;
    QString m_badge;
};

// A language pill: flag and code, filled in the primary colour when current.
class LanguagePill final : public QAbstractButton {
    Q_OBJECT
public:
    LanguagePill(QString flag, QString code, QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    QString code() const { return m_code; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_flag;
    QString m_code;
    bool m_active = false;
};

// An on/off switch that only reports clicks: its position follows setOn, so
// the owner decides what a click changes.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal knobPosition READ knobPosition WRITE setKnobPosition)
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_on; }

    qreal knobPosition() const { return m_knob; }
    void setKnobPosition(qreal position);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on = false;
    qreal m_knob = 0;
};

// The application icon: assets/images/icon.png, or a green rounded square
// with a white table symbol when the image cannot be loaded.
class AppLogo final : public QWidget {
    Q_OBJECT
public:
    explicit AppLogo(int size, QWidget* parent = nullptr);

    bool usesStandIn() const { return m_image.isNull(); }
    static QPixmap loadIcon();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_image;
};

// The sidebar's frame: its width is animated, and a border line separates it
// from the page area.
class SidebarFrame final : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int sidebarWidth READ sidebarWidth WRITE setSidebarWidth)
public:
    explicit SidebarFrame(QWidget* parent = nullptr);

    int sidebarWidth() const { return width(); }
    void setSidebarWidth(int width);

    // The two panels; only one is visible at a time.
    void setPanels(QWidget* expanded, QWidget* collapsed);
    void showCollapsed(bool collapsed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutPanels();

    QWidget* m_expanded = nullptr;
    QWidget* m_collapsed = nullptr;
};

// A thin horizontal rule in the theme's border colour.
class Divider final : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vorda
