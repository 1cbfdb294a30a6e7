/*
 * Checks the history from the stored JSON up to the state that the page reads. The first tests
 * cover a single entry: how it is written and how odd or missing fields are read. The next ones
 * run the service on a temporary folder, where additions and deletions must keep the file whole
 * even when several instances overlap. The rest cover filtering and counting on a plain state, and
 * the notifier that joins service and state. The clocks are fixed, so ids and times made from
 * "now" can be compared exactly.
 */
#include "features/history/models/history_item.h"
#include "features/history/providers/history_provider.h"
#include "features/history/services/history_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>

#include "core/providers/provider_scope.h"
#include "support/await.h"
#include "support/temp_dir.h"

using namespace vorda;

namespace {

constexpr qint64 kNow = 1741183629123; // a fixed "now" for defaults

// Text without a zone is read as local time; a trailing Z makes it UTC.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// An empty title becomes "t" and the description is always "d", which the filter table further
// down relies on. Each entry made here counts as a success.
HistoryItem entry(QString id, const char* iso, ActivityType type = ActivityType::merge, QString title = {})
{
    return HistoryItem(std::move(id), type, title.isEmpty() ? QStringLiteral("t") : title, QStringLiteral("d"),
                       at(iso), true);
}

QStringList idsOf(const QList<HistoryItem>& items)
{
    QStringList ids;
    for (const auto& item : items)
        ids.append(item.id);
    return ids;
}

// Runs the event loop for up to ten seconds until done() holds. The condition is asked once more
// at the end, so success at the last moment counts. ASSERT_TRUE leaves only this helper: after a
// timeout the calling test is marked as failed but goes on.
template <class Condition>
void waitUntil(Condition done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(done()) << "timed out";
}

TEST(ActivityTypes, NamesAndColours)
{
    EXPECT_EQ(activityTypeName(ActivityType::sendEmail), QStringLiteral("sendEmail"));
    EXPECT_EQ(activityTypeFromName(QStringLiteral("certificate")), ActivityType::certificate);
    // Names are matched with their case, so "Split" is no type.
    EXPECT_EQ(activityTypeFromName(QStringLiteral("Split")), std::nullopt);
    EXPECT_EQ(activityTypeColor(ActivityType::merge), QColor(0x2196F3));
    EXPECT_EQ(activityTypeColor(ActivityType::split), QColor(0x9C27B0));
    EXPECT_EQ(activityTypeColor(ActivityType::sendEmail), QColor(0x107C41));
    EXPECT_EQ(activityTypeColor(ActivityType::certificate), QColor(0xFF8F00));
}

TEST(HistoryItemJson, WritesNineKeysInOrderWithLocalMilliseconds)
{
    // A failed split with a folder but no file, so the text below shows both a null and a filled
    // path.
    const HistoryItem item(QStringLiteral("17"), ActivityType::split, QStringLiteral("Split selesai"),
                           QStringLiteral("3 file"), at("2025-03-05T14:07:09.123"), false, std::nullopt,
                           QStringLiteral("/out"), Json{{"rows", 12}, {"mode", "perKolom"}});
    // The text is compared as a whole, so the order of the keys counts, in metadata too: rows
    // stays before mode.
    EXPECT_EQ(item.toJson().dump(),
              R"({"id":"17","activityType":"split","title":"Split selesai","description":"3 file",)"
              R"("timestamp":"2025-03-05T14:07:09.123","isSuccess":false,"outputFilePath":null,)"
              R"("outputDirectory":"/out","metadata":{"rows":12,"mode":"perKolom"}})");

    const HistoryItem back = HistoryItem::fromJson(item.toJson(), kNow);
    EXPECT_EQ(back.toJson(), item.toJson());
    // The JSON holds the time only as text, so the time objects are compared as well.
    EXPECT_EQ(back.timestamp, item.timestamp);
}

// Each row: a stored object and what one field reads as.
struct ReadCase {
    const char* name;
    const char* json;
    std::string expected; // the field's value in the re-written JSON
    const char* field;
};

class HistoryItemRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HistoryItemRead, ToleratesOddValues)
{
    // kNow is what a missing id or an unreadable time falls back to.
    const HistoryItem item = HistoryItem::fromJson(Json::parse(GetParam().json), kNow);
    // Writing the entry out again lets one text comparison serve fields of different types. An
    // absent path shows up as null.
    EXPECT_EQ(item.toJson()[GetParam().field].dump(), GetParam().expected);
}

