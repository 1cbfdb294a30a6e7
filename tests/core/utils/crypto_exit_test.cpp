#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// OpenSSL's own exit handler frees every thread's state while Qt's detached
// pool threads may still be freeing theirs. The probe's first case shows the
// handler runs when nothing stops it, so the second one means something.
TEST(CryptoExit, OpenSslStateOutlivesTheExitHandlersOnlyWhenKept)
{
    struct Case {
        QStringList extra;
        const char* said;
    };
    for (const Case& c : {Case{{}, "freed\n"}, Case{{QStringLiteral("keep")}, "kept\n"}}) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QProcess probe;
        probe.start(QStringLiteral(VORDA_CRYPTO_EXIT_PROBE), QStringList{folder.path()} + c.extra);
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.readAllStandardOutput(), QByteArray(c.said)) << c.extra.join(u' ').toStdString();
    }
}

} // namespace
