/*
 * Accepts dragged files, filters them by extension and passes the remaining paths to a callback; a
 * button offers browsing through a second callback. The drag events switch a single dragging
 * state, which starts an animation of m_highlight between 0 and 1. Painting derives the border
 * width, border colour and background tint from that one value, so they change in step. Colours
 * are read again at each paint, while the icons are rebuilt just when the theme changes.
 */
#include "core/widgets/drop_zone_widget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/widgets/mnemonic_text.h"
#include "core/widgets/page_style.h"
#include "core/widgets/widget_helpers.h"

namespace vorda {

namespace {
constexpr qreal kRestBorder = 1.5;
constexpr qreal kDragBorder = 2.5;
constexpr int kHighlightMs = 200;
} // namespace

DropZoneWidget::DropZoneWidget(Config config, QWidget* parent)
    : QFrame(parent)
    , m_config(std::move(config))
{
    setObjectName(QStringLiteral("dropZone"));
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 28, 24, 28);
    layout->setSpacing(8);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(64, 64);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_iconLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(6);

    m_titleLabel = new QLabel(this);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    layout->addWidget(m_titleLabel);

    m_subtitleLabel = new QLabel(this);
    m_subtitleLabel->setTextFormat(Qt::PlainText);
    m_subtitleLabel->setAlignment(Qt::AlignCenter);
    m_subtitleLabel->setWordWrap(true);
    m_subtitleLabel->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(m_subtitleLabel);
    layout->addSpacing(10);

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("dropZoneBrowse"));
    m_button->setProperty("role", QStringLiteral("primary"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setIconSize(QSize(18, 18));
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // The callbacks are optional, and calling an empty std::function would throw.
        if (m_config.onBrowse)
            m_config.onBrowse();
    });

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kHighlightMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_highlight = value.toReal();
        update();
    });

    // Runs after the labels and the button exist, and passes the stored texts through the same
    // path as later changes.
    setTexts(m_config.title, m_config.subtitle, m_config.buttonLabel);
    applyColors();
    onThemeChanged(this, [this] { applyColors(); });
}

void DropZoneWidget::setTexts(const QString& title, const QString& subtitle, const QString& buttonLabel)
{
    m_config.title = title;
    m_config.subtitle = subtitle;
    m_config.buttonLabel = buttonLabel;
    m_titleLabel->setText(title);
    m_subtitleLabel->setText(subtitle);
    // Button text treats an ampersand as a shortcut mark, so the label is converted first;
    // m_config keeps it as given.
    m_button->setText(mnemonicSafe(buttonLabel));
}

qreal DropZoneWidget::borderWidth() const
{
    // Halfway through the animation, at 0.5, the border is 2.0 wide.
    return kRestBorder + (kDragBorder - kRestBorder) * m_highlight;
}

QString DropZoneWidget::title() const
{
    return m_config.title;
}

void DropZoneWidget::setDragging(bool dragging)
{
    // A repeated call with the same state would restart the animation for nothing.
    if (dragging == m_isDragging)
        return;
    m_isDragging = dragging;
    m_animation->stop();
    // Starting from the current value lets a drag that leaves midway fade back from there without
    // a jump.
    m_animation->setStartValue(m_highlight);
    m_animation->setEndValue(dragging ? 1.0 : 0.0);
    m_animation->start();
}

void DropZoneWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Without acceptance here Qt sends no move or drop events for this drag. Extensions are not
    // checked until the drop, so a file of another type still highlights the area.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDragging(true);
}

void DropZoneWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void DropZoneWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDragging(false);
    QFrame::dragLeaveEvent(event);
}

void DropZoneWidget::dropEvent(QDropEvent* event)
{
    // A drop arrives instead of a leave event, so the highlight has to be ended here too.
    setDragging(false);
    const QStringList accepted = acceptedDropPaths(event->mimeData()->urls(), m_config.allowedExtensions);
    event->acceptProposedAction();
    // The callback gets at least one path; a drop with nothing left after filtering just ends the
    // highlight.
    if (!accepted.isEmpty() && m_config.onFilesDropped)
        m_config.onFilesDropped(accepted);
}

void DropZoneWidget::paintEvent(QPaintEvent*)
{
    const PageColors c = pageColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = borderWidth();
    // A pen is centred on its outline, so insetting by half its width keeps the whole stroke
    // inside the widget: 1.25 pixels at full highlight.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);

    QColor fill = c.card;
    QColor tint = c.primary;
    // At rest the alpha is 0 and the tint leaves the card colour unchanged.
    tint.setAlphaF(float((c.dark ? 0.16 : 0.06) * m_highlight));
    QColor border = c.dark ? QColor(0x47, 0x55, 0x69) : QColor(0xC7, 0xCD, 0xD4);
    // Linear blend by channel: t = 0 gives a, t = 1 gives b.
    const auto mix = [](const QColor& a, const QColor& b, qreal t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t));
    };
    border = mix(border, c.primary, m_highlight);

    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 16, 16);
    p.setBrush(tint);
    p.drawRoundedRect(box, 16, 16);

    p.setPen(QPen(border, width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 16, 16);
}

void DropZoneWidget::applyColors()
{
    const PageColors c = pageColors();
    // The first call has to pass even in the light theme, where m_darkApplied already matches;
    // m_colorsApplied sees to that.
    if (m_colorsApplied && m_darkApplied == c.dark)
        return;
    m_colorsApplied = true;
    m_darkApplied = c.dark;
    QColor circle = c.primary;
    circle.setAlphaF(c.dark ? 0.2f : 0.1f);
    // A radius of half the label's fixed 64 pixels makes the background a circle.
    m_iconLabel->setStyleSheet(QStringLiteral("background:%1;border-radius:32px;").arg(css(circle)));
    m_iconLabel->setPixmap(pageIconPixmap(m_config.icon, c.primary, 30, devicePixelRatioF()));
    m_button->setIcon(pageIcon(PageIcon::Folder, c.dark ? QColor(Qt::black) : QColor(Qt::white)));
    update();
}

} // namespace vorda
