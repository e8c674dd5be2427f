/*
 * Supplies the text, symbol and colours that stand for a provider. The description, symbol and
 * base colour come from a fixed table, while the colour to draw with is read from the current
 * theme on each call.
 */
#include "ui/settings/ProviderPresentation.h"

#include "ui/common/HexColor.h"
#include "ui/common/Theme.h"

#include <array>

namespace qv::ui {

namespace {

struct PresentationRow
{
    AIProvider provider;
    const char *description;
    const char *symbol;
    const char *hex;
};

constexpr std::array<PresentationRow, 6> kPresentation { {
    { AIProvider::useDefault, "Uses Engine Room defaults", "dial.high.fill", "475569" },
    { AIProvider::onDevice, "On-device private model", "desktopcomputer", "111827" },
    { AIProvider::openAI, "ChatGPT and Codex", "cpu.fill", "047857" },
    { AIProvider::gemini, "Google Gemini API", "diamond.fill", "0EA5E9" },
    { AIProvider::anthropic, "Claude and Claude Agent", "sparkles.rectangle.stack.fill", "C2410C" },
    { AIProvider::localFallback, "Offline heuristic preview", "bolt.shield.fill", "1D4ED8" },
} };

} // namespace

ProviderPresentation providerPresentation(AIProvider provider)
{
    // Rows are matched by provider, so their order in the table is free. A value without a row
    // yields empty strings and an invalid colour.
    for (const PresentationRow &row : kPresentation) {
        if (row.provider == provider)
            return { QString::fromLatin1(row.description), QString::fromLatin1(row.symbol),
                colorFromHex(QString::fromLatin1(row.hex)) };
    }
    return {};
}

QColor providerDisplayColor(AIProvider provider)
{
    // The enum value is the index, so the theme's provider colours must keep the enum's order.
    return Theme::instance().colors().provider[static_cast<int>(provider)];
}

} // namespace qv::ui
