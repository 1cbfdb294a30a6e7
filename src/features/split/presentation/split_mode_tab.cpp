/*
 * Draws a mode tab entirely by hand: a rounded card, a small picture of the mode, a title and a
 * wrapped subtitle. The selected state and the look are kept apart: setSelected records the state
 * at once and lets an animation move m_raise between 0 and 1, and each step asks for a repaint.
 * paintEvent mixes the card's colours, border and shadow from m_raise, then hands the picture to
 * paintPicture, which looks at the selected state alone. Selection is set from outside; a click
 * does not change it here.
 */
#include "features/split/presentation/split_mode_tab.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

#include "core/widgets/page_style.h"

namespace vorda {

namespace {

// The sheets case leaves the switch and shares the final return, so the function has a result for
// every value it may be handed.
QColor accentOf(SplitModeTab::Picture picture)
{
    switch (picture) {
    case SplitModeTab::Picture::categories:
        return QColor(0xF5, 0x9E, 0x0B); // amber
    case SplitModeTab::Picture::rowBlocks:
        return QColor(0x63, 0x66, 0xF1); // indigo
    case SplitModeTab::Picture::sheets:
        break;
    }
    return QColor(0x14, 0xB8, 0xA6); // teal
}

// Mixes two colours channel by channel, alpha included: t = 0 gives a, t = 1 gives b, and a red of
// 0.2 mixed with 0.6 at t = 0.5 gives 0.4.
QColor blend(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Up to `lines` lines of wrapped text, the last cut with an ellipsis.
QStringList wrapped(const QString& text, const QFont& font, int width, int lines)
{
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        // The text ran out before the allowed number of lines, so a short subtitle gives fewer
        // lines and an empty list is possible.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
        // The last line is cut from all the text left, not just from what fitted on it, or it
        // would end at a word with no ellipsis. With 50 characters and a second line covering 20
        // to 37, the text from 20 on is elided to the width.
        if (out.size() == lines && line.textStart() + line.textLength() < text.size())
            out.last() = QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
    }
    layout.endLayout();
    return out;
}

} // namespace

SplitModeTab::SplitModeTab(Picture picture, QWidget* parent)
    : QAbstractButton(parent)
    , m_picture(picture)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus); // a click shows no focus ring
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // m_raise is the single value the animation drives; paintEvent reads it and knows nothing of
    // the animation itself.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_raise = v.toReal();
        update();
    });
}

void SplitModeTab::setTexts(const QString& title, const QString& subtitle)
{
    m_title = title;
    m_subtitle = subtitle;
    // The title is painted and not set as the button's text, so screen readers need it given as
    // the accessible name.
    setAccessibleName(title);
    update();
}

void SplitModeTab::setSelected(bool selected)
{
    // The page sets the selection again on each of its refreshes; without this return a running
    // animation would be stopped and started afresh each time.
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation->stop();
    // The animation starts from the look the tab has now. A tab deselected while m_raise is 0.6
    // goes from 0.6 to 0 instead of jumping to 1 first.
    m_animation->setStartValue(m_raise);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    // A hidden tab takes its final look directly, so it does not play a stale change when the page
    // appears.
    if (isVisible())
        m_animation->start();
    else
        m_raise = selected ? 1.0 : 0.0;
    update();
}

QSize SplitModeTab::sizeHint() const
{
    return QSize(260, 96);
}

QSize SplitModeTab::minimumSizeHint() const
{
    return QSize(150, 96);
}

