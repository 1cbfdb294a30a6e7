/*
 * Supplies the building blocks of the merge page: small factories for labels, chips and card tops,
 * a highlight animation, a card that folds, and a painted mode tab. The factories set object names
 * and role properties, which the style sheet made in MergeScreen::applyColors selects on, so
 * renaming one here means changing it there. ModeTab draws itself from the current page colors and
 * a highlight between 0 and 1 that highlightAnimation and moveHighlight drive.
 */
#include "features/merge/presentation/merge_page_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "core/widgets/elided_label.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"

namespace vorda {

QLabel* mergeLabel(QWidget* parent, const char* objectName, const char* role)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    // Plain text keeps names that contain markup characters from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    // Without a role the property stays unset, and no role selector of the sheet applies to the
    // label.
    if (role)
        label->setProperty("role", QString::fromLatin1(role));
    return label;
}

void clearLayoutLater(QLayout* layout)
{
    // takeAt(0) removes the first item and moves the rest up, so index 0 is right on each pass; it
    // returns null once the layout is empty.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater only takes effect back in the event loop. Hiding at once keeps the old
            // widget from showing beside its replacement until then.
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // Widgets in a nested layout belong to the parent widget, not to the layout, so
            // deleting the inner layout alone would leave them on screen.
            clearLayoutLater(inner);
        }
        // takeAt gives up ownership, so the item is deleted here. For a widget this frees only the
        // wrapper; for a nested layout the item is the layout itself.
        delete item;
    }
}

SectionCardTop sectionCardTop(QFrame* card, const char* objectName, const char* titleName, int spacing)
{
    card->setObjectName(QString::fromLatin1(objectName));
    card->setProperty("role", QStringLiteral("card"));
    SectionCardTop top;
    top.body = new QVBoxLayout(card);
    top.body->setContentsMargins(22, 18, 22, 20);
    top.body->setSpacing(spacing);
    // Has no parent until the caller adds it to the body, while the icon and title already belong
    // to the card.
    top.titleRow = new QHBoxLayout;
    top.titleRow->setSpacing(10);
    top.icon = new QLabel(card);
    top.icon->setFixedSize(24, 24);
    top.titleRow->addWidget(top.icon);
    top.title = mergeLabel(card, titleName, "sectionTitle");
    // The title takes the spare width, so whatever the caller appends lands at the right edge.
    top.titleRow->addWidget(top.title, 1);
    return top;
}

QVariantAnimation* highlightAnimation(QWidget* owner, qreal& highlight, int durationMs)
{
    auto* animation = new QVariantAnimation(owner);
    animation->setDuration(durationMs);
    // The lambda holds a reference to highlight, so that variable must live as long as the
    // animation can emit. ModeTab passes its own member.
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [owner, &highlight](const QVariant& v) {
        highlight = v.toReal();
        owner->update();
    });
    return animation;
}

void moveHighlight(QVariantAnimation* animation, qreal& highlight, bool selected, bool visible)
{
    animation->stop();
    // Starting from the current value avoids a jump when a run is interrupted: deselected at 0.6,
    // the highlight goes from 0.6 to 0.0 rather than from 1.0.
    animation->setStartValue(highlight);
    animation->setEndValue(selected ? 1.0 : 0.0);
    // MergeScreen refreshes once in its constructor, before it is shown, so the first selected tab
    // appears already highlighted instead of animating. This branch requests no repaint;
    // ModeTab::setSelected does that itself.
    if (visible)
        animation->start();
    else
        highlight = selected ? 1.0 : 0.0;
}

QPushButton* chipButton(QWidget* parent, const QString& text, bool checked)
{
    auto* chip = new QPushButton(mnemonicSafe(text), parent);
    chip->setProperty("role", QStringLiteral("chip"));
    chip->setCheckable(true);
    chip->setChecked(checked);
    chip->setCursor(Qt::PointingHandCursor);
    return chip;
}

// ---- CollapsibleCard ----

