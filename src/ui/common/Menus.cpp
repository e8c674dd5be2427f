#include "ui/common/Menus.h"

#include "ui/common/Theme.h"

#include <QMenu>

namespace qv::ui {

QMenu *makeKitMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The rounded corners need a see-through window under them; the frame is the style sheet's.
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setProperty("variant", QStringLiteral("kit"));
    return menu;
}

} // namespace qv::ui
