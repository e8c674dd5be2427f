/*
 * Builds a screen with its title at the top and, when a callback is given, a close button in the
 * bottom row.
 */
#include "ui/common/Placeholder.h"

#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

QWidget *makePlaceholderScreen(const QString &title, const QString &closeText, std::function<void()> onClose,
                               QWidget *parent)
{
    auto *screen = new QWidget(parent);
    auto *layout = new QVBoxLayout(screen);
    setLayoutMetrics(layout, 20, 12);
    layout->addWidget(plainLabel(title, screen, Theme::font(Theme::type().title2, QFont::DemiBold)));
    layout->addStretch(1);
    // Calling an empty std::function throws, so without a callback no button is made.
    if (onClose) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *close = makeButton(closeText, "primary", screen);
        close->setObjectName(QStringLiteral("placeholderClose"));
        // The lambda keeps its own copy of the callback; with the screen as context, the
        // connection ends when the screen is destroyed.
        QObject::connect(close, &QPushButton::clicked, screen, [onClose] { onClose(); });
        row->addWidget(close);
        layout->addLayout(row);
    }
    screen->setMinimumSize(480, 320);
    return screen;
}

} // namespace qv::ui
