/*
 * Stores the activity history as one JSON array and serialises all work on it. The public methods
 * only pass the shared storage and clock to free coroutines, which wait for the file's queue, read
 * the list, change it, write it and announce it before giving up their turn. readHistory and
 * _saveHistory take no turn themselves, so their caller must already hold it.
 */
#include "features/history/services/history_service.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSet>

#include "core/providers/provider_scope.h"
#include "core/utils/async_mutex.h"

namespace vorda {

struct HistoryService::Shared {
    StorageService storage;
    std::function<qint64()> clock;
};

const QString HistoryService::fileName = QStringLiteral("activity_history.json");

namespace {

using SharedPtr = std::shared_ptr<HistoryService::Shared>;

QString keyOf(HistoryService::Shared& shared)
{
    try {
        // Cleaning the path lets different spellings share one key and so one queue:
        // "data//activity_history.json" and "data/./activity_history.json" both become
        // "data/activity_history.json".
        return QDir::cleanPath(shared.storage._getFile(HistoryService::fileName));
    } catch (const std::exception&) {
        return HistoryService::fileName; // no data folder: nothing is stored anyway
    }
}

// One queue per history file for the whole process: every instance's
// read-change-write of that file takes its turn.
AsyncMutex& queueFor(HistoryService::Shared& shared)
{
    // The mutexes sit behind shared pointers because the hash may move its values when it grows,
    // while a returned reference can still be in use by a suspended operation. Entries are not
    // removed.
    static QHash<QString, std::shared_ptr<AsyncMutex>> queues;
    auto& queue = queues[keyOf(shared)];
    if (!queue)
        queue = std::make_shared<AsyncMutex>();
    return *queue;
}

QCoro::Task<QList<HistoryItem>> readHistory(SharedPtr shared)
{
    QList<HistoryItem> items;
    try {
        const std::optional<Json> stored = co_await shared->storage.readJson(HistoryService::fileName);
        if (!stored || !stored->is_array())
            co_return items;
        const qint64 now = shared->clock();
        for (const auto& element : *stored) {
            // Elements that are not objects are skipped, so the next add or delete writes the file
            // without them.
            if (element.is_object())
                items.append(HistoryItem::fromJson(element, now));
        }
        // Stability keeps the stored order of entries with equal times, so the one added last
        // stays in front. An entry added with time 50 before one of time 100 is first in the list
        // addItem returns, but second after the next read.
        std::stable_sort(items.begin(), items.end(), [](const HistoryItem& a, const HistoryItem& b) {
            return a.timestamp.toMSecsSinceEpoch() > b.timestamp.toMSecsSinceEpoch();
        });
    } catch (const std::exception&) {
        // Drops entries parsed before the failure, so no half-read list is returned.
        items.clear();
    }
    co_return items;
}

QCoro::Task<void> _saveHistory(SharedPtr shared, QList<HistoryItem> items)
{
    Json array = Json::array();
    for (const auto& item : items)
        array.push_back(item.toJson());
    co_await shared->storage.writeJson(HistoryService::fileName, std::move(array));
    // Still inside the file's turn, so listeners hear the lists in the order they were stored.
    emit HistoryChanges::instance().stored(keyOf(*shared), items);
}

QCoro::Task<QList<HistoryItem>> addItem(SharedPtr shared, HistoryItem item)
{
    // The turn lives in this frame until the coroutine ends. Releasing it between read and save
    // would let another addition work from the same old list and overwrite this one.
    auto turn = co_await queueFor(*shared).lock();
    QList<HistoryItem> items = co_await readHistory(shared);

    QSet<QString> taken;
    for (const auto& existing : items)
        taken.insert(existing.id);
    bool numeric = false;
    qint64 value = item.id.toLongLong(&numeric);
    // Two runs in one millisecond would otherwise share an id, and deleting one deletes both.
    if (numeric && taken.contains(item.id)) {
        // With "1000" and "1001" taken, a new "1000" becomes "1002". An id that is not a number is
        // kept even when it is taken.
        while (taken.contains(QString::number(value)))
            ++value;
        item.id = QString::number(value);
    }

    items.prepend(std::move(item));
    // A full list of 200 grows to 201 here and loses its last entry, the oldest after the sort in
    // readHistory.
    if (items.size() > HistoryService::kMaxEntries)
        items.resize(HistoryService::kMaxEntries);
    co_await _saveHistory(shared, items);
    co_return items;
}

QCoro::Task<QList<HistoryItem>> deleteItem(SharedPtr shared, QString id)
{
    auto turn = co_await queueFor(*shared).lock();
    QList<HistoryItem> items = co_await readHistory(shared);
    // An unknown id removes nothing, yet the list is still written and announced.
    items.removeIf([&id](const HistoryItem& item) { return item.id == id; });
    co_await _saveHistory(shared, items);
    co_return items;
}

QCoro::Task<void> clearItems(SharedPtr shared)
{
    // No read is needed, but the turn is: an addition already under way finishes first and is then
    // cleared too.
    auto turn = co_await queueFor(*shared).lock();
    co_await _saveHistory(shared, {});
}

QCoro::Task<QList<HistoryItem>> loadItems(SharedPtr shared)
{
    auto turn = co_await queueFor(*shared).lock();
    co_return co_await readHistory(shared);
}

} // namespace

HistoryService::HistoryService(ProviderScope& scope)
    : HistoryService(scope.options().dataDirectory, scope.options().clock)
{
}

HistoryService::HistoryService(QString dataDirectory, std::function<qint64()> clock)
    : m_shared(std::make_shared<Shared>(Shared{StorageService(std::move(dataDirectory)), std::move(clock)}))
{
    if (!m_shared->clock)
        m_shared->clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

qint64 HistoryService::nowMs() const
{
    return m_shared->clock();
}

QString HistoryService::storeKey() const
{
    return keyOf(*m_shared);
}

HistoryChanges& HistoryChanges::instance()
{
    // Allocated once and not deleted, so the sender still exists for signals emitted during static
    // destruction.
    static HistoryChanges* changes = new HistoryChanges;
    return *changes;
}

// These four methods are plain functions, not coroutines: the frame of the returned task owns a
// copy of m_shared and does not refer to this.
QCoro::Task<QList<HistoryItem>> HistoryService::loadHistory()
{
    return loadItems(m_shared);
}

QCoro::Task<QList<HistoryItem>> HistoryService::addHistoryItem(HistoryItem item)
{
    return addItem(m_shared, std::move(item));
}

QCoro::Task<QList<HistoryItem>> HistoryService::deleteHistoryItem(QString id)
{
    return deleteItem(m_shared, std::move(id));
}

QCoro::Task<void> HistoryService::clearAllHistory()
{
    return clearItems(m_shared);
}

} // namespace vorda
