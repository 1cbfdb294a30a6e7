/*
 * Drives WorkspaceFilesNotifier over a fake reader and checks which files it shows, what error
 * text it sets and which path list it stores. The fixture hands the notifier fakeRead, which logs
 * each path in FakeFiles and can pause at a gate, so a test can act in the middle of a load. The
 * outcome is then read from the notifier's state and from the JSON file in the data directory. For
 * the restore tests the saved list and the gates must be in place before the notifier is created,
 * because creating it starts the restore.
 */
#include "core/providers/workspace_files_provider.h"

#include <sys/stat.h>

#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPromise>
#include <QSet>

#include <QCoroFuture>

#include "core/providers/provider_scope.h"
#include "core/utils/vorda_error.h"
#include "support/await.h"
#include "support/temp_dir.h"

using namespace vorda;

namespace {

// Stands in for the workbook reader. A path reads when a real regular file is
// there (its bytes are read, so a FIFO would block like the real reader) or
// when it was declared present; a gate holds a read until the test opens it.
struct FakeFiles {
    QSet<QString> present;
    QSet<QString> crashing; // raise something that is no error of ours
    // Held through shared_ptr because QPromise can be moved but not copied, while QHash::value
    // hands out copies.
    QHash<QString, std::shared_ptr<QPromise<void>>> gates;
    // Paths in the order their reads began. An entry is added before the gate is waited on, so a
    // held read already shows here and tests can wait for it.
    QStringList reads;

    // Call this before the read begins, since fakeRead looks the gate up once at its start. The
    // promise has to be started so that its future counts as running until open() finishes it.
    void hold(const QString& path)
    {
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        gates.insert(path, gate);
    }
    // Needs an earlier hold() for the same path, as a missing entry would give a null pointer. The
    // finished gate stays in the table, so a read that arrives later passes straight through.
    void open(const QString& path) { gates.value(path)->finish(); }
};

// With no separator both searches give -1, so the cut starts at 0 and "f.xlsx" stays whole. For
// "C:\Data\sales.xlsx" the last backslash is at 7 and the name starts at 8.
QString baseName(const QString& path)
{
    return path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
}

// Both parameters are taken by value so that they live in the coroutine frame; a reference could
// dangle once the read is suspended at its gate.
QCoro::Task<ParsedFileModel> fakeRead(std::shared_ptr<FakeFiles> files, QString path)
{
    files->reads.append(path);
    if (auto gate = files->gates.value(path)) {
        QFuture<void> opened = gate->future();
        co_await opened;
    }
    // An int is not derived from std::exception, so the notifier has no message to pass on and
    // must fall back to its own wording.
    if (files->crashing.contains(path))
        throw 42;
    // Stays 0 for a path that was merely declared present, which the update test relies on as its
    // starting size.
    qint64 size = 0;
    // The isFile check comes before open, so a folder or a FIFO is reported as not found instead
    // of being opened.
    if (!files->present.contains(path)) {
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            throw VordaError(QStringLiteral("File tidak ditemukan: ") + path);
        size = file.readAll().size();
    }
    // Checked after existence: a .txt that is missing gives the not-found error, not the format
    // one.
    if (path.endsWith(QStringLiteral(".txt")))
        throw VordaError(QStringLiteral("Format file tidak didukung: .txt. Harap pilih file .xlsx atau .csv"));
    const QString name = baseName(path);
    // Each file yields two sheets, Jan and Feb. The Jan cell holds the file's own name, so a test
    // can tell which file a row came from.
    co_return ParsedFileModel(path, name, size,
                              {TableData(QStringLiteral("Jan"), {QStringLiteral("A")}, {Row{CellValue::text(name)}}, path),
                               TableData(QStringLiteral("Feb"), {QStringLiteral("A")}, {Row{CellValue::integer(1)}}, path)});
}

// Waits with a running event loop; fails the test instead of hanging for good.
template <class Condition>
void waitUntil(Condition done)
{
    // Gives up after 10 seconds. The condition is checked once more after the loop, so success in
    // the final round still counts. A failed ASSERT here leaves this helper only; the calling test
    // goes on.
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(done()) << "timed out";
}

QStringList pathsOf(const WorkspaceFilesState& state)
{
    QStringList paths;
    for (const auto& file : state.files)
        paths.append(file.filePath);
    return paths;
}

// Member order matters. The scope takes data.path(), so data has to be declared, and thus built,
// before it. The notifier is declared last and is therefore destroyed first, while the scope it
// was built on still exists.
class Workspace : public ::testing::Test {
protected:
    Workspace()
        : scope(ScopeOptions{.dataDirectory = data.path()})
        , files(std::make_shared<FakeFiles>())
    {
    }

