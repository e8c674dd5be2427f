#pragma once

// Complete, so callers of settingsWindow() use it as the widget it is.
#include "app/SettingsWindow.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace qv {

class AppViewModel;
class MainWindow;

namespace ui {
class LineEditPaste;
}

// The running application: one view model shared by the main window and the
// Settings window. URLs that open the app reach the view model unchanged.
class QuenvaraApp final : public QObject
{
    Q_OBJECT
public:
    // The view model over the real store, engines and keyring.
    static std::shared_ptr<AppViewModel> makeViewModel();

    explicit QuenvaraApp(std::shared_ptr<AppViewModel> viewModel = makeViewModel(), QObject *parent = nullptr);
    ~QuenvaraApp() override;

    AppViewModel &viewModel() const { return *m_viewModel; }
    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    // Built when first opened; null until then.
    SettingsWindow *settingsWindow() const { return m_settingsWindow.get(); }

    void showMainWindow();
    void openSettings();
    // Raises the main window and passes each URL to the view model on the next turn of the event loop.
    void open(const QStringList &urls);

private:
    std::shared_ptr<AppViewModel> m_viewModel;
    // Line edits paste from the view model's clipboard; gone before it.
    std::unique_ptr<ui::LineEditPaste> m_lineEditPaste;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
};

} // namespace qv
