#include "platform/url-opener/UrlOpener.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(GioUrlOpener, ASchemeWithoutHandlerIsNeitherFoundNorOpened)
{
    GioUrlOpener opener;
    EXPECT_FALSE(opener.hasHandler(QStringLiteral("x-quenvara-test-nothing")));
    EXPECT_FALSE(opener.open(QUrl(QStringLiteral("x-quenvara-test-nothing:hello"))));
}

} // namespace
} // namespace qv