    // Made on demand, so a test can store a path list before the restore.
    WorkspaceFilesNotifier& notifier()
    {
        if (!m_notifier) {
            // The lambda holds its own shared_ptr copy, and each read gets another, so a read
            // still suspended keeps the fake files alive.
            auto reader = [files = files](QString path) { return fakeRead(files, std::move(path)); };
            m_notifier = std::make_unique<WorkspaceFilesNotifier>(scope, reader);
        }
        return *m_notifier;
    }
    // Starting point for tests that are not about the restore: the notifier is created and its
    // start-up restore has ended, so later changes come from the test alone.
    WorkspaceFilesNotifier& restored()
    {
        auto& n = notifier();
        waitUntil([&n] { return !n.isRestoring(); });
        return n;
    }

    QString savedFile() const { return data.file(QStringLiteral("workspace_file_paths.json")); }
    QByteArray saved() const { return test::readAll(savedFile()); }
    void save(const QByteArray& json) const { data.write(QStringLiteral("workspace_file_paths.json"), json); }
    // Settings writes finish on the storage worker; a read queued behind them sees them.
    QByteArray savedAfterWrites()
    {
        // The result of readJson is dropped; what matters is that it has completed, after which
        // the bytes on disk can be compared directly.
        StorageService storage(data.path());
        test::await(storage.readJson(QStringLiteral("workspace_file_paths.json")));
        return saved();
    }

