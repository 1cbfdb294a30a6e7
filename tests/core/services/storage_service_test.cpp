/*
 * Exercises the JSON store, its bounded parser and the file helpers beneath them on real folders,
 * comparing what the calls return with the raw bytes on disk. Unusable content comes back from a
 * read as an empty optional, and a failed write finishes without throwing while the old file stays
 * as it was, so the tests judge writes by reading the file. Calls return tasks that are awaited
 * before their effects are checked, and several are left pending on purpose to test ordering. The
 * write hook is static and so shared by every service instance, which is why a scope object clears
 * it.
 */
#include "core/services/storage_service.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/utils/bounded_json.h"
#include "core/utils/store_file.h"
#include "core/utils/vorda_error.h"
#include "support/await.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

using test::await;
using test::readAll;
using test::TempDir;

// Clears the write seam even when a test fails halfway.
struct InterruptionGuard {
    explicit InterruptionGuard(StorageService::WriteInterruption hook)
    {
        StorageService::setWriteInterruptionForTesting(std::move(hook));
    }
    ~InterruptionGuard() { StorageService::setWriteInterruptionForTesting({}); }
};

// Restores the working folder changed by a fallback test.
struct CurrentFolderGuard {
    // The old folder is saved in the initializer list, before the body switches. In the fallback
    // test this guard is declared after the folder it enters, so it is destroyed first and the
    // process has moved back out before that folder object goes.
    explicit CurrentFolderGuard(const QString& path)
        : previous(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~CurrentFolderGuard() { QDir::setCurrent(previous); }
    QString previous;
};

// Temporary files start with a dot, as in ".settings.json.0123456789ab.tmp", so the Hidden flag is
// essential: without it the listing would skip them and every "nothing left over" check would pass
// for the wrong reason.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList(QStringList{QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

struct ReadCase {
    // Becomes the test's name suffix, so it must be unique within the suite and hold only letters,
    // digits or underscores.
    const char* name;
    QByteArray content;
    // Compared with the compact dump of the parsed value, so blanks in the input play no part in a
    // match.
    std::optional<std::string> expectedDump; // nothing: the read gives nothing
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name in place of
// the struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

// The depth counts brackets, with the innermost list empty: nested(2) is "[[]]", two levels in
// four bytes.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

class StorageReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StorageReadTest, DecodesOrGivesNothing)
{
    TempDir dir;
    dir.write(QStringLiteral("settings.json"), GetParam().content);
    StorageService storage(dir.path());
    const auto value = await(storage.readJson(QStringLiteral("settings.json")));
    if (!GetParam().expectedDump) {
        // The message is evaluated only when the expectation fails, which is exactly when a value
        // is there to dump.
        EXPECT_FALSE(value.has_value()) << value->dump();
        return;
    }
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->dump(), *GetParam().expectedDump);
}

