/*
 * Runs whole merges through a MergeTwoSheetsNotifier in a temporary folder and compares three
 * places where the outcome can show: the returned ProcessResult, the lastResult in the notifier's
 * state, and the history stored on disk. MergeRunTest joins a fake sheet reader and a fixed clock
 * to a provider scope; a test calls start(), adds sources, calls executeMerge and then loads the
 * history through a separate service. A guard refusal leaves no trace, a refusal over unread
 * sources or a returned failure shows in the state alone, and a completed or throwing run reaches
 * the history too.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <QCoroTimer>

#include "features/history/services/history_service.h"
#include "merge_notifier_support.h"
#include "support/await.h"

namespace vorda {
namespace {

using namespace vorda::test;

// Opens a fresh service on the folder, so the answer is what was stored and not what the notifier
// holds in memory. The temporary service lives to the end of the full expression, and so through
// the await.
QList<HistoryItem> historyIn(const TempDir& dir)
{
    return await(HistoryService(dir.path()).loadHistory());
}

// A run through the real merge engine and writer into a temporary folder.
class MergeRunTest : public ::testing::Test {
public:
    // The order of these members matters. FakeSheets keeps a reference to dir, and the reader
    // given to the notifier keeps a pointer to sheets, so scope must be declared last of the three
    // to be destroyed first.
    TempDir dir;
    FakeSheets sheets{dir};
    std::unique_ptr<ProviderScope> scope;
    MergeTwoSheetsNotifier* notifier = nullptr;
    QString book;

    void SetUp() override
    {
        // Both sheets go into one workbook, and numberedRows counts IDs from 1: Jan holds keys 1
        // to 4, Feb holds 1 to 3. The row totals expected further down rest on these sizes.
        book = sheets.put(QStringLiteral("book.xlsx"), QStringLiteral("Jan"), H({"ID", "Nama"}), numberedRows(4, "j"));
        sheets.put(QStringLiteral("book.xlsx"), QStringLiteral("Feb"), H({"ID", "Kota"}), numberedRows(3, "f"));
    }

    // Without a runner the notifier merges with its own engine; a test passes one to force a
    // particular outcome. SetUp doesn't call this, because the runner has to be known when the
    // notifier is built.
    void start(MergeTwoSheetsNotifier::MergeRunner runner = {})
    {
        scope = std::make_unique<ProviderScope>(scopeIn(dir));
        notifier = &scope->install(std::make_shared<MergeTwoSheetsNotifier>(*scope, sheets.reader(), std::move(runner)));
        // The restore of saved settings must be over before the config is changed, or the restored
        // one could replace the output folder set below.
        ASSERT_TRUE(waitUntil([&] { return settled(*notifier); }));
        MergeConfig c = notifier->state().config;
        c.outputDirectory = dir.file(QStringLiteral("out"));
        notifier->updateConfig(c);
    }

    SheetSourceConfig src(const char* sheet) const
    {
        return SheetSourceConfig{book, QStringLiteral("book.xlsx"), QString::fromLatin1(sheet), 1};
    }
};

struct GuardCase {
    const char* name;
    MergeMode mode;
    // Sheet names within the book of the fixture, added in this order; the first becomes Sheet 1
    // of a join.
    std::vector<const char*> sources;
    bool modeAfterLoading; // keys stay empty when the mode changes after the read
    const char* message;
};

class MergeGuards : public MergeRunTest, public ::testing::WithParamInterface<GuardCase> {};

// Checks that a run refused by a guard is told to the caller alone: the result carries the
// message, while the state and the history stay as they were.
TEST_P(MergeGuards, AreReturnedAndNeitherStoredNorRecorded)
{
    const GuardCase& c = GetParam();
    start();
    // Join keys are filled in by a reload in join mode, so the mode normally has to be set before
    // the sources are added. Setting it afterwards is how JoinWithoutKeys gets two loaded sheets
    // with empty keys.
    if (!c.modeAfterLoading)
        notifier->setMergeMode(c.mode);
    for (const char* s : c.sources)
        await(notifier->addSourceSheet(src(s)));
    if (c.modeAfterLoading)
        notifier->setMergeMode(c.mode);
    const auto before = notifier->state().lastResult;
    int changes = 0;
    // Connected after the setup is done, so the counter sees nothing but signals sent by
    // executeMerge itself. Zero means that not even the processing flag was switched on and off.
    QObject::connect(notifier, &NotifierBase::stateChanged, notifier, [&] { ++changes; });

    const ProcessResult r = await(notifier->executeMerge());
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    EXPECT_FALSE(r.outputDirectory);
    EXPECT_TRUE(r.outputFiles.isEmpty());
    EXPECT_EQ(r.rowsCount, 0);
    EXPECT_EQ(r.duration.count(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(notifier->state().lastResult.has_value(), before.has_value());
    // Gives a history write that was started without being awaited time to land; checking at once
    // could pass although an entry is on its way.
    QTest::qWait(20);
    EXPECT_TRUE(historyIn(dir).isEmpty());
}

// JoinWithOneSheet expects the message about the number of sheets, not the one about keys.
// JoinWithoutKeys has both sheets loaded and so gets as far as the key check.
INSTANTIATE_TEST_SUITE_P(
    MergeNotifier, MergeGuards,
    ::testing::Values(
        GuardCase{"OneTable", MergeMode::append, {"Jan"}, false, "Silakan pilih minimal 2 sheet untuk digabungkan."},
        GuardCase{"NoTable", MergeMode::batchConsolidation, {}, false, "Silakan pilih minimal 2 sheet untuk digabungkan."},
        GuardCase{"JoinWithOneSheet", MergeMode::horizontalJoin, {"Jan"}, false,
                  "Silakan pilih minimal 2 sheet untuk digabungkan."},
        GuardCase{"JoinWithoutKeys", MergeMode::horizontalJoin, {"Jan", "Feb"}, true,
                  "Silakan pilih Kolom Kunci (Primary Key) untuk Sheet 1 dan Sheet 2."}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnreadCase {
    const char* name;
    MergeMode mode;
    bool broken; // unreadable instead of deleted
    bool runs;
    const char* message; // what the result says (start for a run, whole text for a refusal)
};

class MergeUnreadSources : public MergeRunTest, public ::testing::WithParamInterface<UnreadCase> {};

// Covers a source that was listed and read once, then lost before the run. Append and join must
// refuse and name it; batch goes on with the remaining sheets and names what it left out.
TEST_P(MergeUnreadSources, AreNamedNeverDroppedSilently)
{
    const UnreadCase& c = GetParam();
    const QString lost = sheets.put(QStringLiteral("lost.xlsx"), QStringLiteral("Mar"), H({"ID", "Nama"}), numberedRows(2, "m"));
    start();
    notifier->setMergeMode(c.mode);
    // The lost sheet is added between Jan and Feb, so in a join it holds the place of Sheet 2.
    // Feb, the third source, must not move up and be joined in its stead.
    await(notifier->addSourceSheet(src("Jan")));
    await(notifier->addSourceSheet(SheetSourceConfig{lost, QStringLiteral("lost.xlsx"), QStringLiteral("Mar"), 1}));
    await(notifier->addSourceSheet(src("Feb")));
    // Both keys are set by hand so that the guard for missing keys can't answer first and hide the
    // message about the unread source.
    if (c.mode == MergeMode::horizontalJoin)
        notifier->updateJoinConfig(notifier->state().config.joinConfig.copyWith(
            {.primaryKey1 = QStringLiteral("ID"), .primaryKey2 = QStringLiteral("ID")}));
    if (c.broken)
        sheets.breakFile(lost);
    else
        QFile::remove(lost);
    // The lost sheet was read successfully when it was added. Without another reload its table
    // would still be loaded and the merge would have nothing to miss.
    await(notifier->reloadAllSheets());

    const ProcessResult r = await(notifier->executeMerge());
    QString expected = QString::fromUtf8(c.message);
    // The path in the message is known only at run time. Calling arg() on a text without a place
    // marker makes Qt print a warning, hence the test before it.
    if (expected.contains(QStringLiteral("%1")))
        expected = expected.arg(lost);
    EXPECT_EQ(r.success, c.runs) << r.message.toStdString();
    if (c.runs) {
        // A completed run begins with its own summary and adds the skipped sources at the end, so
        // just the ending is compared; a refusal has to match in full.
        EXPECT_TRUE(r.message.endsWith(expected)) << r.message.toStdString();
    } else {
        EXPECT_EQ(r.message, expected);
    }
    // Shown on the page either way.
    ASSERT_TRUE(notifier->state().lastResult);
    EXPECT_EQ(notifier->state().lastResult->message, r.message);
    QTest::qWait(20);
    const QList<HistoryItem> history = historyIn(dir);
    EXPECT_EQ(history.size(), c.runs ? 1 : 0);
    if (c.runs && !history.isEmpty()) {
        EXPECT_TRUE(history.first().description.contains(QStringLiteral("Dilewati: lost.xlsx ➔ Mar")));
    }
}

// A deleted file is reported with a reason and its path, a broken one by file and sheet alone. The
// batch case can still run because Jan and Feb leave it two readable tables.
INSTANTIATE_TEST_SUITE_P(
    MergeNotifier, MergeUnreadSources,
    ::testing::Values(
        UnreadCase{"AppendWithADeletedFile", MergeMode::append, false, false,
                   "Gagal melakukan merge: sumber tidak dapat dibaca: lost.xlsx ➔ Mar (berkas tidak ditemukan: %1)"},
        UnreadCase{"AppendWithABrokenFile", MergeMode::append, true, false,
                   "Gagal melakukan merge: sumber tidak dapat dibaca: lost.xlsx ➔ Mar"},
        UnreadCase{"JoinWithADeletedSecondSheet", MergeMode::horizontalJoin, false, false,
                   "Gagal melakukan merge: sumber tidak dapat dibaca: lost.xlsx ➔ Mar (berkas tidak ditemukan: %1)"},
        UnreadCase{"BatchSkipsAndNamesIt", MergeMode::batchConsolidation, false, true,
                   " Dilewati (tidak dapat dibaca): lost.xlsx ➔ Mar (berkas tidak ditemukan: %1)."}),
    [](const auto& info) { return std::string(info.param.name); });

struct SuccessCase {
    const char* name;
    MergeMode mode;
    const char* title;
    qint64 rows;
};

class MergeSuccess : public MergeRunTest, public ::testing::WithParamInterface<SuccessCase> {};

// Follows a good run from the first state change to the history entry, with the real engine
// writing the output file.
TEST_P(MergeSuccess, PublishesTheRunAndRecordsIt)
{
    const SuccessCase& c = GetParam();
    start();
    notifier->setMergeMode(c.mode);
    await(notifier->addSourceSheet(src("Jan")));
    await(notifier->addSourceSheet(src("Feb")));
    ASSERT_TRUE(notifier->state().canMerge());

    QList<MergeTwoSheetsState> seen;
    // Each signal stores a copy of the state, since the notifier's own state moves on. The first
    // copy shows the start of the run, with the former result already cleared, and at least one
    // more must follow for its end.
    QObject::connect(notifier, &NotifierBase::stateChanged, notifier, [&] { seen.append(notifier->state()); });
    const ProcessResult r = await(notifier->executeMerge());
    ASSERT_TRUE(r.success) << r.message.toStdString();
    ASSERT_GE(seen.size(), 2);
    EXPECT_TRUE(seen.first().isProcessing);
    EXPECT_EQ(seen.first().statusMessage, QStringLiteral("Sedang memproses penggabungan sheet..."));
    EXPECT_FALSE(seen.first().lastResult);
    const auto& s = notifier->state();
    EXPECT_FALSE(s.isProcessing);
    EXPECT_FALSE(s.statusMessage);
    ASSERT_TRUE(s.lastResult);
    EXPECT_EQ(s.lastResult->rowsCount, c.rows);
    const QString out = dir.file(QStringLiteral("out/Merged_Master_Data.xlsx"));
    EXPECT_EQ(s.lastResult->outputFiles, QStringList{out});
    EXPECT_TRUE(QFile::exists(out));

    QList<HistoryItem> items;
    // The entry may be written after executeMerge has returned, so the history is loaded again
    // until it holds something. The lambda also fills items for the checks below.
    ASSERT_TRUE(waitUntil([&] { return !(items = historyIn(dir)).isEmpty(); }));
    ASSERT_EQ(items.size(), 1);
    const HistoryItem& h = items.first();
    // The scope's clock always returns kFixedNow, which makes both the id and the timestamp of the
    // entry predictable.
    EXPECT_EQ(h.id, QString::number(kFixedNow));
    EXPECT_EQ(h.activityType, ActivityType::merge);
    EXPECT_EQ(h.title, QString::fromUtf8(c.title));
    EXPECT_EQ(h.description, QStringLiteral("2 sheet digabungkan ➔ %1 baris data berhasil dihasilkan.").arg(c.rows));
    EXPECT_EQ(h.timestamp.toMSecsSinceEpoch(), kFixedNow);
    EXPECT_TRUE(h.isSuccess);
    EXPECT_EQ(h.outputFilePath, out);
    EXPECT_EQ(h.outputDirectory, dir.file(QStringLiteral("out")));
    EXPECT_EQ(h.metadata["rowsCount"], c.rows);
    EXPECT_EQ(h.metadata["mode"], name(c.mode).toStdString());
    EXPECT_EQ(h.metadata["sheetsCount"], 2);
}

// Append and batch stack the rows, 4 + 3 = 7. The join gives 4: keys 1 to 3 meet a Feb row, and
// Jan's row 4 is kept without a partner.
INSTANTIATE_TEST_SUITE_P(
    MergeNotifier, MergeSuccess,
    ::testing::Values(SuccessCase{"Append", MergeMode::append, "Merge (Vertical Append): Merged_Master_Data", 7},
                      SuccessCase{"Batch", MergeMode::batchConsolidation,
                                  "Merge (Batch Consolidation): Merged_Master_Data", 7},
                      SuccessCase{"Join", MergeMode::horizontalJoin,
                                  "Merge (VLOOKUP / Horizontal Join): Merged_Master_Data", 4}),
    [](const auto& info) { return std::string(info.param.name); });

// An exception from the runner must not escape executeMerge: it becomes a failed result, is shown,
// and is recorded, unlike a failure that the runner returns.
TEST_F(MergeRunTest, ARaisedRunIsShownAndRecordedAsFailed)
{
    start([](MergeConfig, QList<TableData>) -> QCoro::Task<ProcessResult> {
        QTimer later;
        later.start(1);
        // Suspends once before throwing, so the exception arrives through the awaited task after
        // the event loop has turned, as it would from real asynchronous work.
        co_await later;
        throw VordaError(QStringLiteral("File tidak ditemukan: /x.xlsx"));
    });
    await(notifier->addSourceSheet(src("Jan")));
    await(notifier->addSourceSheet(src("Feb")));
    const ProcessResult r = await(notifier->executeMerge());
    // The thrown text has no "Exception: " in it; that part and the leading phrase are added on
    // the way to the result.
    const QString text = QStringLiteral("Gagal melakukan merge: Exception: File tidak ditemukan: /x.xlsx");
    EXPECT_EQ(r.message, text);
    ASSERT_TRUE(notifier->state().lastResult);
    EXPECT_EQ(notifier->state().lastResult->message, text);
    EXPECT_FALSE(notifier->state().lastResult->success);
    EXPECT_EQ(notifier->state().lastResult->duration.count(), 0);
    EXPECT_FALSE(notifier->state().isProcessing);
    QList<HistoryItem> items;
    ASSERT_TRUE(waitUntil([&] { return !(items = historyIn(dir)).isEmpty(); }));
    const HistoryItem& h = items.first();
    EXPECT_EQ(h.title, QStringLiteral("Merge Gagal: Merged_Master_Data"));
    EXPECT_EQ(h.description, text);
    EXPECT_FALSE(h.isSuccess);
    // No file came out of the run, so the entry has no path to open, though it still tells which
    // folder was meant.
    EXPECT_FALSE(h.outputFilePath);
    EXPECT_EQ(h.outputDirectory, dir.file(QStringLiteral("out")));
    EXPECT_TRUE(h.metadata.empty());
}

// A runner that returns a failure has handled the error itself. The notifier passes its message on
// unchanged and writes no history; resetResult then clears what is shown.
TEST_F(MergeRunTest, AFailedResultIsShownButNotRecorded)
{
    start([](MergeConfig, QList<TableData>) -> QCoro::Task<ProcessResult> {
        co_return ProcessResult::failure(QStringLiteral("Gagal melakukan merge: disk penuh"), std::chrono::microseconds(5));
    });
    await(notifier->addSourceSheet(src("Jan")));
    await(notifier->addSourceSheet(src("Feb")));
    await(notifier->executeMerge());
    ASSERT_TRUE(notifier->state().lastResult);
    EXPECT_EQ(notifier->state().lastResult->message, QStringLiteral("Gagal melakukan merge: disk penuh"));
    QTest::qWait(30);
    EXPECT_TRUE(historyIn(dir).isEmpty());
    notifier->resetResult();
    EXPECT_FALSE(notifier->state().lastResult);
}

TEST_F(MergeRunTest, HistoryUsesTheSettingsOfTheRunNotThoseEditedMeanwhile)
{
    start();
    await(notifier->addSourceSheet(src("Jan")));
    await(notifier->addSourceSheet(src("Feb")));
    // QCoro tasks start at once and run to their first suspension, so the merge is already under
    // way when the config is edited below.
    auto running = notifier->executeMerge();
    MergeConfig c = notifier->state().config;
    c.outputFileName = QStringLiteral("Diketik_Saat_Jalan");
    notifier->updateConfig(c);
    // A QCoro task can't be copied, so it is moved into await, which then waits for the run
    // started above.
    const ProcessResult r = await(std::move(running));
    ASSERT_TRUE(r.success);
    QList<HistoryItem> items;
    ASSERT_TRUE(waitUntil([&] { return !(items = historyIn(dir)).isEmpty(); }));
    // The title still has the name the run began with, though the state's config has held the
    // edited one since before the run ended.
    EXPECT_EQ(items.first().title, QStringLiteral("Merge (Vertical Append): Merged_Master_Data"));
}

} // namespace
} // namespace vorda
