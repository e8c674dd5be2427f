#include "ui/common/Sheet.h"

#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qv::ui {

SheetDialog::SheetDialog(QWidget *content, const QString &title, QWidget *parent)
    : QDialog(parent)
    , m_content(content)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setSizeGripEnabled(false);
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 0);
    layout->addWidget(content);
    // Its content's size, not Qt's default cap of two thirds of the screen, which cut
    // the usage sheet to a couple of rows; only the screen itself bounds it.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    QSize size = layout->totalSizeHint().expandedTo(layout->totalMinimumSize());
    if (screen)
        size = size.boundedTo(screen->availableSize());
    resize(size);
}

QPushButton *addSheetBar(
    QVBoxLayout *layout, const QString &buttonText, const QString &buttonName, const QString &title)
{
    QWidget *owner = layout->parentWidget();
    auto *bar = new QHBoxLayout;
    setLayoutMetrics(bar, 0, 8);
    auto *button = makeButton(buttonText, nullptr, owner);
    button->setObjectName(buttonName);
    auto *heading = plainLabel(title, owner, Theme::font(Theme::type().title3, QFont::DemiBold));
    heading->setObjectName(QStringLiteral("sheetTitle"));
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

void fitSheetHeight(QWidget *content)
{
    QWidget *top = content->window();
    QLayout *layout = top->layout();
    if (!layout)
        return;
    // Nested cards cache their height for a width; a box that just hid must not count.
    const auto layouts = top->findChildren<QLayout *>();
    for (QLayout *nested : layouts)
        nested->invalidate();
    layout->invalidate();
    layout->activate();
    const int needed
        = layout->hasHeightForWidth() ? layout->totalHeightForWidth(top->width()) : layout->totalSizeHint().height();
    const int height = std::max(needed, top->minimumHeight());
    if (height != top->height())
        top->resize(top->width(), height);
}

} // namespace qv::ui