void SplitModeTab::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SplitModeTab::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SplitModeTab::paintEvent(QPaintEvent*)
{
    const PageColors c = pageColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The margins leave room for the shadow, which reaches 3 pixels below the card, and for the
    // widened border.
    const QRectF card = QRectF(rect()).adjusted(3, 3, -3, -5);
    // Raised: surface colour, a primary-tinted border and a light shadow.
    if (m_raise > 0) {
        // Three stacked copies, the furthest first, make a soft edge that is darkest near the
        // card. Fully raised on a light page their alphas are 18 / 3 = 6, 18 / 2 = 9 and 18; a
        // lower m_raise fades them all.
        for (int i = 3; i >= 1; --i) {
            QColor shadow(0, 0, 0, int((c.dark ? 40 : 18) * m_raise / i));
            p.setPen(Qt::NoPen);
            p.setBrush(shadow);
            p.drawRoundedRect(card.translated(0, i), 12, 12);
        }
    }
    QColor flat = c.subtleFill;
    // Hover goes halfway to the raised colour, and just on a tab that is not selected, so it
    // cannot be mistaken for the selection.
    if (m_hover && !m_selected)
        flat = blend(flat, c.card, 0.5);
    QColor border = blend(c.cardBorder, c.primary, 0.55 * m_raise);
    p.setPen(QPen(border, 1 + 0.5 * m_raise));
    p.setBrush(blend(flat, c.card, m_raise));
    p.drawRoundedRect(card, 12, 12);

    const QColor accent = accentOf(m_picture);
    const QRectF picture(card.left() + 14, card.center().y() - 28, 64, 56);
    // The picture gets the selected state and not m_raise, so its colours switch at once while the
    // card around it is still moving.
    paintPicture(p, picture, accent, m_selected);

    const int textLeft = int(picture.right()) + 14;
    const int textWidth = int(card.right()) - 12 - textLeft;
    QFont titleFont = font();
    titleFont.setPixelSize(14);
    titleFont.setBold(true);
    QFont subFont = font();
    subFont.setPixelSize(12);
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(subFont);
    // The subtitle is wrapped before anything is placed, because its number of lines decides the
    // height of the block that is centred on the card.
    const QStringList sub = wrapped(m_subtitle, subFont, textWidth, 2);
    const int blockHeight = tm.height() + 4 + int(sub.size()) * sm.height();
    int y = int(card.center().y()) - blockHeight / 2;
    p.setFont(titleFont);
    p.setPen(blend(c.text, c.primary, m_raise));
    p.drawText(QRect(textLeft, y, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(m_title, Qt::ElideRight, textWidth));
    y += tm.height() + 4;
    p.setFont(subFont);
    p.setPen(c.mutedText);
    for (const QString& line : sub) {
        p.drawText(QRect(textLeft, y, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += sm.height();
    }
    if (hasFocus()) {
        QColor ring = c.primary;
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(2, 2, -2, -2), 10, 10);
    }
}

void SplitModeTab::paintPicture(QPainter& p, const QRectF& frame, const QColor& accentColor, bool active) const
{
    const PageColors c = pageColors();
    const QColor grey = c.dark ? QColor(0x64, 0x74, 0x8B) : QColor(0xA0, 0xA8, 0xB4);
    const QColor accent = active ? accentColor : grey;
    QColor frameFill = accent;
    frameFill.setAlphaF(c.dark ? 0.16f : 0.1f);
    // A factor of 100 leaves the colour as it is, so the frame is lightened on light pages only.
    p.setPen(QPen(accent.lighter(c.dark ? 100 : 140), 1));
    p.setBrush(frameFill);
    p.drawRoundedRect(frame, 8, 8);
    const QColor sheet = c.dark ? QColor(0x1E, 0x29, 0x3B) : QColor(Qt::white);
    // The second colour tells two outputs apart. The categories picture uses a different hue, the
    // others a darker accent, and an inactive tab a lighter grey, so it stays colourless.
    const QColor second = active ? (m_picture == Picture::categories ? QColor(0x3B, 0x82, 0xF6) : accent.darker(120)) : grey.lighter(115);
    // Changes the painter's pen and brush, so the drawing after each call sets its own again.
    const auto sheetCard = [&](const QRectF& r, const QColor& edge) {
        p.setPen(QPen(edge, 1.2));
        p.setBrush(sheet);
        p.drawRoundedRect(r, 3, 3);
    };
    switch (m_picture) {
    case Picture::categories: {
        // Striped source, an arrow that forks, two small outputs in two colours.
        const QRectF src(frame.left() + 7, frame.top() + 12, 18, 32);
        sheetCard(src, accent);
        for (int i = 0; i < 4; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(i % 2 ? second : accent);
            p.drawRect(QRectF(src.left() + 3, src.top() + 5 + i * 6.5, 12, 3));
        }
        p.setPen(QPen(accent, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF from(src.right() + 3, src.center().y());
        const QPointF mid(from.x() + 7, from.y());
        p.drawLine(from, mid);
        p.drawLine(mid, QPointF(mid.x() + 6, frame.top() + 17));
        p.drawLine(mid, QPointF(mid.x() + 6, frame.bottom() - 17));
        const QRectF outA(frame.right() - 20, frame.top() + 8, 14, 17);
        const QRectF outB(frame.right() - 20, frame.bottom() - 25, 14, 17);
        sheetCard(outA, accent);
        sheetCard(outB, second);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRect(QRectF(outA.left() + 3, outA.top() + 4, 8, 2.5));
        p.drawRect(QRectF(outA.left() + 3, outA.top() + 9, 8, 2.5));
        p.setBrush(second);
        p.drawRect(QRectF(outB.left() + 3, outB.top() + 4, 8, 2.5));
        p.drawRect(QRectF(outB.left() + 3, outB.top() + 9, 8, 2.5));
        break;
    }
    case Picture::rowBlocks: {
        // Two numbered row blocks with a dashed cut and a scissors mark between them.
        QFont f = font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        // In the 56 pixel frame the blocks cover 6 to 23 and 33 to 50, which leaves a gap of 10
        // centred on 28, where the cut is drawn.
        const QRectF top(frame.left() + 10, frame.top() + 6, frame.width() - 20, 17);
        const QRectF bottom(frame.left() + 10, frame.bottom() - 23, frame.width() - 20, 17);
        for (const auto& [r, label] : {std::pair{top, "1"}, std::pair{bottom, "2"}}) {
            sheetCard(r, accent);
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawRoundedRect(QRectF(r.left() + 3, r.top() + 3, 11, 11), 2, 2);
            p.setPen(active ? QColor(Qt::white) : sheet);
            p.drawText(QRectF(r.left() + 3, r.top() + 3, 11, 11), Qt::AlignCenter, QString::fromLatin1(label));
            p.setPen(QPen(accent.lighter(130), 1.4));
            p.drawLine(QPointF(r.left() + 18, r.top() + 6), QPointF(r.right() - 4, r.top() + 6));
            p.drawLine(QPointF(r.left() + 18, r.top() + 11), QPointF(r.right() - 8, r.top() + 11));
        }
        const qreal cutY = frame.center().y();
        p.setPen(QPen(accent, 1.2, Qt::DashLine));
        p.drawLine(QPointF(frame.left() + 18, cutY), QPointF(frame.right() - 5, cutY));
        // Scissors: two rings and crossing blades.
        p.setPen(QPen(accent, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(frame.left() + 7, cutY - 3), 2.2, 2.2);
        p.drawEllipse(QPointF(frame.left() + 7, cutY + 3), 2.2, 2.2);
        p.drawLine(QPointF(frame.left() + 9, cutY - 2), QPointF(frame.left() + 16, cutY + 2));
        p.drawLine(QPointF(frame.left() + 9, cutY + 2), QPointF(frame.left() + 16, cutY - 2));
        break;
    }
    case Picture::sheets: {
        // Three overlapping sheet cards S1, S2, S3.
        QFont f = font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        // Drawn from back to front, so S1 comes last and lies on top; it alone gets the full
        // accent. Each step moves 8 left and 7 down: the cards start at 22, 14 and 6 from the left
        // edge.
        const char* labels[] = {"S3", "S2", "S1"};
        for (int i = 0; i < 3; ++i) {
            const QRectF r(frame.left() + 22 - i * 8, frame.top() + 7 + i * 7, 30, 28);
            sheetCard(r, i == 2 ? accent : accent.lighter(c.dark ? 90 : 125));
            p.setPen(Qt::NoPen);
            // Below 100 the factor darkens, so the cards behind recede on dark pages as well as on
            // light ones.
            p.setBrush(i == 2 ? accent : accent.lighter(c.dark ? 90 : 130));
            p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), 8), 3, 3);
            p.setPen(i == 2 ? accent : c.mutedText);
            p.drawText(QRectF(r.left(), r.top() + 8, r.width(), r.height() - 8), Qt::AlignCenter, QString::fromLatin1(labels[i]));
        }
        break;
    }
    }
}

} // namespace vorda
