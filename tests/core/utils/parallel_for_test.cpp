/*
 * Checks parallelFor by what its callbacks observe: which indexes ran, on which worker number and
 * thread, in what order, and what happens when one throws. Counters shared between threads are
 * atomic, while plain variables are used where one thread writes them. The results are read after
 * parallelFor has returned.
 */
#include "core/utils/parallel_for.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vorda {
namespace {

TEST(ParallelForTest, UsableCoresAreAtLeastOne)
{
    EXPECT_GE(usableCores(), 1);
}

TEST(ParallelForTest, RunsEveryIndexOnceOnNumberedWorkers)
{
    for (const int threads : {1, 2, 4, 16}) {
        // A prime, so no thread count here but 1 divides it into equal shares, and leftover items
        // are covered too.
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
    // elsewhere is still false here if the checks above passed, so any call of this callback, on
    // whatever thread, would show.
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
        // With fixed halves, items 1 to 31 would wait behind item 0 and done would stop at 32,
        // short of the 63 waited for. The 30-second limit turns that hang into a failed check.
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
        // With one thread the items run in order, so ran ends at 11, for indexes 0 to 10. With
        // four the count varies, hence the loose upper bound.
        std::atomic<qsizetype> ran{0};
        EXPECT_THROW(parallelFor(100000, threads,
                                 [&](qsizetype i, int) {
                                     ++ran;
                                     if (i == 10)
                                         throw std::runtime_error("broken item");
                                     // Items that take a moment: the other threads could
                                     // otherwise run every item while the failing one is
                                     // held back before it stops them.
                                     std::this_thread::sleep_for(std::chrono::microseconds(20));
                                 }),
                     std::runtime_error);
        EXPECT_LT(ran.load(), 100000) << threads << " threads";
    }
}

} // namespace
} // namespace vorda
