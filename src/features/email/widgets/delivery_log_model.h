#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include "core/localization/app_strings.h"
#include "features/email/models/email_recipient_item.h"

namespace vorda {

// The recipients that pass the log search, one row each. A new list of the
// same rows only signals a change of data, so the view keeps its place.
class DeliveryLogModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { StatusRole = Qt::UserRole + 1, SubtitleRole };

    explicit DeliveryLogModel(QObject* parent = nullptr);

    void setRecipients(const QList<EmailRecipientItem>& recipients, const QString& query, const AppStrings& strings);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The row passes the search: the lower-cased address holds the lower-cased query.
    static bool passesSearch(const EmailRecipientItem& item, const QString& query);
    // Local "yyyy-MM-dd HH:mm:ss"; empty without a time.
    static QString sendingTime(const std::optional<QDateTime>& sentAt);
    static QString subtitleFor(const EmailRecipientItem& item, const AppStrings& strings);

private:
    QList<EmailRecipientItem> m_all;
    QList<qsizetype> m_rows; // positions in m_all
    AppStrings m_strings;
};

// Word, colour and glyph of a status badge.
struct StatusBadgeLook {
    QString word;
    QColor color;
    QColor fill;
    QString glyph;
};
StatusBadgeLook statusBadgeLook(EmailSendStatus status, const AppStrings& strings);

class DeliveryLogDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setStrings(const AppStrings& strings) { m_strings = strings; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    AppStrings m_strings;
};

} // namespace vorda
