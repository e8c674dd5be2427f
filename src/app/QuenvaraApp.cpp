#include "app/QuenvaraApp.h"

#include "app/MainWindow.h"
#include "intents/StartupGraph.h"
#include "platform/settings/SqliteDefaults.h"
#include "run/AppViewModel.h"
#include "storage/LocalStore.h"
#include "ui/common/EditMenus.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace qv {

std::shared_ptr<AppViewModel> QuenvaraApp::makeViewModel() { return AppViewModel::create(startupDependencies()); }

QuenvaraApp::QuenvaraApp(std::shared_ptr<AppViewModel> viewModel, QObject *parent)
    : QObject(parent)
    , m_viewModel(std::move(viewModel))
    , m_lineEditPaste(std::make_unique<ui::LineEditPaste>(*qApp, m_viewModel->clipboard()))
    , m_mainWindow(std::make_unique<MainWindow>(*m_viewModel))
{
    connect(m_mainWindow.get(), &MainWindow::settingsRequested, this, &QuenvaraApp::openSettings);
    // The window's saves (a run's state, a studio save of a long list) must not wait for the disk on
    // the main thread; quitting waits for them, so a save right before quitting is on disk.
    if (auto *file = dynamic_cast<SqliteDefaults *>(&m_viewModel->store().defaults())) {
        file->writeInBackground();
        // Why a change can't be saved, until it is; the change itself waits in memory.
        file->setProblemObserver([viewModel = QPointer<AppViewModel>(m_viewModel.get())](const QString &message) {
            if (!viewModel)
                return;
            if (!message.isEmpty())
                viewModel->showStoreNote(message);
            else if (viewModel->storeNote().value_or(QString()).startsWith(
                         QLatin1String("The settings can't be saved")))
                // Saved again: the note is no longer true.
                viewModel->clearStoreNote();
        });
        file->setNoticeObserver([viewModel = QPointer<AppViewModel>(m_viewModel.get())](const QString &notice) {
            if (viewModel)
                viewModel->showStoreNote(notice);
        });
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
        [this] { m_viewModel->store().defaults().waitForWrites(); });
#ifndef QT_NO_SESSIONMANAGER
    // A logout asks before it ends the session (X11 session management): what
    // the window saved is on disk before the answer goes back.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const auto drain = [this](QSessionManager &) { m_viewModel->store().defaults().waitForWrites(); };
        connect(gui, &QGuiApplication::commitDataRequest, this, drain);
        connect(gui, &QGuiApplication::saveStateRequest, this, drain);
    }
#endif
}

// Windows go before the view model they show.
QuenvaraApp::~QuenvaraApp()
{
    m_settingsWindow.reset();
    m_mainWindow.reset();
}

void QuenvaraApp::showMainWindow()
{
    if (m_mainWindow->isMinimized())
        m_mainWindow->showNormal();
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void QuenvaraApp::openSettings()
{
    // Most launches never open it; building it costs a share of the start-up.
    if (!m_settingsWindow) {
        m_settingsWindow = std::make_unique<SettingsWindow>(*m_viewModel);
        // Where the user is looking, not wherever the window manager finds room (openbox put
        // it half off the screen); later openings keep where the user moved it.
        if (m_mainWindow && m_mainWindow->isVisible()) {
            QRect frame(QPoint(), m_settingsWindow->size());
            frame.moveCenter(m_mainWindow->geometry().center());
            if (const QScreen *screen = m_mainWindow->screen()) {
                const QRect area = screen->availableGeometry();
                frame.moveRight(std::min(frame.right(), area.right()));
                frame.moveBottom(std::min(frame.bottom(), area.bottom()));
                frame.moveLeft(std::max(frame.left(), area.left()));
                frame.moveTop(std::max(frame.top(), area.top()));
            }
            m_settingsWindow->move(frame.topLeft());
        }
    }
    // Transient for the main window: the window manager keeps it above and groups the two. The
    // windows are siblings in ownership (a Qt parent would delete it a second time).
    if (m_mainWindow) {
        m_mainWindow->winId();
        m_settingsWindow->winId();
        if (QWindow *settings = m_settingsWindow->windowHandle())
            settings->setTransientParent(m_mainWindow->windowHandle());
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void QuenvaraApp::open(const QStringList &urls)
{
    showMainWindow();
    QPointer<QuenvaraApp> self(this);
    for (const QString &url : urls) {
        QTimer::singleShot(0, this, [self, url] {
            if (self)
                self->m_viewModel->handleIncomingURL(QUrl(url));
        });
    }
}

} // namespace qv
