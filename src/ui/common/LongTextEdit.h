#pragma once

// A plain-text editor (or read-only view) that stays responsive with megabyte
// texts. QPlainTextEdit lays out a whole paragraph on every change of it, so a
// single 1 MB line costs seconds per key; here a line longer than a bound is
// held as several paragraphs that read back as the one line they were, and
// the line breaks Qt would turn into "\n" ("\r\n", "\r", U+2029) are kept.
// The text as given, typed or pasted is what text() returns and what a copy
// holds.
// A paste of megabytes goes in over several turns of the event loop, the
// editor read-only and showing it is busy meanwhile.

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <optional>

namespace qv {
class Clipboard;
}

namespace qv::ui {

class LongTextEdit : public QPlainTextEdit
{
public:
    // Longer lines are held in pieces of about this many characters.
    static constexpr qsizetype pieceLength = 2000;

    explicit LongTextEdit(QWidget *parent = nullptr);

    // Where Ctrl+V and the menu's Paste read from: the clipboard the screen was
    // given, which outlives the editor. Without one nothing is pasted.
    void setClipboard(const Clipboard *clipboard) { m_clipboard = clipboard; }

    void setText(const QString &text);
    // As setText, but a text longer than a big paste goes in as a big paste does, over
    // several turns of the event loop (textChanged() once it is in), and the view then
    // shows its start.
    void setTextInSlices(const QString &text);
    // Texts longer than this go in over several turns in setTextInSlices.
    void setSliceThreshold(qsizetype characters) { m_sliceThreshold = characters; }
    // The text without the breaks between pieces.
    QString text() const;
    // The text between two positions of the document, without those breaks.
    QString textBetween(int from, int to) const;
    // Puts `text` in place of the selection, as a paste does.
    void pasteText(const QString &text);
    // The caret to the end of the text, scrolled into view (once the view has its width).
    void moveCaretToEnd();
    // Whether a big paste is still going in; textChanged() comes once it has.
    bool isPasting() const { return !m_pasteText.isNull(); }

    // A read-only view grows with its text up to this many lines, then scrolls (0: no growth).
    void setGrowLines(int lines);
    // Read-only, selectable by mouse and keyboard, frameless on its parent's background,
    // growing up to `growLines` lines.
    void makeReadOnlyView(int growLines);
    // The height of the text's first lines, measured no farther than `cap`, with the frame.
    int contentHeight(int cap) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Walks the pieces of a text's lines in order.
    struct PieceCursor
    {
        qsizetype lineStart = 0;
        qsizetype lineEnd = -1;
        qsizetype from = 0;
        int lineState = -1;
        qsizetype nextLineFeed = -1;
        qsizetype nextReturn = -1;
        qsizetype nextParagraphSeparator = -1;
        bool finished = false;
        // The next piece of `text` and the mark of the paragraph it starts;
        // false when none is left.
        bool next(QStringView text, QStringView *piece, int *state);
    };

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void insertInPieces(const QString &text);
    // Ctrl+V: the clipboard's text, read for at most a second.
    void pasteFromClipboard();
    void startSlicedPaste(const QString &text, bool wholeText = false);
    void pasteNextSlices();
    void scheduleNextSlices();
    void endSlicedPaste();
    // The document position of a character of text().
    int documentPosition(qsizetype index) const;
    int grownHeight() const;
    // Sets a paragraph's mark, which changes how text() reads it back.
    void setMark(QTextBlock block, int state);
    void holdPieces(bool pieces);
    void noteSelectionStart();

    int m_growLines = 0;
    qsizetype m_sliceThreshold;
    mutable std::optional<QString> m_text;
    bool m_hasWidth = false;
    bool m_caretToEndOnWidth = false;
    // The paragraph where the current selection starts, and its mark.
    int m_selectionBlock = -1;
    int m_selectionBlockState = -1;

    // A big paste under way: its text, how far it got and where it goes on.
    QString m_pasteText;
    const Clipboard *m_clipboard = nullptr;
    PieceCursor m_pastePieces;
    QTextCursor m_pasteCursor;
    bool m_pasteStarted = false;
    bool m_pasteMarked = false;
    // Given by setTextInSlices, not pasted; and whether the editor was read-only before.
    bool m_pasteIsWholeText = false;
    bool m_readOnlyBeforePaste = false;
    quint64 m_pasteGeneration = 0;
};

} // namespace qv::ui