    test::TempDir data;
    test::TempDir disk;
    ProviderScope scope;
    std::shared_ptr<FakeFiles> files;

private:
    std::unique_ptr<WorkspaceFilesNotifier> m_notifier;
};

// Two files with two sheets each give four references, in file order and then sheet order. The id
// joins path and sheet name with "::", so equal sheet names in different files stay distinct.
TEST_F(Workspace, SheetReferencesListEverySheetAndShareTheRows)
{
    auto& n = restored();
    files->present = {QStringLiteral("/d/sales.xlsx"), QStringLiteral("/d/b.csv")};
    test::await(n.addFiles({QStringLiteral("/d/sales.xlsx"), QStringLiteral("/d/b.csv")}));

    // Taken by value on purpose: clearAll() below replaces the state, and the references must
    // still reach their rows afterwards.
    const auto sheets = n.state().allSheets();
    ASSERT_EQ(sheets.size(), 4);
    EXPECT_EQ(sheets[0].id(), QStringLiteral("/d/sales.xlsx::Jan"));
    EXPECT_EQ(sheets[0].displayName(), QString::fromUtf8("sales.xlsx \u2794 Jan"));
    EXPECT_EQ(sheets[1].id(), QStringLiteral("/d/sales.xlsx::Feb"));
    EXPECT_EQ(sheets[2].id(), QStringLiteral("/d/b.csv::Jan"));
    EXPECT_TRUE(sheets[0].sheet.rows.isSharedWith(n.state().files[0].sheets[0].rows));

    // A kept reference outlives the state it came from.
    n.clearAll();
    EXPECT_TRUE(n.state().allSheets().isEmpty());
    EXPECT_EQ(sheets[0].sheet.rows[0][0].toText(), QStringLiteral("sales.xlsx"));
    EXPECT_EQ(sheets[0].file.fileName, QStringLiteral("sales.xlsx"));
}

// Adding nothing is not a change: no signal is sent and the error from the previous call stays
// visible.
TEST_F(Workspace, EmptyListKeepsAnEarlierError)
{
    auto& n = restored();
    test::await(n.addFiles({disk.file(QStringLiteral("gone.xlsx"))}));
    const auto before = n.state().errorMessage;
    ASSERT_TRUE(before.has_value());

    int changes = 0;
    // Connected after the failing add, so the counter sees just what the empty call emits.
    QObject::connect(&n, &NotifierBase::stateChanged, &n, [&changes] { ++changes; });
    test::await(n.addFiles({}));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(n.state().errorMessage, before);
}

// Duplicates are dropped both within one call and against the files already loaded, so the reader
// sees the path once over both calls.
TEST_F(Workspace, APathTwiceLoadsOnceAndALoadedPathIsNotReadAgain)
{
    auto& n = restored();
    const QString a = disk.write(QStringLiteral("a.xlsx"), "a");
    test::await(n.addFiles({a, a}));
    EXPECT_EQ(pathsOf(n.state()), QStringList{a});
    EXPECT_EQ(files->reads, QStringList{a});

    // Already loaded: nothing is read, and the path list is still written.
    QFile::remove(savedFile());
    test::await(n.addFiles({a}));
    EXPECT_EQ(files->reads, QStringList{a});
    // The list was deleted above, so finding it again proves that the second call wrote it even
    // though nothing was read.
    EXPECT_EQ(savedAfterWrites(), QByteArray("[\"") + a.toUtf8() + "\"]");
}

// One bad path does not spoil the batch: the good file is shown and saved, and the error line
// names the other.
TEST_F(Workspace, AReadableAndAMissingFileGiveOneErrorLine)
{
    auto& n = restored();
    const QString good = disk.write(QStringLiteral("good.xlsx"), "g");
    const QString missing = disk.file(QStringLiteral("missing.xlsx"));
    test::await(n.addFiles({good, missing}));

    EXPECT_EQ(pathsOf(n.state()), QStringList{good});
    EXPECT_EQ(n.state().errorMessage,
              QStringLiteral("Gagal membaca missing.xlsx: Exception: File tidak ditemukan: ") + missing);
    EXPECT_FALSE(n.state().isLoading);
    // The unreadable file stays out of the saved list.
    EXPECT_EQ(savedAfterWrites(), QByteArray("[\"") + good.toUtf8() + "\"]");
}

// Lines are joined by a line break and follow the order of the paths passed in, whatever the kind
// of failure.
TEST_F(Workspace, TwoFailuresGiveTwoLinesInPathOrder)
{
    auto& n = restored();
    const QString txt = disk.write(QStringLiteral("report.txt"), "t");
    const QString missing = disk.file(QStringLiteral("missing.csv"));
    test::await(n.addFiles({txt, missing}));

    EXPECT_TRUE(n.state().files.isEmpty());
    EXPECT_EQ(n.state().errorMessage,
              QStringLiteral("Gagal membaca report.txt: Exception: Format file tidak didukung: .txt. Harap pilih file "
                             ".xlsx atau .csv\nGagal membaca missing.csv: Exception: File tidak ditemukan: ")
                  + missing);
}

TEST_F(Workspace, TheNextChangeClearsTheError)
{
    auto& n = restored();
    const QString a = disk.write(QStringLiteral("a.xlsx"), "a");
    test::await(n.addFiles({a, disk.file(QStringLiteral("x.xlsx"))}));
    ASSERT_TRUE(n.state().errorMessage);
    // Putting the same model back counts as a change too, which is enough to drop the old error.
    n.updateFileByPath(a, n.state().files[0]);
    EXPECT_FALSE(n.state().errorMessage);
}

// A VordaError costs one file, but any other exception costs the whole call: /b.xlsx could be read
// and still is not listed. What earlier calls loaded stays, and isLoading must fall back to false.
TEST_F(Workspace, AnUnexpectedFailureEndsLoadingAndKeepsTheList)
{
    auto& n = restored();
    files->present = {QStringLiteral("/a.xlsx"), QStringLiteral("/b.xlsx")};
    files->crashing = {QStringLiteral("/boom.xlsx")};
    test::await(n.addFiles({QStringLiteral("/a.xlsx")}));
    test::await(n.addFiles({QStringLiteral("/b.xlsx"), QStringLiteral("/boom.xlsx")}));

    EXPECT_EQ(pathsOf(n.state()), QStringList{QStringLiteral("/a.xlsx")});
    EXPECT_FALSE(n.state().isLoading);
    EXPECT_EQ(n.state().errorMessage,
              QStringLiteral("Terjadi kesalahan saat memuat berkas: Exception: unknown error"));
}

// The name field doubles as the suffix of the generated test, so it may hold just letters, digits
// and underscores.
struct NameCase {
    const char* name;
    const char* path;
    const char* shown;
};

// Joins the workspace fixture with a parameter, so each case gets its own directories and its own
// notifier.
class ErrorLineName : public Workspace, public ::testing::WithParamInterface<NameCase> {};

// The name is cut after the last "\" or "/", whatever the platform.
TEST_P(ErrorLineName, IsThePartAfterTheLastSeparator)
{
    auto& n = restored();
    // None of these paths is declared present and none is created on disk, so each one fails and
    // produces an error line to look at.
    test::await(n.addFiles({QString::fromUtf8(GetParam().path)}));
    ASSERT_TRUE(n.state().errorMessage);
    EXPECT_TRUE(n.state().errorMessage->startsWith(QStringLiteral("Gagal membaca ")
                                                   + QString::fromUtf8(GetParam().shown) + QStringLiteral(": ")))
        << n.state().errorMessage->toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorLineName,
    ::testing::Values(NameCase{"windows", "C:\\Data\\sales.xlsx", "sales.xlsx"},
                      NameCase{"unix", "/no/such/dir/b.csv", "b.csv"},
                      NameCase{"mixed", "/no/such\\dir/c d.xlsx", "c d.xlsx"},
                      NameCase{"backslash_last", "/no/such/dir\\e.xlsx", "e.xlsx"},
                      NameCase{"bare", "f.xlsx", "f.xlsx"}),
    [](const auto& info) { return std::string(info.param.name); });

// Paths are compared exactly, with no folding of case, even in the drive letter.
TEST_F(Workspace, PathsDifferingInCaseAreTwoFiles)
{
    auto& n = restored();
    files->present = {QStringLiteral("C:\\a.xlsx"), QStringLiteral("c:\\A.XLSX")};
    test::await(n.addFiles({QStringLiteral("C:\\a.xlsx"), QStringLiteral("c:\\A.XLSX")}));
    EXPECT_EQ(pathsOf(n.state()), (QStringList{QStringLiteral("C:\\a.xlsx"), QStringLiteral("c:\\A.XLSX")}));
}

TEST_F(Workspace, RemoveClearAndUpdateFollowTheirRules)
{
    auto& n = restored();
    files->present = {QStringLiteral("/a.xlsx"), QStringLiteral("/b.xlsx"), QStringLiteral("/c.xlsx")};
    test::await(n.addFiles({QStringLiteral("/a.xlsx"), QStringLiteral("/b.xlsx"), QStringLiteral("/c.xlsx")}, false));
    EXPECT_FALSE(QFileInfo::exists(savedFile())) << "shouldPersist false writes nothing";

    // With three files the valid indexes are 0 to 2, so 3 and -1 sit just outside either end. Both
    // are ignored, and neither triggers a write.
    n.removeFile(3);
    n.removeFile(-1);
    EXPECT_EQ(pathsOf(n.state()).size(), 3);
    EXPECT_TRUE(savedAfterWrites().isEmpty());

    ParsedFileModel edited = n.state().files[1].copyWith({.fileSizeBytes = 99});
    // An unknown path and an index past the end change nothing, so the size of /b.xlsx is still
    // the 0 that fakeRead gave it.
    n.updateFileByPath(QStringLiteral("/nope.xlsx"), edited);
    n.updateFile(7, edited);
    EXPECT_EQ(n.state().files[1].fileSizeBytes, 0);
    // The update replaces the model in place: the order of the files stays and just the size
    // becomes 99.
    n.updateFileByPath(QStringLiteral("/b.xlsx"), edited);
    EXPECT_EQ(pathsOf(n.state()), (QStringList{QStringLiteral("/a.xlsx"), QStringLiteral("/b.xlsx"), QStringLiteral("/c.xlsx")}));
    EXPECT_EQ(n.state().files[1].fileSizeBytes, 99);
    EXPECT_TRUE(savedAfterWrites().isEmpty())
        << "an update writes nothing";

    // The first change in this test that is saved. The list on disk is written from what is shown
    // at that moment.
    n.removeFile(0);
    EXPECT_EQ(savedAfterWrites(), QByteArray(R"(["/b.xlsx","/c.xlsx"])"));
    n.clearAll();
    EXPECT_FALSE(n.state().hasFiles());
    // Clearing stores an empty list; the file itself remains.
    EXPECT_EQ(savedAfterWrites(), QByteArray("[]"));
}

TEST_F(Workspace, RestoreSkipsGoneAndIrregularPathsAndKeepsTheStoredList)
{
    const QString a = disk.write(QStringLiteral("a.xlsx"), "a");
    const QString b = disk.write(QStringLiteral("b.csv"), "b");
    const QString fifo = disk.file(QStringLiteral("x.csv"));
    // Opening a FIFO that has no writer blocks, so a restore that tried to read it would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = disk.file(QStringLiteral("dir.xlsx"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Besides the two good paths the list holds a missing file, a FIFO, a folder and the bare
    // number 5, which is not a path at all.
    const QByteArray stored = "[\"" + a.toUtf8() + "\",\"" + disk.file(QStringLiteral("gone.xlsx")).toUtf8() + "\",\""
                              + fifo.toUtf8() + "\",\"" + folder.toUtf8() + "\",5,\"" + b.toUtf8() + "\"]";
    save(stored);

    auto& n = restored();
    EXPECT_EQ(pathsOf(n.state()), (QStringList{a, b}));
    EXPECT_FALSE(n.state().errorMessage);
    EXPECT_FALSE(n.state().isLoading);
    // The bad entries never reached the reader, so they are sorted out beforehand. That is also
    // why no error is shown for them.
    EXPECT_EQ(files->reads, (QStringList{a, b}));
    // Stale paths stay stored until the next change.
    EXPECT_EQ(savedAfterWrites(), stored);

    // Removes b.csv. The write that follows holds the shown list, which now is a alone, and so the
    // stale entries disappear with it.
    n.removeFile(1);
    EXPECT_EQ(savedAfterWrites(), QByteArray("[\"") + a.toUtf8() + "\"]");
}

// Valid JSON of the wrong shape, an object where a list belongs, counts as no saved files and must
// not leave the loading flag on.
TEST_F(Workspace, ABrokenSavedListStartsEmpty)
{
    save("{\"not\": \"a list\"}");
    auto& n = restored();
    EXPECT_FALSE(n.state().hasFiles());
    EXPECT_FALSE(n.state().isLoading);
}

TEST_F(Workspace, RestoreShowsLoadingAndTheErrorOfAnUnreadableSavedFile)
{
    const QString a = disk.write(QStringLiteral("a.xlsx"), "a");
    const QString txt = disk.write(QStringLiteral("notes.txt"), "t");
    save("[\"" + a.toUtf8() + "\",\"" + txt.toUtf8() + "\"]");
    // Has to come before notifier(), or the restore could get past this file before the gate
    // exists.
    files->hold(a);

    auto& n = notifier();
    // Waits for exactly one read: while a.xlsx is held, notes.txt must not have begun, since
    // restored files load one after another.
    waitUntil([&] { return files->reads.size() == 1; });
    EXPECT_TRUE(n.state().isLoading);
    files->open(a);
    waitUntil([&n] { return !n.isRestoring(); });
    EXPECT_EQ(pathsOf(n.state()), QStringList{a});
    EXPECT_TRUE(n.state().errorMessage && n.state().errorMessage->startsWith(QStringLiteral("Gagal membaca notes.txt: ")));
}

// A drop during the start-up restore: whether it comes while the saved list is
// still being read or while its files load, both end up shown and saved.
class DropDuringRestore : public Workspace, public ::testing::WithParamInterface<bool> {};

TEST_P(DropDuringRestore, LosesNothing)
{
    const bool whileLoading = GetParam();
    // This local hides the fixture's saved() method, so the stored bytes are compared through
    // savedAfterWrites() below.
    const QString saved = disk.write(QStringLiteral("saved.xlsx"), "s");
    const QString dropped = disk.write(QStringLiteral("dropped.csv"), "d");
    save("[\"" + saved.toUtf8() + "\"]");
    files->hold(saved);

    auto& n = notifier();
    // With false, no events are processed between creating the notifier and the drop, so the saved
    // list is still being read. With true, the wait lets the restore get as far as the held file.
    if (whileLoading)
        waitUntil([&] { return files->reads.size() == 1; });
    auto drop = n.addFiles({dropped});
    EXPECT_TRUE(n.state().isLoading);
    // Opened before the await, because the drop waits its turn behind the restore and would
    // otherwise not finish. In the false case the gate may open before the read reaches it, which
    // then passes at once.
    files->open(saved);
    test::await(std::move(drop));

    // The restored file comes first although the drop was requested before it had loaded.
    EXPECT_EQ(pathsOf(n.state()), (QStringList{saved, dropped}));
    EXPECT_FALSE(n.state().isLoading);
    EXPECT_EQ(savedAfterWrites(), "[\"" + saved.toUtf8() + "\",\"" + dropped.toUtf8() + "\"]");
}

INSTANTIATE_TEST_SUITE_P(When, DropDuringRestore, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "while_loading" : "while_reading_list"; });

