/*
 * Puts a row with a button, a centred title and an empty counterweight at the end of a sheet's
 * layout. The button is returned unconnected, so the caller decides what a click does.
 */
#include "ui/settings/UsageSheetBar.h"

#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

QPushButton *addSheetBar(
    QVBoxLayout *layout, const QString &buttonText, const QString &buttonName, const QString &title)
{
    // The layout must already be set on a widget, as that widget becomes the parent of everything
    // made here.
    QWidget *owner = layout->parentWidget();
    auto *bar = new QHBoxLayout;
    setLayoutMetrics(bar, 0, 8);
    auto *button = makeButton(buttonText, nullptr, owner);
    button->setObjectName(buttonName);
    auto *heading = plainLabel(title, owner, Theme::font(Theme::type().title3, QFont::DemiBold));
    heading->setAlignment(Qt::AlignCenter);
    // As wide as the button, so the title sits in the middle.
    auto *balance = new QWidget(owner);
    balance->setFixedWidth(button->sizeHint().width());
    bar->addWidget(button);
    bar->addWidget(heading, 1);
    bar->addWidget(balance);
    layout->addLayout(bar);
    return button;
}

} // namespace qv::ui
