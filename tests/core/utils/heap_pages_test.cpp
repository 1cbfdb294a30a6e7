/*
 * Runs a probe program in a controlled environment and reads its printed lines: whether a large
 * block got huge pages, what GLIBC_TUNABLES holds afterwards, and whether the saved copy is gone.
 * A separate process is needed because glibc reads its tunables at start-up. The last test checks
 * the decision from the balloon's bits directly, as a plain function.
 */
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "core/utils/heap_pages.h"

namespace {

struct HeapCase {
    const char* name;
    const char* userTunables; // nullptr: unset
    bool pay;                 // huge pages taken to pay, whatever the machine
    bool hugePages;           // a large allocation is backed by huge pages
    const char* seenAfter;    // expected through getenv afterwards
};

// The kernel lists the modes with the active one in brackets, such as "always [madvise] never". An
// unreadable file gives an empty array, which matches neither mode and skips the test.
QByteArray hugePageMode()
{
    QFile file(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HeapPagesRestart : public testing::TestWithParam<HeapCase> {};

TEST_P(HeapPagesRestart, LargeBlocksGetHugePagesAndChildrenTheUsersEnvironment)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer brings its own allocator";
#endif
    const QByteArray mode = hugePageMode();
    if (!mode.contains("[madvise]") && !mode.contains("[always]"))
        GTEST_SKIP() << "kernel without transparent huge pages";
    const HeapCase& c = GetParam();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Values inherited from whoever runs the tests would otherwise decide the case.
    env.remove(QStringLiteral("GLIBC_TUNABLES"));
    env.remove(QStringLiteral("VORDA_SAVED_GLIBC_TUNABLES"));
    if (c.userTunables)
        env.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromUtf8(c.userTunables));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(VORDA_HEAP_PROBE), {c.pay ? QStringLiteral("pay") : QStringLiteral("waste")});
    // Also false when the probe could not be started, so a missing program fails here.
    ASSERT_TRUE(probe.waitForFinished(30000));
    ASSERT_EQ(probe.exitCode(), 0);
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    // A kernel that gives huge pages to everyone says nothing about the allocator.
    if (mode.contains("[madvise]")) {
        EXPECT_TRUE(out.contains(c.hugePages ? QStringLiteral("huge=yes\n") : QStringLiteral("huge=no\n"))) << out.toStdString();
    }
    EXPECT_TRUE(out.contains(QStringLiteral("now=%1\n").arg(QString::fromUtf8(c.seenAfter)))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("saved=gone\n"))) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Environments, HeapPagesRestart,
    testing::Values(HeapCase{"Unset", nullptr, true, true, "(unset)"},
                    HeapCase{"UsersOwnKept", "glibc.malloc.arena_max=2", true, true, "glibc.malloc.arena_max=2"},
                    HeapCase{"UsersChoiceWins", "glibc.malloc.hugetlb=0", true, false, "glibc.malloc.hugetlb=0"},
                    HeapCase{"HostTakesFreePagesBack", nullptr, false, false, "(unset)"}),
    [](const testing::TestParamInfo<HeapCase>& info) { return std::string(info.param.name); });

TEST(HugePagesPay, TheBalloonsReportingBitDecides)
{
    // The first two strings differ only in the sixth character, the one that decides. "01100" ends
    // one character before it, and a string too short to hold the bit counts as not reporting.
    const struct {
        const char* bits;
        bool reports;
    } cases[] = {
        {"0110010100000000000000000000000010000000", true}, // a guest that reports its free pages
        {"0110000100000000000000000000000010000000", false},
        {"01100", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vorda::balloonReportsFreePages(c.bits), c.reports) << c.bits;
}

} // namespace