// The depth limit counts lists and objects together: nested(64) is accepted, while one object
// around nested(64) makes 65 levels and is refused. An integer too big for 64 bits is kept as the
// nearest double, hence 1.2345678901234569e+23, but 1e400 lies beyond the largest double (about
// 1.8e308) and spoils the whole file. A top-level null is valid JSON yet reads the same as a
// missing file, so callers cannot tell the two apart.
INSTANTIATE_TEST_SUITE_P(
    Files, StorageReadTest,
    ::testing::Values(
        ReadCase{"Empty", "", std::nullopt},
        ReadCase{"BlanksAndLineBreaks", "  \n\t\r\n  ", std::nullopt},
        ReadCase{"EmptyList", "[]", std::string("[]")},
        ReadCase{"BrokenJson", "{\"languageCode\": \"en\"", std::nullopt},
        ReadCase{"TrailingGarbage", "{} x", std::nullopt},
        ReadCase{"InvalidUtf8", "[\"\xff\xfe\"]", std::nullopt},
        ReadCase{"TopLevelNull", "null", std::nullopt},
        // Key order and real numbers survive (a sorted or integer-only reader would not).
        ReadCase{"KeepsKeyOrderAndReals", " {\"z\": 2.9, \"a\": [1, true, \"x\"]}\n",
                 std::string(R"({"z":2.9,"a":[1,true,"x"]})")},
        ReadCase{"PlainText", "\"id\"", std::string("\"id\"")},
        ReadCase{"NoBreakSpacesOnly", "\xc2\xa0 \xc2\xa0", std::nullopt},
        ReadCase{"HugeInteger", "[123456789012345678901234]", std::string("[1.2345678901234569e+23]")},
        ReadCase{"NumberBeyondDouble", "[1e400]", std::nullopt},
        ReadCase{"NestingAtTheLimit", nested(64), nested(64).toStdString()},
        ReadCase{"OneLevelTooDeep", nested(65), std::nullopt},
        ReadCase{"ObjectsOneLevelTooDeep", "{\"a\":" + nested(64) + "}", std::nullopt},
        ReadCase{"HostileNesting", nested(100000), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StorageServiceTest, MissingFileGivesNothing)
{
    TempDir dir;
    StorageService storage(dir.path());
    EXPECT_FALSE(await(storage.readJson(QStringLiteral("absent.json"))).has_value());
    // Looking for a file must not create it as a side effect.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("absent.json"))));
}

TEST(StorageServiceTest, WritesCompactJsonInKeyOrderAndReadsItBack)
{
    TempDir dir;
    StorageService storage(dir.path());
    // The keys go in unsorted on purpose: a sorting object type would put isSidebarCollapsed first
    // and fail the byte comparison below.
    Json value = Json::object();
    value["selectedIndex"] = 3;
    value["isSidebarCollapsed"] = true;
    value["name"] = "Berkas • ➔ ✅";
    await(storage.writeJson(QStringLiteral("dashboard_settings.json"), value));

    EXPECT_EQ(readAll(dir.file(QStringLiteral("dashboard_settings.json"))),
              QByteArray(R"({"selectedIndex":3,"isSidebarCollapsed":true,"name":"Berkas • ➔ ✅"})"));
    // A fresh instance does the reading, so the value has to come from disk and not from anything
    // the writer remembers.
    EXPECT_EQ(await(StorageService(dir.path()).readJson(QStringLiteral("dashboard_settings.json"))), value);
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST(StorageServiceTest, KeepsACopyOfABrokenFileBeforeOverwritingIt)
{
    TempDir dir;
    const QByteArray broken = "[{\"id\": 1}, {\"id\": ";
    dir.write(QStringLiteral("activity_history.json"), broken);
    StorageService storage(dir.path());
    EXPECT_FALSE(await(storage.readJson(QStringLiteral("activity_history.json"))).has_value());

    // This write finds the truncated list and sets it aside. The next one finds "[1]", which
    // parses, so it has no reason to touch the kept copy.
    await(storage.writeJson(QStringLiteral("activity_history.json"), Json::array({1})));
    EXPECT_EQ(readAll(dir.file(QStringLiteral("activity_history.json"))), QByteArray("[1]"));
    EXPECT_EQ(readAll(dir.file(QStringLiteral("activity_history.json.broken"))), broken);

    // The kept copy is of the broken content, not of later good ones.
    await(storage.writeJson(QStringLiteral("activity_history.json"), Json::array({2})));
    EXPECT_EQ(readAll(dir.file(QStringLiteral("activity_history.json.broken"))), broken);
}

TEST(StorageServiceTest, KeepsABrokenFileEvenWhenItWasNeverRead)
{
    TempDir dir;
    dir.write(QStringLiteral("merge_config.json"), "{oops");
    StorageService storage(dir.path());
    // With no earlier read to notice the damage, the write itself has to examine what it is about
    // to replace.
    await(storage.writeJson(QStringLiteral("merge_config.json"), Json::object()));
    EXPECT_EQ(readAll(dir.file(QStringLiteral("merge_config.json.broken"))), QByteArray("{oops"));
}

TEST(StorageServiceTest, OverwritingAGoodOrBlankFileKeepsNoCopy)
{
    TempDir dir;
    dir.write(QStringLiteral("a.json"), "{\"x\":1}");
    // A read gives nothing for blank and for broken content alike, but a write tells them apart:
    // three spaces hold nothing worth keeping.
    dir.write(QStringLiteral("b.json"), "   ");
    StorageService storage(dir.path());
    await(storage.writeJson(QStringLiteral("a.json"), Json::object()));
    await(storage.writeJson(QStringLiteral("b.json"), Json::object()));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("a.json.broken"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("b.json.broken"))));
}

TEST(StorageServiceTest, APipeInPlaceOfAFileNeitherBlocksNorIsKept)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("email_drafts.json"));
    // Opening a pipe for reading normally waits until a writer appears. None ever does here, so a
    // plain open in the read or in the check before the write would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    StorageService storage(dir.path());
    EXPECT_FALSE(await(storage.readJson(QStringLiteral("email_drafts.json"))).has_value());
    await(storage.writeJson(QStringLiteral("email_drafts.json"), Json::array()));
    // Getting content back shows that the write put a regular file where the pipe was, since
    // nobody is feeding the pipe.
    EXPECT_EQ(readAll(path), QByteArray("[]"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".broken")));
}

