#include "ui/common/LongTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

namespace qv::ui {
namespace {

qsizetype longestParagraph(const QPlainTextEdit &edit)
{
    qsizetype longest = 0;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        longest = qMax<qsizetype>(longest, block.text().size());
    return longest;
}

QString longWords(qsizetype size)
{
    QString text;
    while (text.size() < size)
        text += QStringLiteral("lorem ipsum dolor sit amet ");
    return text;
}

// What goes in comes back out, by text() and by a copy, whatever the pieces.
TEST(LongTextEdit, TextsComeBackAsGivenWhileLongLinesAreHeldInPieces)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct
    {
        const char *what;
        QString text;
    } cases[] = {
        { "empty", QString() },
        { "short lines", QStringLiteral("one\ntwo\n\nfour\n") },
        { "a megabyte with no space", QString(1000000, QLatin1Char('x')) },
        { "a long line of words", longWords(25000) },
        { "long and short lines",
            QStringLiteral("head\n") + longWords(9000) + QStringLiteral("\nmiddle\n") + QString(4001, QLatin1Char('y'))
                + QStringLiteral("\n") },
        { "surrogate pairs across the bound", smile.repeated(3001) },
        { "a line just at the bound", QString(LongTextEdit::pieceLength, QLatin1Char('z')) + QStringLiteral("\nz") },
    };
    for (const auto &c : cases) {
        LongTextEdit edit;
        edit.setText(c.text);
        EXPECT_EQ(edit.text(), c.text) << c.what;
        EXPECT_LE(longestParagraph(edit), LongTextEdit::pieceLength) << c.what;
        edit.selectAll();
        edit.copy();
        if (!c.text.isEmpty()) {
            EXPECT_EQ(QApplication::clipboard()->text(), c.text) << c.what;
        }
        // A part from inside one piece to inside another.
        if (c.text.size() > 2 * LongTextEdit::pieceLength) {
            const int from = 1500;
            const int to = int(edit.document()->characterCount()) - 1500;
            const QString part = edit.textBetween(from, to);
            EXPECT_TRUE(c.text.contains(part)) << c.what;
            EXPECT_GT(part.size(), c.text.size() - 3100) << c.what;
        }
    }
}

// Typing Return inside a piece is a new line of the text; other keys edit in place.
TEST(LongTextEdit, EditsInsideAPieceChangeOnlyWhatWasTyped)
{
    const QString text = QString(5000, QLatin1Char('x'));
    LongTextEdit edit;
    edit.setText(text);
    edit.show();
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(3000);
    edit.setTextCursor(cursor);
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    const QString text2 = edit.text();
    EXPECT_EQ(text2.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(text2.size(), 5003);
    EXPECT_EQ(text2.indexOf(QStringLiteral("\nab")), text2.indexOf(QLatin1Char('\n')));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), text);
}

// A pasted megabyte line lands in pieces, between the text around it.
TEST(LongTextEdit, APastedLongLineLandsInPieces)
{
    LongTextEdit edit;
    edit.setText(QStringLiteral("before\nafter"));
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(7); // the start of "after"
    edit.setTextCursor(cursor);
    const QString pasted = QStringLiteral("line one\n") + longWords(1000000) + QStringLiteral("\nlast");
    QApplication::clipboard()->setText(pasted);
    edit.paste();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !edit.isPasting(); }));
    EXPECT_EQ(edit.text(), QStringLiteral("before\n") + pasted + QStringLiteral("after"));
    EXPECT_LE(longestParagraph(edit), LongTextEdit::pieceLength);
    // The caret ends where the paste ends, just before "after".
    EXPECT_EQ(
        edit.textBetween(edit.textCursor().position(), edit.document()->characterCount() - 1), QStringLiteral("after"));
    // A smaller paste with a long line goes in piece by piece, over a selection.
    QTextCursor select = edit.textCursor();
    select.setPosition(0);
    select.setPosition(6, QTextCursor::KeepAnchor); // "before"
    edit.setTextCursor(select);
    const QString smaller = QString(5000, QLatin1Char('s'));
    QApplication::clipboard()->setText(smaller);
    edit.paste();
    EXPECT_EQ(edit.text(), smaller + QStringLiteral("\n") + pasted + QStringLiteral("after"));
    // A read-only view takes no paste.
    edit.setReadOnly(true);
    edit.setText(QStringLiteral("kept"));
    edit.paste();
    EXPECT_EQ(edit.text(), QStringLiteral("kept"));
}

