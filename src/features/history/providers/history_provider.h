#pragma once

#include <optional>

#include <QList>
#include <QString>

#include <QCoroTask>

#include "core/providers/notifier.h"
#include "features/history/models/history_item.h"

namespace vorda {

class HistoryService;
class ProviderScope;

struct HistoryState {
    QList<HistoryItem> items; // newest first
    bool isLoading = false;
    std::optional<ActivityType> filterType; // absent: every kind
    QString searchQuery;

    struct Changes {
        std::optional<QList<HistoryItem>> items = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<ActivityType> filterType = std::nullopt;
        std::optional<QString> searchQuery = std::nullopt;
        bool clearFilter = false; // wins over filterType
    };
    HistoryState copyWith(Changes changes) const;

    // Entries of the chosen kind whose title, description or output path holds
    // the lower-cased (untrimmed) query; a blank query matches all.
    QList<HistoryItem> filteredItems() const;
    // Counts over all items, whatever the filter.
    int mergeCount() const;
    int splitCount() const;
    int sendEmailCount() const;
    int certificateCount() const;
};

// What the certificate export records.
struct ActivityRecord {
    QString title;
    QString description;
    std::optional<QString> outputFilePath = std::nullopt;
    std::optional<QString> outputDirectory = std::nullopt;
    Json metadata = Json::object();
};

// The history page's list. Read once at construction; afterwards replaced by
// every list the store's file is given (HistoryChanges), whoever stored it.
class HistoryNotifier final : public Notifier<HistoryState> {
    Q_OBJECT
public:
    // Uses the service of historyServiceProvider.
    explicit HistoryNotifier(ProviderScope& scope);
    HistoryNotifier(HistoryService& service, std::function<qint64()> clock = {});
    ~HistoryNotifier() override;

    // A successful certificate entry made now; items become the stored list.
    QCoro::Task<void> recordActivity(ActivityRecord record);
    QCoro::Task<void> deleteItem(QString id);
    // Empties the list; filter and search stay.
    QCoro::Task<void> clearAll();
    void setSearchQuery(QString query);
    // Nothing shows every kind.
    void setFilterType(std::optional<ActivityType> type);

private:
    QCoro::Task<void> loadHistory();

    HistoryService& m_service;
    std::function<qint64()> m_clock;
};

HistoryService& historyServiceProvider(ProviderScope& scope);
HistoryNotifier& historyProvider(ProviderScope& scope);

} // namespace vorda
