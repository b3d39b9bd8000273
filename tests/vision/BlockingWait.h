#pragma once

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>

// QCoro 0.8's waitFor() never returns when the awaited task throws (its helper coroutine skips
// the loop's quit), so the tests wait with this instead: the exception is carried out and rethrown.
template<typename T>
T blockingWait(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::optional<T> result;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