// Line breaks Qt would make "\n" of, and U+2028 that it keeps inside a
// paragraph, come back as they went in: given, pasted into a text, and pasted
// big enough to go in over several turns of the event loop.
TEST(LongTextEdit, EveryKindOfLineBreakComesBackAsItWentIn)
{
    const struct
    {
        const char *what;
        QString text;
    } cases[] = {
        { "CRLF", QStringLiteral("one\r\ntwo\r\n") },
        { "lone CR", QStringLiteral("one\rtwo\r\rthree") },
        { "CR before CRLF", QStringLiteral("a\r\r\nb") },
        { "U+2028 and U+2029", QStringLiteral("one\u2028two\u2029three\u2028") },
        { "empty lines", QStringLiteral("\n\none\n\n\ntwo") },
        { "a final newline", QStringLiteral("last line\n") },
        { "mixed long and short lines",
            QStringLiteral("short\r\n") + longWords(4500) + QStringLiteral("\rmid\n") + QString(2001, QLatin1Char('q'))
                + QStringLiteral("\u2029\n") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LongTextEdit given;
        given.setText(c.text);
        EXPECT_EQ(given.text(), c.text);

        // Pasted between two lines, the caret after it, and copied back out.
        LongTextEdit small;
        small.setText(QStringLiteral("before\nafter"));
        QTextCursor caret = small.textCursor();
        caret.setPosition(7);
        small.setTextCursor(caret);
        small.pasteText(c.text);
        EXPECT_FALSE(small.isPasting());
        EXPECT_EQ(small.text(), QStringLiteral("before\n") + c.text + QStringLiteral("after"));
        EXPECT_EQ(small.textBetween(small.textCursor().position(), small.document()->characterCount() - 1),
            QStringLiteral("after"));
        small.selectAll();
        small.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), small.text());

        // Enough of it to go in slices, over a selection: one change reported, once it is all in.
        QString big;
        while (big.size() < 300000)
            big += c.text + QStringLiteral("\n");
        LongTextEdit sliced;
        sliced.setText(QStringLiteral("head [gone] tail"));
        sliced.show();
        QTextCursor selection = sliced.textCursor();
        selection.setPosition(5);
        selection.setPosition(11, QTextCursor::KeepAnchor);
        sliced.setTextCursor(selection);
        int changes = 0;
        QObject::connect(&sliced, &QPlainTextEdit::textChanged, [&] { ++changes; });
        sliced.pasteText(big);
        EXPECT_TRUE(sliced.isPasting());
        EXPECT_TRUE(sliced.isReadOnly()) << "typing into a half-pasted text";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sliced.isPasting(); }, 20000));
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(sliced.isReadOnly());
        const QString expected = QStringLiteral("head ") + big + QStringLiteral(" tail");
        EXPECT_EQ(sliced.text(), expected);
        EXPECT_LE(longestParagraph(sliced), LongTextEdit::pieceLength);
        QTest::keyClicks(&sliced, QStringLiteral("xy"));
        EXPECT_EQ(sliced.text(), QStringLiteral("head ") + big + QStringLiteral("xy tail"));
    }
}

// A big paste of plain lines is one undo step, and a new text given while it
// goes in replaces it.
TEST(LongTextEdit, ABigPasteUndoesInOneStepAndANewTextStopsIt)
{
    QString lines;
    while (lines.size() < 2000000)
        lines += QString(79, QLatin1Char('w')) + QStringLiteral("\n");
    LongTextEdit edit;
    edit.show();
    edit.setText(QStringLiteral("start"));
    edit.moveCursor(QTextCursor::End);
    edit.pasteText(lines);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !edit.isPasting(); }, 20000));
    EXPECT_EQ(edit.text(), QStringLiteral("start") + lines);
    edit.undo();
    EXPECT_EQ(edit.text(), QStringLiteral("start"));

    edit.pasteText(lines);
    ASSERT_TRUE(edit.isPasting());
    edit.setText(QStringLiteral("replaced"));
    EXPECT_FALSE(edit.isPasting());
    // A slice still due goes in on a zero timer queued before this one.
    bool turned = false;
    QTimer::singleShot(0, &edit, [&turned] { turned = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return turned; }));
    EXPECT_EQ(edit.text(), QStringLiteral("replaced"));
    EXPECT_FALSE(edit.isReadOnly());
}

