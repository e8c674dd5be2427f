#pragma once

#include "platform/BackgroundPool.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>

namespace qv {

// Runs `work` on the thread pool (base64 of large attachments, PDF text and
// layout, SVG rendering) so the window keeps painting. Its result, or any
// exception it throws, comes back unchanged on the awaiting thread: QFuture
// itself only carries QExceptions.
template <class F> QCoro::Task<std::invoke_result_t<F &>> runInBackground(F work)
{
    using Result = std::invoke_result_t<F &>;
    std::exception_ptr failure;
    // The future is made outside the co_await expression: GCC 12 destroys
    // temporaries of a co_await operand twice. `work` lives in this frame
    // until the future is done.
    auto future = QtConcurrent::run(backgroundPool(), [&work, &failure]() -> std::optional<Result> {
        try {
            return work();
        } catch (...) {
            failure = std::current_exception();
            return std::nullopt;
        }
    });
    std::optional<Result> result = co_await future;
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

} // namespace qv