TEST(StorageServiceTest, FallsBackToDotDataWhenApplicationSupportIsUnavailable)
{
    TempDir dir;
    // A parent that is a regular file fails even for root.
    dir.write(QStringLiteral("blocker"), "not a folder");
    const QString unavailable = dir.file(QStringLiteral("blocker/Vorda"));
    TempDir work;
    CurrentFolderGuard cwd(work.path());

    // With no folder given, the service asks the lookup function. The path it returns cannot be
    // created, which leads to .data under the current folder.
    StorageService storage({}, [unavailable] { return unavailable; });
    const QString expected = QDir(work.path()).absoluteFilePath(QStringLiteral(".data"));
    EXPECT_EQ(storage.getDataDirectory().toStdString(), expected.toStdString());

    await(storage.writeJson(QStringLiteral("language_settings.json"), Json{{"languageCode", "en"}}));
    EXPECT_EQ(readAll(QDir(expected).filePath(QStringLiteral("language_settings.json"))),
              QByteArray(R"({"languageCode":"en"})"));

    // A lookup with no answer ends in the same .data folder, so this second instance finds what
    // the first one wrote.
    StorageService again({}, [] { return QString(); });
    const auto value = await(again.readJson(QStringLiteral("language_settings.json")));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ((*value)["languageCode"], "en");
}

TEST(StorageServiceTest, CreatesTheDataFolderForItsOwnerOnlyAndLooksOnce)
{
    TempDir dir;
    // Neither "share" nor "Vorda" exists yet, so the missing parents have to be created as well.
    const QString support = dir.file(QStringLiteral("share/Vorda"));
    int lookups = 0;
    StorageService storage({}, [&] {
        ++lookups;
        return support;
    });
    const QString folder = storage.getDataDirectory();
    // A folder from the lookup gets a VordaData subfolder, unlike the .data fallback, which is
    // used directly.
    EXPECT_EQ(folder.toStdString(), QDir(support).filePath(QStringLiteral("VordaData")).toStdString());
    const auto permissions = QFileInfo(folder).permissions();
    EXPECT_TRUE(permissions.testFlag(QFileDevice::ReadOwner) && permissions.testFlag(QFileDevice::WriteOwner)
                && permissions.testFlag(QFileDevice::ExeOwner));
    // The mask yields a non-zero value if even one group or other bit is set, so only mode 0700
    // passes together with the check above.
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));

    EXPECT_EQ(storage._getFile(QStringLiteral("x.json")).toStdString(),
              QDir(folder).filePath(QStringLiteral("x.json")).toStdString());
    // Both getDataDirectory and _getFile have needed the folder by now, so a count of one shows
    // that the first answer is remembered.
    EXPECT_EQ(lookups, 1);
}

TEST(StorageServiceTest, InterruptedWriteLeavesTheOldFileWhole)
{
    TempDir dir;
    StorageService storage(dir.path());
    const Json before{{"paths", Json::array({"/a.xlsx", "/b.csv"})}};
    await(storage.writeJson(QStringLiteral("workspace_file_paths.json"), before));
    const QByteArray original = readAll(dir.file(QStringLiteral("workspace_file_paths.json")));

    {
        // The exception stays inside the service: the await below has no try block, so if
        // writeJson passed it on, the test would fail there.
        InterruptionGuard guard([](const QString&) { throw std::runtime_error("disk full"); });
        Json after{{"paths", Json::array()}};
        // A thousand paths make the new content far longer than the old, so a partial overwrite in
        // place could not go unnoticed.
        for (int i = 0; i < 1000; ++i)
            after["paths"].push_back("/some/long/path/file" + std::to_string(i) + ".xlsx");
        await(storage.writeJson(QStringLiteral("workspace_file_paths.json"), after));
    }

    EXPECT_EQ(readAll(dir.file(QStringLiteral("workspace_file_paths.json"))), original);
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    EXPECT_EQ(await(storage.readJson(QStringLiteral("workspace_file_paths.json"))), before);
}

