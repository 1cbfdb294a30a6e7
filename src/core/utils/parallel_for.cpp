/*
 * Spreads numbered work items over the calling thread and short-lived helpers, and tells how many
 * CPUs the process may use. The threads share one atomic counter, from which each takes its next
 * index, and one slot for the first exception. That state lives on the caller's stack, so the
 * helpers are joined before parallelFor returns or rethrows.
 */
#include "core/utils/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(Q_OS_LINUX)
#include <sched.h>
#endif

namespace vorda {

void parallelFor(qsizetype count, int threads, const std::function<void(qsizetype, int)>& work)
{
    if (count <= 0)
        return;
    if (threads <= 1 || count == 1) {
        // no thread to start, nothing to share
        for (qsizetype i = 0; i < count; ++i)
            work(i, 0);
        return;
    }
    std::atomic<qsizetype> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto loop = [&](int worker) {
        for (qsizetype i = next++; i < count; i = next++) {
            try {
                work(i, worker);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                // Moves the counter to the end so no new index is handed out; items already taken
                // by other threads still run to their end.
                next = count;
            }
        }
    };
    std::vector<std::thread> helpers;
    // The caller is worker 0, so 3 items on 8 threads start 2 helpers.
    const int extra = int(std::min<qsizetype>(count, threads)) - 1;
    helpers.reserve(std::size_t(extra));
    for (int t = 0; t < extra; ++t) {
        try {
            helpers.emplace_back(loop, t + 1);
        } catch (const std::system_error&) {
            break; // no more threads to be had: the ones running share the work
        }
    }
    loop(0);
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

int usableCores()
{
#if defined(Q_OS_LINUX)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    // hardware_concurrency may give 0 when the count is unknown.
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace vorda
