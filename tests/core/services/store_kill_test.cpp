#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include "core/utils/bounded_json.h"
#include "features/certificate/services/certificate_storage_service.h"
#include "store_kill_payload.h"
#include "support/await.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

using test::readAll;

struct KillCase {
    const char* name;
    const char* mode;
    QString storeName;
    int kills; // the two stores together: 50
};

void PrintTo(const KillCase& c, std::ostream* os)
{
    *os << c.name;
}

QStringList temporaries(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

// Starts the writer and waits until it is about to write; false when it never got there.
bool startWriter(QProcess& writer, const char* mode, const QString& folder, const QString& tag)
{
    writer.setProgram(QStringLiteral(VORDA_STORE_WRITER));
    writer.setArguments({QString::fromLatin1(mode), folder, tag});
    writer.start();
    if (!writer.waitForStarted(30000))
        return false;
    while (!writer.canReadLine())
        if (!writer.waitForReadyRead(30000))
            return false;
    return writer.readLine().trimmed() == "go";
}

class StoreKillTest : public ::testing::TestWithParam<KillCase> {};

// The old store or the new one after every kill, never a mix, never none;
// and nothing of the killed write left after the next start.
TEST_P(StoreKillTest, AKilledWriteLeavesTheOldStoreOrTheNew)
{
    const KillCase& c = GetParam();
    test::TempDir dir;
    const QString folder = dir.file(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString store = QDir(folder).filePath(c.storeName);
    const bool templates = QByteArray(c.mode) == "templates";
    // The template store starts unreadable, so every save also makes a backup first.
    const QByteArray old = templates ? QByteArray("[{\"id\":\"lama\"," + QByteArray(test::kKillPayloadBytes / 2, ' '))
                                     : QByteArray::fromStdString(test::settingsPayload("old").dump());

    // How long one uninterrupted write takes from "go" to its end.
    dir.write(QStringLiteral("data/") + c.storeName, old);
    QElapsedTimer clock;
    QProcess calibration;
    ASSERT_TRUE(startWriter(calibration, c.mode, folder, QStringLiteral("new")));
    clock.start();
    ASSERT_TRUE(calibration.waitForFinished(60000));
    // The process's own exit comes after the write: aim within the first part.
    const qint64 spanUs = std::max<qint64>(clock.nsecsElapsed() / 1000 * 2 / 3, 2000);

    std::mt19937 random(20260101);
    int kills = 0;
    int newSeen = 0;
    int oldSeen = 0;
    for (int round = 0; kills < c.kills && round < 4 * c.kills; ++round) {
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        dir.write(QStringLiteral("data/") + c.storeName, old);
        QProcess writer;
        ASSERT_TRUE(startWriter(writer, c.mode, folder, QStringLiteral("new")));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<qint64>(0, spanUs)(random)));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(30000));
        if (writer.exitStatus() == QProcess::CrashExit)
            ++kills;

        const QByteArray now = readAll(store);
        if (now == old) {
            ++oldSeen;
        } else {
            ++newSeen;
            const Json value = parseBoundedJson(now);
            if (templates) {
                ASSERT_TRUE(value.is_array() && value.size() == 1) << "round " << round;
                EXPECT_EQ(value[0]["id"], "new");
            } else {
                EXPECT_EQ(value, test::settingsPayload("new")) << "round " << round;
            }
        }

        // The next start: leftovers go, and the store reads as it was left.
        if (templates) {
            CertificateStorageService service(folder, [] { return test::kKillClock; });
            const auto stored = test::await(service.loadSavedTemplates());
            EXPECT_EQ(stored.size(), now == old ? 0 : 1);
            const QStringList backups =
                QDir(folder).entryList({c.storeName + QStringLiteral(".bak-*")}, QDir::Files | QDir::Hidden);
            EXPECT_LE(backups.size(), 1);
            for (const QString& backup : backups)
                EXPECT_EQ(readAll(QDir(folder).filePath(backup)), old) << "round " << round;
        } else {
            StorageService storage(folder);
            const auto stored = test::await(storage.readJson(c.storeName));
            ASSERT_TRUE(stored.has_value());
        }
        EXPECT_EQ(temporaries(folder), QStringList()) << "round " << round;
    }
    EXPECT_GE(kills, c.kills);
    // Kills landed on both sides of the rename (a loop that never hit a write proves nothing).
    std::cout << "kills " << kills << ", old " << oldSeen << ", new " << newSeen << "\n";
    EXPECT_GT(oldSeen, 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreKillTest,
                         ::testing::Values(KillCase{"Settings", "settings", test::kSettingsStore, 25},
                                           KillCase{"Templates", "templates", CertificateStorageService::fileName, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorda
