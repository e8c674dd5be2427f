#pragma once

// The real windows over the real view model and the fakes of ViewModelFixture.
//
// - GuiFixture::startApp() starts the view model (seed the fakes and the
//   stored records first, as with ViewModelFixture) and builds QuenvaraApp with
//   its main and Settings windows; showMain() shows the main window.
// - Find widgets by objectName (find<T>(root, "name")); sheets are
//   app->mainWindow()->content()->sheets()->dialog(Sheet::…).
// - Gallery: saveScreenshot(widget, "name") writes name-light/dark.png into
//   the folder QUENVARA_SCREENSHOTS names (nothing when it is unset), and
//   checks that no text of the widget names the other platform;
//   forEachScheme(fn) runs fn once per scheme with the theme forced.

#include "app/MainWindow.h"
#include "app/QuenvaraApp.h"
#include "run/ViewModelFixture.h"
#include "ui/common/Theme.h"

#include <QAccessible>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace qv::test {

class GuiFixture : public ViewModelFixture
{
protected:
    ~GuiFixture() override;

    QuenvaraApp &startApp();
    MainWindow &showMain();

    std::unique_ptr<QuenvaraApp> app;
};

// The widget of that type and object name below `root`; fails the test when missing.
template <typename T> T *find(QObject *root, const QString &name)
{
    T *found = root ? root->findChild<T *>(name) : nullptr;
    EXPECT_NE(found, nullptr) << "no widget named " << name.toStdString();
    return found;
}

// The name assistive technology reads for a widget.
QString accessibleName(QWidget *widget);

// The Tab stops of `window` in the order Tab visits them: focusable by Tab, shown and enabled.
QList<QWidget *> tabChain(QWidget *window);
// What is wrong with each stop of the chain, one line per fault: a stop that is a container
// (its role a filler, pane or group), that has no accessible name, or no visible size;
// or an accessible description that holds markup. Empty when every stop is a named control.
QStringList tabStopFaults(QWidget *window);

// Every text `root` and the widgets below it show (labels, buttons, fields,
// items, tooltips, accessible names), empty ones left out.
QStringList textsShownBy(QWidget *root);
// Fails the test for each shown text that names the other desktop platform.
void expectNoForeignPlatformWords(QWidget *root, const QString &state);

// The folder screenshots go to, or empty when none is asked for.
QString screenshotFolder();
// Grabs `widget` (after a layout pass) into "<name>-<scheme>.png"; true when written or not asked for.
bool saveScreenshot(QWidget *widget, const QString &name);
// Runs `body` with the light, then the dark scheme forced; restores light.
void forEachScheme(const std::function<void(ui::ColorScheme)> &body);

// Spins the event loop for `ms` milliseconds.
void pump(int ms = 0);

// Returns once every timer of this thread that is due within `ms` from now has
// fired: a precise timer of that length started now is due after them, and
// timers fire in the order they are due. False if it never fired.
bool waitPastTimersDueWithin(int ms);

// Returns once the events posted and the zero timers started so far have run.
bool waitOneTurn();

} // namespace qv::test
