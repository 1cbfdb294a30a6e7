/*
 * Exercises the notifier that holds the interface language and keeps it in a small JSON file. Each
 * test gives a ProviderScope its own temporary folder, fetches the notifier through
 * languageProvider() and checks both the state in memory and the bytes on disk. Loading and
 * storing finish on later turns of the event loop, so the tests use waitForLoad() for the first
 * read and await() for writes. The order of those calls decides which situation is tested: before
 * the load, after it, or a choice made while it is still pending.
 */
#include "core/localization/language_notifier.h"

#include <ostream>

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "core/providers/provider_scope.h"
#include "support/await.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

using test::await;
using test::readAll;
using test::TempDir;

// The name is relative to the temporary folder. Tests write this file before creating the scope
// when they want a stored choice to be found.
const QString kFile = QStringLiteral("language_settings.json");

// Spins an event loop until the notifier reports that its first read has ended. Call it before
// control has returned to an event loop: if loadFinished has already been emitted, the connection
// comes too late and the call waits out its limit.
void waitForLoad(LanguageNotifier& notifier)
{
    QEventLoop loop;
    QObject::connect(&notifier, &LanguageNotifier::loadFinished, &loop, &QEventLoop::quit);
    // An upper bound of five seconds, so a load that never ends cannot hang the run. Running out
    // of time is not reported here; it shows only through the checks that follow.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts state changes from the moment it is built; earlier ones are missed.
struct Counter {
    explicit Counter(LanguageNotifier& notifier)
    {
        // The lambda keeps a pointer to this counter, while the connection lives as long as the
        // notifier. The counter must therefore not be copied or moved, and must still exist
        // whenever the notifier emits.
        QObject::connect(&notifier, &NotifierBase::stateChanged, &notifier, [this] { ++changes; });
    }
    int changes = 0;
};

TEST(LanguageNotifierTest, StartsIndonesianAndTurnsEnglishOnALaterTurn)
{
    TempDir dir;
    dir.write(kFile, R"({"languageCode":"en"})");
    ProviderScope scope(ScopeOptions{dir.path()});
    LanguageNotifier& notifier = languageProvider(scope);
    Counter counter(notifier);
    // No event loop has run yet, so the default shows although the file already says English.
    EXPECT_EQ(notifier.state().language, AppLanguage::id);
    EXPECT_EQ(notifier.state().strings.language, AppLanguage::id);

    waitForLoad(notifier);
    EXPECT_EQ(notifier.state().language, AppLanguage::en);
    EXPECT_EQ(notifier.state().strings.language, AppLanguage::en);
    EXPECT_EQ(notifier.state().strings.navFile().toStdString(), "Files");
    // The language and its strings change together in one notification, so a listener never sees a
    // mix of the two.
    EXPECT_EQ(counter.changes, 1);
}

// File content that must leave the default language in place.
struct StoredCase {
    const char* name;
    QByteArray content; // empty: no file
};

void PrintTo(const StoredCase& c, std::ostream* out)
{
    *out << c.name;
}

class LanguageKeptTest : public ::testing::TestWithParam<StoredCase> {};

// An unusable or absent file is treated like no choice at all: the load still finishes, the state
// stays at its default and nobody is notified.
TEST_P(LanguageKeptTest, StaysIndonesianWithoutAChange)
{
    TempDir dir;
    if (!GetParam().content.isEmpty())
        dir.write(kFile, GetParam().content);
    ProviderScope scope(ScopeOptions{dir.path()});
    LanguageNotifier& notifier = languageProvider(scope);
    Counter counter(notifier);
    waitForLoad(notifier);
    EXPECT_EQ(notifier.state().language, AppLanguage::id);
    // Falling back to Indonesian is not a change, since the state was Indonesian from the start.
    EXPECT_EQ(counter.changes, 0);
    // Reading never rewrites the file.
    EXPECT_EQ(readAll(dir.file(kFile)), GetParam().content);
}

// The rows cover blank and truncated JSON, valid JSON of the wrong shape, and values that are not
// exactly "en". "Broken" lacks only its closing brace: a partly readable object must not count. In
// "List" and "TopLevelList" the right code is present but nested at the wrong level.
INSTANTIATE_TEST_SUITE_P(Stored, LanguageKeptTest,
                         ::testing::Values(StoredCase{"NoFile", {}},
                                           StoredCase{"Blank", "  \n"},
                                           StoredCase{"Broken", "{\"languageCode\": \"en\""},
                                           StoredCase{"UpperCase", R"({"languageCode":"EN"})"},
                                           StoredCase{"French", R"({"languageCode":"fr"})"},
                                           StoredCase{"Region", R"({"languageCode":"en-US"})"},
                                           StoredCase{"Number", R"({"languageCode":1})"},
                                           StoredCase{"List", R"({"languageCode":["en"]})"},
                                           StoredCase{"MissingKey", R"({"language":"en"})"},
                                           StoredCase{"TopLevelList", R"([{"languageCode":"en"}])"},
                                           StoredCase{"TopLevelText", R"("en")"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LanguageNotifierTest, SwitchesAtOnceAndStoresExactlyOneKey)
{
    TempDir dir;
    ProviderScope scope(ScopeOptions{dir.path()});
    LanguageNotifier& notifier = languageProvider(scope);
    // Letting the load finish first keeps it from mingling with the changes counted below.
    waitForLoad(notifier);
    Counter counter(notifier);

    // The pending write is held rather than awaited, so the state can be checked while the storing
    // may still be under way.
    auto write = notifier.setLanguage(AppLanguage::en);
    // The state changes before the write has ended.
    EXPECT_EQ(notifier.state().language, AppLanguage::en);
    EXPECT_EQ(counter.changes, 1);
    await(std::move(write));
    // The whole file is compared, so an extra key, a blank or a final newline would fail as well.
    EXPECT_EQ(readAll(dir.file(kFile)), QByteArray(R"({"languageCode":"en"})"));

    await(notifier.setLanguage(AppLanguage::id));
    EXPECT_EQ(readAll(dir.file(kFile)), QByteArray(R"({"languageCode":"id"})"));

    // Choosing the current language still notifies and stores.
    QFile::remove(dir.file(kFile));
    await(notifier.setLanguage(AppLanguage::id));
    // Three calls give three notifications: English, Indonesian, and Indonesian again. The file
    // was removed before the last call, so finding it again proves that a repeated choice is
    // really written.
    EXPECT_EQ(counter.changes, 3);
    EXPECT_EQ(readAll(dir.file(kFile)), QByteArray(R"({"languageCode":"id"})"));
}

// The first scope is gone before the second is created, so the choice can reach the second only
// through the file.
TEST(LanguageNotifierTest, RestartRestoresTheChoice)
{
    TempDir dir;
    {
        ProviderScope first(ScopeOptions{dir.path()});
        await(languageProvider(first).setLanguage(AppLanguage::en));
    }
    ProviderScope second(ScopeOptions{dir.path()});
    waitForLoad(languageProvider(second));
    EXPECT_EQ(languageProvider(second).state().language, AppLanguage::en);
}

TEST(LanguageNotifierTest, ALateReadNeverUndoesAChoiceMadeMeanwhile)
{
    TempDir dir;
    dir.write(kFile, R"({"languageCode":"en"})");
    ProviderScope scope(ScopeOptions{dir.path()});
    LanguageNotifier& notifier = languageProvider(scope);
    // The user picks Indonesian before the stored English has been read.
    auto write = notifier.setLanguage(AppLanguage::id);
    // The load must still report its end even though its result is discarded; otherwise this wait
    // would run into its limit. Only then is the write awaited, and both the state and the file
    // must show the later choice.
    waitForLoad(notifier);
    await(std::move(write));
    EXPECT_EQ(notifier.state().language, AppLanguage::id);
    EXPECT_EQ(readAll(dir.file(kFile)), QByteArray(R"({"languageCode":"id"})"));
}

// Within one scope each call returns the same notifier, compared by address, and the strings are
// looked up anew after the switch to show that they follow it.
TEST(LanguageNotifierTest, ProvidersShareOneNotifierAndFollowTheLanguage)
{
    TempDir dir;
    ProviderScope scope(ScopeOptions{dir.path()});
    LanguageNotifier& notifier = languageProvider(scope);
    EXPECT_EQ(&notifier, &languageProvider(scope));
    EXPECT_EQ(stringsProvider(scope).language, AppLanguage::id);
    await(notifier.setLanguage(AppLanguage::en));
    EXPECT_EQ(stringsProvider(scope).language, AppLanguage::en);
    EXPECT_EQ(stringsProvider(scope).navMerge().toStdString(), "Merge");
    EXPECT_EQ(readAll(dir.file(kFile)), QByteArray(R"({"languageCode":"en"})"));
}

} // namespace
} // namespace vorda
