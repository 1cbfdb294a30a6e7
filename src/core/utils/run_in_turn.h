#pragma once

#include <exception>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include <QThreadPool>

namespace vorda {

// Runs work on one of pool's threads and waits for its result (or rethrows
// its error). QFuture::waitForFinished would take a task no pool thread has
// taken yet and run it on the calling thread, out of turn and on that
// thread's heap; a promise keeps the queue order and the pool's threads.
template <class Work>
auto runInTurn(QThreadPool& pool, Work work)
{
    using Result = decltype(work());
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> done = promise->get_future();
    pool.start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                promise->set_value();
            } else {
                promise->set_value(work());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return done.get();
}

} // namespace vorda
