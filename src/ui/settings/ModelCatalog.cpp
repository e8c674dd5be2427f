#include "ui/settings/ModelCatalog.h"

namespace qv::ui {

QList<ProviderModelOption> modelCatalog(AIProvider provider)
{
    switch (provider) {
    case AIProvider::openAI:
        return {{QStringLiteral("gpt-5"), QStringLiteral("GPT-5"), QStringLiteral("Highest quality")},
                {QStringLiteral("gpt-5-mini"), QStringLiteral("GPT-5 mini"), QStringLiteral("Balanced")},
                {QStringLiteral("gpt-5-nano"), QStringLiteral("GPT-5 nano"), QStringLiteral("Lowest cost")},
                {QStringLiteral("gpt-4o"), QStringLiteral("GPT-4o"), QStringLiteral("General multimodal")}};
    case AIProvider::gemini:
        return {{QStringLiteral("gemini-2.5-pro"), QStringLiteral("Gemini 2.5 Pro"), QStringLiteral("Highest quality")},
                {QStringLiteral("gemini-2.5-flash"), QStringLiteral("Gemini 2.5 Flash"), QStringLiteral("Balanced")},
                {QStringLiteral("gemini-2.5-flash-lite"), QStringLiteral("Gemini 2.5 Flash-Lite"),
                 QStringLiteral("Lowest cost")}};
    case AIProvider::anthropic:
        return {{QStringLiteral("claude-opus-4-1-20250805"), QStringLiteral("Claude Opus 4.1"),
                 QStringLiteral("Highest quality")},
                {QStringLiteral("claude-sonnet-4-5"), QStringLiteral("Claude Sonnet 4.5"), QStringLiteral("Balanced")},
                {QStringLiteral("claude-3-5-haiku-latest"), QStringLiteral("Claude Haiku 3.5"),
                 QStringLiteral("Lowest cost")}};
    default:
        return {};
    }
}

} // namespace qv::ui
