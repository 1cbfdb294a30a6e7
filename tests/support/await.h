#pragma once

#include <QCoroTask>

namespace vorda::test {

// Runs a task to its end with a nested event loop and gives its value
// (or rethrows its error).
template <class T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<void>&& task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace vorda::test
