#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace qv::test {

// QCoro::waitFor for a task that may throw: QCoro 0.8's own waitFor never
// returns when the awaited task ends with an exception.
template <class T> T await(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    auto run = [&]() -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
            co_return std::nullopt;
        }
    };
    std::optional<T> result = QCoro::waitFor(run());
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline void await(QCoro::Task<void> task)
{
    std::exception_ptr failure;
    auto run = [&]() -> QCoro::Task<bool> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        co_return true;
    };
    QCoro::waitFor(run());
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace qv::test
