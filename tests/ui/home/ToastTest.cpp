/*
 * Puts a clipboard toast over a plain page with a button beneath it and checks where it appears,
 * how a newer toast replaces it, that clicks pass through it and how it animates. Each test asks
 * the view model for a toast, pumps the event loop and then reads the view. Clearing waits on the
 * fixture's pauses, so a test holds them first and releases them when the toast should go.
 */
#include "ui/common/Theme.h"
#include "ui/home/ClipboardToastView.h"
#include "ui/support/GuiFixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace qv::test {
namespace {

class ToastTest : public GuiFixture
{
protected:
    void SetUp() override
    {
        start();
        page.resize(800, 500);
        button = new QPushButton(QStringLiteral("Under the toast"), &page);
        button->setGeometry(300, 0, 200, 60);
        // Created after the button, so Qt stacks it above; the click-through test depends on that
        // overlap.
        toast = new ui::ClipboardToastView(*vm, &page);
        page.show();
        pump();
    }
    // The switch is static, so a test that turned it on would otherwise leave it on for the next
    // one.
    void TearDown() override { ui::Theme::setAnimationsEnabled(false); }

    QWidget page;
    QPushButton *button = nullptr;
    ui::ClipboardToastView *toast = nullptr;
};

TEST_F(ToastTest, ShowsAtTheTopCentreAndFollowsItsParent)
{
    EXPECT_FALSE(toast->isVisible());
    pauses->hold();
    vm->showClipboardToast(QStringLiteral("Response copied"));
    pump();
    ASSERT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->message(), QStringLiteral("Response copied"));
    EXPECT_EQ(accessibleName(toast), QStringLiteral("Response copied"));
    EXPECT_NEAR(toast->geometry().center().x(), 400, 1);
    EXPECT_LE(toast->y(), ui::ClipboardToastView::topPadding);
    EXPECT_GE(toast->geometry().bottom(), ui::ClipboardToastView::topPadding + 20);

    page.resize(1000, 500);
    pump();
    EXPECT_NEAR(toast->geometry().center().x(), 500, 1);
}

TEST_F(ToastTest, ANewerToastReplacesTheOlderAndOnlyItsOwnClearingHidesIt)
{
    pauses->hold();
    vm->showClipboardToast(QStringLiteral("First"));
    pump();
    vm->showClipboardToast(QStringLiteral("Response copied"));
    pump();
    EXPECT_EQ(toast->message(), QStringLiteral("Response copied"));
    ASSERT_EQ(pauses->pauses.size(), 2);
    for (const auto &pause : pauses->pauses)
        EXPECT_EQ(pause.duration, std::chrono::milliseconds(1350));

    // The first toast's clearing comes first and leaves the newer one alone.
    pauses->releaseNext();
    settle();
    pump();
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->message(), QStringLiteral("Response copied"));

    pauses->releaseNext();
    settle();
    pump();
    EXPECT_FALSE(vm->clipboardToast());
    EXPECT_FALSE(toast->isVisible());
}

TEST_F(ToastTest, ClicksPassThroughToTheControlsBelow)
{
    pauses->hold();
    vm->showClipboardToast(QStringLiteral("Response copied"));
    pump();
    ASSERT_TRUE(toast->isVisible());
    const QPoint centre = toast->geometry().center();
    ASSERT_TRUE(button->geometry().contains(centre));
    // childAt() skips widgets that are transparent to the mouse, so it finds the button although
    // the toast lies on top.
    EXPECT_EQ(page.childAt(centre), button);

    QSignalSpy clicked(button, &QPushButton::clicked);
    // Sent to the window, not the button, so that Qt itself picks the receiver.
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, centre);
    pump();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(toast->isVisible());
}

TEST_F(ToastTest, AnimatesInAndOutAndRestartsForANewerToast)
{
    ui::Theme::setAnimationsEnabled(true);
    pauses->hold();
    vm->showClipboardToast(QStringLiteral("First"));
    pump();
    EXPECT_LT(toast->progress(), 0.5) << "enters from the top edge";
    ASSERT_TRUE(waitFor([&] { return qFuzzyCompare(toast->progress(), 1.0); }));

    vm->showClipboardToast(QStringLiteral("Second"));
    pump();
    EXPECT_LT(toast->progress(), 0.5) << "a newer toast enters again";
    ASSERT_TRUE(waitFor([&] { return qFuzzyCompare(toast->progress(), 1.0); }));

    pauses->release();
    settle();
    // The view model drops the toast at once, while the view stays visible until its leaving
    // animation ends.
    EXPECT_FALSE(vm->clipboardToast());
    EXPECT_TRUE(toast->isVisible()) << "still leaving";
    ASSERT_TRUE(waitFor([&] { return !toast->isVisible(); }));
    EXPECT_EQ(toast->progress(), 0.0);
}

} // namespace
} // namespace qv::test
