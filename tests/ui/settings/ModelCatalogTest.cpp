#include "ui/settings/ModelCatalog.h"

#include "ui/support/GuiFixture.h"

namespace qv::test {
namespace {

TEST(ModelCatalog, ListsEachCloudProvidersModelsWithItsBuiltInDefault)
{
    const struct
    {
        AIProvider provider;
        int count;
        const char *last;
    } cases[] = { { AIProvider::useDefault, 0, nullptr }, { AIProvider::onDevice, 0, nullptr },
        { AIProvider::openAI, 4, "gpt-4o" }, { AIProvider::gemini, 3, "gemini-2.5-flash-lite" },
        { AIProvider::anthropic, 3, "claude-3-5-haiku-latest" }, { AIProvider::localFallback, 0, nullptr } };
    for (const auto &c : cases) {
        SCOPED_TRACE(storedName(c.provider).toStdString());
        const QList<ProviderModelOption> options = ui::modelCatalog(c.provider);
        ASSERT_EQ(options.size(), c.count);
        if (!c.last) {
            EXPECT_TRUE(builtInDefaultModelID(c.provider).isEmpty());
            continue;
        }
        EXPECT_EQ(options.last().id, QLatin1String(c.last));
        QStringList ids;
        for (const ProviderModelOption &option : options)
            ids.append(option.id);
        EXPECT_TRUE(ids.contains(builtInDefaultModelID(c.provider)));
    }
    EXPECT_EQ(ui::modelCatalog(AIProvider::openAI).first(),
        (ProviderModelOption { QStringLiteral("gpt-5"), QStringLiteral("GPT-5"), QStringLiteral("Highest quality") }));
    // The settings' built-in defaults are the catalog's.
    const ProviderSettings defaults;
    EXPECT_EQ(defaults.defaultOpenAIModelID, QStringLiteral("gpt-5"));
    EXPECT_EQ(defaults.defaultGeminiModelID, QStringLiteral("gemini-2.5-flash"));
    EXPECT_EQ(defaults.defaultAnthropicModelID, QStringLiteral("claude-opus-4-1-20250805"));
}

class ModelCatalogViewModel : public GuiFixture
{
};

TEST_F(ModelCatalogViewModel, AnEmptyStoredModelFallsBackToTheCatalogDefault)
{
    ProviderSettings settings;
    // The three blanks differ: spaces, an empty string and a newline. A plain isEmpty() check
    // would let the first and the third through as model IDs.
    settings.defaultOpenAIModelID = QStringLiteral("  ");
    settings.defaultGeminiModelID.clear();
    settings.defaultAnthropicModelID = QStringLiteral("\n");
    storeProviderSettings(settings);
    start();
    for (AIProvider provider : { AIProvider::openAI, AIProvider::gemini, AIProvider::anthropic })
        EXPECT_EQ(vm->defaultModel(provider), builtInDefaultModelID(provider));
}

} // namespace
} // namespace qv::test
