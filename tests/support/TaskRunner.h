#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <type_traits>

namespace kavelo::test {

// What a task ended with: its value, or the exception it threw. `finished` is false when the
// task was still running at the deadline.
template<typename T>
struct Outcome
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool finished = false;

    // The thrown exception as E, or null when the task threw something else or nothing.
    template<typename E>
    const E *errorAs() const
    {
        if (!error)
            return nullptr;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            static thread_local std::optional<E> kept;
            kept.emplace(e);
            return &*kept;
        } catch (...) {
            return nullptr;
        }
    }
};

namespace detail {
template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, Outcome<T> *outcome, QEventLoop *loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
    loop->quit();
}
} // namespace detail

// Runs a task to its end in a local event loop (tests only), keeping its exception instead of
// losing it inside the coroutine machinery.
template<typename T>
Outcome<T> runTask(QCoro::Task<T> task, int timeoutMilliseconds = 20'000)
{
    Outcome<T> outcome;
    QEventLoop loop;
    auto runner = detail::capture<T>(std::move(task), &outcome, &loop);
    if (!outcome.finished) {
        QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return outcome;
}

} // namespace kavelo::test
