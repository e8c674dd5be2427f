/*
 * Takes screenshots of the action studio for several drafts, and of the two popups it opens: the
 * symbol grid and the destination picker. The draft goes into the view model through
 * beginEditingAction before any view is built, and each colour scheme then gets a view of its own
 * over that same model. Whole-studio shots go through shoot(), which grows the window until
 * nothing is left to scroll. The popup tests keep the window at its first size and save the popup
 * widget instead of the studio.
 */
#include "ui/common/Widgets.h"
#include "ui/studio/ActionStudioView.h"
#include "ui/studio/SymbolPicker.h"
#include "ui/support/GuiFixture.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>

namespace qv::test {
namespace {

class GalleryStudio : public GuiFixture
{
protected:
    // Writes the studio over `draft` in both schemes, tall enough to show every section.
    void shoot(const QString &name, const AIAction &draft)
    {
        // A test that needs the model earlier, as NewAction does, has already called start(); the
        // others leave it to this line.
        if (!vm)
            start();
        vm->beginEditingAction(draft);
        forEachScheme([&](ui::ColorScheme) {
            // Both callbacks do nothing, so the shots don't depend on what the view reports
            // through them.
            ui::ActionStudioView view(
                *vm, [] {}, [] {});
            view.resize(860, 800);
            view.show();
            pump();
            // Show the whole scroll content at once.
            auto *scroll = find<QScrollArea>(&view, QStringLiteral("studioScroll"));
            pump(30);
            // The scroll bar's maximum is the height still out of sight. With 350 left at a height
            // of 800, the view grows to 1150 and the next check reads the new maximum. Growing can
            // change the layout, hence the repeat; the limit of four passes ends the loop even if
            // the content keeps growing.
            for (int pass = 0; pass < 4 && scroll->verticalScrollBar()->maximum() > 0; ++pass) {
                view.resize(view.width(), view.height() + scroll->verticalScrollBar()->maximum());
                pump(30);
            }
            EXPECT_TRUE(saveScreenshot(&view, name));
        });
        // With no folder set there are no files to look for. Otherwise "studio-new-action" must
        // have left studio-new-action-light.png and studio-new-action-dark.png, which shows that
        // both schemes were run.
        if (!screenshotFolder().isEmpty()) {
            for (const char *scheme : { "light", "dark" })
                EXPECT_TRUE(QFileInfo::exists(QDir(screenshotFolder()).filePath(name + "-" + scheme + ".png")));
        }
    }
};

TEST_F(GalleryStudio, NewAction)
{
    start();
    // The new draft is read back from the model and handed to shoot(), so it takes the same path
    // as the hand-made ones.
    vm->beginNewAction();
    shoot(QStringLiteral("studio-new-action"), vm->studioDraft());
}

TEST_F(GalleryStudio, CloudOverride)
{
    AIAction action = makeAction(QStringLiteral("Polish Writing"), AIProvider::anthropic);
    action.icon = QStringLiteral("sparkles");
    action.colorHex = QStringLiteral("9333EA");
    action.modelOverrideID = QStringLiteral("claude-sonnet-4-5");
    action.systemPrompt = QStringLiteral("Rewrite the text so it reads clearly.\n\n{User_Input}");
    action.skills = { QStringLiteral("Editing"), QStringLiteral("Tone & Style") };
    shoot(QStringLiteral("studio-cloud-override"), action);
}

TEST_F(GalleryStudio, CalendarAction)
{
    AIAction action = makeAction(QStringLiteral("Create Calendar Event"), AIProvider::gemini);
    action.icon = QStringLiteral("calendar.badge.plus");
    action.colorHex = QStringLiteral("EA580C");
    // A model id of the user's own making, unlike the published one in the test above.
    action.modelOverrideID = QStringLiteral("my-tuned-gemini");
    action.destination = ActionDestination::system(SystemDestinationKind::calendarCreateEvent);
    action.systemPrompt = QStringLiteral("Turn the request into one event.\nTitle:\nStart:\nEnd:\n\n{User_Input}");
    shoot(QStringLiteral("studio-calendar-action"), action);
}

// The grid of drawable symbols the studio's icon button opens.
TEST_F(GalleryStudio, SymbolGrid)
{
    AIAction action = makeAction(QStringLiteral("Summarize"), AIProvider::localFallback);
    action.icon = QStringLiteral("doc.on.doc");
    start();
    vm->beginEditingAction(action);
    forEachScheme([&](ui::ColorScheme) {
        ui::ActionStudioView view(
            *vm, [] {}, [] {});
        view.resize(860, 800);
        view.show();
        pump();
        auto *pick = find<ui::SymbolPickerButton>(&view, QStringLiteral("studioSymbolPick"));
        ASSERT_NE(pick, nullptr);
        pick->click();
        pump();
        // The grid is asked for only after the click and a pump, since the click is what opens it.
        ASSERT_NE(pick->grid(), nullptr);
        EXPECT_TRUE(saveScreenshot(pick->grid(), QStringLiteral("studio-symbol-grid")));
        // Closed and pumped while the view still exists; the view is destroyed at the end of this
        // pass.
        pick->grid()->close();
        pump();
    });
}

// The destination picker open over the studio, its groups and current row.
TEST_F(GalleryStudio, DestinationPickerOpen)
{
    AIAction action = makeAction(QStringLiteral("Create Calendar Event"), AIProvider::gemini);
    action.destination = ActionDestination::system(SystemDestinationKind::calendarCreateEvent);
    start();
    vm->beginEditingAction(action);
    forEachScheme([&](ui::ColorScheme) {
        ui::ActionStudioView view(
            *vm, [] {}, [] {});
        view.resize(860, 800);
        view.show();
        pump();
        auto *picker = find<ui::ComboBox>(&view, QStringLiteral("studioDestination"));
        ASSERT_NE(picker, nullptr);
        picker->showPopup();
        pump(30);
        // A combo box shows its list in a separate top-level window. The list's window() is
        // therefore the popup itself, not the studio.
        QWidget *popup = picker->view()->window();
        ASSERT_TRUE(popup->isVisible());
        EXPECT_TRUE(saveScreenshot(popup, QStringLiteral("studio-destination-picker")));
        picker->hidePopup();
        pump();
    });
}

} // namespace
} // namespace qv::test
