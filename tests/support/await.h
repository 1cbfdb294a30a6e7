#pragma once

#include <exception>
#include <optional>
#include <utility>

#include <QCoroTask>

namespace vorda::test {

namespace detail {

// QCoro 0.8's waitFor never leaves its loop when the task raises, so the
// error is caught here and carried out by hand.
template <class T>
QCoro::Task<void> captureInto(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error)
{
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<void> captureInto(QCoro::Task<void> task, std::exception_ptr& error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

} // namespace detail

// Runs a task to its end with a nested event loop and gives its value
// (or rethrows its error).
template <class T>
T await(QCoro::Task<T>&& task)
{
    std::optional<T> value;
    std::exception_ptr error;
    QCoro::waitFor(detail::captureInto<T>(std::move(task), value, error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<void>&& task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::captureInto(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}

} // namespace vorda::test
