#pragma once

#include <QEventLoop>
#include <QTimer>

namespace vorda::test {

// Gives work that the last test started and did not wait for (a store write
// finishing on the pool, a deferred delete) the turns of the event loop the
// application would give it, so a program that ran a single case does not exit
// with that work half done.
inline void settleAfterTests()
{
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace vorda::test