CollapsibleCard::CollapsibleCard(const char* objectName, bool expanded, QWidget* parent)
    : QFrame(parent)
    , m_expanded(expanded)
{
    setObjectName(QString::fromLatin1(objectName));
    setProperty("role", QStringLiteral("card"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_header = new QPushButton(this);
    m_header->setObjectName(QStringLiteral("cardHeader"));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setFlat(true);
    // QPushButton takes its size hint from its own text and icon, not from a layout placed inside
    // it, so the height has to be set here.
    m_header->setMinimumHeight(64);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(20, 12, 16, 12);
    row->setSpacing(12);
    m_icon = new QLabel(m_header);
    m_icon->setFixedSize(34, 34);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setObjectName(QStringLiteral("cardIcon"));
    row->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = mergeLabel(m_header, "cardTitle", "sectionTitle");
    m_subtitle = new ElidedLabel(m_header);
    m_subtitle->setObjectName(QStringLiteral("cardSubtitle"));
    m_subtitle->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_chevron = new QLabel(m_header);
    m_chevron->setFixedSize(20, 20);
    row->addWidget(m_chevron);
    outer->addWidget(m_header);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("cardBody"));
    outer->addWidget(m_body);
    connect(m_header, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    // m_expanded already has this value; the call is needed to apply it to the body and the
    // chevron, which is why setExpanded has no early return for an unchanged value.
    setExpanded(expanded);
}

void CollapsibleCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_body->setVisible(expanded);
    const PageColors c = pageColors();
    // The icon points right. Rotated by 90 it points down on a closed card, and by -90 it points
    // up on an open one.
    m_chevron->setPixmap(pageIconPixmap(PageIcon::ChevronRight, c.mutedText, 20,
                                        devicePixelRatioF())
                             .transformed(QTransform().rotate(expanded ? -90 : 90)));
}

void CollapsibleCard::setTexts(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setFullText(subtitle);
}

void CollapsibleCard::setIcon(const QPixmap& pixmap)
{
    m_icon->setPixmap(pixmap);
}

QString CollapsibleCard::subtitleText() const
{
    // Returns the whole subtitle, even when the label shows a shortened one.
    return m_subtitle->fullText();
}

// ---- ModeTab ----

ModeTab::ModeTab(MergeMode mode, QWidget* parent)
    : QAbstractButton(parent)
    , m_mode(mode)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(86);
    // Tabs share the width of their row but keep one height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation = highlightAnimation(this, m_highlight, 200);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
}

void ModeTab::setTexts(const QString& title, const QString& subtitle)
{
    m_title = title;
    m_subtitle = subtitle;
    // paintEvent draws m_title, not this text; setting it keeps text() of the base class in step.
    setText(title);
    update();
}

void ModeTab::setSelected(bool selected)
{
    // MergeScreen calls this on each refresh, so without the check a refresh in the middle of a
    // run would restart the animation.
    if (selected == m_selected)
        return;
    m_selected = selected;
    moveHighlight(m_animation, m_highlight, selected, isVisible());
    update();
}

QSize ModeTab::sizeHint() const
{
    return {260, 86};
}

