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

TEST(GioUrlOpener, RefusesAFileOrAttachmentThatIsNotLocalBeforeStartingAnything)
{
    GioUrlOpener opener;
    const QUrl remote(QStringLiteral("https://example.invalid/report.pdf"));
    EXPECT_FALSE(opener.openFile(remote));
    EXPECT_FALSE(opener.startMail(QString(), remote));
}

} // namespace
} // namespace qv