TEST(StorageServiceTest, ValueJsonCannotEncodeLeavesTheFileUntouched)
{
    TempDir dir;
    StorageService storage(dir.path());
    await(storage.writeJson(QStringLiteral("split_config.json"), Json{{"rows", 100}}));
    const QByteArray original = readAll(dir.file(QStringLiteral("split_config.json")));

    // JSON has no form for NaN or infinity, so such a value must be refused before the file is
    // replaced.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    await(storage.writeJson(QStringLiteral("split_config.json"), Json{{"rows", nan}}));
    // The infinity sits in a list inside an object inside another object, so checking top-level
    // values alone would miss it.
    await(storage.writeJson(QStringLiteral("split_config.json"), Json{{"a", {{"b", Json::array({1, -inf})}}}}));
    // The byte 0xff never occurs in valid UTF-8, so this string cannot be encoded as JSON text.
    await(storage.writeJson(QStringLiteral("split_config.json"), Json{{"name", std::string("\xff")}}));

    EXPECT_EQ(readAll(dir.file(QStringLiteral("split_config.json"))), original);
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST(StorageServiceTest, OverlappingWritesFromTwoInstancesEndWithTheLastStarted)
{
    TempDir dir;
    StorageService first(dir.path());
    StorageService second(dir.path());
    // Declared before the guard, so the hook that refers to it is cleared before the counter goes
    // out of scope.
    int writes = 0;
    // The first write is slow, so a naive writer would let it land last.
    InterruptionGuard guard([&writes](const QString&) {
        if (writes++ == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });

    // All three calls start before anything is awaited. Their order is therefore write 1, write 2,
    // read, whichever instance each goes through.
    auto slow = first.writeJson(QStringLiteral("email_state.json"), Json{{"v", 1}});
    auto fast = second.writeJson(QStringLiteral("email_state.json"), Json{{"v", 2}});
    auto read = first.readJson(QStringLiteral("email_state.json"));
    // The later write is awaited first, so the final content cannot be owed to the order of
    // waiting.
    await(std::move(fast));
    await(std::move(slow));

    EXPECT_EQ(readAll(dir.file(QStringLiteral("email_state.json"))), QByteArray(R"({"v":2})"));
    // A read started after both writes sees the last one.
    EXPECT_EQ(await(std::move(read)), (Json{{"v", 2}}));
}

TEST(StorageServiceTest, BlockingFormsShareTheQueue)
{
    TempDir dir;
    StorageService storage(dir.path());
    auto pending = storage.writeJson(QStringLiteral("smtp_settings.json"), Json{{"port", 587}});
    // Called while the first write is still pending. If the blocking form skipped the queue, 587
    // could land after 465 and be what remains.
    storage.writeJsonNow(QStringLiteral("smtp_settings.json"), Json{{"port", 465}});
    await(std::move(pending));
    EXPECT_EQ(storage.readJsonNow(QStringLiteral("smtp_settings.json")), (Json{{"port", 465}}));
}

TEST(BoundedJsonTest, RefusesDeepNestingWithASentenceAndWithoutRecursing)
{
    // The limit is inclusive: exactly kMaxJsonDepth levels still parse and come back unchanged.
    EXPECT_EQ(parseBoundedJson(nested(kMaxJsonDepth)).dump(), nested(kMaxJsonDepth).toStdString());
    // The shape of a hostile template file: 50,000 brackets under one key, 100 KB.
    const QByteArray hostile = "{\"name\":\"x\",\"extra\":" + nested(50000) + "}";
    for (const QByteArray& bytes : {nested(kMaxJsonDepth + 1), hostile}) {
        try {
            (void)parseBoundedJson(bytes);
            // Records the failure without leaving the loop, so the second input is still tried.
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        } catch (const VordaError& error) {
            // The words mean "too deep" and tell a depth refusal apart from an ordinary syntax
            // error, which throws the same type.
            EXPECT_TRUE(error.sentence().contains(QStringLiteral("terlalu dalam"))) << error.sentence().toStdString();
        }
    }
    // The parser throws on truncated input, whereas readJson turns the same condition into an
    // empty result.
    EXPECT_THROW((void)parseBoundedJson(QByteArray("{\"a\":")), VordaError);
}

TEST(StorageServiceTest, LeftoversOfKilledWritesGoAtStartButALiveWriteStays)
{
    TempDir dir;
    dir.write(QStringLiteral("settings.json"), R"({"v":1})");
    const QString leftover = dir.write(QStringLiteral(".settings.json.0123456789ab.tmp"), QByteArray(4096, 'x'));
    // Belongs to a store this test never opens: cleaning covers the whole folder, not just the
    // file being used.
    const QString other = dir.write(QStringLiteral(".other.json.fedcba987654.tmp"), "y");
    // Ends in .tmp but lacks the leading dot, store name and hexadecimal part of a write's
    // temporary, so it must survive.
    const QString notOurs = dir.write(QStringLiteral("catatan.tmp"), "milik pengguna");
    // A write still running in another instance holds its file locked.
    const QString live = dir.write(QStringLiteral(".email_state.json.00000000000a.tmp"), "z");
    const int liveFd = ::open(QFile::encodeName(live).constData(), O_RDONLY);
    ASSERT_GE(liveFd, 0);
    // An flock lock belongs to the open file description, so a separate open of the same file
    // conflicts with it even within one process. That lets this test stand in for another
    // instance.
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

    StorageService storage(dir.path());
    (void)storage.getDataDirectory();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo::exists(notOurs));
    // Checked while the descriptor is still open, because closing it would release the lock that
    // protects the file.
    EXPECT_TRUE(QFileInfo::exists(live));
    ::close(liveFd);
    EXPECT_EQ(await(storage.readJson(QStringLiteral("settings.json"))), (Json{{"v", 1}}));
}

// Another instance cleaning the folder while this one writes (each instance
// cleans when it first finds the folder) must never take a write's file
// between its creation and its lock.
TEST(StoreFileTest, ACleanerRunningAlongsideNeverLosesAWrite)
{
    TempDir dir;
    const QString store = dir.file(QStringLiteral("store.json"));
    std::atomic<bool> done = false;
    std::thread cleaner([&] {
        while (!done.load())
            removeLeftoverStoreTemporaries(dir.path());
    });
    int lost = 0;
    // The gap between creation and lock is tiny, so many rounds are needed to hit it. The loop
    // stops at the first loss.
    for (int i = 0; i < 3000 && lost == 0; ++i) {
        const QByteArray bytes = "v" + QByteArray::number(i);
        try {
            writeStoreFile(store, bytes);
            if (readAll(store) != bytes)
                ++lost;
        } catch (const VordaError&) {
            // A write that throws counts as lost. Catching it here also matters for the thread:
            // unwinding past a joinable std::thread would terminate the process.
            ++lost;
        }
    }
    // Must come before the join, or the cleaner would loop forever and the join would never
    // return.
    done = true;
    cleaner.join();
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST(StoreFileTest, KeepsTheThreeNewestBackupsAndNeverTheOneJustMade)
{
    TempDir dir;
    const QString store = dir.write(QStringLiteral("store.json"), "broken 0");
    for (int i = 0; i < 5; ++i) {
        // Each round gives the store its own content, so a backup's text shows which round it came
        // from.
        dir.write(QStringLiteral("store.json"), "broken " + QByteArray::number(i));
        const QString backup = dir.file(QStringLiteral("store.json.bak-%1").arg(i));
        ASSERT_TRUE(keepStoreBackup(store, backup, QStringLiteral("store.json.bak-*")));
        // File times can tie within one clock tick; the order must not depend on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // Five backups are made, numbered 0 to 4, and the three newest remain, so 0 and 1 are gone.
    // The listing is sorted by name, which here matches their age.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("store.json.bak-*")}, QDir::Files),
              (QStringList{QStringLiteral("store.json.bak-2"), QStringLiteral("store.json.bak-3"),
                           QStringLiteral("store.json.bak-4")}));
    EXPECT_EQ(readAll(dir.file(QStringLiteral("store.json.bak-4"))), QByteArray("broken 4"));
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    // With no store to copy, the call reports false instead of throwing.
    EXPECT_FALSE(keepStoreBackup(dir.file(QStringLiteral("absent.json")), dir.file(QStringLiteral("absent.json.bak")),
                                 QStringLiteral("absent.json.bak*")));
}

} // namespace
} // namespace vorda