// Edits that don't come from a key (the context menu's Cut and Delete, Undo)
// must not turn the breaks between pieces into line breaks of the text, or
// drop a real line break.
TEST(LongTextEdit, EditsOutsideTheKeysKeepTheLineBreaksOfTheText)
{
    const QString text = QStringLiteral("head\n") + QString(5000, QLatin1Char('x')) + QStringLiteral("\ntail");
    const struct
    {
        const char *what;
        int from; // positions in the text
        int to;
    } cases[] = {
        { "from a short line into a piece", 2, 3000 },
        { "from one piece into the next", 1000, 3000 },
        { "from a piece into the next line", 3000, 5007 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LongTextEdit edit;
        edit.setText(text);
        QTextCursor cursor = edit.textCursor();
        const auto position = [&edit](int index) {
            // The document position of text index `index`, found through textBetween.
            int pos = 0;
            while (edit.textBetween(0, pos).size() < index)
                ++pos;
            return pos;
        };
        cursor.setPosition(position(c.from));
        cursor.setPosition(position(c.to), QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
        edit.cut();
        const QString cut = text.left(c.from) + text.mid(c.to);
        EXPECT_EQ(edit.text(), cut);
        EXPECT_EQ(QApplication::clipboard()->text(), text.mid(c.from, c.to - c.from));
        edit.undo();
        const QString afterUndo = edit.text();
        EXPECT_TRUE(afterUndo == text || afterUndo == cut) << afterUndo.count(QLatin1Char('\n'));
    }
}

// A read-only view grows with its text up to its lines, then scrolls.
TEST(LongTextEdit, AReadOnlyViewGrowsUpToItsLines)
{
    LongTextEdit edit;
    edit.setReadOnly(true);
    edit.setGrowLines(8);
    edit.resize(400, 100);
    const int line = edit.fontMetrics().lineSpacing();
    edit.setText(QStringLiteral("a\nb\nc"));
    const int three = edit.sizeHint().height();
    EXPECT_GE(three, 3 * line);
    EXPECT_LT(three, 5 * line);
    edit.setText(QString(10000000, QLatin1Char('x')));
    EXPECT_LE(edit.sizeHint().height(), 8 * line + (three - 3 * line) + 1);
    EXPECT_GE(edit.sizeHint().height(), 8 * line);

    // Shown, it measures its lines as they wrap at its width.
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.setText(QStringLiteral("a\nb\nc"));
    const int shownThree = edit.sizeHint().height();
    edit.setText(longWords(300));
    const int wrapped = edit.sizeHint().height();
    EXPECT_GT(wrapped, shownThree - 2 * line);
    EXPECT_LT(wrapped, shownThree + 5 * line);
    edit.resize(200, 100);
    EXPECT_GT(edit.sizeHint().height(), wrapped);
}

// A view filled in slices and given another text before it is in: only the last text stands, the
// view stays read-only, at its start, and tells of the change once. Threshold lowered as the
// Details view lowers it.
TEST(LongTextEdit, AViewFilledInSlicesEndsWithTheLastTextGiven)
{
    const QString first = QString(50000, QLatin1Char('a'));
    const QString second = QStringLiteral("b\r\n") + QString(60000, QLatin1Char('b'));
    struct Case
    {
        QList<QString> texts;
    };
    const QList<Case> cases {
        { { first } },
        { { first, second } },
        { { first, QStringLiteral("small") } },
        { { first, QStringLiteral("small"), second } },
        { { first, first } },
    };
    for (const Case &c : cases) {
        LongTextEdit view;
        view.makeReadOnlyView(0);
        view.setSliceThreshold(16 * 1024);
        view.resize(300, 200);
        view.show();
        int changes = 0;
        QObject::connect(&view, &QPlainTextEdit::textChanged, [&] { ++changes; });
        for (const QString &text : c.texts)
            view.setTextInSlices(text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isPasting(); }, 20000));
        EXPECT_EQ(view.text(), c.texts.last()) << c.texts.size() << " texts";
        EXPECT_TRUE(view.isReadOnly());
        EXPECT_EQ(view.textCursor().position(), 0);
        EXPECT_LE(changes, int(c.texts.size()));
        EXPECT_FALSE(view.document()->isUndoAvailable());
    }
}

// The caret goes to the end of the text and into view; asked before the view is shown,
// once it is, unless a new text came meanwhile.
TEST(LongTextEdit, TheCaretGoesToTheEndOnceTheViewHasItsWidth)
{
    QString lines;
    for (int i = 0; i < 400; ++i)
        lines += longWords(300) + QStringLiteral("\n");
    lines += QStringLiteral("last");
    for (const bool newTextMeanwhile : { false, true }) {
        SCOPED_TRACE(newTextMeanwhile ? "a new text meanwhile" : "the same text");
        LongTextEdit edit;
        edit.resize(400, 200);
        edit.setText(lines);
        edit.moveCaretToEnd();
        if (newTextMeanwhile)
            edit.setText(lines + QStringLiteral(" more"));
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        EXPECT_EQ(edit.textCursor().atEnd(), !newTextMeanwhile);
        EXPECT_EQ(edit.textCursor().atStart(), newTextMeanwhile);
        EXPECT_TRUE(edit.viewport()->rect().contains(edit.cursorRect().center()));
    }
    // Shown already, it goes at once.
    LongTextEdit shown;
    shown.resize(400, 200);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    shown.setText(lines);
    shown.moveCaretToEnd();
    EXPECT_TRUE(shown.textCursor().atEnd());
    EXPECT_TRUE(shown.viewport()->rect().contains(shown.cursorRect().center()));
}

} // namespace
} // namespace qv::ui
