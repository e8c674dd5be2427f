/*
 * Captures the main window, the settings window and seven sheets once for each colour scheme that
 * forEachScheme hands over. The windows stay open throughout, while each sheet is opened through
 * the view model, fetched as a dialog from the main window's presenter, captured and rejected
 * before the next one opens. The order matters: a dialog can be looked up only after its view
 * model call and a pump.
 */
#include "ui/common/Sheet.h"
#include "ui/home/ContentView.h"
#include "ui/home/SheetPresenter.h"
#include "ui/support/GuiFixture.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using Sheet = ui::SheetPresenter::Sheet;

class GalleryShell : public GuiFixture
{
};

TEST_F(GalleryShell, MainWindowSettingsWindowAndEverySheet)
{
    MainWindow &main = showMain();
    app->openSettings();
    ui::SheetPresenter &sheets = *main.content()->sheets();
    const std::pair<Sheet, const char *> shots[] = {
        { Sheet::more, "sheet-more" },
        { Sheet::studio, "sheet-studio" },
        { Sheet::inputModal, "sheet-input" },
        { Sheet::library, "sheet-library" },
        { Sheet::engineRoom, "sheet-engine-room" },
        { Sheet::usage, "sheet-usage" },
        { Sheet::connect, "sheet-connect" },
    };
    forEachScheme([&](ui::ColorScheme) {
        EXPECT_TRUE(saveScreenshot(&main, QStringLiteral("shell-main-window")));
        EXPECT_TRUE(saveScreenshot(app->settingsWindow(), QStringLiteral("shell-settings-window")));
        const QSize size = main.size();
        // The hint and the set minimum can differ in either dimension, and expandedTo takes the
        // larger of each: 300x500 against 400x200 gives 400x500.
        main.resize(main.minimumSizeHint().expandedTo(main.minimumSize()));
        pump(20);
        EXPECT_TRUE(saveScreenshot(&main, QStringLiteral("shell-main-window-minimum")));
        main.resize(size);
        pump(20);
        for (const auto &[sheet, name] : shots) {
            // Nothing else in the loop presents a sheet, so an entry added to the table needs its
            // own case here.
            switch (sheet) {
            case Sheet::more:
                vm->presentMoreSheet();
                break;
            case Sheet::studio:
                vm->beginNewAction();
                break;
            case Sheet::inputModal:
                vm->setInputModalPresented(true);
                break;
            case Sheet::library:
                vm->presentActionLibrary();
                break;
            case Sheet::engineRoom:
                vm->setEngineRoomPresented(true);
                break;
            case Sheet::usage:
                vm->setUsagePresented(true);
                break;
            case Sheet::connect:
                vm->presentConnectSheet(AIProvider::openAI);
                break;
            }
            pump(20);
            ui::SheetDialog *dialog = sheets.dialog(sheet);
            ASSERT_NE(dialog, nullptr) << name;
            EXPECT_TRUE(saveScreenshot(dialog, QString::fromLatin1(name)));
            dialog->reject();
            pump();
        }
    });
}

} // namespace
} // namespace qv::test
