#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include "core/services/storage_service.h"
#include "features/history/models/history_item.h"

namespace vorda {

class ProviderScope;

// Announces every list a history file now holds, whichever instance of the
// process stored it, so the History page learns of the runs that the merge,
// split and mail-merge features record through their own services.
class HistoryChanges final : public QObject {
    Q_OBJECT
public:
    static HistoryChanges& instance();

signals:
    // `file` is the store's key (HistoryService::storeKey), `items` newest first.
    void stored(const QString& file, const QList<HistoryItem>& items);

private:
    HistoryChanges() = default;
};

// The store of activity_history.json: newest first, at most 200 entries.
// Never fails. Read-change-write steps on one file run in turn across every
// instance of the process, so additions that end together all keep their entries.
class HistoryService {
public:
    static constexpr int kMaxEntries = 200;
    static const QString fileName; // "activity_history.json"

    // Own StorageService over the scope's data folder; the scope's clock.
    explicit HistoryService(ProviderScope& scope);
    explicit HistoryService(QString dataDirectory = {}, std::function<qint64()> clock = {});

    // Stored entries sorted by time, newest first; empty for anything unreadable.
    QCoro::Task<QList<HistoryItem>> loadHistory();
    // Puts the entry first (whatever its time), keeps 200, stores and gives the list.
    // A numeric id already in the list is raised by one until it is free.
    QCoro::Task<QList<HistoryItem>> addHistoryItem(HistoryItem item);
    // Removes every entry with that id, stores and gives the list.
    QCoro::Task<QList<HistoryItem>> deleteHistoryItem(QString id);
    QCoro::Task<void> clearAllHistory();

    // Milliseconds since the epoch from the clock given at construction.
    qint64 nowMs() const;
    // The file this instance stores to; equal for every instance of one data folder.
    QString storeKey() const;

    struct Shared;

private:
    // Operations keep it alive in their frames, so an instance may go away
    // while one of them still runs.
    std::shared_ptr<Shared> m_shared;
};

} // namespace vorda
