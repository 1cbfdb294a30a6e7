/*
 * Checks KeychainCredentialStore against a real desktop keyring and again with no session bus to
 * reach one. The keyring test runs in two processes. The outer one prepares a private home, starts
 * this same binary inside a new D-Bus session and judges it by exit code and output. The inner one
 * recognises itself by VORDA_KEYRING_CHILD and does the actual round trip.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "features/email/services/credential_store.h"
#include "support/await.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

using test::await;

// Inside the keyring session that the test starts (the same test, run again there).
void roundTripInThisSession()
{
    // The random hex suffix gives each run its own entry, so the first read below finds nothing
    // left from an earlier run.
    const QString service = QStringLiteral("VordaTest-") + QString::number(QRandomGenerator::global()->generate(), 16);
    {
        KeychainCredentialStore store(service);
        EXPECT_FALSE(await(store.readPassword()));
        ASSERT_TRUE(await(store.writePassword(QStringLiteral("abcd efgh ijkl mnop"))));
    }
    KeychainCredentialStore fresh(service); // nothing kept in memory: it comes from the keyring
    EXPECT_EQ(await(fresh.readPassword()), QStringLiteral("abcd efgh ijkl mnop"));
    // A second write under the same service must replace the first value, which yet another
    // instance then reads back.
    ASSERT_TRUE(await(fresh.writePassword(QStringLiteral("baru"))));
    EXPECT_EQ(await(KeychainCredentialStore(service).readPassword()), QStringLiteral("baru"));
}

TEST(KeychainCredentialStore, RoundTripInTheDesktopKeyring)
{
    if (!qEnvironmentVariableIsEmpty("VORDA_KEYRING_CHILD")) {
        roundTripInThisSession();
        return;
    }
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (session.isEmpty() || daemon.isEmpty())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon (Debian dbus, gnome-keyring) is missing";
    test::TempDir home;
    QDir(home.path()).mkpath(QStringLiteral("run"));
    // Owner-only access (0700) is what the XDG specification asks of a runtime directory.
    QFile::setPermissions(home.file(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The login keyring is the default collection, so storing asks no prompt.
    home.write(QStringLiteral("share/keyrings/default"), "login");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORDA_KEYRING_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.file(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.file(QStringLiteral("run")));
    // dbus-run-session sets the address of its own bus; dropping the inherited one keeps the child
    // away from the user's real session.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A fresh login keyring in the private home, unlocked by a throw-away password.
    p.start(session, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("printf 'vorda-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 77; "
                                     "exec \"$0\" --gtest_filter=KeychainCredentialStore.RoundTripInTheDesktopKeyring"),
                      QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString output = QString::fromUtf8(p.readAll());
    // 77 is the code the shell line above exits with when the daemon fails, which keeps that case
    // apart from a failed test.
    if (p.exitCode() == 77)
        GTEST_SKIP() << "the keyring daemon could not start: " << output.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not proof enough, since a filter that matches nothing or a skipped test also
    // ends with 0.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(KeychainCredentialStore, WithoutAStoreThePasswordLivesForTheRunOnly)
{
    // The environment is shared by the whole test process. The checks below are EXPECTs, which do
    // not leave the test, so a failed one still reaches the restore at the end.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    KeychainCredentialStore store(QStringLiteral("VordaTest-none"));
    // The false result says the password was not stored, yet this instance still returns it; a new
    // instance of the same service does not.
    EXPECT_FALSE(await(store.writePassword(QStringLiteral("sesi"))));
    EXPECT_EQ(await(store.readPassword()), QStringLiteral("sesi"));
    EXPECT_FALSE(await(KeychainCredentialStore(QStringLiteral("VordaTest-none")).readPassword()));
    if (!saved.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    if (!runtime.isEmpty())
        qputenv("XDG_RUNTIME_DIR", runtime);
}

} // namespace
} // namespace vorda
