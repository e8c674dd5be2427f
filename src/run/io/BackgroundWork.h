#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>
#include <variant>

namespace qv::io {

namespace detail {

template <typename ErrorType, typename Work> using Outcome = std::variant<std::invoke_result_t<Work>, ErrorType>;

// A plain function taking `work` by reference: GCC 12 frees a capturing
// lambda twice when one is made as a temporary inside a co_await expression.
template <typename ErrorType, typename Work> QFuture<Outcome<ErrorType, Work>> start(Work &work)
{
    return QtConcurrent::run([work = std::move(work)]() -> Outcome<ErrorType, Work> {
        try {
            return work();
        } catch (const ErrorType &error) {
            return error;
        }
    });
}

} // namespace detail

// Runs `work` on the thread pool and gives its result on the awaiting thread.
// QFuture carries only QExceptions, so an ErrorType is brought back as a value
// and thrown again here.
template <typename ErrorType, typename Work> QCoro::Task<std::invoke_result_t<Work>> inBackground(Work work)
{
    auto outcome = co_await detail::start<ErrorType>(work);
    if (auto *error = std::get_if<ErrorType>(&outcome))
        throw std::move(*error);
    co_return std::get<0>(std::move(outcome));
}

} // namespace qv::io
