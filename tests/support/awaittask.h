#pragma once

#include <QEventLoop>

#include <QCoroTask>

#include <exception>
#include <optional>

// Runs a task to its end in a nested event loop, like QCoro::waitFor, but also when it throws: the
// exception reaches the caller instead of leaving the loop running for ever.
namespace detail {

template <typename T>
QCoro::Task<> runToEnd(QCoro::Task<T> task, QEventLoop& loop, bool& done, std::optional<T>& result,
                       std::exception_ptr& error)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> runToEnd(QCoro::Task<> task, QEventLoop& loop, bool& done, std::exception_ptr& error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    bool done = false;
    std::optional<T> result;
    std::exception_ptr error;
    detail::runToEnd(std::move(task), loop, done, result, error);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<>&& task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    detail::runToEnd(std::move(task), loop, done, error);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}
