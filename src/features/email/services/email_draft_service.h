#pragma once

#include <functional>

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoroTask>

#include "core/services/storage_service.h"
#include "features/email/models/email_draft_model.h"

namespace vorda {

// The saved presets in email_drafts.json: newest updatedAt first, at most 50.
// Never raises. A file that cannot be read as a preset list is moved aside
// ("email_drafts.json.bak") before it is first overwritten.
class EmailDraftService {
public:
    static constexpr int kMaxDrafts = 50;
    static const QString fileName; // "email_drafts.json"

    explicit EmailDraftService(QString dataDirectory = {}, std::function<QDateTime()> clock = {});

    // Empty for a missing or unreadable file (one bad element makes it unreadable).
    QCoro::Task<QList<EmailDraftModel>> loadDrafts();
    // Inserts at the front, or replaces the preset with the same id (its
    // updatedAt becomes now); keeps 50, sorts, writes and gives the list.
    QCoro::Task<QList<EmailDraftModel>> saveDraft(EmailDraftModel draft);
    // Removes every preset with that id, writes and gives the list.
    QCoro::Task<QList<EmailDraftModel>> deleteDraft(QString id);
    QCoro::Task<void> _saveDraftsToFile(QList<EmailDraftModel> drafts);

private:
    struct Loaded {
        QList<EmailDraftModel> drafts;
        bool unreadable = false; // a file is there but is no preset list
    };
    QCoro::Task<Loaded> _load();
    void _moveAside();

    StorageService m_storage;
    std::function<QDateTime()> m_clock;
};

} // namespace vorda
