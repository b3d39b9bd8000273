#pragma once

// The one way tests run a coroutine to its end. QCoro 0.8's waitFor() never returns when the
// awaited task throws (its helper coroutine skips the loop's quit), so this keeps the exception
// and carries it out instead, and every wait has a deadline.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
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
// Shared with the capturing coroutine, which may outlive a wait that ran out of time.
template<typename T>
struct Running
{
    Outcome<T> outcome;
    QPointer<QEventLoop> loop;
};

template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Running<T>> running)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            running->outcome.value = true;
        } else {
            running->outcome.value = co_await std::move(task);
        }
    } catch (...) {
        running->outcome.error = std::current_exception();
    }
    running->outcome.finished = true;
    if (running->loop)
        running->loop->quit();
}
} // namespace detail

// Runs a task to its end in a local event loop (tests only), keeping its exception instead of
// losing it inside the coroutine machinery.
template<typename T>
Outcome<T> runTask(QCoro::Task<T> task, int timeoutMilliseconds = 20'000)
{
    auto running = std::make_shared<detail::Running<T>>();
    QEventLoop loop;
    running->loop = &loop;
    auto runner = detail::capture<T>(std::move(task), running);
    if (!running->outcome.finished) {
        QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    running->loop = nullptr;
    return std::move(running->outcome);
}

// The task's value, for tests where a failure is the test's failure: rethrows what the task threw,
// and throws when it did not end within the deadline.
template<typename T>
T resultOf(QCoro::Task<T> task, int timeoutMilliseconds = 20'000)
{
    Outcome<T> outcome = runTask(std::move(task), timeoutMilliseconds);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (!outcome.finished)
        throw std::runtime_error("the task did not end within its deadline");
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

} // namespace kavelo::test
