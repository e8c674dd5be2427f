#include "app/SettingsWindow.h"

#include "ui/common/Accessibility.h"
#include "ui/common/Sheet.h"
#include "ui/common/Widgets.h"
#include "ui/settings/EngineRoomView.h"

#include <QShortcut>
#include <QVBoxLayout>

namespace qv {

SettingsWindow::SettingsWindow(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    // A window of its own name to a screen reader, not a nameless filler.
    ui::setAccessibleRole(this, QAccessible::Window);
    setAccessibleName(QStringLiteral("Settings"));
    setMinimumSize(kMinimumSize);
    auto *layout = new QVBoxLayout(this);
    ui::setLayoutMetrics(layout, 0, 0);
    layout->addWidget(new ui::EngineRoomView(viewModel, this));
    // Closed as a desktop's preferences windows are; it only hides, so Ctrl+, brings it back as it was.
    auto *closeShortcut = new QShortcut(this);
    closeShortcut->setObjectName(QStringLiteral("settingsCloseShortcut"));
    closeShortcut->setKeys(QList<QKeySequence> { QKeySequence(Qt::Key_Escape) } + ui::closeKeys());
    closeShortcut->setContext(Qt::WindowShortcut);
    connect(closeShortcut, &QShortcut::activated, this, &QWidget::close);
}

} // namespace qv
