/*
 * Shows the recipients of a mail run as a searchable log, one painted row each. setRecipients
 * stores the full list and the positions that pass the search; data goes through those positions
 * to answer the view's requests. The delegate reads address, status and subtitle back through the
 * model's roles and draws them with a coloured badge. Model and delegate each hold their own copy
 * of the strings, so a change of language has to be given to both.
 */
#include "features/email/widgets/delivery_log_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "core/widgets/page_style.h"

namespace vorda {

DeliveryLogModel::DeliveryLogModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

bool DeliveryLogModel::passesSearch(const EmailRecipientItem& item, const QString& query)
{
    return query.isEmpty() || item.email.toLower().contains(query.toLower());
}

QString DeliveryLogModel::sendingTime(const std::optional<QDateTime>& sentAt)
{
    if (!sentAt)
        return {};
    return sentAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A stored message wins over the status, so it is shown even for a success. Without one, sending,
// failed and skipped rows read the same as pending ones.
QString DeliveryLogModel::subtitleFor(const EmailRecipientItem& item, const AppStrings& strings)
{
    if (item.errorMessage)
        return *item.errorMessage;
    if (item.status == EmailSendStatus::success)
        return strings.sentAtTime(sendingTime(item.sentAt));
    return strings.waitingQueue();
}

void DeliveryLogModel::setRecipients(const QList<EmailRecipientItem>& recipients, const QString& query,
                                     const AppStrings& strings)
{
    QList<qsizetype> rows;
    rows.reserve(recipients.size());
    // The query is lowered once here rather than for each recipient through passesSearch. Both
    // apply the same rule, so a change to one belongs in the other too.
    const QString lowered = query.toLower();
    for (qsizetype i = 0; i < recipients.size(); ++i)
        if (lowered.isEmpty() || recipients[i].email.toLower().contains(lowered))
            rows.append(i);
    // Compares positions, not people: a different list whose matches sit at the same positions
    // still takes the short path. That is enough, because dataChanged covers all the rows and
    // names no roles, so the view reads everything again.
    const bool sameRows = rows == m_rows;
    m_all = recipients;
    m_strings = strings;
    if (sameRows) {
        // An empty list has no last row to name in the signal.
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size() - 1)));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int DeliveryLogModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has children only under the invalid root index, so a real row reports none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DeliveryLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // Goes from view row to list position: with m_rows holding 2 and 5, view row 1 shows m_all[5].
    const EmailRecipientItem& item = m_all[m_rows[index.row()]];
    switch (role) {
    case Qt::DisplayRole:
        return item.email;
    case StatusRole:
        return int(item.status);
    case SubtitleRole:
        return subtitleFor(item, m_strings);
    default:
        return {};
    }
}

StatusBadgeLook statusBadgeLook(EmailSendStatus status, const AppStrings& s)
{
    StatusBadgeLook look;
    switch (status) {
    case EmailSendStatus::pending:
        look = {s.statusPending(), QColor(0x75, 0x75, 0x75), {}, QStringLiteral("⧗")};
        break;
    case EmailSendStatus::sending:
        look = {s.statusSending(), QColor(0x21, 0x96, 0xF3), {}, QStringLiteral("⟳")};
        break;
    case EmailSendStatus::success:
        look = {s.statusSuccess(), QColor(0x2E, 0x7D, 0x32), {}, QStringLiteral("✓")};
        break;
    case EmailSendStatus::failed:
        look = {s.statusFailed(), QColor(0xD3, 0x2F, 0x2F), {}, QStringLiteral("!")};
        break;
    case EmailSendStatus::skipped:
        look = {s.statusSkipped(), QColor(0xFF, 0x8F, 0x00), {}, QStringLiteral("⊘")};
        break;
    }
    // The fill is the text colour at 15% opacity, set after the switch so that a status needs just
    // one colour.
    look.fill = look.color;
    look.fill.setAlphaF(0.15f);
    return look;
}

namespace {
// Rows span the whole list, whatever width the view asked the hint for.
int rowWidth(const QStyleOptionViewItem& option)
{
    // The viewport excludes scroll bars and frame, so the badge stays in the visible part. Without
    // a view the width is at least 200.
    if (auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return std::max(option.rect.width(), 200);
}
} // namespace

QSize DeliveryLogDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height has to fit the fixed offsets in paint, where the subtitle ends at 28 + 16 = 44,
    // leaving 8 above the border.
    return {rowWidth(option), 52};
}

void DeliveryLogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const PageColors c = pageColors();
    // The view uses the same painter for other rows, so font, pen and render hint are put back at
    // the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r(option.rect.left(), option.rect.top(), rowWidth(option), option.rect.height());
    const auto status = EmailSendStatus(index.data(DeliveryLogModel::StatusRole).toInt());
    const StatusBadgeLook look = statusBadgeLook(status, m_strings);

    QFont badgeFont = option.font;
    badgeFont.setPixelSize(10);
    badgeFont.setBold(true);
    const QFontMetrics badgeMetrics(badgeFont);
    const QString badgeText = look.glyph + QStringLiteral(" ") + look.word;
    const int badgeWidth = badgeMetrics.horizontalAdvance(badgeText) + 14;
    // The badge is placed first because the text gets what it leaves. In a row 400 wide starting
    // at 0, with a badge of 80, the badge starts at 399 - 12 - 80 = 307, the text ends at 299 and
    // the title is 285 wide.
    const QRect badge(r.right() - 12 - badgeWidth, r.center().y() - 10, badgeWidth, 20);
    QPainterPath path;
    path.addRoundedRect(badge, 6, 6);
    painter->fillPath(path, look.fill);
    painter->setFont(badgeFont);
    painter->setPen(look.color);
    painter->drawText(badge, Qt::AlignCenter, badgeText);

    const int textRight = badge.left() - 8;
    QFont title = option.font;
    title.setPixelSize(12);
    title.setWeight(QFont::DemiBold);
    painter->setFont(title);
    painter->setPen(c.text);
    const QRect titleRect(r.left() + 14, r.top() + 8, textRight - r.left() - 14, 18);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title).elidedText(index.data().toString(), Qt::ElideRight, titleRect.width()));
    QFont sub = option.font;
    sub.setPixelSize(10);
    painter->setFont(sub);
    painter->setPen(status == EmailSendStatus::failed ? QColor(0xD3, 0x2F, 0x2F)
                    : status == EmailSendStatus::success ? QColor(0x2E, 0x7D, 0x32)
                                                         : c.mutedText);
    const QRect subRect(r.left() + 14, r.top() + 28, titleRect.width(), 16);
    painter->drawText(subRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(sub).elidedText(index.data(DeliveryLogModel::SubtitleRole).toString(),
                                                   Qt::ElideRight, subRect.width()));
    painter->setPen(c.cardBorder);
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

} // namespace vorda
