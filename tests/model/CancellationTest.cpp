/*
 * Checks that cancelling a source runs its token's callbacks once, that removed callbacks stay
 * silent, and that a token without a source never cancels.
 */
#include "model/Cancellation.h"

#include "model/Error.h"

#include <gtest/gtest.h>

using qv::CancellationSource;

TEST(Cancellation, CallbacksRunOnceAndLateRegistrationsRunAtOnce)
{
    CancellationSource source;
    auto token = source.token();
    int runs = 0;
    token.onCancel([&] { ++runs; });
    int removed = token.onCancel([&] { runs += 100; });
    token.removeCallback(removed);
    {
        qv::CancellationRegistration scoped(token, [&] { runs += 1000; });
    }
    EXPECT_FALSE(token.isCancelled());
    source.cancel();
    source.cancel();
    // The removed callback would add 100 and the scoped one 1000, so exactly 1 shows that neither
    // ran and that the second cancel repeated nothing.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(token.isCancelled());
    token.onCancel([&] { ++runs; });
    EXPECT_EQ(runs, 2);
    EXPECT_THROW(token.throwIfCancelled(), qv::CancellationError);
}

TEST(Cancellation, DefaultTokenNeverCancels)
{
    qv::CancellationToken token;
    EXPECT_FALSE(token.isCancelled());
    EXPECT_NO_THROW(token.throwIfCancelled());
    EXPECT_EQ(token.onCancel([] { FAIL(); }), 0);
}
