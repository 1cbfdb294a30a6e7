/*
 * Paints the sidebar's controls by hand and provides the frame that holds its two panels. Setters
 * store a small piece of state and ask for a repaint, and the paintEvent methods draw from that
 * state with colours read from AppTheme at that moment, so a theme change needs no more than a
 * repaint. SidebarFrame shows one panel at a time and lays both out again whenever its size
 * changes. Its setPanels has to run before showCollapsed.
 */
#include "features/dashboard/presentation/sidebar_widgets.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include "core/theme/app_theme.h"

namespace vorda {

namespace {

// Has to equal DashboardScreen::expandedWidth. The frame slides to that value, while the wide
// panel's geometry and the entries' size hint come from this one.
constexpr int kExpandedWidth = 250;

QColor tinted(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

void drawBadge(QPainter& p, const QRectF& pill, const QString& text, const QFont& base)
{
    const ColorScheme& s = AppTheme::colors();
    p.setPen(Qt::NoPen);
    p.setBrush(s.primary);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    QFont f = base;
    // The callers pass pills 20 and 16 pixels high, which get 11 and 9 pixel text. These sizes
    // must match the fonts used in NavEntryButton::paintEvent to measure the pill width.
    f.setPixelSize(pill.height() > 16 ? 11 : 9);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(s.onPrimary);
    p.drawText(pill, Qt::AlignCenter, text);
}

} // namespace

// --- NavEntryButton ---

NavEntryButton::NavEntryButton(AppIcon icon, bool collapsed, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_collapsed(collapsed)
{
    setCursor(Qt::PointingHandCursor);
    // Focus comes with the Tab key and not with a click, so the focus ring appears for keyboard
    // use.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(collapsed ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavEntryButton::setLabel(const QString& label)
{
    m_label = label;
    setAccessibleName(label);
    // The narrow entry paints no text, so the tooltip is where its name can be read.
    if (m_collapsed)
        setToolTip(label);
    update();
}

void NavEntryButton::setBadgeText(const QString& text)
{
    if (m_badge == text)
        return;
    m_badge = text;
    update();
}

void NavEntryButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize NavEntryButton::sizeHint() const
{
    // The 24 is the 12-pixel margin on either side of the entry list, which gives 226.
    return m_collapsed ? QSize(46, 46) : QSize(kExpandedWidth - 24, 44);
}

void NavEntryButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavEntryButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Paints from back to front: background, focus ring, symbol, badge, then the label in the wide
// form. The narrow form returns before the label.
void NavEntryButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = AppTheme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps antialiased edges inside the widget, where they would otherwise
    // be cut off.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    if (m_selected || m_hovered || isDown()) {
        // Selection wins over hover: a selected entry keeps the primary tint under the mouse,
        // stronger in a dark scheme.
        const double alpha = m_selected ? (s.isDark ? 0.20 : 0.10) : 0.05;
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? tinted(s.primary, alpha) : tinted(s.onSurface, alpha));
        p.drawRoundedRect(r, 10, 10);
    }
    if (hasFocus()) {
        p.setPen(QPen(tinted(s.primary, 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 9, 9);
    }
    const QColor fg = m_selected ? s.primary : tinted(s.onSurface, 0.72);
    const int iconSize = 20;

    if (m_collapsed) {
        const QRect iconRect((width() - iconSize) / 2, (height() - iconSize) / 2, iconSize, iconSize);
        p.drawPixmap(iconRect, AppIcons::pixmap(m_icon, fg, iconSize, devicePixelRatioF()));
        if (!m_badge.isEmpty()) {
            QFont f = font();
            f.setPixelSize(9);
            f.setWeight(QFont::Bold);
            // The minimum equals the pill's height, so a single digit sits in a circle and longer
            // text widens it.
            const qreal w = std::max<qreal>(16, QFontMetricsF(f).horizontalAdvance(m_badge) + 8);
            // QRect::right() is left + width - 1. In a 46-pixel button the symbol spans 13 to 32,
            // so the pill starts at x 28 and y 5 and overlaps the symbol's upper corner.
            const QRectF pill(iconRect.right() - 4, iconRect.top() - 8, w, 16);
            p.setPen(QPen(palette().color(QPalette::Base), 2));
            p.setBrush(Qt::NoBrush);
            // A 2-pixel pen centred 1 pixel outside the pill draws a ring from its edge outwards,
            // which sets the badge off from the symbol.
            p.drawRoundedRect(pill.adjusted(-1, -1, 1, 1), 9, 9);
            drawBadge(p, pill, m_badge, font());
        }
        return;
    }

    const QRect iconRect(14, (height() - iconSize) / 2, iconSize, iconSize);
    p.drawPixmap(iconRect, AppIcons::pixmap(m_icon, fg, iconSize, devicePixelRatioF()));

    // The right limit for the label, moved left when a badge takes room.
    qreal right = width() - 12;
    if (!m_badge.isEmpty()) {
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::Bold);
        const qreal w = std::max<qreal>(22, QFontMetricsF(f).horizontalAdvance(m_badge) + 14);
        const QRectF pill(right - w, (height() - 20) / 2.0, w, 20);
        drawBadge(p, pill, m_badge, font());
        right = pill.left() - 8;
    }
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(m_selected ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    p.setPen(m_selected ? s.primary : s.onSurface);
    // At 226 pixels wide the label starts at x 47 and has 214 - 33 - 14 = 167 pixels. A badge 30
    // pixels wide moves the limit to 176 and leaves 129, and a longer label is cut with an
    // ellipsis.
    const QRectF textRect(iconRect.right() + 14, 0, right - iconRect.right() - 14, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(m_label, Qt::ElideRight, int(textRect.width())));
}

// --- LanguagePill ---

LanguagePill::LanguagePill(QString flag, QString code, QWidget* parent)
    : QAbstractButton(parent)
    , m_flag(std::move(flag))
    , m_code(std::move(code))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // paintEvent draws the flag and code itself and does not use this text. The accessible name is
    // set apart from it so that the flag is left out.
    setText(m_flag + QLatin1Char(' ') + m_code);
    setAccessibleName(m_code);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LanguagePill::setActive(bool active)
{
    m_active = active;
    update();
}

QSize LanguagePill::sizeHint() const
{
    return {96, 34};
}

void LanguagePill::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = AppTheme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_active) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.primary);
    } else {
        p.setPen(QPen(AppTheme::current().cardBorder, 1));
        p.setBrush(underMouse() ? tinted(s.onSurface, 0.05) : QColor(Qt::transparent));
    }
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (hasFocus()) {
        p.setPen(QPen(tinted(s.primary, 0.7), 1.5));
        p.setBrush(Qt::NoBrush);
        // The ring lies 1.5 pixels inside the pill, so its radius shrinks by the same amount to
        // keep the curves parallel.
        p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), r.height() / 2 - 1.5, r.height() / 2 - 1.5);
    }

    QFont flagFont = font();
    flagFont.setPixelSize(17);
    QFont codeFont = font();
    codeFont.setPixelSize(13);
    codeFont.setWeight(m_active ? QFont::Bold : QFont::Medium);
    const qreal flagW = QFontMetricsF(flagFont).horizontalAdvance(m_flag);
    const qreal codeW = QFontMetricsF(codeFont).horizontalAdvance(m_code);
    const qreal gap = 6;
    // Flag and code have different fonts, so each is measured on its own and the pair is centred
    // as one. With width 100, flag 20 and code 18, the flag starts at 28 and the code at 54.
    qreal x = (width() - flagW - gap - codeW) / 2;
    p.setFont(flagFont);
    p.setPen(s.onSurface);
    // The spare pixel keeps rounding of the measured width from clipping the text.
    p.drawText(QRectF(x, 0, flagW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_flag);
    x += flagW + gap;
    p.setFont(codeFont);
    p.setPen(m_active ? QColor(Qt::white) : s.onSurface);
    p.drawText(QRectF(x, 0, codeW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_code);
}

// --- ToggleSwitch ---

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The state changes at once, while the knob follows over 150 ms.
void ToggleSwitch::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
    auto* slide = new QPropertyAnimation(this, "knobPosition", this);
    slide->setDuration(150);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    // Starts where the knob is now, so switching off at 0.4 slides from 0.4 to 0 without a jump.
    slide->setStartValue(m_knob);
    slide->setEndValue(on ? 1.0 : 0.0);
    // Each change creates its own animation object, which deletes itself when it stops.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// 0 is off and 1 is on; values between them blend the track colour and place the knob in
// paintEvent.
void ToggleSwitch::setKnobPosition(qreal position)
{
    m_knob = position;
    update();
}

QSize ToggleSwitch::sizeHint() const
{
    return {44, 24};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = AppTheme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    const QColor offTrack = s.isDark ? QColor(0x47, 0x55, 0x69) : QColor(0xD1, 0xD5, 0xDB);
    const QColor on = s.primary;
    const QColor trackColor = QColor::fromRgbF(
        static_cast<float>(offTrack.redF() + (on.redF() - offTrack.redF()) * m_knob),
        static_cast<float>(offTrack.greenF() + (on.greenF() - offTrack.greenF()) * m_knob),
        static_cast<float>(offTrack.blueF() + (on.blueF() - offTrack.blueF()) * m_knob));
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, radius, radius);
    const qreal d = track.height() - 6;
    // At 44 by 24 the track is 42 by 22 and the knob 16 wide, so x runs from 4 when off to 24 when
    // on, with 14 halfway.
    const qreal x = track.left() + 3 + (track.width() - 6 - d) * m_knob;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
    if (hasFocus()) {
        p.setPen(QPen(tinted(s.primary, 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}

// --- AppLogo ---

AppLogo::AppLogo(int size, QWidget* parent)
    : QWidget(parent)
    , m_image(loadIcon())
{
    setFixedSize(size, size);
}

// A null pixmap is a valid result: paintEvent tests for it and draws a symbol on a filled tile
// instead.
QPixmap AppLogo::loadIcon()
{
    // The compiled-in copy first, then the file beside the program's sources.
    for (const QString& path : {QStringLiteral(":/assets/images/icon.png"), QStringLiteral("assets/images/icon.png")}) {
        QPixmap pm(path);
        if (!pm.isNull())
            return pm;
    }
    return {};
}

void AppLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF r(rect());
    QPainterPath clip;
    clip.addRoundedRect(r, 8, 8);
    if (!m_image.isNull()) {
        p.setClipPath(clip);
        p.drawPixmap(rect(), m_image);
        return;
    }
    p.fillPath(clip, QColor(0x10, 0x7C, 0x41));
    // A 34-pixel logo gets a 20-pixel symbol, set in by 7 on each side.
    const int symbol = qRound(width() * 0.6);
    const QRect sr((width() - symbol) / 2, (height() - symbol) / 2, symbol, symbol);
    p.drawPixmap(sr, AppIcons::pixmap(AppIcon::table, Qt::white, symbol, devicePixelRatioF()));
}

// --- SidebarFrame ---

SidebarFrame::SidebarFrame(QWidget* parent)
    : QFrame(parent)
{
    setAutoFillBackground(false);
    setFixedWidth(kExpandedWidth);
}

void SidebarFrame::setSidebarWidth(int width)
{
    // Fixes minimum and maximum together, so the surrounding layout has to follow each step of the
    // animation.
    setFixedWidth(width);
}

// Reparenting gives the frame ownership of both panels. setParent also hides a widget, so
// showCollapsed must then make one of them visible.
void SidebarFrame::setPanels(QWidget* expanded, QWidget* collapsed)
{
    m_expanded = expanded;
    m_collapsed = collapsed;
    m_expanded->setParent(this);
    m_collapsed->setParent(this);
    showCollapsed(false);
}

void SidebarFrame::showCollapsed(bool collapsed)
{
    m_expanded->setVisible(!collapsed);
    m_collapsed->setVisible(collapsed);
    // Swapping panels does not resize the frame, so no resize event would lay them out here.
    layoutPanels();
}

void SidebarFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutPanels();
}

void SidebarFrame::layoutPanels()
{
    // A resize can arrive before setPanels has run. Testing one pointer is enough because both are
    // set together.
    if (!m_expanded)
        return;
    // The expanded panel keeps its full width while the frame animates and is
    // clipped; the collapsed one follows the frame, so its symbols stay centred.
    m_expanded->setGeometry(0, 0, kExpandedWidth - 1, height());
    // The last pixel column stays free for the border line drawn in paintEvent, so a 70-pixel
    // frame gives a 69-pixel panel.
    m_collapsed->setGeometry(0, 0, width() - 1, height());
}

void SidebarFrame::paintEvent(QPaintEvent*)
{
    const ThemeData& t = AppTheme::current();
    QPainter p(this);
    p.fillRect(rect(), t.cardColor);
    p.fillRect(QRect(width() - 1, 0, 1, height()), t.cardBorder);
}

// --- Divider ---

Divider::Divider(QWidget* parent)
    : QWidget(parent)
{
    // This is the thickness of the line, since paintEvent fills the whole widget.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current().cardBorder);
}

} // namespace vorda
