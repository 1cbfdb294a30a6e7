/*
 * Exercises SplitNotifier from choosing a sheet to writing history, with a fake workbook reader
 * and real files for settings and history in a temporary folder. Choosing a sheet loads a table,
 * derives the columns and categories, and queues a write of the settings; flushPersist makes that
 * write happen, so tests await it before they look at the stored file. Loading and analysis run
 * asynchronously, so most checks first wait for isRestoring, isLoadingSource or isAnalyzing to
 * clear. Parameter tables cover overlapping loads, small edits, start-up from stored settings and
 * the history entry of a run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <QDir>
#include <QFile>

#include "../merge/merge_test_util.h"
#include "core/providers/provider_scope.h"
#include "core/utils/file_dialogs.h"
#include "features/history/services/history_service.h"
#include "features/split/providers/split_provider.h"
#include "split_test_support.h"
#include "support/await.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

using namespace vorda::test;

constexpr qint64 kNow = 1767225600000; // fixed clock

// Six rows whose Region counts differ: North 3, South 2, East 1. The last row has an empty Kota,
// which the composite key case relies on.
TableData salesSheet()
{
    return table("Data", H({"No", "Region", "Kota", "Qty"}),
                 {{I(1), T("North"), T("Medan"), I(5)},
                  {I(2), T("South"), T("Bandung"), I(7)},
                  {I(3), T("North"), T("Medan"), I(2)},
                  {I(4), T("East"), T("Ambon"), I(1)},
                  {I(5), T("North"), T("Aceh"), I(9)},
                  {I(6), T("South"), T(""), I(3)}});
}

// Shares just the Kota header with salesSheet, so switching between the two shows what carries
// over and what starts afresh.
TableData otherSheet()
{
    return table("Ringkas", H({"Kota", "Total"}), {{T("Medan"), I(7)}, {T("Ambon"), I(1)}});
}

// Names in list order, so comparisons also check the order in which the analysis found the
// categories.
QStringList namesOf(const QList<SplitCategorySummary>& categories, bool onlySelected = false)
{
    QStringList names;
    for (const auto& c : categories)
        if (!onlySelected || c.isSelected)
            names.append(c.categoryName);
    return names;
}

// Gives each test its own folder, a fake workbook source and a way to start the notifier. Tests go
// through make() for a bare notifier or loaded() for one with a sheet open. They then act, wait
// for the analysis, flush and compare the state with stored().
class SplitNotifierTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The content is no workbook and need not be: the notifier just has to find a file at the
        // path, while the tables come from the fake source below.
        salesPath = dir.write(QStringLiteral("sales.xlsx"), "x");
        otherPath = dir.write(QStringLiteral("other.xlsx"), "x");
        brokenPath = dir.write(QStringLiteral("broken.xlsx"), "x");
        source.files.insert(salesPath, ParsedFileModel(salesPath, QStringLiteral("sales.xlsx"), 1, {salesSheet(), otherSheet()}));
        source.files.insert(otherPath, ParsedFileModel(otherPath, QStringLiteral("other.xlsx"), 1, {otherSheet()}));
        source.files.insert(brokenPath, ParsedFileModel(brokenPath, QStringLiteral("broken.xlsx"), 1, {salesSheet()}));
        // Has a valid model like the others, so a failing load is due to this entry alone.
        source.failing.insert(brokenPath);
        QDir().mkpath(dir.file(QStringLiteral("out")));
    }

    // Starts a notifier on the test's data folder and runs the event loop until its restore is
    // over. A second call acts as a restart of the program: the new scope replaces the old one, so
    // a reference returned earlier must not be used again.
    SplitNotifier& make()
    {
        scope = std::make_unique<ProviderScope>(ScopeOptions{.dataDirectory = dir.file(QStringLiteral("data")),
                                                             .clock = [] { return kNow; }});
        auto& n = scope->install(std::make_shared<SplitNotifier>(*scope, source.reader()));
        EXPECT_TRUE(runUntil([&] { return !n.isRestoring(); }));
        return n;
    }

    // headerRow counts from 1, the first row of the sheet. The file name is taken from the path so
    // that it matches what the fake files are called.
    SheetSourceConfig src(const QString& path, const char* sheet, int headerRow = 1) const
    {
        return SheetSourceConfig{path, QFileInfo(path).fileName(), QString::fromUtf8(sheet), headerRow};
    }

    // Loads sales.xlsx / Data and stores it, then forgets the stored file.
    SplitNotifier& loaded()
    {
        SplitNotifier& n = make();
        await(n.selectSourceSheet(src(salesPath, "Data")));
        EXPECT_TRUE(runUntil([&] { return !n.state().isAnalyzing; }));
        // The flush has to come before the removal. A write still queued would otherwise bring the
        // file back later, and a test could no longer tell its own write from the one made by
        // loading.
        await(n.flushPersist());
        QFile::remove(configPath());
        return n;
    }

    // Lies in the folder passed to the scope as dataDirectory, so the tests and the notifier use
    // the same file.
    QString configPath() const { return dir.file(QStringLiteral("data/split_config.json")); }

    // Empty when the file cannot be opened, which after loaded() means that nothing has been
    // written since. Await flushPersist first, or a queued write is missed.
    std::optional<Json> stored()
    {
        QFile f(configPath());
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return Json::parse(f.readAll().toStdString());
    }

    // Call this before the notifier is created, since it reads the settings at its start.
    void writeStored(const QByteArray& bytes) { dir.write(QStringLiteral("data/split_config.json"), bytes); }

    TempDir dir;
    FakeSplitSource source;
    QString salesPath, otherPath, brokenPath;
    // The last member, so it is destroyed first and the notifier goes away while the fake source
    // and the folder still exist.
    std::unique_ptr<ProviderScope> scope;
};

// ---- choosing the source ----

TEST_F(SplitNotifierTest, ChoosingASheetPicksColumnsNameAndCategoriesAndStoresThem)
{
    SplitNotifier& n = make();
    await(n.selectSourceSheet(src(salesPath, "Data")));
    const SplitState& s = n.state();
    ASSERT_TRUE(s.currentTableData);
    EXPECT_EQ(s.config.splitColumnName, QStringLiteral("No")); // the first header
    EXPECT_EQ(s.config.selectedOutputColumns, H({"No", "Region", "Kota", "Qty"}));
    // Both sheets of the workbook start out chosen, although the table comes from one of them.
    EXPECT_EQ(s.config.selectedSheetNames, H({"Data", "Ringkas"}));
    EXPECT_EQ(s.config.outputFileName, QStringLiteral("Split_Data"));
    EXPECT_FALSE(s.isLoadingSource);
    // The numbers in "No" are all different, so six rows give six categories.
    EXPECT_EQ(s.categories.size(), 6);
    // One read serves the sheet list and the table alike.
    EXPECT_EQ(source.fileReads, QStringList{salesPath});

    await(n.flushPersist());
    const std::optional<Json> json = stored();
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["selectedSource"], src(salesPath, "Data").toJson());
    EXPECT_EQ((*json)["config"], s.config.toJson());

    // A typed name stays; a column the new sheet also has stays chosen.
    n.selectSplitColumn(QStringLiteral("Kota"));
    n.updateConfig(n.state().config.copyWith({.outputFileName = QStringLiteral("Laporan")}));
    await(n.selectSourceSheet(src(salesPath, "Ringkas")));
    // Ringkas has Kota as well, so the choice survives; the first-header rule applies when there
    // is no earlier column to keep.
    EXPECT_EQ(n.state().config.splitColumnName, QStringLiteral("Kota"));
    EXPECT_EQ(n.state().config.outputFileName, QStringLiteral("Laporan"));
    EXPECT_EQ(namesOf(n.state().categories), H({"Medan", "Ambon"}));
    // Output columns ticked for another sheet do not carry over: this sheet starts with all of its own.
    EXPECT_EQ(n.state().config.selectedOutputColumns, H({"Kota", "Total"}));
}

TEST_F(SplitNotifierTest, OutputColumnsStayOnlyForTheSheetTheyWereTickedFor)
{
    SplitNotifier& n = make();
    await(n.selectSourceSheet(src(salesPath, "Data")));
    n.toggleOutputColumn(QStringLiteral("Qty"), false);
    // The same sheet read again (a header-row change) keeps the ticks.
    await(n.selectSourceSheet(src(salesPath, "Data").copyWith({.headerRow = 1})));
    EXPECT_EQ(n.state().config.selectedOutputColumns, H({"No", "Region", "Kota"}));
    // Another sheet, then back: each starts with all of its columns.
    await(n.selectSourceSheet(src(salesPath, "Ringkas")));
    EXPECT_EQ(n.state().config.selectedOutputColumns, H({"Kota", "Total"}));
    await(n.selectSourceSheet(src(salesPath, "Data")));
    EXPECT_EQ(n.state().config.selectedOutputColumns, H({"No", "Region", "Kota", "Qty"}));

    // The start-up restore keeps the ticks stored with their own sheet.
    n.toggleOutputColumn(QStringLiteral("Region"), false);
    // The restart below reads the file, so the unticked Region has to be written before it.
    await(n.flushPersist());
    SplitNotifier& restored = make();
    EXPECT_EQ(restored.state().config.selectedOutputColumns, H({"No", "Kota", "Qty"}));
}

TEST_F(SplitNotifierTest, StoredCategorySelectionCarriesOverToTheNewSheet)
{
    SplitNotifier& n = loaded();
    n.selectSplitColumn(QStringLiteral("Region"));
    // The ticks below refer to Region values, which exist once the analysis of the new column has
    // ended.
    ASSERT_TRUE(runUntil([&] { return !n.state().isAnalyzing; }));
    n.selectAllCategories(false);
    n.toggleCategorySelection(QStringLiteral("North"), true);
    n.toggleCategorySelection(QStringLiteral("South"), true);
    EXPECT_EQ(n.state().config.selectedCategories, H({"North", "South"}));

    // Shares North with the stored selection but lacks South, and adds East and West, which were
    // never ticked.
    source.files[otherPath] = ParsedFileModel(otherPath, QStringLiteral("other.xlsx"), 1,
                                              {table("Region", H({"Region", "V"}),
                                                     {{T("North"), I(1)}, {T("East"), I(2)}, {T("West"), I(3)}})});
    await(n.selectSourceSheet(src(otherPath, "Region")));
    EXPECT_EQ(namesOf(n.state().categories), H({"North", "East", "West"}));
    // Stored North and South meet North, East and West; what both have is North. East and West do
    // not get ticked merely for being new.
    EXPECT_EQ(namesOf(n.state().categories, true), H({"North"}));

    n.setOutputDirectory(dir.file(QStringLiteral("out")));
    n.updateConfig(n.state().config.copyWith({.outputMode = SplitOutputMode::separateCsv}));
    const ProcessResult r = await(n.executeSplit());
    ASSERT_TRUE(r.success) << r.message.toStdString();
    // Follows the selection through to the output: one ticked category gives one file.
    ASSERT_EQ(r.outputFiles.size(), 1);
    EXPECT_TRUE(r.outputFiles.first().endsWith(QStringLiteral("North.csv"))) << r.outputFiles.first().toStdString();
}

TEST_F(SplitNotifierTest, ADeletedSourceFileLeavesNoTableAndNothingToSplit)
{
    SplitNotifier& n = make();
    const QString gone = dir.file(QStringLiteral("gone.xlsx"));
    await(n.selectSourceSheet(src(gone, "Data")));
    // The choice itself stays, so the state can still show which file was picked.
    EXPECT_TRUE(n.state().selectedSource);
    EXPECT_FALSE(n.state().currentFile);
    EXPECT_FALSE(n.state().currentTableData);
    EXPECT_TRUE(n.state().categories.isEmpty());
    EXPECT_TRUE(source.fileReads.isEmpty()); // no file on disk: not read

    const ProcessResult r = await(n.executeSplit());
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, QStringLiteral("Silakan pilih Sheet terlebih dahulu."));
    // A fresh service reads the data folder, so this checks what is on disk and not a list held in
    // memory. The refused run has left no entry.
    EXPECT_TRUE(await(HistoryService(dir.file(QStringLiteral("data"))).loadHistory()).isEmpty());
}

TEST_F(SplitNotifierTest, AFailedLoadClearsThePreviousSheetAndStoresNothing)
{
    // Starts from a loaded sheet that can be split, so there is an old table and old categories to
    // clear.
    SplitNotifier& n = loaded();
    ASSERT_TRUE(n.state().canSplit());
    await(n.selectSourceSheet(src(brokenPath, "Data")));
    const SplitState& s = n.state();
    EXPECT_EQ(s.selectedSource, src(brokenPath, "Data")); // the choice stays on screen
    EXPECT_FALSE(s.currentFile);
    EXPECT_FALSE(s.currentTableData);
    EXPECT_TRUE(s.categories.isEmpty());
    EXPECT_FALSE(s.isLoadingSource);
    EXPECT_FALSE(s.canSplit());
    await(n.flushPersist());
    // loaded() has removed the file, so its absence after a flush shows that the failed choice was
    // not written.
    EXPECT_FALSE(stored());
}

// ---- only the newest selection applies ----

struct RaceCase {
    const char* name;
    // When this is set, the header row and the release order below have no effect, as no second
    // load is started.
    bool secondIsNone;
    int secondHeaderRow;       // the second selection: sales.xlsx / Data at this row
    bool releaseSecondFirst;   // the older load ends last
};

class NewestSelectionWins : public SplitNotifierTest, public testing::WithParamInterface<RaceCase> {};

// Starts two selections without awaiting them, lets the held loads end in a given order and
// expects the second selection to win each time, on screen and in the stored file.
TEST_P(NewestSelectionWins, InEveryOrder)
{
    const RaceCase& c = GetParam();
    SplitNotifier& n = make();
    // Set after make(), so the start-up is not held back. From here a load waits in `pending`
    // until it is released.
    source.gated = true;
    // The first selection is another file; the second is none, or the sheet at another header row.
    n.selectSourceSheet(src(otherPath, "Ringkas"));
    // Awaiting the selection would never end while the gate is shut. Waiting for the load to be
    // queued instead fixes the indexes: 0 is the older load, 1 the newer.
    ASSERT_TRUE(runUntil([&] { return source.pending.size() == 1; }));
    if (c.secondIsNone) {
        n.selectSourceSheet(std::nullopt);
    } else {
        n.selectSourceSheet(src(salesPath, "Data", c.secondHeaderRow));
        ASSERT_TRUE(runUntil([&] { return source.pending.size() == 2; }));
    }
    if (c.releaseSecondFirst && !c.secondIsNone) {
        source.release(1);
        // The newer table has to be in place before the older load ends; that is the order in
        // which a late result could overwrite it.
        ASSERT_TRUE(runUntil([&] { return n.state().currentTableData.has_value(); }));
        source.release(0);
    } else {
        source.release(0);
        if (!c.secondIsNone)
            source.release(1);
    }
    // The wait below may be satisfied at once, before an outdated load has had its say. The fixed
    // pauses on both sides give such a result time to arrive and do its damage.
    runFor(30);
    ASSERT_TRUE(runUntil([&] { return !n.state().isLoadingSource && !n.state().isAnalyzing; }));
    runFor(30);

    await(n.flushPersist());
    const SplitState& s = n.state();
    if (c.secondIsNone) {
        EXPECT_FALSE(s.selectedSource);
        EXPECT_FALSE(s.currentTableData);
        EXPECT_TRUE(s.categories.isEmpty());
        // Choosing none is stored as an explicit null, so a restart does not bring the older
        // source back.
        EXPECT_EQ((*stored())["selectedSource"], Json(nullptr));
        return;
    }
    ASSERT_TRUE(s.currentTableData);
    EXPECT_EQ(s.selectedSource, src(salesPath, "Data", c.secondHeaderRow));
    EXPECT_EQ(s.currentFile->filePath, salesPath);
    // Each step down for the header row costs one data row: header row 1 leaves 6 rows, header row
    // 2 leaves 5.
    EXPECT_EQ(s.currentTableData->rowCount(), 6 - (c.secondHeaderRow - 1));
    EXPECT_EQ((*stored())["selectedSource"], src(salesPath, "Data", c.secondHeaderRow).toJson());
}

INSTANTIATE_TEST_SUITE_P(Orders, NewestSelectionWins,
                         testing::Values(RaceCase{"OlderEndsFirst", false, 1, false},
                                         RaceCase{"OlderEndsLast", false, 1, true},
                                         RaceCase{"HeaderRowTypedOlderEndsFirst", false, 2, false},
                                         RaceCase{"HeaderRowTypedOlderEndsLast", false, 2, true},
                                         RaceCase{"NoneAfterALoadInFlight", true, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the small actions ----

struct ActionCase {
    const char* name;
    std::function<void(SplitNotifier&)> act;
    std::function<void(const SplitState&)> check;
    bool stores;
};

class SmallActions : public SplitNotifierTest, public testing::WithParamInterface<ActionCase> {};

TEST_P(SmallActions, ChangeAndStore)
{
    const ActionCase& c = GetParam();
    SplitNotifier& n = loaded();
    c.act(n);
    ASSERT_TRUE(runUntil([&] { return !n.state().isAnalyzing; }));
    c.check(n.state());
    await(n.flushPersist());
    const std::optional<Json> json = stored();
    // Works both ways: an edit that should be stored must create the file, and one that should not
    // must leave it absent.
    EXPECT_EQ(json.has_value(), c.stores);
    if (json) {
        EXPECT_EQ((*json)["config"], n.state().config.toJson());
        EXPECT_EQ((*json)["selectedSource"], src(salesPath, "Data").toJson());
    }
}

// Each case starts from sales.xlsx / Data, split by "No", with both sheets and all four columns
// chosen. The row count is held between 1 and 10,000,000, so 0 becomes 1 and 20,000,000 becomes
// 10,000,000.
const ActionCase kActions[] = {
    {"SelectSplitColumnReanalyses", [](SplitNotifier& n) { n.selectSplitColumn(QStringLiteral("Region")); },
     [](const SplitState& s) {
         EXPECT_EQ(s.config.splitColumnName, QStringLiteral("Region"));
         // Categories come in the order of first appearance, not sorted: East is last because it
         // first occurs in row 4.
         EXPECT_EQ(namesOf(s.categories), H({"North", "South", "East"}));
         EXPECT_EQ(s.categories.first().rowCount, 3);
     },
     true},
    {"SecondaryColumnMakesCompositeKeys",
     [](SplitNotifier& n) {
         n.selectSplitColumn(QStringLiteral("Region"));
         // Follows at once, while the analysis for Region may still be running; the result has to
         // reflect both columns.
         n.setSecondarySplitColumn(QStringLiteral("Kota"));
     },
     [](const SplitState& s) {
         EXPECT_EQ(s.config.secondarySplitColumnName, std::optional<QString>(QStringLiteral("Kota")));
         // Six rows give five keys, as rows 1 and 3 are both North_Medan. Row 6 has no Kota, so
         // its key is plain South without a trailing underscore.
         EXPECT_EQ(namesOf(s.categories), H({"North_Medan", "South_Bandung", "East_Ambon", "North_Aceh", "South"}));
     },
     true},
    {"EmptySecondaryClears",
     [](SplitNotifier& n) {
         n.setSecondarySplitColumn(QStringLiteral("Kota"));
         // An empty name is turned into "no secondary column" and does not stay as empty text.
         n.setSecondarySplitColumn(QString());
     },
     [](const SplitState& s) { EXPECT_FALSE(s.config.secondarySplitColumnName); }, true},
    {"ToggleCategoryListsTheTickedOnes",
     [](SplitNotifier& n) {
         n.selectSplitColumn(QStringLiteral("Region"));
         // South does not exist while the categories still list the numbers from "No", so the
         // analysis has to end before it can be unticked.
         runUntil([&] { return !n.state().isAnalyzing; });
         n.toggleCategorySelection(QStringLiteral("South"), false);
     },
     [](const SplitState& s) {
         EXPECT_EQ(s.config.selectedCategories, H({"North", "East"}));
         EXPECT_EQ(namesOf(s.categories, true), H({"North", "East"}));
     },
     true},
    {"DeselectAllCategoriesLeavesNothingToSplit", [](SplitNotifier& n) { n.selectAllCategories(false); },
     [](const SplitState& s) {
         // Here the empty list goes with no ticks at all. A later analysis reads the same empty
         // list differently, as the case about reanalysis shows.
         EXPECT_TRUE(s.config.selectedCategories.isEmpty());
         EXPECT_TRUE(namesOf(s.categories, true).isEmpty());
         EXPECT_FALSE(s.canSplit());
     },
     true},
    {"SelectAllCategoriesNamesThemInListOrder", [](SplitNotifier& n) { n.selectAllCategories(true); },
     [](const SplitState& s) { EXPECT_EQ(s.config.selectedCategories, namesOf(s.categories)); }, true},
    {"ToggleSheetOff", [](SplitNotifier& n) { n.toggleSheetSelection(QStringLiteral("Data"), false); },
     [](const SplitState& s) { EXPECT_EQ(s.config.selectedSheetNames, H({"Ringkas"})); }, true},
    {"ToggleSheetOnTwiceAddsOnce",
     [](SplitNotifier& n) {
         n.selectAllSheets(false);
         n.toggleSheetSelection(QStringLiteral("Ringkas"), true);
         n.toggleSheetSelection(QStringLiteral("Ringkas"), true);
     },
     [](const SplitState& s) { EXPECT_EQ(s.config.selectedSheetNames, H({"Ringkas"})); }, true},
    {"SelectAllSheets",
     [](SplitNotifier& n) {
         n.selectAllSheets(false);
         n.selectAllSheets(true);
     },
     [](const SplitState& s) { EXPECT_EQ(s.config.selectedSheetNames, H({"Data", "Ringkas"})); }, true},
    {"ToggleOutputColumnOff", [](SplitNotifier& n) { n.toggleOutputColumn(QStringLiteral("Qty"), false); },
     [](const SplitState& s) { EXPECT_EQ(s.config.selectedOutputColumns, H({"No", "Region", "Kota"})); }, true},
    {"AllOutputColumns",
     [](SplitNotifier& n) {
         // Takes out the first column, so the check also shows that the full list comes back in
         // sheet order and not with "No" at the end.
         n.toggleOutputColumn(QStringLiteral("No"), false);
         n.selectAllOutputColumns();
     },
     [](const SplitState& s) { EXPECT_EQ(s.config.selectedOutputColumns, H({"No", "Region", "Kota", "Qty"})); }, true},
    {"RowsPerChunkZeroKeepsOne", [](SplitNotifier& n) { n.setRowsPerChunk(0); },
     [](const SplitState& s) { EXPECT_EQ(s.config.rowsPerChunk, 1); }, true},
    {"RowsPerChunkTwentyMillionKeepsTenMillion", [](SplitNotifier& n) { n.setRowsPerChunk(20000000); },
     [](const SplitState& s) { EXPECT_EQ(s.config.rowsPerChunk, 10000000); }, true},
    {"SetSplitMode", [](SplitNotifier& n) { n.setSplitMode(SplitMode::byRowCount); },
     [](const SplitState& s) {
         EXPECT_EQ(s.config.mode, SplitMode::byRowCount);
         EXPECT_EQ(s.categories.size(), 6); // analysed whatever the mode
     },
     true},
    {"UpdateConfigReplacesTheWholeSettings",
     [](SplitNotifier& n) {
         // A fresh config drops the name Split_Data that loading had set, so the default
         // Split_Output shows that nothing was merged from the old settings. The changed column
         // triggers a new analysis as well.
         SplitConfig c;
         c.splitColumnName = QStringLiteral("Region");
         c.removeDuplicates = true;
         n.updateConfig(c);
     },
     [](const SplitState& s) {
         EXPECT_TRUE(s.config.removeDuplicates);
         EXPECT_EQ(s.config.outputFileName, QStringLiteral("Split_Output"));
         EXPECT_EQ(namesOf(s.categories), H({"North", "South", "East"}));
     },
     true},
    {"ReanalysisAfterDeselectingAllTicksAllAgain",
     [](SplitNotifier& n) {
         n.selectAllCategories(false);
         // Changes nothing but the file name, and even that runs the analysis again.
         n.updateConfig(n.state().config.copyWith({.outputFileName = QStringLiteral("Nama")}));
     },
     [](const SplitState& s) {
         EXPECT_TRUE(s.config.selectedCategories.isEmpty());
         EXPECT_EQ(namesOf(s.categories, true), namesOf(s.categories)); // an empty list means every category
         EXPECT_EQ(s.categories.size(), 6);
     },
     true},
    {"ResetResultStoresNothing", [](SplitNotifier& n) { n.resetResult(); },
     [](const SplitState& s) { EXPECT_FALSE(s.lastResult); }, false},
};

INSTANTIATE_TEST_SUITE_P(Table, SmallActions, testing::ValuesIn(kActions),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a table there are no headers to choose from, so both calls are ignored and do not even
// queue a write.
TEST_F(SplitNotifierTest, ColumnActionsNeedALoadedTable)
{
    SplitNotifier& n = make();
    n.selectSplitColumn(QStringLiteral("Region"));
    n.setSecondarySplitColumn(QStringLiteral("Kota"));
    EXPECT_EQ(n.state().config.splitColumnName, QStringLiteral(""));
    EXPECT_FALSE(n.state().config.secondarySplitColumnName);
    await(n.flushPersist());
    EXPECT_FALSE(stored());
}

// Guards the batching of writes: 20 quick changes end in one write that holds the final state.
TEST_F(SplitNotifierTest, QuickTogglesAreWrittenOnce)
{
    SplitNotifier& n = loaded();
    std::atomic<int> writes = 0;
    // The hook is shared by the whole process and refers to a local counter, so it has to be taken
    // out again before this test returns. The counter is atomic, so it holds whichever thread the
    // write runs on.
    StorageService::setWriteInterruptionForTesting([&](const QString&) { ++writes; });
    // Starts with off and ends with on (i = 19), so the category finishes ticked after passing
    // through both states.
    for (int i = 0; i < 20; ++i)
        n.toggleCategorySelection(QStringLiteral("1"), i % 2 == 1);
    await(n.flushPersist());
    StorageService::setWriteInterruptionForTesting({});
    EXPECT_EQ(writes.load(), 1);
    EXPECT_EQ((*stored())["config"], n.state().config.toJson());
}

// ---- start-up ----

struct RestoreCase {
    const char* name;
    const char* stored; // %1: the sales path, %2: a missing path
    bool expectSource;
    int expectRowsPerChunk;
    bool defaultFolder; // no settings applied: the default output folder stays
};

// Runs the start-up against a prepared settings file, from complete to unreadable.
class Restore : public SplitNotifierTest, public testing::WithParamInterface<RestoreCase> {};

TEST_P(Restore, StoredSettingsAndSource)
{
    const RestoreCase& c = GetParam();
    const QString missing = dir.file(QStringLiteral("moved.xlsx"));
    // Plain replacement leaves texts without a marker as they are, so cases without a path go
    // through the same line.
    writeStored(QString::fromUtf8(c.stored).replace(QStringLiteral("%1"), salesPath).replace(QStringLiteral("%2"), missing).toUtf8());
    SplitNotifier& n = make();
    const SplitState& s = n.state();
    EXPECT_EQ(s.config.rowsPerChunk, c.expectRowsPerChunk);
    EXPECT_EQ(s.currentTableData.has_value(), c.expectSource);
    EXPECT_EQ(s.selectedSource.has_value(), c.expectSource);
    if (c.expectSource) {
        EXPECT_EQ(s.config.splitColumnName, QStringLiteral("Region")); // the stored column, not the first header
        EXPECT_EQ(namesOf(s.categories), H({"North", "South", "East"}));
    }
    // A stored empty folder replaces the default one.
    EXPECT_EQ(s.config.outputDirectory, c.defaultFolder ? FileDialogs::getDefaultOutputDirectory() : QString());
}

// A source file that is gone drops the source but keeps the settings, 250 rows here. Settings that
// cannot be read are dropped as a whole: "many" as a row count leaves 1000 rows and the default
// folder, just like a cut-off file or an array. 1e300 is still readable and is limited to
// 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Files, Restore,
    testing::Values(
        RestoreCase{"SourceAndSettings",
                    R"({"selectedSource":{"filePath":"%1","fileName":"sales.xlsx","sheetName":"Data","headerRow":1},)"
                    R"("config":{"splitColumnName":"Region","rowsPerChunk":500}})",
                    true, 500, false},
        RestoreCase{"SourceFileMissing",
                    R"({"selectedSource":{"filePath":"%2","fileName":"moved.xlsx","sheetName":"Data","headerRow":1},)"
                    R"("config":{"splitColumnName":"Region","rowsPerChunk":250}})",
                    false, 250, false},
        RestoreCase{"HugeNumbersAreClamped", R"({"selectedSource":null,"config":{"rowsPerChunk":1e300}})", false,
                    2147483647, false},
        RestoreCase{"BrokenFile", R"({"selectedSource":{"filePath":)", false, 1000, true},
        RestoreCase{"WrongTypes", R"({"selectedSource":null,"config":{"rowsPerChunk":"many"}})", false, 1000, true},
        RestoreCase{"NotAnObject", R"([1,2,3])", false, 1000, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplitNotifierTest, RestoreIsNotStoredAgain)
{
    // Written by hand with a single setting. A rewrite by the notifier would add the other fields,
    // so the byte comparison at the end would catch it.
    writeStored(QStringLiteral(R"({"selectedSource":{"filePath":"%1","fileName":"sales.xlsx","sheetName":"Data",)"
                               R"("headerRow":1},"config":{"splitColumnName":"Region"}})")
                    .arg(salesPath)
                    .toUtf8());
    const QByteArray before = readAll(configPath());
    SplitNotifier& n = make();
    ASSERT_TRUE(n.state().currentTableData);
    await(n.flushPersist());
    EXPECT_EQ(readAll(configPath()), before);
}

TEST_F(SplitNotifierTest, ASourceChosenDuringTheStartIsNotReplacedByTheStoredOne)
{
    writeStored(QStringLiteral(R"({"selectedSource":{"filePath":"%1","fileName":"sales.xlsx","sheetName":"Data",)"
                               R"("headerRow":1},"config":{"splitColumnName":"Region"}})")
                    .arg(salesPath)
                    .toUtf8());
    // Does not use make(), which waits for the restore to end; here the selection has to fall into
    // the middle of it.
    scope = std::make_unique<ProviderScope>(ScopeOptions{.dataDirectory = dir.file(QStringLiteral("data")),
                                                         .clock = [] { return kNow; }});
    auto& n = scope->install(std::make_shared<SplitNotifier>(*scope, source.reader()));
    ASSERT_TRUE(n.isRestoring()); // the stored file is read on a later turn
    n.selectSourceSheet(src(otherPath, "Ringkas"));
    // Waits for the restore too, since a check made earlier could pass before the stored source
    // had a chance to take over.
    ASSERT_TRUE(runUntil([&] { return !n.isRestoring() && !n.state().isLoadingSource && !n.state().isAnalyzing; }));
    EXPECT_EQ(n.state().selectedSource, src(otherPath, "Ringkas"));
    EXPECT_EQ(n.state().currentTableData->name, QStringLiteral("Ringkas"));
}

// ---- running ----

struct HistoryCase {
    const char* name;
    std::function<void(SplitNotifier&)> configure;
    const char* title;
    const char* mode;
};

class RunHistory : public SplitNotifierTest, public testing::WithParamInterface<HistoryCase> {};

TEST_P(RunHistory, TitleAndMetadata)
{
    const HistoryCase& c = GetParam();
    SplitNotifier& n = loaded();
    n.setOutputDirectory(dir.file(QStringLiteral("out")));
    c.configure(n);
    // The observer below is connected after the analysis has ended; otherwise its state changes
    // would add entries to the list.
    ASSERT_TRUE(runUntil([&] { return !n.state().isAnalyzing; }));

    QList<bool> processing;
    QObject::connect(&n, &NotifierBase::stateChanged, &n, [&] { processing.append(n.state().isProcessing); });
    const ProcessResult r = await(n.executeSplit());
    ASSERT_TRUE(r.success) << r.message.toStdString();
    // Exactly two notifications: one as the run starts and one as it ends, so the result arrives
    // together with the cleared flag.
    EXPECT_EQ(processing, (QList<bool>{true, false}));
    EXPECT_EQ(n.state().lastResult->message, r.message);
    // The progress text is not cleared at the end; isProcessing is what tells a finished run from
    // a running one.
    EXPECT_EQ(n.state().statusMessage, std::optional<QString>(QStringLiteral("Sedang memproses pemecahan data...")));

    HistoryService history(dir.file(QStringLiteral("data")));
    // The entry may reach the disk after executeSplit has returned, so the history is polled
    // instead of read once.
    ASSERT_TRUE(runUntil([&] { return !await(history.loadHistory()).isEmpty(); }));
    const HistoryItem item = await(history.loadHistory()).first();
    EXPECT_EQ(item.title, QString::fromUtf8(c.title));
    // The id is the clock's time in milliseconds, which the fixed clock makes predictable.
    EXPECT_EQ(item.id, QString::number(kNow));
    EXPECT_EQ(item.activityType, ActivityType::split);
    EXPECT_EQ(item.description, r.message + QStringLiteral(" (") + QString::number(r.rowsCount) + QStringLiteral(" baris data)"));
    EXPECT_EQ(item.outputFilePath, r.outputFiles.first());
    EXPECT_EQ(item.outputDirectory, r.outputDirectory);
    EXPECT_EQ(item.metadata["mode"], c.mode);
    EXPECT_EQ(item.metadata["rowsCount"], r.rowsCount);
    EXPECT_EQ(item.metadata["outputMode"], "zipCsv");
    // Recorded in each mode, even when the run does not split by a column: the row-count case
    // still carries "No".
    EXPECT_EQ(item.metadata["splitColumn"], n.state().config.splitColumnName.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RunHistory,
    testing::Values(HistoryCase{"RowCount",
                                [](SplitNotifier& n) {
                                    n.setSplitMode(SplitMode::byRowCount);
                                    // 500 differs from the default of 1000, so the title has to
                                    // take its number from the settings.
                                    n.setRowsPerChunk(500);
                                },
                                "Split (Potong per 500 baris): Data", "byRowCount"},
                    HistoryCase{"Category", [](SplitNotifier& n) { n.selectSplitColumn(QStringLiteral("Region")); },
                                "Split (Kategori [Region]): Data", "byColumnValue"},
                    HistoryCase{"WorkbookSheets", [](SplitNotifier& n) { n.setSplitMode(SplitMode::byWorkbookSheets); },
                                "Split (Pecah Sheet Workbook): Data", "byWorkbookSheets"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplitNotifierTest, AFailedRunAddsNoHistory)
{
    SplitNotifier& n = loaded();
    n.setOutputDirectory(dir.file(QStringLiteral("out")));
    // Kept columns this sheet lacks: the run refuses instead of writing empty rows.
    n.updateConfig(n.state().config.copyWith({.selectedOutputColumns = H({"Nothing here"})}));
    const ProcessResult r = await(n.executeSplit());
    EXPECT_FALSE(r.success);
    EXPECT_EQ(n.state().lastResult->success, false);
    // An entry could arrive late, as after a successful run. Without this pause the history might
    // be empty just because it was read too early.
    runFor(50);
    EXPECT_TRUE(await(HistoryService(dir.file(QStringLiteral("data"))).loadHistory()).isEmpty());
}

} // namespace
} // namespace vorda