// The offsets below are fixed pixels measured from the top left of a 52 by 48 box, the size
// paintEvent passes. A box of another size would not scale the drawing.
void ModeTab::paintPicture(QPainter& p, const QRectF& box, bool colored) const
{
    const PageColors c = pageColors();
    const QColor green = colored ? QColor(0x10, 0x7C, 0x41) : c.mutedText;
    const QColor blue = colored ? QColor(0x19, 0x76, 0xD2) : c.mutedText;
    QColor fill = colored ? c.primary : c.mutedText;
    fill.setAlphaF(colored ? 0.14f : 0.1f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 10, 10);
    // Draws an outline, a shaded header a third of the height, a middle column line and a row line
    // at two thirds. For a 20 by 12 table the header is 4 high and the row line lies 8 below the
    // top. The 0.7 inset is half the pen width.
    const auto smallTable = [&](const QRectF& r, const QColor& color) {
        p.setPen(QPen(color, 1.4));
        QColor head = color;
        head.setAlphaF(0.35f);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 2, 2);
        p.fillRect(QRectF(r.left() + 0.7, r.top() + 0.7, r.width() - 1.4, r.height() / 3), head);
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
        p.drawLine(QPointF(r.left(), r.top() + r.height() * 2 / 3), QPointF(r.right(), r.top() + r.height() * 2 / 3));
    };
    const qreal x = box.left();
    const qreal y = box.top();
    switch (m_mode) {
    case MergeMode::append: {
        // The tables span y 6 to 18 and 30 to 42, and the arrow from 20 to 28 fits in the gap
        // between them.
        smallTable(QRectF(x + 16, y + 6, 20, 12), green);
        smallTable(QRectF(x + 16, y + 30, 20, 12), blue);
        p.setPen(QPen(colored ? c.primary : c.mutedText, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(x + 26, y + 20), QPointF(x + 26, y + 28));
        p.drawLine(QPointF(x + 23, y + 25), QPointF(x + 26, y + 28));
        p.drawLine(QPointF(x + 29, y + 25), QPointF(x + 26, y + 28));
        break;
    }
    case MergeMode::horizontalJoin: {
        smallTable(QRectF(x + 5, y + 16, 16, 16), green);
        smallTable(QRectF(x + 31, y + 16, 16, 16), blue);
        p.setPen(QPen(colored ? c.primary : c.mutedText, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The tables end at x 21 and begin again at x 31. The two circles cover 21 to 27 and 25 to
        // 31, so they overlap by 2 like links of a chain.
        p.drawRoundedRect(QRectF(x + 21, y + 21, 6, 6), 3, 3);
        p.drawRoundedRect(QRectF(x + 25, y + 21, 6, 6), 3, 3);
        break;
    }
    case MergeMode::batchConsolidation: {
        const QColor tones[] = {c.mutedText, blue, green};
        // Each card sits 6 right of and 5 below the one before, and its opaque fill hides part of
        // that one. The last starts at (22, 18), so the table at (26, 22) falls inside it.
        for (int i = 0; i < 3; ++i) {
            const QRectF card(x + 10 + i * 6, y + 8 + i * 5, 22, 26);
            QColor back = c.card;
            p.setBrush(back);
            p.setPen(QPen(tones[i], 1.4));
            p.drawRoundedRect(card, 3, 3);
        }
        smallTable(QRectF(x + 26, y + 22, 16, 12), green);
        break;
    }
    }
}

void ModeTab::paintEvent(QPaintEvent*)
{
    const PageColors c = pageColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = m_highlight;
    // The tab rises without changing height: the top inset goes from 3.5 to 1.5 while the bottom
    // one goes from 1.5 to 3.5. That leaves room for the shadow, drawn 3 lower.
    const QRectF outer = QRectF(rect()).adjusted(1.5, 1.5 + 2 * (1 - h), -1.5, -1.5 - 2 * h);
    // raised look: a soft shadow that grows with the highlight
    if (h > 0) {
        QColor shadow(0, 0, 0, int(40 * h));
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(outer.translated(0, 3), 12, 12);
    }
    QColor background = c.card;
    QColor tint = c.primary;
    tint.setAlphaF(float((c.dark ? 0.16 : 0.07) * h));
    QColor border = c.cardBorder;
    const QColor active = c.primary;
    border = QColor::fromRgbF(border.redF() + (active.redF() - border.redF()) * h,
                              border.greenF() + (active.greenF() - border.greenF()) * h,
                              border.blueF() + (active.blueF() - border.blueF()) * h);
    p.setPen(QPen(border, 1.0 + h));
    p.setBrush(background);
    p.drawRoundedRect(outer, 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(outer, 12, 12);

    const QRectF picture(outer.left() + 14, outer.center().y() - 24, 52, 48);
    // The picture and the title color follow m_selected and switch at once; the border, tint,
    // shadow and position follow the animated highlight.
    paintPicture(p, picture, m_selected);

    // The 26 taken from the width is the 14 gap after the picture plus a margin of 12 on the
    // right.
    const QRectF textBox(picture.right() + 14, outer.top() + 12, outer.right() - picture.right() - 26, outer.height() - 24);
    QFont titleFont = font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::Bold);
    p.setFont(titleFont);
    p.setPen(m_selected ? c.primary : c.text);
    const QFontMetricsF titleMetrics(titleFont);
    const QString title = titleMetrics.elidedText(m_title, Qt::ElideRight, textBox.width());
    p.drawText(QRectF(textBox.left(), textBox.top(), textBox.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               title);
    QFont subFont = font();
    subFont.setPixelSize(12);
    p.setFont(subFont);
    p.setPen(c.mutedText);
    // Tall enough for two lines; drawText clips a longer subtitle to this box.
    const QRectF subBox(textBox.left(), textBox.top() + titleMetrics.height() + 4, textBox.width(),
                        QFontMetricsF(subFont).lineSpacing() * 2 + 1);
    p.drawText(subBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_subtitle);
}

} // namespace vorda
