#include "ui/settings/UsageView.h"
#include "ui/support/GuiFixture.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

class GalleryUsage : public GuiFixture
{
};

TEST_F(GalleryUsage, EmptyAndWithEntries)
{
    start();
    forEachScheme([&](ui::ColorScheme) {
        ui::UsageView view(*vm);
        view.resize(560, 520);
        view.show();
        EXPECT_TRUE(saveScreenshot(&view, QStringLiteral("usage-empty")));
    });

    vm->recordUsage(cloudTextResult(
        AIProvider::openAI, QStringLiteral("ok"), QStringLiteral("gpt-5"), TokenUsage { 18250, 4210, 22460 }));
    vm->recordUsage(cloudTextResult(AIProvider::anthropic, QStringLiteral("ok"),
        QStringLiteral("claude-opus-4-1-20250805"), TokenUsage { 3100, 900, 4000 }));
    vm->recordUsage(cloudTextResult(
        AIProvider::gemini, QStringLiteral("ok"), QStringLiteral("gemini-2.5-flash"), TokenUsage { 640, 128, 768 }));
    forEachScheme([&](ui::ColorScheme) {
        ui::UsageView view(*vm);
        view.resize(560, 560);
        view.show();
        EXPECT_TRUE(saveScreenshot(&view, QStringLiteral("usage")));
    });
}

} // namespace
} // namespace qv::test
