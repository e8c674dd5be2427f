#include "ui/common/EditMenus.h"

#include "platform/clipboard/Clipboard.h"
#include "support/FakeClipboard.h"
#include "ui/common/LongTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::ui {
namespace {

// A right click on `target` (a text edit's viewport); the menu key goes to the widget itself.
QMenu *openMenu(QWidget *edit, QWidget *target = nullptr, QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse)
{
    target = target ? target : edit;
    QContextMenuEvent event(reason, QPoint(4, 4), target->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(target, &event);
    return edit->findChild<QMenu *>();
}

QAction *actionNamed(QMenu *menu, const QString &name)
{
    for (QAction *action : menu->actions()) {
        if (action->text().section(u'\t', 0, 0).remove(u'&') == name)
            return action;
    }
    return nullptr;
}

// The menu offers what Qt's own does for each kind of field, and never asks the clipboard to do so.
TEST(EditMenus, ALineEditsMenuOffersWhatTheFieldAllows)
{
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    struct Case
    {
        const char *what;
        bool readOnly;
        QLineEdit::EchoMode echo;
        bool select;
        std::vector<bool> enabled; // Undo, Redo, Cut, Copy, Paste, Delete, Select All
    };
    const Case cases[] = {
        { "editable, nothing selected", false, QLineEdit::Normal, false,
            { false, false, false, false, true, false, true } },
        { "editable, all selected", false, QLineEdit::Normal, true, { false, false, true, true, true, true, false } },
        { "read-only, all selected", true, QLineEdit::Normal, true,
            { false, false, false, true, false, false, false } },
        { "a hidden key, all selected", false, QLineEdit::Password, true,
            { false, false, false, false, true, true, false } },
    };
    const QStringList names = { QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Cut"),
        QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Delete"), QStringLiteral("Select All") };
    const SystemClipboard clipboard;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit edit(QStringLiteral("text"));
        edit.setReadOnly(c.readOnly);
        edit.setEchoMode(c.echo);
        if (c.select)
            edit.selectAll();
        QMenu *menu = popUpEditMenu(&edit, QPoint(), clipboard);
        for (qsizetype i = 0; i < names.size(); ++i) {
            // A hidden text has no Cut or Copy entry at all.
            if (c.echo != QLineEdit::Normal
                && (names[i] == QStringLiteral("Cut") || names[i] == QStringLiteral("Copy"))) {
                EXPECT_FALSE(actionNamed(menu, names[i])) << qPrintable(names[i]);
                continue;
            }
            QAction *action = actionNamed(menu, names[i]);
            ASSERT_TRUE(action) << qPrintable(names[i]);
            EXPECT_EQ(action->isEnabled(), c.enabled[size_t(i)]) << qPrintable(names[i]);
        }
        menu->close();
    }
}

// The paste keys and the menu's Paste take the clipboard's text through the bounded read.
TEST(EditMenus, LineEditsPasteByKeyAndMenuExceptWhenReadOnly)
{
    const SystemClipboard clipboard;
    LineEditPaste paste(*qApp, clipboard);
    QApplication::clipboard()->setText(QStringLiteral("XY"));
    QLineEdit edit(QStringLiteral("abcd"));
    edit.show();
    edit.setCursorPosition(2);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.text() == QStringLiteral("abXYcd"); }));

    QMenu *menu = openMenu(&edit);
    ASSERT_TRUE(menu);
    actionNamed(menu, QStringLiteral("Paste"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.text() == QStringLiteral("abXYXYcd"); }));
    menu->close();

    edit.setReadOnly(true);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    // A paste the key started is a read pending on the field until its text
    // goes in: once none is left, the text is final.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.findChildren<QFutureWatcherBase *>().isEmpty(); }));
    EXPECT_EQ(edit.text(), QStringLiteral("abXYXYcd"));
}

// An editable long text gets the same menu; its Paste goes in as a paste does and its Delete
// as the key does, so the line breaks it keeps come back as they were.
TEST(EditMenus, AnEditableLongTextsMenuPastesAndDeletesAsTheKeysDo)
{
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    const SystemClipboard clipboard;
    LongTextEdit edit;
    edit.setClipboard(&clipboard);
    edit.setText(QStringLiteral("zero\none\r\ntwo"));
    edit.show();
    QTextCursor select = edit.textCursor();
    select.setPosition(7);
    select.setPosition(10, QTextCursor::KeepAnchor); // "e", the "\r\n" and "t"
    edit.setTextCursor(select);
    QMenu *menu = openMenu(&edit, edit.viewport());
    ASSERT_TRUE(menu);
    ASSERT_TRUE(actionNamed(menu, QStringLiteral("Delete"))->isEnabled());
    actionNamed(menu, QStringLiteral("Delete"))->trigger();
    EXPECT_EQ(edit.text(), QStringLiteral("zero\nonwo"));
    menu->close();

    QTextCursor end = edit.textCursor();
    end.movePosition(QTextCursor::End);
    edit.setTextCursor(end);
    menu = openMenu(&edit, &edit, QContextMenuEvent::Keyboard);
    ASSERT_TRUE(menu);
    actionNamed(menu, QStringLiteral("Paste"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit.text() == QStringLiteral("zero\nonwopasted"); }));
}

// Every paste reads the clipboard it was given, never the desktop's behind it,
// and a given clipboard whose owner never answers leaves the text as it was.
TEST(EditMenus, PastesReadTheGivenClipboardOnly)
{
    QApplication::clipboard()->setText(QStringLiteral("desktop"));
    test::FakeClipboard given;
    given.plainText = QStringLiteral("given");
    LineEditPaste paste(*qApp, given);
    QLineEdit line;
    line.show();
    LongTextEdit text;
    text.setClipboard(&given);
    text.show();
    QTest::keyClick(&line, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&text, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.text() == QStringLiteral("given"); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text.text() == QStringLiteral("given"); }));
    EXPECT_EQ(given.probes, 2);

    given.ownerSilent = true;
    QTest::keyClick(&line, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&text, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(given.probes, 4);
    // Each read is given up on after its limit: none is left waiting on the fields.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return line.findChildren<QFutureWatcherBase *>().isEmpty()
            && text.findChildren<QFutureWatcherBase *>().isEmpty();
    }));
    given.answerLate();
    QCoreApplication::processEvents();
    EXPECT_EQ(line.text(), QStringLiteral("given"));
    EXPECT_EQ(text.text(), QStringLiteral("given"));
}

} // namespace
} // namespace qv::ui
