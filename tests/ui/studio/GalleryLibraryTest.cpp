/*
 * Renders the action library sheet and the More sheet to screenshots in each colour scheme. The
 * tests prepare the view model or the store first, then build a new view inside the forEachScheme
 * callback, so focus, search text and current row start afresh in each pass while the model is
 * shared between passes. Besides the result of saveScreenshot, the library test checks that a
 * pinned row exists and that the menu key opens its menu.
 */
#include "ui/studio/ActionLibrarySheetView.h"
#include "ui/studio/MoreSheetView.h"
#include "ui/support/GuiFixture.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

class GalleryLibrary : public GuiFixture
{
protected:
    // The built-in catalog with two pinned actions and a few recent ones.
    void seedCatalog()
    {
        start();
        // One copy of the list is indexed throughout, so the numbers below keep their meaning even
        // if pinning changes the order. It must hold at least six actions.
        const QList<AIAction> actions = vm->visibleActions();
        vm->togglePinned(actions[0]);
        vm->togglePinned(actions[3]);
        // Selected in the order 5, 2, 0, so action 0 ends up both pinned and selected last.
        vm->selectAction(actions[5]);
        vm->selectAction(actions[2]);
        vm->selectAction(actions[0]);
    }
};

TEST_F(GalleryLibrary, Library)
{
    seedCatalog();
    forEachScheme([&](ui::ColorScheme) {
        ui::ActionLibrarySheetView view(*vm);
        view.resize(640, 720);
        view.show();
        EXPECT_TRUE(saveScreenshot(&view, QStringLiteral("library")));

        // value(0) gives an invalid index when the section is empty, which the next line turns
        // into a failure. That ASSERT returns from the lambda only, not from the test.
        const QModelIndex row = view.rows(QStringLiteral("pinned")).value(0);
        ASSERT_TRUE(row.isValid());
        view.list()->setFocus();
        view.list()->setCurrentIndex(row);
        QTest::keyClick(view.list(), Qt::Key_Menu);
        ASSERT_NE(view.openMenu(), nullptr);
        EXPECT_TRUE(saveScreenshot(view.openMenu(), QStringLiteral("library-menu")));
        view.openMenu()->close();
        // The search shots start from the field, with no row left current.
        view.list()->setCurrentIndex({});
        auto *search = view.findChild<QLineEdit *>(QStringLiteral("librarySearch"));
        search->setFocus();
        pump();

        QTest::keyClicks(search, QStringLiteral("email"));
        EXPECT_TRUE(saveScreenshot(&view, QStringLiteral("library-search")));
        // setText replaces "email" whole; more key clicks would add to it.
        view.findChild<QLineEdit *>(QStringLiteral("librarySearch"))->setText(QStringLiteral("no such thing"));
        EXPECT_TRUE(saveScreenshot(&view, QStringLiteral("library-no-match")));
    });
}

TEST_F(GalleryLibrary, LibraryWithoutActions)
{
    AIAction hidden = makeAction(QStringLiteral("Unsend"));
    hidden.destination = ActionDestination::system(SystemDestinationKind::messagesUnsendRecent);
    // Stored before start(), so the action is already there when the model loads.
    storeActions({ hidden });
    start();
    // Start-up brings the built-in actions back; remove them all.
    const QList<AIAction> all = vm->visibleActions();
    // The loop runs over its own copy, so deleteAction can change the model's list meanwhile.
    for (const AIAction &action : all)
        vm->deleteAction(action);
    forEachScheme([&](ui::ColorScheme) {
        ui::ActionLibrarySheetView view(*vm);
        view.show();
        EXPECT_TRUE(saveScreenshot(&view, QStringLiteral("library-empty")));
    });
}

TEST_F(GalleryLibrary, MoreSheet)
{
    // One option on and one off, so a single shot shows both row states.
    storeAutomationOptions({ true, false });
    start();
    forEachScheme([&](ui::ColorScheme) {
        ui::MoreSheetView view(*vm);
        view.resize(540, 640);
        view.show();
        EXPECT_TRUE(saveScreenshot(&view, QStringLiteral("more")));
    });
}

} // namespace
} // namespace qv::test
