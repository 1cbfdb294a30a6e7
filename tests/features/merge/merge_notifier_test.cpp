/*
 * Drives the notifier through its source, settings, restore and join key behaviour with a fake
 * workbook reader, and tests the header matching functions on their own. An action changes the
 * config, saves it and, if the sources changed, starts a reload that reads the files and refreshes
 * the preview; a newer reload outdates an older one. The tests therefore wait until the notifier
 * has settled before looking at tables. MergeNotifierTest builds the notifier in SetUp, and
 * setSources removes the saved config so that a later file can be put down to the action under
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <QDir>

#include "core/services/storage_service.h"
#include "core/utils/file_dialogs.h"
#include "features/history/services/history_service.h"
#include "features/merge/services/merge_key_matching.h"
#include "merge_notifier_support.h"
#include "support/await.h"

namespace vorda {
namespace {

using namespace vorda::test;

// Writes a source as sheet@headerRow, for example "A@3". The file is left out, which is enough
// here because the fixture gives its sheets different names.
QStringList idsOf(const QList<SheetSourceConfig>& sources)
{
    QStringList out;
    for (const auto& s : sources)
        out.append(s.sheetName + QLatin1Char('@') + QString::number(s.headerRow));
    return out;
}

QStringList strs(const std::vector<const char*>& v)
{
    QStringList out;
    for (const char* s : v)
        out.append(QString::fromUtf8(s));
    return out;
}

QStringList namesOf(const QList<TableData>& tables)
{
    QStringList out;
    for (const auto& t : tables)
        out.append(t.name);
    return out;
}

// Reads through the store, so every save started before has ended.
std::optional<Json> savedConfig(const TempDir& dir)
{
    // The result is empty when no config file can be read, which is how the tests tell that an
    // action saved nothing.
    return await(StorageService(dir.path()).readJson(MergeTwoSheetsNotifier::configFileName));
}

void forgetSaved(const TempDir& dir)
{
    // The read is there for its side effect: it lets saves already under way finish. Removing the
    // file first would let a late save bring it back and be taken for the work of the next action.
    savedConfig(dir);
    QFile::remove(StorageService(dir.path())._getFile(MergeTwoSheetsNotifier::configFileName));
}

// A notifier over a fake reader, with the sheets A, B, C in one workbook and
// D in another, and the restore already over.
class MergeNotifierTest : public ::testing::Test {
public:
    // Declared in order of dependence: sheets refers to dir, and the notifier owned by scope reads
    // through sheets. Destruction runs backwards, so the notifier goes first.
    TempDir dir;
    FakeSheets sheets{dir};
    std::unique_ptr<ProviderScope> scope;
    MergeTwoSheetsNotifier* notifier = nullptr;
    QString book;
    QString other;

    void SetUp() override
    {
        // The row counts are chosen to differ (7, 3, 2 and 1), so a row total tells which sheets
        // are in it. A has more rows than the preview shows per sheet, and C has no ID header.
        book = sheets.put(QStringLiteral("book.xlsx"), QStringLiteral("A"), H({"ID", "Nama"}), numberedRows(7, "a"));
        sheets.put(QStringLiteral("book.xlsx"), QStringLiteral("B"), H({"ID", "Kota"}), numberedRows(3, "b"));
        sheets.put(QStringLiteral("book.xlsx"), QStringLiteral("C"), H({"Kode", "Nama"}), numberedRows(2, "c"));
        other = sheets.put(QStringLiteral("other.xlsx"), QStringLiteral("D"), H({"ID", "Nama"}), numberedRows(1, "d"));
        start();
    }

    // May be called again in a test to imitate a new program start over the same folder.
    void start(MergeTwoSheetsNotifier::MergeRunner runner = {})
    {
        // The assignment below destroys the former scope and its notifier, so the old pointer is
        // dropped first.
        notifier = nullptr;
        scope = std::make_unique<ProviderScope>(scopeIn(dir));
        notifier = &scope->install(std::make_shared<MergeTwoSheetsNotifier>(*scope, sheets.reader(), std::move(runner)));
        ASSERT_TRUE(waitUntil([&] { return settled(*notifier); }));
    }

    SheetSourceConfig src(const char* sheet, int headerRow = 1) const
    {
        const QString name = QString::fromLatin1(sheet);
        // D is the one sheet of the second workbook; other names are looked up in the first.
        const QString path = name == QLatin1String("D") ? other : book;
        return SheetSourceConfig{path, QFileInfo(path).fileName(), name, headerRow};
    }

    // Empties the list, adds the named sheets one after the other, each fully loaded before the
    // next, and then deletes the config those steps have saved.
    void setSources(std::initializer_list<const char*> names)
    {
        QList<SheetSourceConfig> list;
        for (const char* n : names)
            list.append(src(n));
        await(notifier->selectAllSheetsInWorkspace({}));
        for (const auto& s : list)
            await(notifier->addSourceSheet(s));
        forgetSaved(dir);
    }

    void settle() { ASSERT_TRUE(waitUntil([&] { return settled(*notifier); })); }
};

// ---- source actions ----

struct SourceCase {
    const char* name;
    std::vector<const char*> before;
    // Gets the fixture as well as the notifier, because a source can be built only with the
    // workbook path of the running test.
    std::function<QCoro::Task<void>(MergeTwoSheetsNotifier&, const MergeNotifierTest&)> action;
    std::vector<const char*> after; // sheet@headerRow
    bool saves;
};

class SourceActions : public MergeNotifierTest, public ::testing::WithParamInterface<SourceCase> {};

// Describes the book with its three sheet names and no headers or rows. That is enough for the
// select-all actions, which turn the names into sources and have the tables read afterwards.
ParsedFileModel bookFile(const MergeNotifierTest& t)
{
    return ParsedFileModel(t.book, QStringLiteral("book.xlsx"), 1,
                           {TableData(QStringLiteral("A"), {}, {}), TableData(QStringLiteral("B"), {}, {}),
                            TableData(QStringLiteral("C"), {}, {})});
}

// Applies one action to a prepared list and compares the sources, the loaded tables and the saved
// config. An action that changes nothing must neither save nor read.
TEST_P(SourceActions, ChangeTheListReadTheTablesAndSave)
{
    const SourceCase& c = GetParam();
    await(notifier->selectAllSheetsInWorkspace({}));
    for (const char* n : c.before)
        await(notifier->addSourceSheet(src(n)));
    forgetSaved(dir);
    // Counted after the setup, whose own reads would otherwise be charged to the action.
    const qsizetype callsBefore = sheets.calls.size();

    await(c.action(*notifier, *this));
    settle();

    EXPECT_EQ(idsOf(notifier->state().config.sources), strs(c.after));
    QStringList sheetsRead;
    for (const auto& s : notifier->state().config.sources)
        sheetsRead.append(s.sheetName);
    // Loaded tables must follow the order of the sources, also after a reorder, since the position
    // decides which sheet is Sheet 1 and which is Sheet 2.
    EXPECT_EQ(namesOf(notifier->state().loadedSheetsData), sheetsRead);
    const std::optional<Json> saved = savedConfig(dir);
    EXPECT_EQ(saved.has_value(), c.saves);
    if (c.saves) {
        EXPECT_EQ(idsOf(MergeConfig::fromJson(*saved).sources), strs(c.after));
    } else {
        EXPECT_EQ(sheets.calls.size(), callsBefore) << "nothing is read either";
    }
}

// clearSources gives no task to wait for, while a case has to return one; this supplies a task
// that is finished at once.
QCoro::Task<void> none() { co_return; }

// A reorder target counts positions before the item is taken out: moving 0 to 3 in A, B, C gives
// B, C, A, and 99 is cut down to the same end. Adding a listed sheet with another header row
// replaces the entry where it stands, so the header row isn't part of its identity. Source 2 on an
// empty list fills both places with the same sheet, because there can't be a second source without
// a first.
INSTANTIATE_TEST_SUITE_P(
    MergeNotifier, SourceActions,
    ::testing::Values(
        SourceCase{"AddAppends", {"A"}, [](auto& n, auto& t) { return n.addSourceSheet(t.src("B")); }, {"A@1", "B@1"}, true},
        SourceCase{"AddSameIdReplacesInPlace", {"A", "B"},
                   [](auto& n, auto& t) { return n.addSourceSheet(t.src("A", 3)); }, {"A@3", "B@1"}, true},
        SourceCase{"RemoveMiddle", {"A", "B", "C"}, [](auto& n, auto&) { return n.removeSourceSheet(1); },
                   {"A@1", "C@1"}, true},
        SourceCase{"RemovePastTheEndDoesNothing", {"A", "B"}, [](auto& n, auto&) { return n.removeSourceSheet(2); },
                   {"A@1", "B@1"}, false},
        SourceCase{"RemoveNegativeDoesNothing", {"A"}, [](auto& n, auto&) { return n.removeSourceSheet(-1); },
                   {"A@1"}, false},
        SourceCase{"ReorderFirstToEnd", {"A", "B", "C"}, [](auto& n, auto&) { return n.reorderSourceSheets(0, 3); },
                   {"B@1", "C@1", "A@1"}, true},
        SourceCase{"ReorderLastToFront", {"A", "B", "C"}, [](auto& n, auto&) { return n.reorderSourceSheets(2, 0); },
                   {"C@1", "A@1", "B@1"}, true},
        SourceCase{"ReorderTargetPastTheEndIsClamped", {"A", "B", "C"},
                   [](auto& n, auto&) { return n.reorderSourceSheets(0, 99); }, {"B@1", "C@1", "A@1"}, true},
        SourceCase{"ReorderFromOutOfRangeDoesNothing", {"A", "B"},
                   [](auto& n, auto&) { return n.reorderSourceSheets(2, 0); }, {"A@1", "B@1"}, false},
        SourceCase{"AllSheetsOfFileKeepListedOnes", {"D", "B"},
                   [](auto& n, auto& t) -> QCoro::Task<void> {
                       // Gives B a header row of 4 before the whole file is selected. The list D,
                       // B then keeps B@4 where it is, and just the sheets not yet listed, A and
                       // C, are added at the end.
                       co_await n.addSourceSheet(t.src("B", 4));
                       co_await n.selectAllSheetsFromFile(bookFile(t));
                   },
                   {"D@1", "B@4", "A@1", "C@1"}, true},
        SourceCase{"AllSheetsInWorkspaceReplace", {"D"},
                   [](auto& n, auto& t) { return n.selectAllSheetsInWorkspace({bookFile(t)}); },
                   {"A@1", "B@1", "C@1"}, true},
        SourceCase{"Source1OnEmptyList", {}, [](auto& n, auto& t) { return n.selectSource1(t.src("B")); }, {"B@1"}, true},
        SourceCase{"Source1ReplacesFirst", {"A", "B"}, [](auto& n, auto& t) { return n.selectSource1(t.src("C")); },
                   {"C@1", "B@1"}, true},
        SourceCase{"Source2OnEmptyListTwice", {}, [](auto& n, auto& t) { return n.selectSource2(t.src("B")); },
                   {"B@1", "B@1"}, true},
        SourceCase{"Source2AfterOne", {"A"}, [](auto& n, auto& t) { return n.selectSource2(t.src("D")); },
                   {"A@1", "D@1"}, true},
        SourceCase{"Source2ReplacesSecond", {"A", "B", "C"},
                   [](auto& n, auto& t) { return n.selectSource2(t.src("D")); }, {"A@1", "D@1", "C@1"}, true},
        SourceCase{"ClearEmpties", {"A", "B"},
                   [](auto& n, auto&) {
                       n.clearSources();
                       return none();
                   },
                   {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Adds three sources without waiting in between, so that the reloads overlap and the last one has
// the complete list A, D, C to read.
TEST_F(MergeNotifierTest, OneReadPerFileWithTheNeededSheetsAndClampedHeaderRows)
{
    setSources({});
    const qsizetype before = sheets.calls.size();
    await(notifier->selectAllSheetsInWorkspace({}));
    notifier->addSourceSheet(src("A", 0));
    notifier->addSourceSheet(src("D", -4));
    await(notifier->addSourceSheet(src("C", 150)));
    settle();
    // the last reload alone reads, once per file, only the named sheets
    ASSERT_GE(sheets.calls.size(), before + 2);
    // The final reload makes the last two calls. Earlier ones may have read as well before they
    // were outdated, so calls are counted from the end and the total is given only a lower bound.
    const auto& bookCall = *sheets.calls.at(sheets.calls.size() - 2);
    const auto& otherCall = *sheets.calls.last();
    EXPECT_EQ(bookCall.path, book);
    // A and C are asked for together although D stands between them in the list: sources are
    // grouped by file before reading.
    ASSERT_EQ(bookCall.requests.size(), 2);
    EXPECT_EQ(bookCall.requests[0].sheetName, QStringLiteral("A"));
    // Header rows outside the range are pulled to its ends and not rejected: 0 and -4 both lead to
    // index 0, and 150 leads to index 100.
    EXPECT_EQ(bookCall.requests[0].headerRowIndex, 0);
    EXPECT_EQ(bookCall.requests[1].sheetName, QStringLiteral("C"));
    EXPECT_EQ(bookCall.requests[1].headerRowIndex, 100);
    EXPECT_EQ(otherCall.path, other);
    EXPECT_EQ(otherCall.requests.at(0).headerRowIndex, 0);
    // The files were read in the order A, C, D, yet the tables come back in the order of the list.
    EXPECT_EQ(namesOf(notifier->state().loadedSheetsData), H({"A", "D", "C"}));
}

// Tables that can't be read are left out of the loaded data, but their sources keep their
// positions, so the numbering of the join sheets doesn't shift.
TEST_F(MergeNotifierTest, MissingAndBrokenSourcesAreSkippedAndSheetsKeepTheirSlots)
{
    setSources({});
    notifier->setMergeMode(MergeMode::horizontalJoin);
    const QString gone = sheets.put(QStringLiteral("gone.xlsx"), QStringLiteral("G"), H({"ID"}), numberedRows(2, "g"));
    // The fake reader still knows sheet G after this, so its absence can come only from the
    // missing file on disk.
    QFile::remove(gone);
    await(notifier->addSourceSheet(SheetSourceConfig{gone, QStringLiteral("gone.xlsx"), QStringLiteral("G"), 1}));
    await(notifier->addSourceSheet(src("B")));
    await(notifier->addSourceSheet(src("D")));
    settle();
    const auto& s = notifier->state();
    EXPECT_EQ(namesOf(s.loadedSheetsData), H({"B", "D"}));
    // The lost G is the first source, so Sheet 1 is empty, B stays Sheet 2, and the merge isn't
    // possible even though two tables are loaded.
    EXPECT_FALSE(s.sheet1Data());
    ASSERT_TRUE(s.sheet2Data());
    EXPECT_EQ(s.sheet2Data()->name, QStringLiteral("B")) << "Sheet 2 is the second source, not the second table";
    EXPECT_FALSE(s.canMerge());

    // Unlike the deleted file, this one exists and makes the reader throw. The reload must survive
    // that and still deliver B.
    sheets.breakFile(other);
    await(notifier->reloadAllSheets());
    EXPECT_EQ(namesOf(notifier->state().loadedSheetsData), H({"B"}));
}

// ---- overlapping reloads ----

class OverlappingReloads : public MergeNotifierTest, public ::testing::WithParamInterface<std::array<int, 3>> {};

// Starts three reloads with growing lists, holds their first reads and lets them finish in the
// order given by the parameter. Whatever that order, the tables, the preview and the saved config
// must be those of the third list.
TEST_P(OverlappingReloads, OnlyTheNewestListApplies)
{
    setSources({});
    sheets.put(QStringLiteral("e.xlsx"), QStringLiteral("E"), H({"ID", "Nama"}), numberedRows(4, "e"));
    sheets.put(QStringLiteral("f.xlsx"), QStringLiteral("F"), H({"ID", "Nama"}), numberedRows(5, "f"));
    const qsizetype first = sheets.calls.size();
    sheets.holdReads = true;
    // three ticked sheets of three files, added the way the dialog adds them: not awaited
    notifier->addSourceSheet(src("D"));
    notifier->addSourceSheet(SheetSourceConfig{dir.file(QStringLiteral("e.xlsx")), QStringLiteral("e.xlsx"),
                                               QStringLiteral("E"), 1});
    notifier->addSourceSheet(SheetSourceConfig{dir.file(QStringLiteral("f.xlsx")), QStringLiteral("f.xlsx"),
                                               QStringLiteral("F"), 1});
    // D comes first in all three lists, so each of the three calls waiting here is a read of the
    // same workbook.
    ASSERT_EQ(sheets.calls.size(), first + 3); // every reload waits on its first file
    EXPECT_TRUE(notifier->state().isLoadingPreview);
    for (const int k : GetParam()) {
        // Reload k resumes now; the short wait lets it run as far as it can before the next is
        // released, which makes the chosen order real.
        sheets.release(first + k);
        QTest::qWait(5);
    }
    // Also switches holding off, so reads that the newest reload starts from now on are answered
    // without a further release.
    sheets.releaseAll();
    settle();
    const auto& s = notifier->state();
    EXPECT_EQ(namesOf(s.loadedSheetsData), H({"D", "E", "F"}));
    ASSERT_TRUE(s.previewTable);
    // None of the three sheets has more than the five rows the preview takes from a sheet, so
    // their rows add up in full to 10.
    EXPECT_EQ(s.previewTable->rowCount(), 1 + 4 + 5);
    // stale reloads stop after their first file: only the newest reads on
    EXPECT_EQ(sheets.calls.size(), first + 3 + 2);
    const std::optional<Json> saved = savedConfig(dir);
    ASSERT_TRUE(saved);
    EXPECT_EQ(MergeConfig::fromJson(*saved).sources.size(), 3);
}

// The six orders in which three reloads can finish. The digits in the test name give the order, so
// Finish201 releases the newest first.
INSTANTIATE_TEST_SUITE_P(MergeNotifier, OverlappingReloads,
                         ::testing::Values(std::array{0, 1, 2}, std::array{0, 2, 1}, std::array{1, 0, 2},
                                           std::array{1, 2, 0}, std::array{2, 0, 1}, std::array{2, 1, 0}),
                         [](const auto& info) {
                             return "Finish" + std::to_string(info.param[0]) + std::to_string(info.param[1])
                                    + std::to_string(info.param[2]);
                         });

// Clearing the list must outdate a reload that is still waiting; otherwise its tables would
// reappear next to an empty source list.
TEST_F(MergeNotifierTest, ClearDuringAReloadEndsEmpty)
{
    setSources({"A", "B"});
    sheets.holdReads = true;
    notifier->addSourceSheet(src("D"));
    notifier->clearSources();
    // The flag has to fall with the clearing itself, while the read is still held, and not when
    // the outdated reload ends.
    EXPECT_FALSE(notifier->state().isLoadingPreview);
    sheets.releaseAll();
    // Lets the released read finish and try to apply its tables, so the checks below would notice
    // if it did.
    QTest::qWait(30);
    settle();
    const auto& s = notifier->state();
    EXPECT_TRUE(s.config.sources.isEmpty());
    EXPECT_TRUE(s.loadedSheetsData.isEmpty());
    EXPECT_FALSE(s.previewTable);
    EXPECT_FALSE(s.canMerge());
}

// ---- settings actions and preview ----

struct SettingCase {
    const char* name;
    std::function<void(MergeTwoSheetsNotifier&)> action;
    // Receives a default MergeConfig in place of the saved one when the action saved nothing.
    std::function<void(const MergeConfig& saved, const MergeTwoSheetsState& state)> check;
    bool saves;
};

class SettingActions : public MergeNotifierTest, public ::testing::WithParamInterface<SettingCase> {};

// Settings change how loaded tables are combined, not what is in them, so the preview is built
// again from memory and the reader isn't called.
TEST_P(SettingActions, SaveAndRefreshThePreviewWithoutReading)
{
    setSources({"A", "B"});
    const qsizetype calls = sheets.calls.size();
    ASSERT_TRUE(notifier->state().previewTable);
    // The preview takes at most five rows of a sheet here: A has 7 and gives 5, B has 3 and gives
    // them all.
    EXPECT_EQ(notifier->state().previewTable->rowCount(), 5 + 3);
    GetParam().action(*notifier);
    // Waits for the save the action has started, while the state itself was already changed when
    // the action returned.
    const std::optional<Json> saved = savedConfig(dir);
    EXPECT_EQ(saved.has_value(), GetParam().saves);
    GetParam().check(saved ? MergeConfig::fromJson(*saved) : MergeConfig(), notifier->state());
    EXPECT_EQ(sheets.calls.size(), calls) << "setting actions never read the sources";
    EXPECT_FALSE(notifier->state().isLoadingPreview);
}

// ResetResult is the one action of these that touches only what is shown, so it expects no saved
// file.
INSTANTIATE_TEST_SUITE_P(
    MergeNotifier, SettingActions,
    ::testing::Values(
        SettingCase{"SetMergeMode", [](auto& n) { n.setMergeMode(MergeMode::batchConsolidation); },
                    [](const MergeConfig& saved, const MergeTwoSheetsState& s) {
                        EXPECT_EQ(saved.mode, MergeMode::batchConsolidation);
                        EXPECT_EQ(s.config.mode, MergeMode::batchConsolidation);
                        ASSERT_TRUE(s.previewTable);
                    },
                    true},
        SettingCase{"UpdateConfig",
                    [](auto& n) { n.updateConfig(n.state().config.copyWith({.addSourceFileColumn = false})); },
                    [](const MergeConfig& saved, const MergeTwoSheetsState& s) {
                        EXPECT_FALSE(saved.addSourceFileColumn);
                        ASSERT_TRUE(s.previewTable);
                        // With the file column switched off the sheet column leads, followed by
                        // the headers in the order they are first met: ID and Nama from A, then
                        // Kota from B. The ID they share appears once.
                        EXPECT_EQ(s.previewTable->headers, (QStringList{QStringLiteral("Source_Sheet"), QStringLiteral("ID"),
                                                                        QStringLiteral("Nama"), QStringLiteral("Kota")}));
                    },
                    true},
        SettingCase{"UpdateJoinConfig",
                    [](auto& n) {
                        // The mode has to be join before the preview is checked, since the join
                        // settings have no bearing on an append. Both calls save, and the second
                        // config is the one read back.
                        n.setMergeMode(MergeMode::horizontalJoin);
                        n.updateJoinConfig(HorizontalJoinConfig().copyWith({.primaryKey1 = QStringLiteral("ID"),
                                                                            .primaryKey2 = QStringLiteral("ID"),
                                                                            .joinType = JoinType::antiJoin}));
                    },
                    [](const MergeConfig& saved, const MergeTwoSheetsState& s) {
                        EXPECT_EQ(saved.joinConfig.joinType, JoinType::antiJoin);
                        ASSERT_TRUE(s.previewTable);
                        // A has the keys 1 to 7 and B the keys 1 to 3, so an anti join leaves 4,
                        // 5, 6 and 7.
                        EXPECT_EQ(s.previewTable->rowCount(), 7 - 3) << "Sheet 1 rows whose key Sheet 2 lacks";
                        EXPECT_TRUE(s.canMerge());
                    },
                    true},
        SettingCase{"ResetResult", [](auto& n) { n.resetResult(); },
                    [](const MergeConfig&, const MergeTwoSheetsState& s) { EXPECT_FALSE(s.lastResult); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tells a reused preview from a rebuilt one by the address of its rows, because a rebuilt table
// could hold equal values.
TEST_F(MergeNotifierTest, PreviewIsReusedWhenOnlyTheDestinationOrNamesChange)
{
    setSources({"A", "B"});
    // QList shares its buffer between copies until one of them is written to, and constData never
    // detaches. An unchanged address therefore means that the same rows were carried over.
    const auto rowsOf = [&] { return notifier->state().previewTable->rows.constData(); };
    const auto* before = rowsOf();
    MergeConfig c = notifier->state().config;
    c.outputFileName = QStringLiteral("Laporan");
    c.destinationType = MergeDestinationType::csvFile;
    c.outputDirectory = dir.path();
    notifier->updateConfig(c);
    EXPECT_EQ(rowsOf(), before);
    // The sheet name is shown as the name of the preview table, so this changes the name but must
    // leave the rows alone.
    c.targetSheetName = QStringLiteral("Gabungan");
    notifier->updateConfig(c);
    EXPECT_EQ(rowsOf(), before);
    EXPECT_EQ(notifier->state().previewTable->name, QStringLiteral("Gabungan"));
    c.skipEmptyRows = false;
    notifier->updateConfig(c);
    EXPECT_NE(rowsOf(), before) << "a setting that shapes the rows builds the preview again";
}

// A join with enough rows is built in the background, so the settings can change while it is under
// way. The outdated build must then be thrown away when it arrives.
TEST_F(MergeNotifierTest, LargeJoinPreviewIsBuiltOffTheInterfaceThreadAndOnlyTheNewestApplies)
{
    setSources({});
    // Taken from the notifier's own limit, so the test still reaches the background path if that
    // number is changed.
    const int big = int(MergeTwoSheetsNotifier::kBackgroundPreviewRows);
    const QString left = sheets.put(QStringLiteral("left.xlsx"), QStringLiteral("L"), H({"ID", "Nama"}), numberedRows(big, "l"));
    const QString right = sheets.put(QStringLiteral("right.xlsx"), QStringLiteral("R"), H({"ID", "Kota"}), numberedRows(10, "r"));
    notifier->setMergeMode(MergeMode::horizontalJoin);
    notifier->addSourceSheet(SheetSourceConfig{left, QStringLiteral("left.xlsx"), QStringLiteral("L"), 1});
    notifier->addSourceSheet(SheetSourceConfig{right, QStringLiteral("right.xlsx"), QStringLiteral("R"), 1});
    // Goes on only once a build is pending; changing the join type earlier would outdate nothing.
    ASSERT_TRUE(waitUntil([&] { return notifier->isPreviewPending(); }));
    HorizontalJoinConfig join = notifier->state().config.joinConfig;
    join.joinType = JoinType::innerJoin; // outdates the build in flight
    notifier->updateJoinConfig(join);
    settle();
    ASSERT_TRUE(notifier->state().previewTable);
    // The right sheet has the keys 1 to 10 and each occurs once on the left, so the inner join has
    // ten rows.
    EXPECT_EQ(notifier->state().previewTable->rowCount(), 10);
}

// ---- restore ----

struct RestoreCase {
    const char* name;
    // The bytes to place in the config file before the start; empty means that there is no file.
    std::optional<QByteArray> file;
    QString expectedFileName;
    int expectedSources;
};

class Restore : public MergeNotifierTest, public ::testing::WithParamInterface<RestoreCase> {};

// Starts a second notifier over a prepared config file. Usable settings are taken over along with
// their tables; anything else leaves the defaults and must not stop the start.
TEST_P(Restore, ReadsGoodSettingsAndKeepsDefaultsOtherwise)
{
    const RestoreCase& c = GetParam();
    // SetUp has already run a notifier in this folder, so anything it may have saved is cleared
    // away before the case begins.
    forgetSaved(dir);
    if (c.file) {
        QByteArray bytes = *c.file;
        bytes.replace("BOOK", QDir::toNativeSeparators(book).toUtf8());
        dir.write(MergeTwoSheetsNotifier::configFileName, bytes);
    }
    start();
    const auto& s = notifier->state();
    EXPECT_EQ(s.config.outputFileName, c.expectedFileName);
    EXPECT_EQ(s.config.sources.size(), c.expectedSources);
    // start() returns after the restore has settled, so the tables of the restored sources must be
    // loaded by now without an action from the test.
    EXPECT_EQ(s.loadedSheetsData.size(), c.expectedSources);
    if (c.expectedSources == 0) {
        EXPECT_EQ(s.config.outputDirectory, FileDialogs::getDefaultOutputDirectory());
    }
    // nothing is written at start-up
    const QString saved = StorageService(dir.path())._getFile(MergeTwoSheetsNotifier::configFileName);
    // A file may exist afterwards only if the test put it there: restoring or falling back to
    // defaults must not save.
    EXPECT_EQ(QFile::exists(saved), c.file.has_value());
    if (c.file && c.expectedSources > 0) {
        EXPECT_EQ(readAll(saved), QByteArray(*c.file).replace("BOOK", book.toUtf8()));
    }
}

// A config is taken as a whole or not at all. In WrongHeaderRowType the file name "X" is valid,
// but the header row is a string and not a number, so even the name falls back to the default.
INSTANTIATE_TEST_SUITE_P(
    MergeNotifier, Restore,
    ::testing::Values(
        RestoreCase{"Good",
                    QByteArray(R"({"mode":"append","sources":[{"filePath":"BOOK","fileName":"book.xlsx","sheetName":"A","headerRow":1},)"
                               R"({"filePath":"BOOK","fileName":"book.xlsx","sheetName":"C","headerRow":2}],"outputDirectory":"","outputFileName":"Laporan_Q1"})"),
                    QStringLiteral("Laporan_Q1"), 2},
        RestoreCase{"Missing", std::nullopt, QStringLiteral("Merged_Master_Data"), 0},
        RestoreCase{"BrokenJson", QByteArray("{\"mode\": \"append\", "), QStringLiteral("Merged_Master_Data"), 0},
        RestoreCase{"NotAnObject", QByteArray("[1, 2]"), QStringLiteral("Merged_Master_Data"), 0},
        RestoreCase{"WrongHeaderRowType",
                    QByteArray(R"({"outputFileName":"X","sources":[{"filePath":"BOOK","sheetName":"A","headerRow":"3"}]})"),
                    QStringLiteral("Merged_Master_Data"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MergeNotifierTest, AStoredEmptyFolderStaysEmpty)
{
    dir.write(MergeTwoSheetsNotifier::configFileName, R"({"outputDirectory":""})");
    // The notifier made by SetUp restored before this file existed, so a second start is needed to
    // have it read.
    start();
    EXPECT_EQ(notifier->state().config.outputDirectory, QString());
}

// ---- keys ----

TEST_F(MergeNotifierTest, JoinKeysAreFilledAfterAReload)
{
    // Empties the list first so that S1 and S2 become Sheet 1 and Sheet 2.
    setSources({});
    const QString p1 = sheets.put(QStringLiteral("k1.xlsx"), QStringLiteral("S1"), H({"No", "Customer_ID", "Nama"}), numberedRows(2, "x"));
    const QString p2 = sheets.put(QStringLiteral("k2.xlsx"), QStringLiteral("S2"), H({"customer_id", "Kota"}), numberedRows(2, "y"));
    const QString p3 = sheets.put(QStringLiteral("k3.xlsx"), QStringLiteral("S3"), H({"Alpha", "Beta"}), numberedRows(2, "z"));
    notifier->setMergeMode(MergeMode::horizontalJoin);
    await(notifier->selectSource1(SheetSourceConfig{p1, QStringLiteral("k1.xlsx"), QStringLiteral("S1"), 1}));
    await(notifier->selectSource2(SheetSourceConfig{p2, QStringLiteral("k2.xlsx"), QStringLiteral("S2"), 1}));
    // The key isn't simply the first header: "No" stands before Customer_ID but doesn't look like
    // an ID. The second sheet's key matches apart from case, and each side keeps the spelling of
    // its own header.
    EXPECT_EQ(notifier->state().config.joinConfig.primaryKey1, QStringLiteral("Customer_ID"));
    EXPECT_EQ(notifier->state().config.joinConfig.primaryKey2, QStringLiteral("customer_id"));
    EXPECT_TRUE(notifier->state().canMerge());

    // a set key stays; an empty one without any candidate takes the first header
    HorizontalJoinConfig join = notifier->state().config.joinConfig;
    // Editing the join settings doesn't fill the gap by itself, so the merge stays blocked until
    // the next reload looks for a key.
    join.primaryKey2.clear();
    notifier->updateJoinConfig(join);
    EXPECT_FALSE(notifier->state().canMerge());
    // Neither Alpha nor Beta resembles a key, so the first header is taken. Sheet 1 already has a
    // key and must not lose it in the same reload.
    await(notifier->selectSource2(SheetSourceConfig{p3, QStringLiteral("k3.xlsx"), QStringLiteral("S3"), 1}));
    EXPECT_EQ(notifier->state().config.joinConfig.primaryKey1, QStringLiteral("Customer_ID"));
    EXPECT_EQ(notifier->state().config.joinConfig.primaryKey2, QStringLiteral("Alpha"));
}

struct CandidateCase {
    const char* name;
    QStringList headers;
    std::optional<QString> target;
    std::optional<QString> expected;
};

class KeyCandidate : public ::testing::TestWithParam<CandidateCase> {};

// Looks for the target first, then for a header that looks like an ID, and returns nothing if
// neither is there.
TEST_P(KeyCandidate, FindsTheTargetOrAnIdLikeHeader)
{
    EXPECT_EQ(MergeTwoSheetsNotifier::_findMatchingKeyCandidate(GetParam().headers, GetParam().target),
              GetParam().expected);
}

// Comparison ignores case and outer spaces, but the header is returned exactly as given, as with "
// CUSTOMER_ID ", because it has to name a real column. "id" counts as a separate word: Idea and
// Video contain the letters and are still refused.
INSTANTIATE_TEST_SUITE_P(
    MergeNotifier, KeyCandidate,
    ::testing::Values(
        CandidateCase{"UnderscoreId", H({"No", "Customer_ID", "Nama"}), std::nullopt, QStringLiteral("Customer_ID")},
        CandidateCase{"TargetIgnoringCaseAndSpaces", H({" CUSTOMER_ID ", "Kota"}), QStringLiteral("customer_id"),
                      QStringLiteral(" CUSTOMER_ID ")},
        CandidateCase{"TargetMissingFallsBack", H({"Nama", "NIK Pegawai"}), QStringLiteral("ID"), QStringLiteral("NIK Pegawai")},
        CandidateCase{"PlainId", H({"Nama", " id "}), std::nullopt, QStringLiteral(" id ")},
        CandidateCase{"IdInsideAWordDoesNotCount", H({"Idea", "Video"}), std::nullopt, std::nullopt},
        CandidateCase{"KodeAndEmail", H({"Nama", "Alamat Email"}), QStringLiteral(""), QStringLiteral("Alamat Email")},
        CandidateCase{"KodeBarang", H({"Harga", "kode_barang"}), std::nullopt, QStringLiteral("kode_barang")},
        CandidateCase{"None", H({"Nama", "Kota"}), std::nullopt, std::nullopt},
        CandidateCase{"Empty", QStringList(), QStringLiteral("x"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct SimilarityCase {
    const char* name;
    const char* a;
    const char* b;
    int score;
};

class Similarity : public ::testing::TestWithParam<SimilarityCase> {};

// Both names are normalised before scoring, so case and separators such as the underscore have no
// effect on the result.
TEST_P(Similarity, ScoresNormalisedNames)
{
    const auto& c = GetParam();
    EXPECT_EQ(merge_keys::calculateSimilarity(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.score);
}

// Equal names score 100 and a contained name 85. The other scores fit twice the letters of the
// first name found in the second, divided by both lengths: abc and axyz share one, 2/7 gives 29.
// Repeats count again, so Tanggal against Kota has t, a, a and 6/11 gives 55, while aaaaab against
// ba would reach 150 and is capped. One shared letter in 8 + 8 is 12.5 and becomes 13. A name with
// no letters left scores 0 against a letter.
INSTANTIATE_TEST_SUITE_P(MergeNotifier, Similarity,
                         ::testing::Values(SimilarityCase{"EqualAfterNormalising", "Customer_ID", "customer id", 100},
                                           SimilarityCase{"Containment", "ID", "ID_Pelanggan", 85},
                                           SimilarityCase{"SameLettersNotEqual", "Nama", "Name", 100},
                                           SimilarityCase{"KodeCode", "kode", "code", 75},
                                           SimilarityCase{"NoLetterAgainstLetter", "#", "a", 0},
                                           SimilarityCase{"NoLetterAgainstNoLetter", "#", "--", 100},
                                           SimilarityCase{"RepeatsPastHundredCapped", "aaaaab", "ba", 100},
                                           SimilarityCase{"HalfRoundsAwayFromZero", "abcdefgh", "aijklmno", 13},
                                           SimilarityCase{"Partial", "abc", "axyz", 29},
                                           SimilarityCase{"Unrelated", "Tanggal", "Kota", 55}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BestPairCase {
    const char* name;
    QStringList h1;
    QStringList h2;
    std::optional<merge_keys::KeyPair> expected;
};

class BestPair : public ::testing::TestWithParam<BestPairCase> {};

// Tries the headers of the first list against those of the second and keeps the best pair,
// provided that it reaches 70.
TEST_P(BestPair, FirstStrictlyBestPairFromSeventy)
{
    EXPECT_EQ(merge_keys::findBestMatchingKeys(GetParam().h1, GetParam().h2), GetParam().expected);
}

// The limit is tested from both sides: 7 shared letters in 10 + 10 give exactly 70 and count,
// while 9 in 13 + 13 give 69.2, which rounds to 69 and doesn't. For ties the first list leads: ID
// is met before Nama, and the later pair, also 100, doesn't replace it.
INSTANTIATE_TEST_SUITE_P(
    MergeNotifier, BestPair,
    ::testing::Values(
        BestPairCase{"FirstMetWinsTies", H({"ID", "Nama"}), H({"Nama", "ID"}),
                     merge_keys::KeyPair{QStringLiteral("ID"), QStringLiteral("ID"), 100}},
        BestPairCase{"ExactlySeventy", H({"abcdefghij"}), H({"abcdefgxyz"}),
                     merge_keys::KeyPair{QStringLiteral("abcdefghij"), QStringLiteral("abcdefgxyz"), 70}},
        BestPairCase{"SixtyNine", H({"abcdefghiklmn"}), H({"abcdefghiopqr"}), std::nullopt},
        BestPairCase{"EmptyList", H({"ID"}), QStringList(), std::nullopt},
        BestPairCase{"BelowSeventy", H({"Tanggal"}), H({"Kota"}), std::nullopt},
        BestPairCase{"Containment", H({"No", "ID"}), H({"ID_Pelanggan", "Kota"}),
                     merge_keys::KeyPair{QStringLiteral("ID"), QStringLiteral("ID_Pelanggan"), 85}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ComparisonCase {
    const char* name;
    QList<QStringList> lists;
    // Empty when there are too few lists to compare. The type needs its namespace, since the test
    // class below has the same name.
    std::optional<merge_keys::HeaderComparison> expected;
};

class HeaderComparison : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(HeaderComparison, CommonIgnoringCaseAllExact)
{
    EXPECT_EQ(merge_keys::compareHeaderLists(GetParam().lists), GetParam().expected);
}

// The first number counts headers found in all lists, the second those that aren't. Repeats in the
// first list count again, so ID, ID, X against ID gives 2 and 1. A header that differs only in
// case or outer spaces is common and must not turn up as extra too; of ID, Nama and " id", nama,
// Kota just Kota is left over.
INSTANTIATE_TEST_SUITE_P(
    MergeNotifier, HeaderComparison,
    ::testing::Values(
        ComparisonCase{"OneList", {H({"a"})}, std::nullopt},
        ComparisonCase{"CaseAndSpacesAreCommonNotExtra", {H({"ID", "Nama"}), H({" id", "nama", "Kota"})},
                       merge_keys::HeaderComparison{2, 1}},
        ComparisonCase{"RepeatedCommonCountsTwice", {H({"ID", "ID", "X"}), H({"ID"})}, merge_keys::HeaderComparison{2, 1}},
        ComparisonCase{"NothingExtra", {H({"A", "B"}), H({"B", "A"})}, merge_keys::HeaderComparison{2, 0}},
        ComparisonCase{"NothingCommon", {H({"A"}), H({"B"}), H({"C"})}, merge_keys::HeaderComparison{0, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorda
