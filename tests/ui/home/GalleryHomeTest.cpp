/*
 * Takes the home canvas through its states and saves a picture of each in the colour schemes that
 * forEachScheme() goes through. The long test uses one hub and one view model throughout, so a
 * picture builds on what the earlier steps left behind, and moving a step changes the pictures
 * after it. Runs are held at their pauses while the processing page is shot, and waits on the
 * phase come before the pictures that depend on a run.
 */
#include "ActionHubFixture.h"
#include "support/Images.h"
#include "ui/common/Sheet.h"

#include <QFileInfo>

namespace qv::test {
namespace {

class GalleryHome : public ActionHubFixture
{
protected:
    // The file check runs only when a screenshot folder is set; "home-output" in the dark scheme
    // must then exist as "home-output-dark.png". The ASSERT returns from the lambda alone, so a
    // failed save is recorded but the calling test goes on.
    void shoot(QWidget *widget, const QString &name)
    {
        forEachScheme([&](ui::ColorScheme) {
            ASSERT_TRUE(saveScreenshot(widget, name));
            if (!screenshotFolder().isEmpty()) {
                const QString scheme
                    = ui::Theme::instance().isDark() ? QStringLiteral("dark") : QStringLiteral("light");
                EXPECT_TRUE(QFileInfo::exists(QDir(screenshotFolder()).filePath(name + '-' + scheme + ".png")));
            }
        });
    }
};

TEST_F(GalleryHome, EveryStateOfTheCanvas)
{
    AIAction action = makeAction(QStringLiteral("Meeting Notes & Follow-ups"), AIProvider::localFallback);
    action.icon = QStringLiteral("checklist.checked");
    action.colorHex = QStringLiteral("10B981");
    AIAction cloud = makeAction(QStringLiteral("Draft Reply"), AIProvider::openAI, 20);
    cloud.icon = QStringLiteral("envelope.fill");
    cloud.colorHex = QStringLiteral("F59E0B");
    cloud.isPinned = true;
    AIAction other = makeAction(QStringLiteral("Translate"), AIProvider::localFallback, 30);
    other.icon = QStringLiteral("text.quote");
    other.isPinned = true;
    action.isPinned = true;
    storeOnly({ action, cloud, other }, action);
    start();
    buildHub();
    hub->resize(860, 1000);

    shoot(hub.get(), QStringLiteral("home-input-empty"));

    vm->setQuickInput(QStringLiteral("Met with the design team on Tuesday.\nDecisions: ship the beta on the 14th."));
    const QUrl pdf = writePDF(QStringLiteral("quarterly-report-with-a-rather-long-file-name-2026.pdf"));
    const QUrl png = writeFile(QStringLiteral("whiteboard.png"), pngBytes(8, 8));
    const QUrl doc = writeFile(QStringLiteral("minutes.docx"));
    vm->setQuickInput(QString());
    // Blocks until the drop has been handled, so startOver() does not overtake it.
    QCoro::waitFor(vm->handleDroppedFiles({ pdf, png, doc }));
    vm->startOver();
    vm->setQuickInput(QStringLiteral("Met with the design team on Tuesday.\nDecisions: ship the beta on the 14th."));
    settle();
    shoot(hub.get(), QStringLiteral("home-input-attachments"));

    hub->inputCard()->setDropTargeted(true);
    shoot(hub.get(), QStringLiteral("home-input-drop-target"));
    hub->inputCard()->setDropTargeted(false);

    vm->setNewRunExperienceEnabled(false);
    shoot(hub.get(), QStringLiteral("home-classic"));
    vm->setNewRunExperienceEnabled(true);

    // Held before the run starts; otherwise the run could be over before the wait below sees the
    // processing phase.
    pauses->hold(true);
    vm->runSelectedAction();
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::processing; }));
    shoot(hub.get(), QStringLiteral("home-processing"));
    pauses->hold(false);
    pauses->release();
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::output; }));
    shoot(hub.get(), QStringLiteral("home-output"));

    // A cloud action without a key: the suggestion and its banner.
    vm->selectAction(cloud);
    vm->runSelectedAction();
    ASSERT_TRUE(waitFor([&] { return vm->suggestedConnectionProvider().has_value() && !vm->activeExecutionID(); }));
    QWidget *banner = part("connectBanner");
    // Shot on its own, the banner gets a fixed width and the height its hint asks for.
    banner->resize(620, banner->sizeHint().height());
    shoot(banner, QStringLiteral("home-connect-banner"));
    // The whole page in its error phase: its Connect button stands for the banner here.
    shoot(hub.get(), QStringLiteral("home-error"));
    // The suggestion outlives a run that is cancelled: back on the input, the banner shows over the card.
    vm->selectAction(action);
    // Holding keeps the run alive long enough for cancelRun() to have something to cancel.
    pauses->hold(true);
    vm->runSelectedAction();
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::processing; }));
    vm->cancelRun();
    pauses->hold(false);
    pauses->release();
    ASSERT_TRUE(waitFor([&] { return vm->homePhase() == HomePhase::input && !vm->activeExecutionID(); }));
    ASSERT_TRUE(banner->isVisibleTo(hub.get()));
    shoot(hub.get(), QStringLiteral("home-input-with-banner"));
    vm->startOver();

    ui::SheetDialog *sheet = nullptr;
    QTest::mouseClick(part("automationButton"), Qt::LeftButton);
    sheet = hub->automationSheet();
    ASSERT_NE(sheet, nullptr);
    shoot(sheet, QStringLiteral("home-automation-sheet"));
    sheet->close();
}

TEST_F(GalleryHome, NoActionSelected)
{
    // An empty list and no selected action, stored before start() reads them.
    storeOnly({});
    start();
    buildHub();
    hub->resize(860, 900);
    shoot(hub.get(), QStringLiteral("home-no-selection"));
}

} // namespace
} // namespace qv::test
