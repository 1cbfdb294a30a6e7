#pragma once

#include <deque>
#include <memory>

#include <QPromise>

#include <QCoroTask>

namespace vorda {

// Lets asynchronous steps take turns: lock() completes once every earlier
// holder has released, in the order lock() was called. Holders keep the
// queue alive, so destroying the mutex first is safe.
class AsyncMutex {
public:
    class Lock {
    public:
        Lock() = default;
        Lock(Lock&& other) noexcept;
        Lock& operator=(Lock&& other) noexcept;
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock();

        void unlock();

    private:
        friend class AsyncMutex;
        struct Queue;
        explicit Lock(std::shared_ptr<Queue> queue);
        std::shared_ptr<Queue> m_queue;
    };

    AsyncMutex();

    QCoro::Task<Lock> lock();
    bool isLocked() const;

private:
    std::shared_ptr<Lock::Queue> m_queue;
};

struct AsyncMutex::Lock::Queue {
    bool held = false;
    std::deque<std::shared_ptr<QPromise<void>>> waiters;
};

} // namespace vorda
