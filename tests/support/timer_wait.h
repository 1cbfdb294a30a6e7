#pragma once

#include <coroutine>

#include <QTimer>

namespace vorda::test {

// Awaits the timer's next timeout. QCoro's signal awaiter binds a reference to
// QTimer::timeout's private-signal tag, which is undefined behaviour; a plain
// one-shot connection to a lambda is not.
struct NextTimeout {
    QTimer& timer;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        QObject::connect(&timer, &QTimer::timeout, &timer, [waiting] { waiting.resume(); }, Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};

inline NextTimeout nextTimeout(QTimer& timer)
{
    return NextTimeout{timer};
}

} // namespace vorda::test
