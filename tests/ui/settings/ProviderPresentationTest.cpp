/*
 * Checks that each provider has a non-empty description and symbol and a fully opaque colour, and
 * fixes OpenAI's exact values as a sample.
 */
#include "ui/settings/ProviderPresentation.h"

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

TEST(ProviderPresentation, EveryProviderHasALineASymbolAndAnOpaqueColour)
{
    for (AIProvider provider : allAIProviders()) {
        // One loop covers all providers, so the trace is what names the one that failed.
        SCOPED_TRACE(storedName(provider).toStdString());
        const ProviderPresentation look = providerPresentation(provider);
        EXPECT_FALSE(look.description.isEmpty());
        EXPECT_FALSE(look.symbol.isEmpty());
        EXPECT_TRUE(look.color.isValid());
        EXPECT_EQ(look.color.alpha(), 255);
    }
    const ProviderPresentation openAI = providerPresentation(AIProvider::openAI);
    EXPECT_EQ(openAI.description, QStringLiteral("ChatGPT and Codex"));
    EXPECT_EQ(openAI.symbol, QStringLiteral("cpu.fill"));
    EXPECT_EQ(openAI.color, QColor(0x04, 0x78, 0x57));
}

} // namespace
} // namespace qv::ui
