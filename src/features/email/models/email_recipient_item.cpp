/*
 * Makes changed copies of a recipient and of the send progress: each copyWith copies the whole
 * record, then lays the fields set in Changes over it, leaving the original untouched.
 */
#include "features/email/models/email_recipient_item.h"

#include "core/services/config_json.h"

namespace vorda {

using config_json::replace;

EmailRecipientItem EmailRecipientItem::copyWith(Changes c) const
{
    EmailRecipientItem r = *this;
    replace(r.rowIndex, c.rowIndex);
    replace(r.email, c.email);
    // An empty change keeps the old value, so cc, bcc, errorMessage and sentAt can be replaced
    // here but not emptied.
    if (c.cc)
        r.cc = std::move(c.cc);
    if (c.bcc)
        r.bcc = std::move(c.bcc);
    replace(r.rowData, c.rowData);
    replace(r.status, c.status);
    if (c.errorMessage)
        r.errorMessage = std::move(c.errorMessage);
    if (c.sentAt)
        r.sentAt = std::move(c.sentAt);
    replace(r.resolvedAttachments, c.resolvedAttachments);
    return r;
}

EmailSendProgress EmailSendProgress::copyWith(Changes c) const
{
    EmailSendProgress p = *this;
    replace(p.total, c.total);
    replace(p.successCount, c.successCount);
    replace(p.failedCount, c.failedCount);
    replace(p.skippedCount, c.skippedCount);
    replace(p.currentIndex, c.currentIndex);
    replace(p.isRunning, c.isRunning);
    replace(p.isPaused, c.isPaused);
    replace(p.isFinished, c.isFinished);
    if (c.currentStatusMessage)
        p.currentStatusMessage = std::move(c.currentStatusMessage);
    return p;
}

} // namespace vorda
