#pragma once

#include "model/ActionEnums.h"

#include <QColor>
#include <QString>

namespace qv::ui {

// How a provider looks on its cards: a line under the title, a symbol and its colour.
struct ProviderPresentation
{
    // The line under the title ("ChatGPT and Codex").
    QString description;
    // The symbol name ("cpu.fill").
    QString symbol;
    // The provider's colour at full opacity.
    QColor color;
};

ProviderPresentation providerPresentation(AIProvider provider);

// The provider colour as drawn on the current scheme (the theme's pair; the dark
// one is lifted so the mark stays visible on a dark card).
QColor providerDisplayColor(AIProvider provider);

} // namespace qv::ui
