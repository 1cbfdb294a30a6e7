/*
 * Keeps a list of email drafts in one JSON file and rewrites the whole list on each save or
 * delete. Both follow the same path: `_load` reads and sorts, `_moveAside` sets an unreadable file
 * apart, the list is changed in memory, and `_saveDraftsToFile` writes it. The move has to come
 * before the write, which replaces the old content. No list is cached between calls, so each
 * change starts from what the file holds at that time.
 */
#include "features/email/services/email_draft_service.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QFile>
#include <QFileInfo>

#include "core/utils/store_file.h"

namespace vorda {

const QString EmailDraftService::fileName = QStringLiteral("email_drafts.json");

namespace {

// The sort is stable, so a draft just prepended stays ahead of one with the same millisecond.
void sortNewestFirst(QList<EmailDraftModel>& drafts)
{
    std::stable_sort(drafts.begin(), drafts.end(), [](const EmailDraftModel& a, const EmailDraftModel& b) {
        return a.updatedAt.toMSecsSinceEpoch() > b.updatedAt.toMSecsSinceEpoch();
    });
}

} // namespace

EmailDraftService::EmailDraftService(QString dataDirectory, std::function<QDateTime()> clock)
    : m_storage(std::move(dataDirectory))
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); })
{
}

QCoro::Task<EmailDraftService::Loaded> EmailDraftService::_load()
{
    Loaded out;
    // Noted before reading, so that a failed read can be told apart from a missing or empty file,
    // neither of which needs a backup.
    bool present = false;
    try {
        const QFileInfo info(m_storage._getFile(fileName));
        present = info.exists() && info.size() > 0;
    } catch (const std::exception&) {
        co_return out; // no data folder: nothing stored, nothing to protect
    }
    try {
        const std::optional<Json> stored = co_await m_storage.readJson(fileName);
        if (!stored || !stored->is_array()) {
            out.unreadable = present;
            co_return out;
        }
        const QDateTime now = m_clock();
        for (const Json& element : *stored)
            if (element.is_object())
                out.drafts.append(EmailDraftModel::fromJson(element, now));
        sortNewestFirst(out.drafts);
    } catch (const std::exception&) {
        // Drafts parsed before the failure are dropped, so callers never take the first part of a
        // list for all of it.
        out.drafts.clear();
        out.unreadable = present;
    }
    co_return out;
}

void EmailDraftService::_moveAside()
{
    try {
        const QString path = m_storage._getFile(fileName);
        if (!QFileInfo(path).isFile())
            return;
        // The three newest copies stay; a name freed by that is taken again.
        QString target = path + QStringLiteral(".bak");
        // With `.bak` and `.bak.1` present, the loop stops at `.bak.2`.
        for (int i = 1; QFileInfo::exists(target) && i < 1000; ++i)
            target = path + QStringLiteral(".bak.") + QString::number(i);
        keepStoreBackup(path, target, fileName + QStringLiteral(".bak*"));
    } catch (const std::exception&) {
        // Nothing more can be done; the list is written as the store would.
    }
}

QCoro::Task<QList<EmailDraftModel>> EmailDraftService::loadDrafts()
{
    Loaded loaded = co_await _load();
    co_return loaded.drafts;
}

QCoro::Task<QList<EmailDraftModel>> EmailDraftService::saveDraft(EmailDraftModel draft)
{
    Loaded loaded = co_await _load();
    if (loaded.unreadable)
        _moveAside();
    QList<EmailDraftModel> drafts = std::move(loaded.drafts);
    const auto it = std::find_if(drafts.begin(), drafts.end(), [&](const EmailDraftModel& d) { return d.id == draft.id; });
    if (it == drafts.end()) {
        // A new draft keeps the `updatedAt` it came with; only a replacement is stamped with the
        // clock.
        drafts.prepend(std::move(draft));
    } else {
        draft.updatedAt = m_clock();
        *it = std::move(draft);
    }
    // Cut before sorting: 50 stored drafts and a new one make 51, and the last, oldest one goes.
    // Sorting first could drop the new draft itself if its `updatedAt` were old.
    if (drafts.size() > kMaxDrafts)
        drafts.resize(kMaxDrafts);
    sortNewestFirst(drafts);
    co_await _saveDraftsToFile(drafts);
    co_return drafts;
}

QCoro::Task<QList<EmailDraftModel>> EmailDraftService::deleteDraft(QString id)
{
    Loaded loaded = co_await _load();
    if (loaded.unreadable)
        _moveAside();
    QList<EmailDraftModel> drafts = std::move(loaded.drafts);
    drafts.removeIf([&id](const EmailDraftModel& d) { return d.id == id; });
    co_await _saveDraftsToFile(drafts);
    co_return drafts;
}

QCoro::Task<void> EmailDraftService::_saveDraftsToFile(QList<EmailDraftModel> drafts)
{
    Json array = Json::array();
    for (const EmailDraftModel& d : drafts)
        array.push_back(d.toJson());
    co_await m_storage.writeJson(fileName, std::move(array));
}

} // namespace vorda
