#include "app/MainWindow.h"

#include "run/AppViewModel.h"
#include "ui/common/Menus.h"
#include "ui/home/ActionHubView.h"
#include "ui/home/ContentView.h"
#include "ui/home/HomeTopBar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>

namespace qv {

MainWindow::MainWindow(AppViewModel &viewModel, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quenvara"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    m_content = new ui::ContentView(viewModel, this);
    setCentralWidget(m_content);

    // No menu bar: the commands live in the primary menu at the end of the top bar, and
    // on the window itself so their shortcuts work wherever the focus is.
    QMenu *appMenu = ui::makeKitMenu(this);
    appMenu->setObjectName(QStringLiteral("primaryMenu"));
    QAction *settings = appMenu->addAction(QStringLiteral("&Settings…"));
    settings->setObjectName(QStringLiteral("settingsAction"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setShortcutContext(Qt::ApplicationShortcut);
    connect(settings, &QAction::triggered, this, &MainWindow::settingsRequested);
    appMenu->addSeparator();
    QAction *quit = appMenu->addAction(QStringLiteral("&Quit Quenvara"));
    quit->setObjectName(QStringLiteral("quitAction"));
    // Spelled out: the standard Quit key is empty under some platform themes.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    addAction(settings);
    addAction(quit);
    m_content->hub()->topBar()->setPrimaryMenu(appMenu);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Brought to the front each time it appears (a second launch raises it too).
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool MainWindow::event(QEvent *event)
{
    // The base class goes first, so the update has been processed before firstPainted is emitted.
    const bool handled = QMainWindow::event(event);
    if (!m_painted && event->type() == QEvent::UpdateRequest) {
        // Set before the signal, so a slot that causes another update cannot make it fire twice.
        m_painted = true;
        Q_EMIT firstPainted();
    }
    return handled;
}

} // namespace qv
