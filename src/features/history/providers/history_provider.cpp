/*
 * Keeps the state of the history list and derives what is shown from it. Each change builds a new
 * HistoryState through copyWith and hands it to setState, so filter, search and items can change
 * separately. Items come from the service: the first read starts at the end of construction, while
 * later lists arrive through the stored signal or as the result of the notifier's own add, delete
 * and clear calls. Every coroutine here must check that the notifier still exists after its wait
 * before it touches the state again.
 */
#include "features/history/providers/history_provider.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QDateTime>
#include <QPointer>

#include "core/providers/provider_scope.h"
#include "features/history/services/history_service.h"

namespace vorda {

namespace {

int countOf(const QList<HistoryItem>& items, ActivityType type)
{
    return static_cast<int>(
        std::count_if(items.begin(), items.end(), [type](const HistoryItem& item) { return item.activityType == type; }));
}

} // namespace

// An absent change means "keep the current value". Changes is taken by value, so its list and text
// can be moved out without affecting the caller.
HistoryState HistoryState::copyWith(Changes changes) const
{
    HistoryState next;
    next.items = changes.items ? std::move(*changes.items) : items;
    next.isLoading = changes.isLoading.value_or(isLoading);
    // Since an absent filterType already means "no change", removing the filter needs its own
    // flag, which is tested first.
    next.filterType = changes.clearFilter ? std::nullopt : (changes.filterType ? changes.filterType : filterType);
    next.searchQuery = changes.searchQuery ? std::move(*changes.searchQuery) : searchQuery;
    return next;
}

QList<HistoryItem> HistoryState::filteredItems() const
{
    // Only the blank test trims. With the query " inv", a title "Invoice" does not match, because
    // the leading space is part of the text looked for.
    const bool searching = !searchQuery.trimmed().isEmpty();
    const QString query = searchQuery.toLower();
    QList<HistoryItem> shown;
    for (const auto& item : items) {
        if (filterType && item.activityType != *filterType)
            continue;
        if (searching && !item.title.toLower().contains(query) && !item.description.toLower().contains(query)
            && !(item.outputFilePath && item.outputFilePath->toLower().contains(query)))
            continue;
        shown.append(item);
    }
    return shown;
}

int HistoryState::mergeCount() const
{
    return countOf(items, ActivityType::merge);
}

int HistoryState::splitCount() const
{
    return countOf(items, ActivityType::split);
}

int HistoryState::sendEmailCount() const
{
    return countOf(items, ActivityType::sendEmail);
}

int HistoryState::certificateCount() const
{
    return countOf(items, ActivityType::certificate);
}

HistoryNotifier::HistoryNotifier(ProviderScope& scope)
    : HistoryNotifier(historyServiceProvider(scope), scope.options().clock)
{
}

// The service is held by reference and must outlive the notifier. An empty clock is replaced by
// the system time.
HistoryNotifier::HistoryNotifier(HistoryService& service, std::function<qint64()> clock)
    : m_service(service)
    , m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Runs recorded by the other features show at once, not at the next start.
    connect(&HistoryChanges::instance(), &HistoryChanges::stored, this,
            [this, key = m_service.storeKey()](const QString& file, const QList<HistoryItem>& items) {
                if (file == key)
                    setState(state().copyWith({.items = items}));
            });
    // Started after the connection is made, so a list stored while this read is pending is not
    // missed.
    loadHistory();
}

HistoryNotifier::~HistoryNotifier() = default;

QCoro::Task<void> HistoryNotifier::loadHistory()
{
    QPointer<HistoryNotifier> self(this);
    setState(state().copyWith({.isLoading = true}));
    QList<HistoryItem> items;
    // Tells a failed read from an empty history: on failure the current items stay and only the
    // loading mark is removed.
    bool loaded = false;
    try {
        items = co_await m_service.loadHistory();
        loaded = true;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (loaded)
        setState(state().copyWith({.items = std::move(items), .isLoading = false}));
    else
        setState(state().copyWith({.isLoading = false}));
}

QCoro::Task<void> HistoryNotifier::recordActivity(ActivityRecord record)
{
    QPointer<HistoryNotifier> self(this);
    // One clock reading supplies both id and timestamp: 1000 gives id "1000" and the time 1000 ms
    // after the epoch. The service may raise the id if it is taken; the timestamp stays.
    const qint64 now = m_clock();
    HistoryItem item(QString::number(now), ActivityType::certificate, std::move(record.title),
                     std::move(record.description), QDateTime::fromMSecsSinceEpoch(now), true,
                     std::move(record.outputFilePath), std::move(record.outputDirectory), std::move(record.metadata));
    QList<HistoryItem> items = co_await m_service.addHistoryItem(std::move(item));
    if (!self)
        co_return;
    setState(state().copyWith({.items = std::move(items)}));
}

QCoro::Task<void> HistoryNotifier::deleteItem(QString id)
{
    QPointer<HistoryNotifier> self(this);
    QList<HistoryItem> items = co_await m_service.deleteHistoryItem(std::move(id));
    if (!self)
        co_return;
    setState(state().copyWith({.items = std::move(items)}));
}

QCoro::Task<void> HistoryNotifier::clearAll()
{
    QPointer<HistoryNotifier> self(this);
    co_await m_service.clearAllHistory();
    if (!self)
        co_return;
    setState(state().copyWith({.items = QList<HistoryItem>{}}));
}

void HistoryNotifier::setSearchQuery(QString query)
{
    setState(state().copyWith({.searchQuery = std::move(query)}));
}

void HistoryNotifier::setFilterType(std::optional<ActivityType> type)
{
    // Passing an absent type on as filterType would leave the old filter in place, so it is turned
    // into clearFilter.
    if (type)
        setState(state().copyWith({.filterType = type}));
    else
        setState(state().copyWith({.clearFilter = true}));
}

HistoryService& historyServiceProvider(ProviderScope& scope)
{
    return scope.get<HistoryService>();
}

HistoryNotifier& historyProvider(ProviderScope& scope)
{
    return scope.get<HistoryNotifier>();
}

} // namespace vorda
