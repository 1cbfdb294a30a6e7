/*
 * Derives each new state of the e-mail page from the old one and answers whether a send may start.
 * copyWith copies the whole state and lays the given changes over it; since an empty change means
 * keep, separate clear flags exist for values that must become empty again. canStartSend builds on
 * hasValidData.
 */
#include "features/email/models/email_state.h"

#include "core/services/config_json.h"

namespace vorda {

using config_json::replace;

EmailState EmailState::copyWith(Changes c) const
{
    EmailState s = *this;
    if (c.selectedSource)
        s.selectedSource = std::move(c.selectedSource);
    if (c.currentTableData)
        s.currentTableData = std::move(c.currentTableData);
    replace(s.selectedEmailColumn, c.selectedEmailColumn);
    replace(s.availableColumns, c.availableColumns);
    replace(s.template_, c.template_);
    replace(s.smtpConfig, c.smtpConfig);
    replace(s.rowFilter, c.rowFilter);
    replace(s.writebackConfig, c.writebackConfig);
    replace(s.delaySeconds, c.delaySeconds);
    replace(s.isLoadingSource, c.isLoadingSource);
    replace(s.isTestingConnection, c.isTestingConnection);
    // Message and success flag are cleared as a pair, so no old verdict is left beside a missing
    // text.
    if (c.clearTestResult) {
        s.testConnectionResult.reset();
        s.testConnectionSuccess.reset();
    } else {
        if (c.testConnectionResult)
            s.testConnectionResult = std::move(c.testConnectionResult);
        if (c.testConnectionSuccess)
            s.testConnectionSuccess = c.testConnectionSuccess;
    }
    replace(s.recipients, c.recipients);
    replace(s.progress, c.progress);
    replace(s.previewRowIndex, c.previewRowIndex);
    if (c.clearStatus)
        s.statusMessage.reset();
    else if (c.statusMessage)
        s.statusMessage = std::move(c.statusMessage);
    if (c.clearWritebackResult)
        s.writebackResultPath.reset();
    else if (c.writebackResultPath)
        s.writebackResultPath = std::move(c.writebackResultPath);
    replace(s.drafts, c.drafts);
    // Clearing drops id and title together, while setting them is independent: a change with only
    // a title keeps the active id.
    if (c.clearActiveDraft) {
        s.activeDraftId.reset();
        s.activeDraftTitle.reset();
    } else {
        if (c.activeDraftId)
            s.activeDraftId = std::move(c.activeDraftId);
        if (c.activeDraftTitle)
            s.activeDraftTitle = std::move(c.activeDraftTitle);
    }
    replace(s.isSendRunActive, c.isSendRunActive);
    return s;
}

bool EmailState::hasValidData() const
{
    // Recipients count whatever their status, so a list of nothing but skipped rows still passes.
    return currentTableData.has_value() && !selectedEmailColumn.isEmpty() && !recipients.isEmpty();
}

bool EmailState::canStartSend() const
{
    // Subject and body are trimmed for the test only, so a subject of three spaces blocks the
    // start.
    return hasValidData() && smtpConfig.isValid() && !template_.subject.trimmed().isEmpty()
        && !template_.body.trimmed().isEmpty() && !progress.isRunning && !isSendRunActive;
}

} // namespace vorda
