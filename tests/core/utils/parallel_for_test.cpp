#include "core/utils/parallel_for.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vorda {
namespace {

struct FreeCoresCase {
    const char* name;
    const char* loadavg;
    int usable;
    int machine;
    int expected;
};

class FreeCoresTest : public ::testing::TestWithParam<FreeCoresCase> {};

TEST_P(FreeCoresTest, LeavesTheCoresOthersRunOn)
{
    const FreeCoresCase& c = GetParam();
    EXPECT_EQ(freeCoresFrom(c.loadavg, c.usable, c.machine), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    LoadLines, FreeCoresTest,
    ::testing::Values(
        FreeCoresCase{"QuietMachine", "0.10 0.20 0.30 1/300 4242", 8, 8, 8},
        FreeCoresCase{"QuarterTaken", "2.00 2.00 2.00 3/300 4242", 8, 8, 6},
        FreeCoresCase{"ThreeQuartersTaken", "6.00 6.00 6.00 7/300 4242", 8, 8, 4},
        FreeCoresCase{"ThreeTimesOverbookedKeepsHalf", "24.5 22.0 18.0 25/400 4242", 8, 8, 4},
        FreeCoresCase{"OverbookedOddCount", "24.5 22.0 18.0 25/400 4242", 5, 5, 2},
        FreeCoresCase{"OneOfOneIsNeverZero", "24.5 22.0 18.0 25/400 4242", 1, 8, 1},
        FreeCoresCase{"PinnedToTwoOthersElsewhere", "3.00 3.00 3.00 4/300 4242", 2, 8, 2},
        FreeCoresCase{"PinnedToTwoMachineFull", "9.00 9.00 9.00 9/300 4242", 2, 8, 1},
        FreeCoresCase{"PinnedToFourHalfFull", "4.00 4.00 4.00 5/300 4242", 4, 8, 2},
        FreeCoresCase{"NoOneRunningNotEvenUs", "0.00 0.00 0.00 0/300 4242", 4, 8, 4},
        FreeCoresCase{"UnreadableLine", "no load here", 6, 8, 6},
        FreeCoresCase{"NoLine", nullptr, 3, 8, 3},
        FreeCoresCase{"MaskWiderThanMachineCount", "2.00 2.00 2.00 3/300 4242", 4, 2, 2}),
    [](const ::testing::TestParamInfo<FreeCoresCase>& info) { return std::string(info.param.name); });

TEST(ParallelForTest, UsableAndFreeCoresAreAtLeastOne)
{
    EXPECT_GE(usableCores(), 1);
    EXPECT_GE(freeCores(), 1);
    EXPECT_LE(freeCores(), usableCores());
}

TEST(ParallelForTest, RunsEveryIndexOnceOnNumberedWorkers)
{
    for (const int threads : {1, 2, 4, 16}) {
        constexpr qsizetype kCount = 997;
        std::vector<std::atomic<int>> runs(kCount);
        std::atomic<bool> badWorker{false};
        parallelFor(kCount, threads, [&](qsizetype i, int worker) {
            if (worker < 0 || worker >= threads)
                badWorker = true;
            ++runs[std::size_t(i)];
        });
        for (qsizetype i = 0; i < kCount; ++i)
            ASSERT_EQ(runs[std::size_t(i)].load(), 1) << "index " << i << " with " << threads << " threads";
        EXPECT_FALSE(badWorker) << threads << " threads";
    }
}

TEST(ParallelForTest, OneThreadRunsOnTheCallerInOrder)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<qsizetype> order;
    bool elsewhere = false;
    parallelFor(5, 1, [&](qsizetype i, int worker) {
        elsewhere = elsewhere || std::this_thread::get_id() != caller || worker != 0;
        order.push_back(i);
    });
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(order, (std::vector<qsizetype>{0, 1, 2, 3, 4}));
    parallelFor(0, 4, [&](qsizetype, int) { elsewhere = true; });
    EXPECT_FALSE(elsewhere) << "nothing to run, nothing run";
}

TEST(ParallelForTest, AHeldBackThreadDoesNotHoldTheRest)
{
    // item 0 waits until every other item is done: work handed out in fixed
    // shares would leave part of it behind the waiting thread
    constexpr qsizetype kCount = 64;
    std::atomic<qsizetype> done{0};
    bool waited = false;
    parallelFor(kCount, 2, [&](qsizetype i, int) {
        if (i == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (done.load() < kCount - 1 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            waited = done.load() == kCount - 1;
        }
        ++done;
    });
    EXPECT_TRUE(waited);
    EXPECT_EQ(done.load(), kCount);
}

TEST(ParallelForTest, TheFirstFailureStopsTheRestAndIsRethrown)
{
    for (const int threads : {1, 4}) {
        std::atomic<qsizetype> ran{0};
        EXPECT_THROW(parallelFor(100000, threads,
                                 [&](qsizetype i, int) {
                                     ++ran;
                                     if (i == 10)
                                         throw std::runtime_error("broken item");
                                 }),
                     std::runtime_error);
        EXPECT_LT(ran.load(), 100000) << threads << " threads";
    }
}

} // namespace
} // namespace vorda
