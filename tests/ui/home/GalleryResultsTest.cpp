/*
 * Pictures the result views in both schemes: the panel, the processing view, and the output for
 * text, image, PDF and errors. One view model serves the whole first test, so each new kind of
 * result is preceded by a return to the input phase. The toast is pictured separately on a small
 * page of its own.
 */
#include "ui/home/ClipboardToastView.h"
#include "ui/home/HomeProcessingView.h"
#include "ui/home/ResultFixture.h"
#include "ui/home/ShareMenu.h"

#include <QAbstractButton>
#include <QTest>

namespace qv::test {
namespace {

class GalleryResults : public ResultFixture
{
protected:
    // Grabs `widget` in both schemes as "results-<name>-<scheme>.png".
    void shoot(QWidget *widget, const QString &name)
    {
        // The style sheet goes on the window, so the widget and everything around it change scheme
        // together, and the pump lets that take effect before the grab.
        forEachScheme([&](ui::ColorScheme) {
            widget->window()->setStyleSheet(ui::Theme::instance().styleSheet());
            pump();
            EXPECT_TRUE(saveScreenshot(widget, QStringLiteral("results-") + name));
        });
        // The sheet set last in the loop would otherwise stay on the window, whichever scheme is
        // current afterwards.
        widget->window()->setStyleSheet(ui::Theme::instance().styleSheet());
    }
};

TEST_F(GalleryResults, EveryFaceLightAndDark)
{
    startApp();
    showOutput(620);

    {
        ui::ResultPanelView ready(*vm);
        ready.resize(620, 120);
        ready.show();
        shoot(&ready, QStringLiteral("panel-ready"));
    }
    {
        // The scope ends the life of both views before the output is pictured. The reply is held,
        // and a held count of 1 shows that the request has arrived and the run is really waiting.
        openAI->text.hold();
        ui::HomeProcessingView processing(*vm);
        processing.resize(620, 320);
        processing.show();
        ui::ResultPanelView panelFace(*vm);
        panelFace.resize(620, 120);
        panelFace.show();
        vm->setQuickInput(QStringLiteral("Summarize the meeting notes"));
        vm->runSelectedAction();
        ASSERT_TRUE(waitFor([&] { return openAI->text.heldCount() == 1; }));
        shoot(&processing, QStringLiteral("processing"));
        shoot(&panelFace, QStringLiteral("panel-processing"));
        // Cancelled while the reply is still held, so it ends without a result. settle() then runs
        // while the views are still alive.
        vm->cancelRun();
        openAI->text.hold(false);
        settle();
    }

    runText(lines(10, QStringLiteral("A result line that says something")));
    shoot(output.get(), QStringLiteral("text-collapsed"));
    QTest::mouseClick(button("expand"), Qt::LeftButton);
    QTest::keyClicks(widget<QLineEdit>("refineField"), QStringLiteral("make it shorter"));
    shoot(output.get(), QStringLiteral("text-expanded"));
    QTest::mouseClick(button("details"), Qt::LeftButton);
    shoot(output.get(), QStringLiteral("text-details-response"));
    QTest::mouseClick(button("debugTabInfo"), Qt::LeftButton);
    shoot(output.get(), QStringLiteral("text-details-info"));
    QTest::mouseClick(button("copy"), Qt::LeftButton);
    shoot(output.get(), QStringLiteral("text-copied-note"));
    // Opens at the lower left corner of the button. popup() returns at once, where exec() would
    // block the test until the menu closed.
    panel()->shareMenu()->popup(button("share")->mapToGlobal(QPoint(0, button("share")->height())));
    pump();
    shoot(panel()->shareMenu(), QStringLiteral("share-menu-text"));
    panel()->shareMenu()->hide();

    vm->returnToInputIfShowingOutput();
    runImage(pngBytes(480, 240));
    shoot(output.get(), QStringLiteral("image"));
    panel()->shareMenu()->popup(button("share")->mapToGlobal(QPoint(0, button("share")->height())));
    pump();
    shoot(panel()->shareMenu(), QStringLiteral("share-menu-file"));
    panel()->shareMenu()->hide();

    vm->returnToInputIfShowingOutput();
    // Bytes that are no image, for the face shown when a picture cannot be decoded.
    runImage(QByteArray("broken"));
    shoot(output.get(), QStringLiteral("image-broken"));

    vm->returnToInputIfShowingOutput();
    runPDF(lines(8, QStringLiteral("Quarterly summary paragraph")));
    shoot(output.get(), QStringLiteral("pdf"));

    vm->returnToInputIfShowingOutput();
    runAction(offline);
    shoot(output.get(), QStringLiteral("error-connect"));
    QTest::mouseClick(widget<QAbstractButton>("technicalDetails"), Qt::LeftButton);
    shoot(output.get(), QStringLiteral("error-technical"));

    vm->returnToInputIfShowingOutput();
    // Set just before the run that needs it, after all the pictures that depend on a working
    // reply.
    openAI->text.fail(42);
    runAction(writer);
    shoot(output.get(), QStringLiteral("error-plain"));
}

TEST_F(GalleryResults, ToastLightAndDark)
{
    start();
    QWidget page;
    page.resize(700, 160);
    // Owned by the page, which deletes it at the end of the test.
    auto *toast = new ui::ClipboardToastView(*vm, &page);
    page.show();
    // Held before the toast is raised, so that it does not time out between the two pictures.
    pauses->hold();
    vm->showClipboardToast(QStringLiteral("Response copied"));
    pump();
    ASSERT_TRUE(toast->isVisible());
    forEachScheme([&](ui::ColorScheme) {
        // The page is a bare widget without the theme's style sheet, so its background has to be
        // taken from the theme for each scheme.
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, ui::Theme::instance().colors().window);
        page.setPalette(palette);
        page.setAutoFillBackground(true);
        EXPECT_TRUE(saveScreenshot(&page, QStringLiteral("results-toast")));
    });
}

} // namespace
} // namespace qv::test