const std::string kNowText = "\"" + QDateTime::fromMSecsSinceEpoch(kNow).toString(Qt::ISODateWithMs).toStdString() + "\"";

// A missing or null isSuccess counts as success, but the text "true" and the number 1 are
// failures. Numbers are taken as text where text is expected: id 42 becomes "42". The zone row
// works out its expected text on the machine that runs it: at UTC+7, 07:07:09.5Z reads as
// 14:07:09.500. Microseconds are cut to milliseconds, so .123456 becomes .123.
INSTANTIATE_TEST_SUITE_P(Table, HistoryItemRead,
    ::testing::Values(
        ReadCase{"unknown_type_is_merge", R"({"activityType":"export"})", R"("merge")", "activityType"},
        ReadCase{"missing_type_is_merge", R"({})", R"("merge")", "activityType"},
        ReadCase{"known_type", R"({"activityType":"sendEmail"})", R"("sendEmail")", "activityType"},
        ReadCase{"missing_id_is_now", R"({})", "\"1741183629123\"", "id"},
        ReadCase{"numeric_id_as_text", R"({"id":42})", R"("42")", "id"},
        ReadCase{"missing_title_is_empty", R"({})", R"("")", "title"},
        ReadCase{"numeric_title_as_text", R"({"title":7})", R"("7")", "title"},
        ReadCase{"missing_success_is_success", R"({})", "true", "isSuccess"},
        ReadCase{"null_success_is_success", R"({"isSuccess":null})", "true", "isSuccess"},
        ReadCase{"false_is_failure", R"({"isSuccess":false})", "false", "isSuccess"},
        ReadCase{"text_true_is_failure", R"({"isSuccess":"true"})", "false", "isSuccess"},
        ReadCase{"number_one_is_failure", R"({"isSuccess":1})", "false", "isSuccess"},
        ReadCase{"zone_suffix_read_as_instant", R"({"timestamp":"2025-03-05T07:07:09.5Z"})",
                 "\"" + at("2025-03-05T07:07:09.500Z").toLocalTime().toString(Qt::ISODateWithMs).toStdString() + "\"",
                 "timestamp"}
            ,
        ReadCase{"microseconds_accepted", R"({"timestamp":"2025-03-05T14:07:09.123456"})",
                 R"("2025-03-05T14:07:09.123")", "timestamp"},
        ReadCase{"missing_path_is_absent", R"({})", "null", "outputFilePath"},
        ReadCase{"numeric_folder_as_text", R"({"outputDirectory":5})", R"("5")", "outputDirectory"},
        ReadCase{"list_metadata_is_empty", R"({"metadata":[1,2]})", "{}", "metadata"},
        ReadCase{"text_metadata_is_empty", R"({"metadata":"x"})", "{}", "metadata"},
        ReadCase{"object_metadata_kept", R"({"metadata":{"b":1,"a":[true]}})", R"({"b":1,"a":[true]})", "metadata"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryItemRead, UnreadableTimestampsAreNow)
{
    // No time at all, text that is no date, and a number: even a number that looks like a date is
    // not read as one.
    for (const char* json : {R"({})", R"({"timestamp":"yesterday"})", R"({"timestamp":20250305})"}) {
        EXPECT_EQ(HistoryItem::fromJson(Json::parse(json), kNow).timestamp.toMSecsSinceEpoch(), kNow) << json;
    }
}

class History : public ::testing::Test {
protected:
    // Each call makes a new instance on the same folder, so a later load cannot draw on the fields
    // of an earlier instance. They all use the fixed clock.
    HistoryService service() { return HistoryService(data.path(), [] { return kNow; }); }
    QString file() const { return data.file(QStringLiteral("activity_history.json")); }
    // Writes the file directly, so a test can store content that the service would not write
    // itself.
    void store(const QByteArray& json) const { data.write(QStringLiteral("activity_history.json"), json); }

    test::TempDir data;
};

TEST_F(History, LoadSortsNewestFirstAndPassesOverNonObjects)
{
    // The number, the text and the null are skipped without costing the entries around them.
    store(R"([{"id":"1","timestamp":"2025-01-01T10:00:00.000"}, 5, "x",
              {"id":"3","timestamp":"2025-03-01T10:00:00.000"}, null,
              {"id":"2","timestamp":"2025-02-01T10:00:00.000"}])");
    EXPECT_EQ(idsOf(test::await(service().loadHistory())),
              (QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
}

TEST_F(History, AnObjectFileReadsEmptyAndTheNextAdditionMakesAList)
{
    // The root is an object, not a list, so entry 1 is not read. The addition then replaces it,
    // and the new file holds only entry 9.
    store(R"({"id":"1"})");
    auto s = service();
    EXPECT_TRUE(test::await(s.loadHistory()).isEmpty());
    test::await(s.addHistoryItem(entry(QStringLiteral("9"), "2025-03-01T10:00:00.000")));
    const Json stored = Json::parse(test::readAll(file()).toStdString());
    ASSERT_TRUE(stored.is_array());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["id"], "9");
}

TEST_F(History, TheNewEntryGoesFirstAndTwoHundredAreKept)
{
    // Ids 0 to 199 lie one second apart, so 199 is the newest.
    Json stored = Json::array();
    for (int i = 0; i < 200; ++i) {
        // Stored oldest first: the load sorts them.
        HistoryItem item = entry(QString::number(i), "2025-01-01T00:00:00.000");
        item.timestamp = item.timestamp.addSecs(i);
        stored.push_back(item.toJson());
    }
    store(QByteArray::fromStdString(stored.dump()));

    // Older than every stored entry, and still first until the next load.
    const auto items = test::await(service().addHistoryItem(entry(QStringLiteral("new"), "2024-01-01T00:00:00.000")));
    // With the new entry there would be 201. The new one leads, 199 down to 1 follow, and the end
    // of the sorted list is cut off.
    ASSERT_EQ(items.size(), 200);
    EXPECT_EQ(items.first().id, QStringLiteral("new"));
    EXPECT_EQ(items[1].id, QStringLiteral("199"));
    EXPECT_EQ(items.last().id, QStringLiteral("1")); // "0", the oldest, dropped

    const auto reloaded = test::await(service().loadHistory());
    ASSERT_EQ(reloaded.size(), 200);
    // The load sorts by time, which moves the 2024 entry from the front to the end.
    EXPECT_EQ(reloaded.last().id, QStringLiteral("new"));
}

TEST_F(History, TwoWritersEndingTogetherBothKeepTheirEntries)
{
    HistoryService mergeRun = service();
    HistoryService mailRun = service();
    // Both additions start before either is awaited, so their reads and writes could overlap. If
    // the second worked from a list read before the first was written, one entry would be lost.
    auto first = mergeRun.addHistoryItem(entry(QStringLiteral("1000"), "2025-03-01T10:00:00.000"));
    auto second = mailRun.addHistoryItem(entry(QStringLiteral("1000"), "2025-03-01T10:00:00.000",
                                               ActivityType::sendEmail));
    test::await(std::move(first));
    // The second result is the list after both writes, with the later entry in front.
    const auto items = test::await(std::move(second));

    // Same millisecond: the later one is raised until its id is free.
    EXPECT_EQ(idsOf(items), (QStringList{QStringLiteral("1001"), QStringLiteral("1000")}));
    EXPECT_EQ(test::await(service().loadHistory()).size(), 2);
}

TEST_F(History, ManyOverlappingAdditionsFromManyInstancesAllLand)
{
    // All services are made before a run starts: growing the vector later could move an object
    // that a running task still uses.
    std::vector<HistoryService> services;
    for (int i = 0; i < 5; ++i)
        services.push_back(service());
    std::vector<QCoro::Task<QList<HistoryItem>>> runs;
    // Each service gets four of the twenty runs, and all of them ask for id 7, so the writes and
    // the ids both collide.
    for (int i = 0; i < 20; ++i)
        runs.push_back(services[i % 5].addHistoryItem(entry(QStringLiteral("7"), "2025-03-01T10:00:00.000")));
    for (auto& run : runs)
        test::await(std::move(run));
    const auto items = test::await(service().loadHistory());
    EXPECT_EQ(items.size(), 20);
    const QStringList ids = idsOf(items);
    // A set drops duplicates, so a size of 20 means that no id was used twice.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 20);
}

TEST_F(History, DeletingASharedIdRemovesEveryEntryWithIt)
{
    // A stored file can hold one id twice. Deletion goes by id alone, so both "a" and "b" are
    // removed.
    store(R"([{"id":"5","title":"a"},{"id":"5","title":"b"},{"id":"6"}])");
    EXPECT_EQ(idsOf(test::await(service().deleteHistoryItem(QStringLiteral("5")))), QStringList{QStringLiteral("6")});
    EXPECT_EQ(idsOf(test::await(service().loadHistory())), QStringList{QStringLiteral("6")});
}

TEST_F(History, ClearingWritesAnEmptyList)
{
    store(R"([{"id":"5"}])");
    test::await(service().clearAllHistory());
    // The file stays and holds an empty list, rather than being removed.
    EXPECT_EQ(test::readAll(file()), QByteArray("[]"));
    EXPECT_TRUE(test::await(service().loadHistory()).isEmpty());
}

// ---- state ----

HistoryState sampleState()
{
    HistoryState state;
    HistoryItem withPath = entry(QStringLiteral("1"), "2025-03-05T10:00:00.000", ActivityType::merge,
                                 QStringLiteral("Gabung"));
    // Entry 1 has "sumber" only in its path and entry 2 only in its title, so the table can tell
    // the two kinds of match apart.
    withPath.outputFilePath = QStringLiteral("/out/SUMBER_gabungan.xlsx");
    // Already sorted newest first, the order in which the filtered list must keep them. The title
    // of entry 4 ends in a blank on purpose.
    state.items = {
        withPath,
        entry(QStringLiteral("2"), "2025-03-04T10:00:00.000", ActivityType::merge, QStringLiteral("Data Sumber")),
        entry(QStringLiteral("3"), "2025-03-03T10:00:00.000", ActivityType::split, QStringLiteral("sumber split")),
        entry(QStringLiteral("4"), "2025-03-02T10:00:00.000", ActivityType::merge, QStringLiteral("lain ")),
        entry(QStringLiteral("5"), "2025-03-01T10:00:00.000", ActivityType::certificate, QStringLiteral("Sertifikat")),
    };
    return state;
}

struct FilterCase {
    const char* name;
    std::optional<ActivityType> filter;
    const char* query;
    // The ids expected to show, joined with commas in list order; empty when nothing matches.
    const char* ids;
};

class HistoryFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(HistoryFilter, ShowsTheMatchingEntriesInOrder)
{
    const HistoryState state = sampleState().copyWith(
        {.filterType = GetParam().filter, .searchQuery = QString::fromUtf8(GetParam().query)});
    EXPECT_EQ(idsOf(state.filteredItems()).join(QLatin1Char(',')), QString::fromLatin1(GetParam().ids));
}

// Kind and text must both match: merge with "sumber" gives 1 and 2, while 3 is a split and drops
// out. A query of blanks alone matches everything, but a trailing blank after other text is part
// of the search: "lain " finds entry 4, and "split " finds nothing because the title "sumber
// split" ends without one. "D" finds entry 5 through its description "d".
INSTANTIATE_TEST_SUITE_P(Table, HistoryFilter,
    ::testing::Values(
        FilterCase{"everything", std::nullopt, "", "1,2,3,4,5"},
        FilterCase{"kind_only", ActivityType::merge, "", "1,2,4"},
        FilterCase{"kind_and_text_in_any_case", ActivityType::merge, "sumber", "1,2"},
        FilterCase{"output_path_matches", std::nullopt, "gabungan", "1"},
        FilterCase{"blanks_match_everything", ActivityType::merge, "   ", "1,2,4"},
        FilterCase{"trailing_blank_is_searched", std::nullopt, "lain ", "4"},
        FilterCase{"trailing_blank_must_be_there", std::nullopt, "split ", ""},
        FilterCase{"description_matches", ActivityType::certificate, "D", "5"},
        FilterCase{"nothing_matches", std::nullopt, "zzz", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryStateChanges, CountsIgnoreTheFilterAndClearFilterWins)
{
    // Both a filter and a search are set, yet the counts below cover all five entries.
    const HistoryState state = sampleState().copyWith({.filterType = ActivityType::split, .searchQuery = QStringLiteral("x")});
    EXPECT_EQ(state.mergeCount(), 3);
    EXPECT_EQ(state.splitCount(), 1);
    EXPECT_EQ(state.sendEmailCount(), 0);
    EXPECT_EQ(state.certificateCount(), 1);

    // In copyWith an empty filterType means "keep", so removing the filter needs its own flag,
    // which beats a type given in the same change.
    const HistoryState cleared = state.copyWith({.filterType = ActivityType::merge, .clearFilter = true});
    EXPECT_EQ(cleared.filterType, std::nullopt);
    EXPECT_EQ(cleared.searchQuery, QStringLiteral("x"));
    EXPECT_EQ(state.copyWith({}).filterType, ActivityType::split);
}

// ---- notifier ----

class HistoryNotifierTest : public ::testing::Test {
protected:
    // The clock reads the member now at each call. The members data and now are declared before
    // scope because scope takes the path while it is built, and so that they outlive it.
    HistoryNotifierTest()
        : scope(ScopeOptions{.dataDirectory = data.path(), .clock = [this] { return now; }})
    {
    }
    // Gets the notifier and waits for its first load to end. A file that this load should find has
    // to be stored before the call.
    HistoryNotifier& loaded()
    {
        auto& n = historyProvider(scope);
        waitUntil([&n] { return !n.state().isLoading; });
        return n;
    }
    void store(const QByteArray& json) const { data.write(QStringLiteral("activity_history.json"), json); }

    test::TempDir data;
    qint64 now = kNow;
    ProviderScope scope;
};

TEST_F(HistoryNotifierTest, ReadsTheStoreAtStartAndShowsLoadingMeanwhile)
{
    store(R"([{"id":"1","timestamp":"2025-01-01T10:00:00.000"},{"id":"2","timestamp":"2025-02-01T10:00:00.000"}])");
    auto& n = historyProvider(scope);
    // Checked before the test runs any events, while the first load is still under way.
    EXPECT_TRUE(n.state().isLoading);
    waitUntil([&n] { return !n.state().isLoading; });
    EXPECT_EQ(idsOf(n.state().items), (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
    // Asking twice gives the same object, so one service is shared within the scope.
    EXPECT_EQ(&historyServiceProvider(scope), &historyServiceProvider(scope));
}

TEST_F(HistoryNotifierTest, RecordActivityAddsACertificateEntryAndShowsOthersAddedMeanwhile)
{
    auto& n = loaded();
    // A merge run records through its own service; the page shows it at once.
    HistoryService mergeService(scope);
    test::await(mergeService.addHistoryItem(entry(QStringLiteral("1"), "2025-03-01T10:00:00.000")));
    // The page's list may catch up only after some events have run, so its content is polled.
    waitUntil([&n] { return !n.state().items.isEmpty(); });
    EXPECT_EQ(idsOf(n.state().items), QStringList{QStringLiteral("1")});
    // Another data folder's store is not this page's.
    test::TempDir elsewhere;
    test::await(HistoryService(elsewhere.path()).addHistoryItem(entry(QStringLiteral("9"), "2025-03-02T10:00:00.000")));
    // Gives a stray notice from the other folder a chance to arrive before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(idsOf(n.state().items), QStringList{QStringLiteral("1")});

    // The call names no kind, id or time. The checks below show what is filled in: certificate,
    // success, and the clock's value for both id and time.
    test::await(n.recordActivity({.title = QStringLiteral("Ekspor Sertifikat"),
                                  .description = QStringLiteral("3 sertifikat"),
                                  .outputDirectory = QStringLiteral("/out"),
                                  .metadata = Json{{"templateName", "A"}, {"totalCertificates", 3}, {"exportMode", "zip"}}}));
    ASSERT_EQ(n.state().items.size(), 2);
    const HistoryItem& made = n.state().items.first();
    EXPECT_EQ(made.id, QString::number(kNow));
    EXPECT_EQ(made.activityType, ActivityType::certificate);
    EXPECT_EQ(made.timestamp.toMSecsSinceEpoch(), kNow);
    EXPECT_TRUE(made.isSuccess);
    EXPECT_EQ(made.outputFilePath, std::nullopt);
    EXPECT_EQ(made.metadata["totalCertificates"], 3);
    // The merge entry moves to second place; recording adds to the stored list and does not
    // replace it.
    EXPECT_EQ(n.state().items[1].id, QStringLiteral("1"));
}

TEST_F(HistoryNotifierTest, DeleteReadsTheFileAgainAndClearKeepsFilterAndSearch)
{
    store(R"([{"id":"1","timestamp":"2025-01-01T10:00:00.000"}])");
    auto& n = loaded();
    HistoryService splitService(scope);
    test::await(splitService.addHistoryItem(entry(QStringLiteral("2"), "2025-03-01T10:00:00.000", ActivityType::split)));

    // Entry 2 came from another service and must survive: a deletion that wrote back only the list
    // from the first load would lose it.
    test::await(n.deleteItem(QStringLiteral("1")));
    EXPECT_EQ(idsOf(n.state().items), QStringList{QStringLiteral("2")});

    n.setFilterType(ActivityType::split);
    n.setSearchQuery(QStringLiteral("abc"));
    // Clearing empties the list but leaves the filter and the search text as they were set.
    test::await(n.clearAll());
    EXPECT_TRUE(n.state().items.isEmpty());
    EXPECT_EQ(n.state().filterType, ActivityType::split);
    EXPECT_EQ(n.state().searchQuery, QStringLiteral("abc"));
    // Unlike in copyWith, std::nullopt does remove the filter here.
    n.setFilterType(std::nullopt);
    EXPECT_EQ(n.state().filterType, std::nullopt);

    // Clearing and then one export gives a list of one.
    test::await(n.recordActivity({.title = QStringLiteral("x"), .description = QStringLiteral("y")}));
    EXPECT_EQ(n.state().items.size(), 1);
}

TEST_F(HistoryNotifierTest, TwoExportsInOneMillisecondGetDistinctIds)
{
    auto& n = loaded();
    // The clock stands still, so both exports start out with id 1741183629123. The later one is
    // raised to 1741183629124 and stands first in the list.
    auto first = n.recordActivity({.title = QStringLiteral("a"), .description = QString()});
    auto second = n.recordActivity({.title = QStringLiteral("b"), .description = QString()});
    test::await(std::move(first));
    test::await(std::move(second));
    EXPECT_EQ(idsOf(n.state().items), (QStringList{QString::number(kNow + 1), QString::number(kNow)}));
    // Distinct ids let one export be deleted without the other.
    test::await(n.deleteItem(QString::number(kNow)));
    EXPECT_EQ(n.state().items.size(), 1);
}

} // namespace
