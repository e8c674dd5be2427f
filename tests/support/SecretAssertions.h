#pragma once

#include <QString>
#include <gtest/gtest.h>
#include <optional>

namespace qv::test {

// Compares a read key with the expected one without printing either, so a
// key never shows in a test's failure output.
inline testing::AssertionResult holdsKey(const std::optional<QString> &actual, const QString &expected)
{
    if (!actual)
        return testing::AssertionFailure() << "no key was read";
    if (*actual != expected)
        return testing::AssertionFailure() << "the key read differs from the expected one (" << actual->size() << " vs "
                                           << expected.size() << " characters)";
    return testing::AssertionSuccess();
}

inline testing::AssertionResult holdsBytes(const std::optional<QByteArray> &actual, const QByteArray &expected)
{
    if (!actual)
        return testing::AssertionFailure() << "no bytes were read";
    if (*actual != expected)
        return testing::AssertionFailure() << "the bytes read differ from the expected ones (" << actual->size()
                                           << " vs " << expected.size() << " bytes)";
    return testing::AssertionSuccess();
}

} // namespace qv::test
