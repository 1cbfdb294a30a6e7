/*
 * Passes a lock from one coroutine to the next through a shared queue with a flag and a line of
 * promises. Locking takes the free flag or waits on a promise; unlocking finishes the first
 * promise, or clears the flag when nobody waits.
 */
#include "core/utils/async_mutex.h"

#include <utility>

#include <QCoroFuture>

namespace vorda {

AsyncMutex::AsyncMutex()
    : m_queue(std::make_shared<Lock::Queue>())
{
}

QCoro::Task<AsyncMutex::Lock> AsyncMutex::lock()
{
    auto queue = m_queue;
    if (!queue->held) {
        queue->held = true;
        co_return Lock(queue);
    }
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    QFuture<void> turn = waiter->future();
    queue->waiters.push_back(std::move(waiter));
    // The releasing holder hands the lock over by finishing the promise.
    co_await turn;
    co_return Lock(queue);
}

bool AsyncMutex::isLocked() const
{
    return m_queue->held;
}

AsyncMutex::Lock::Lock(std::shared_ptr<Queue> queue)
    : m_queue(std::move(queue))
{
}

AsyncMutex::Lock::Lock(Lock&& other) noexcept
    : m_queue(std::exchange(other.m_queue, nullptr))
{
}

AsyncMutex::Lock& AsyncMutex::Lock::operator=(Lock&& other) noexcept
{
    if (this != &other) {
        unlock();
        m_queue = std::exchange(other.m_queue, nullptr);
    }
    return *this;
}

AsyncMutex::Lock::~Lock()
{
    unlock();
}

void AsyncMutex::Lock::unlock()
{
    if (!m_queue)
        return;
    // Emptying m_queue first makes a second unlock(), or the destructor after it, do nothing.
    auto queue = std::exchange(m_queue, nullptr);
    if (queue->waiters.empty()) {
        queue->held = false;
        return;
    }
    // held stays true here, so a lock() call made before the waiter resumes still queues.
    auto next = std::move(queue->waiters.front());
    queue->waiters.pop_front();
    next->finish();
}

} // namespace vorda
