#include "ui/common/Menus.h"

#include "ui/common/Theme.h"

#include <QMenu>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>

namespace qv::ui {

namespace {

constexpr int kMenuRadius = 10;

// Rounded by a window mask rather than a see-through window: without a compositor
// (plain X11) a translucent pop-up shows black corners.
class KitMenu final : public QMenu
{
public:
    using QMenu::QMenu;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QMenu::resizeEvent(event);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kMenuRadius, kMenuRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

} // namespace

QMenu *makeKitMenu(QWidget *parent)
{
    auto *menu = new KitMenu(parent);
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setProperty("variant", QStringLiteral("kit"));
    return menu;
}

} // namespace qv::ui
