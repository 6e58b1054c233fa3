#pragma once
// Running the coordinator's coroutines to their end in a test, and reading what they threw.

#include "TestSupport.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace qv::test {

// The task's value, once it has run to its end on this thread's event loop.
template <class T> T awaitValue(QCoro::Task<T> task)
{
    std::optional<T> out;
    runTask([](QCoro::Task<T> running, std::optional<T>& result) -> QCoro::Task<> {
        result = co_await std::move(running);
    }(std::move(task), out));
    if (!out)
        throw std::runtime_error("the task did not finish in time");
    return std::move(*out);
}

// What the task threw ("(nothing thrown)" when it returned), after it ran to its end.
inline std::string errorOf(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

template <class T> std::string errorOf(QCoro::Task<T> task)
{
    try {
        awaitValue(std::move(task));
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

} // namespace qv::test