// Clearing while a restored file is still loading does not cancel that load: the file turns up
// afterwards. The stored list must then match the screen instead of staying at the empty list.
TEST_F(Workspace, ClearingDuringTheRestoreStillSavesWhatIsShown)
{
    const QString saved = disk.write(QStringLiteral("saved.xlsx"), "s");
    save("[\"" + saved.toUtf8() + "\"]");
    files->hold(saved);
    auto& n = notifier();
    waitUntil([&] { return files->reads.size() == 1; });
    n.clearAll();
    files->open(saved);
    waitUntil([&n] { return !n.isRestoring(); });

    EXPECT_EQ(pathsOf(n.state()), QStringList{saved});
    EXPECT_EQ(savedAfterWrites(), "[\"" + saved.toUtf8() + "\"]");
}

// Runs a removal, an edit and a second add while the first add is held. Each finished load must be
// merged into the list as it is then, not into the one seen when the call began, or the removal
// and the edit would be lost.
TEST_F(Workspace, ChangesDuringASlowLoadAllSurvive)
{
    auto& n = restored();
    files->present = {QStringLiteral("/x.xlsx"), QStringLiteral("/y.xlsx"), QStringLiteral("/slow.xlsx"),
                      QStringLiteral("/z.csv")};
    test::await(n.addFiles({QStringLiteral("/x.xlsx"), QStringLiteral("/y.xlsx")}));
    files->hold(QStringLiteral("/slow.xlsx"));
    files->hold(QStringLiteral("/z.csv"));

    auto first = n.addFiles({QStringLiteral("/slow.xlsx")});
    waitUntil([&] { return files->reads.contains(QStringLiteral("/slow.xlsx")); });
    EXPECT_TRUE(n.state().isLoading);

    n.removeFile(0); // x
    // After x is removed, y has moved to index 0.
    const ParsedFileModel edited = n.state().files[0].copyWith({.fileSizeBytes = 42});
    n.updateFileByPath(QStringLiteral("/y.xlsx"), edited); // the editor's save
    // Asks again for slow.xlsx while the first call is still reading it, so the check for loaded
    // paths has to be made when this call's turn comes.
    auto second = n.addFiles({QStringLiteral("/z.csv"), QStringLiteral("/slow.xlsx")});
    EXPECT_TRUE(n.state().isLoading);

    files->open(QStringLiteral("/slow.xlsx"));
    test::await(std::move(first));
    EXPECT_EQ(pathsOf(n.state()), (QStringList{QStringLiteral("/y.xlsx"), QStringLiteral("/slow.xlsx")}));
    EXPECT_TRUE(n.state().isLoading) << "the second call is still reading";

    files->open(QStringLiteral("/z.csv"));
    test::await(std::move(second));
    EXPECT_EQ(pathsOf(n.state()),
              (QStringList{QStringLiteral("/y.xlsx"), QStringLiteral("/slow.xlsx"), QStringLiteral("/z.csv")}));
    EXPECT_EQ(n.state().files[0].fileSizeBytes, 42);
    EXPECT_FALSE(n.state().isLoading);
    // Calls take turns: the second one found slow.xlsx loaded and did not read it again.
    EXPECT_EQ(files->reads.count(QStringLiteral("/slow.xlsx")), 1);
    EXPECT_EQ(savedAfterWrites(), QByteArray(R"(["/y.xlsx","/slow.xlsx","/z.csv"])"));
}

} // namespace
