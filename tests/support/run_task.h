/*
 * Lets plain test code wait for asynchronous work by spinning a local event loop. runTask() wraps
 * the task in a driver coroutine that stores the value or exception in runTask's own locals, sets
 * done and quits the loop; a single-shot timer quits it too. waitUntil() has no task to follow and
 * polls a condition instead.
 */
#pragma once

#include "common/errors.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>

namespace marigold::test {

struct DeadlineExceeded : Error {
    DeadlineExceeded() : Error("task did not finish before its deadline") {}
};

namespace detail {
template<typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T> &out, std::exception_ptr &error, bool &done, QEventLoop &loop)
{
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        // Kept rather than let out, so that done is still set and the loop quits; runTask()
        // rethrows it on the caller's side.
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::exception_ptr &error, bool &done, QEventLoop &loop)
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

// Runs a coroutine to completion on a local event loop; throws DeadlineExceeded
// when it has not finished in time, and rethrows what the task threw.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = std::chrono::seconds(20))
{
    QEventLoop loop;
    bool done = false;
    bool timedOut = false;
    std::exception_ptr error;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { timedOut = true; loop.quit(); });
    timer.start(deadline);
    if constexpr (std::is_void_v<T>) {
        auto driver = detail::driveVoid(std::move(task), error, done, loop);
        // A QCoro task starts at once and may finish before this line. Its quit() then came before
        // exec() and has no effect, so entering the loop would wait out the whole deadline.
        if (!done)
            loop.exec();
        if (!done && timedOut)
            throw DeadlineExceeded();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> out;
        auto driver = detail::drive<T>(std::move(task), out, error, done, loop);
        if (!done)
            loop.exec();
        // done outranks timedOut: a task that finishes just as the timer fires still returns its
        // result.
        if (!done && timedOut)
            throw DeadlineExceeded();
        if (error)
            std::rethrow_exception(error);
        return std::move(*out);
    }
}

// Spins the event loop until pred() holds or the deadline passes; returns pred().
template<typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] { if (pred()) loop.quit(); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A condition that already holds returns without entering the loop.
    if (pred())
        return true;
    poll.start(5);
    limit.start(deadline);
    loop.exec();
    // Asked once more, so a condition that came true as the limit fired still counts; pred runs
    // repeatedly and must tolerate that.
    return pred();
}

} // namespace marigold::test
