#include "ui/common/LongTextEdit.h"

#include "ui/common/EditMenus.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

namespace qv::ui {

namespace {

// A paragraph's mark says what ends the line before it: nothing (it
// continues that line as a piece of it), "\r", "\r\n" or U+2029; unmarked
// paragraphs follow a "\n". Qt turns all of these into paragraph breaks.
constexpr int kPieceState = 0x5051;
constexpr int kAfterCR = 0x5052;
constexpr int kAfterCRLF = 0x5053;
constexpr int kAfterParagraphSeparator = 0x5054;
// Pastes longer than this go in a slice at a time, each turn of the event
// loop inserting for about kSliceTime: Qt's cost is per paragraph, and 10 MB
// of short lines is over a hundred thousand of them.
constexpr qsizetype kSlicedPaste = 256 * 1024;
constexpr qsizetype kSliceLength = 8 * 1024;
constexpr qint64 kSliceTime = 8;

// Where a piece of `line` starting at `from` ends: after a space near the
// bound when there is one, never inside a surrogate pair.
qsizetype pieceEnd(QStringView line, qsizetype from)
{
    qsizetype end = from + LongTextEdit::pieceLength;
    if (end >= line.size())
        return line.size();
    for (qsizetype i = end; i > end - 200; --i) {
        if (line[i - 1] == QLatin1Char(' '))
            return i;
    }
    if (line[end - 1].isHighSurrogate())
        --end;
    return end;
}

bool isBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator; }

// The text a paragraph's mark stands for before it.
QStringView breakBefore(int state)
{
    switch (state) {
    case kPieceState:
        return {};
    case kAfterCR:
        return u"\r";
    case kAfterCRLF:
        return u"\r\n";
    case kAfterParagraphSeparator:
        return u"\u2029";
    default:
        return u"\n";
    }
}

// The mark for the break at `at`, and its length.
int breakState(QStringView text, qsizetype at, qsizetype *length)
{
    *length = 1;
    if (text[at] == QChar::ParagraphSeparator)
        return kAfterParagraphSeparator;
    if (text[at] == QLatin1Char('\n'))
        return -1;
    if (at + 1 < text.size() && text[at + 1] == QLatin1Char('\n')) {
        *length = 2;
        return kAfterCRLF;
    }
    return kAfterCR;
}

} // namespace

bool LongTextEdit::PieceCursor::next(QStringView text, QStringView *piece, int *state)
{
    if (finished)
        return false;
    if (lineEnd < 0) {
        // Each kind of break is searched for once past where it was last
        // found: a 10 MB line is not walked again for every piece.
        const auto next = [&](QChar c, qsizetype *found) {
            if (*found < lineStart) {
                *found = text.indexOf(c, lineStart);
                if (*found < 0)
                    *found = text.size();
            }
            return *found;
        };
        lineEnd = std::min({ next(QLatin1Char('\n'), &nextLineFeed), next(QLatin1Char('\r'), &nextReturn),
            next(QChar::ParagraphSeparator, &nextParagraphSeparator) });
    }
    const QStringView line = text.sliced(lineStart, lineEnd - lineStart);
    const qsizetype to = pieceEnd(line, from);
    *piece = line.sliced(from, to - from);
    *state = from > 0 ? kPieceState : lineState;
    from = to;
    if (from >= line.size()) {
        if (lineEnd >= text.size()) {
            finished = true;
        } else {
            qsizetype length = 1;
            lineState = breakState(text, lineEnd, &length);
            lineStart = lineEnd + length;
            lineEnd = -1;
            from = 0;
        }
    }
    return true;
}

namespace {

// Calls `take(piece, state)` for every piece of every line of `text` in
// order, with the mark of the paragraph it starts; an empty line is one empty
// piece. Every piece but the first starts a paragraph of its own.
template <typename Take> void forEachPiece(QStringView text, Take take)
{
    LongTextEdit::PieceCursor pieces;
    QStringView piece;
    int state = -1;
    while (pieces.next(text, &piece, &state))
        take(piece, state);
}

// Lines longer than a piece, or breaks other than "\n": both need marks.
bool needsMarks(QStringView text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n')) {
            if (i - start > LongTextEdit::pieceLength)
                return true;
            start = i + 1;
        } else if (isBreak(text[i])) {
            return true;
        }
    }
    return text.size() - start > LongTextEdit::pieceLength;
}

} // namespace

LongTextEdit::LongTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_sliceThreshold(kSlicedPaste)
{
    // A removed selection merges its first paragraph with its last, and the merged one keeps
    // the last one's mark: whatever removes it (a key, the context menu, cut()), the first
    // paragraph's mark is put back, as it stood when the selection was made.
    connect(this, &QPlainTextEdit::selectionChanged, this, &LongTextEdit::noteSelectionStart);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &LongTextEdit::noteSelectionStart);
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int) {
        m_text.reset();
        if (removed == 0)
            return;
        QTextBlock block = document()->findBlock(position);
        if (block.blockNumber() == m_selectionBlock && block.userState() != m_selectionBlockState)
            setMark(block, m_selectionBlockState);
    });
}

void LongTextEdit::noteSelectionStart()
{
    const QTextBlock block = document()->findBlock(textCursor().selectionStart());
    m_selectionBlock = block.blockNumber();
    m_selectionBlockState = block.userState();
}

void LongTextEdit::holdPieces(bool pieces)
{
    // Undo brings paragraphs back without their marks, so the breaks between pieces would come
    // back as line breaks of the text; a text held in pieces has no undo.
    if (!isReadOnly())
        setUndoRedoEnabled(!pieces);
}

void LongTextEdit::makeReadOnlyView(int growLines)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Shown inside its own card: no second frame inside it.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 0px; }"));
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Nobody undoes in a view; the stack would only keep what a sliced fill inserted.
    setUndoRedoEnabled(false);
    setGrowLines(growLines);
}

void LongTextEdit::setText(const QString &text)
{
    // A new text replaces a paste still going in.
    if (isPasting()) {
        m_pasteText = QString();
        m_pasteCursor = QTextCursor();
        blockSignals(false);
        setReadOnly(m_readOnlyBeforePaste);
        viewport()->unsetCursor();
    }
    // The same text keeps its selection and scroll position.
    if (text.size() == document()->characterCount() - 1 && text == this->text())
        return;
    m_caretToEndOnWidth = false;
    const bool marks = needsMarks(text);
    holdPieces(marks);
    if (!marks) {
        setPlainText(text);
    } else {
        // One paragraph per piece, marked once the document holds them.
        QString shown;
        shown.reserve(text.size() + text.size() / pieceLength + 1);
        std::vector<int> states;
        forEachPiece(text, [&](QStringView piece, int state) {
            if (!states.empty())
                shown += QLatin1Char('\n');
            shown += piece;
            states.push_back(state);
        });
        setPlainText(shown);
        size_t i = 0;
        for (QTextBlock block = document()->begin(); block.isValid() && i < states.size(); block = block.next(), ++i) {
            if (i > 0 && states[i] != -1)
                setMark(block, states[i]);
        }
    }
    updateGeometry();
}

void LongTextEdit::setTextInSlices(const QString &text)
{
    if (text.size() <= m_sliceThreshold) {
        setText(text);
        return;
    }
    if (!isPasting() && text.size() == document()->characterCount() - 1 && text == this->text())
        return;
    setText(QString());
    startSlicedPaste(text, true);
}

QString LongTextEdit::text() const
{
    // Kept until the next edit: views compare it with their model's text on every sync.
    if (!m_text)
        m_text = textBetween(0, document()->characterCount() - 1);
    return *m_text;
}

void LongTextEdit::setMark(QTextBlock block, int state)
{
    block.setUserState(state);
    m_text.reset();
}

QString LongTextEdit::textBetween(int from, int to) const
{
    QString out;
    if (to <= from)
        return out;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int blockStart = block.position();
        if (blockStart > from)
            out += breakBefore(block.userState());
        const int begin = qMax(from, blockStart) - blockStart;
        const int end = qMin(to, blockStart + block.length() - 1) - blockStart;
        if (end > begin)
            out += QStringView(block.text()).sliced(begin, end - begin);
    }
    return out;
}

void LongTextEdit::setGrowLines(int lines)
{
    m_growLines = lines;
    updateGeometry();
}

void LongTextEdit::moveCaretToEnd()
{
    // Scrolling to the end lays out the last paragraphs; before the view has its width
    // that would be unwrapped, each shaped whole, so it waits for the width.
    if (m_hasWidth)
        moveCursor(QTextCursor::End);
    else
        m_caretToEndOnWidth = true;
}

int LongTextEdit::grownHeight() const { return contentHeight(m_growLines * fontMetrics().lineSpacing()); }

int LongTextEdit::contentHeight(int cap) const
{
    const int frame = 2 * frameWidth() + int(2 * document()->documentMargin()) + contentsMargins().top()
        + contentsMargins().bottom();
    const int lineSpacing = fontMetrics().lineSpacing();
    // Until the view has had its width (its first resize), Qt lays paragraphs out unwrapped: a line each, but
    // shaped whole. Counting them gives that height without shaping megabytes.
    if (!m_hasWidth)
        return qMin(qMin(document()->blockCount(), cap / qMax(lineSpacing, 1) + 1) * lineSpacing, cap) + frame;
    // Only the first paragraphs are measured: no more than the cap needs.
    qreal height = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && height < cap; block = block.next())
        height += blockBoundingRect(block).height();
    return qMin(qCeil(height), cap) + frame;
}

QSize LongTextEdit::sizeHint() const
{
    QSize hint = QPlainTextEdit::sizeHint();
    if (m_growLines > 0)
        hint.setHeight(grownHeight());
    return hint;
}

QSize LongTextEdit::minimumSizeHint() const
{
    QSize hint = QPlainTextEdit::minimumSizeHint();
    if (m_growLines > 0)
        hint.setHeight(grownHeight());
    return hint;
}

void LongTextEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    m_hasWidth = true;
    if (m_caretToEndOnWidth) {
        m_caretToEndOnWidth = false;
        moveCursor(QTextCursor::End);
    }
    if (m_growLines > 0 && event->oldSize().width() != event->size().width())
        updateGeometry();
}

void LongTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        event->accept();
        pasteFromClipboard();
        return;
    }
    // An edit never moves the start of the paragraph it starts in, but a merge
    // of two paragraphs keeps the second one's mark: the first one's is put back.
    const QTextCursor before = textCursor();
    const int start = qMin(before.selectionStart(), before.position());
    QTextBlock first = document()->findBlock(start);
    if (!before.hasSelection() && event->key() == Qt::Key_Backspace && start == first.position()
        && first.previous().isValid())
        first = first.previous();
    const int number = first.blockNumber();
    const int state = first.userState();
    QPlainTextEdit::keyPressEvent(event);
    QTextBlock after = document()->findBlockByNumber(number);
    if (after.isValid() && after.userState() != state)
        setMark(after, state);
}

QMimeData *LongTextEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void LongTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    pasteText(source->text());
}

void LongTextEdit::pasteText(const QString &text)
{
    if (isReadOnly())
        return;
    if (text.size() > kSlicedPaste) {
        startSlicedPaste(text);
        return;
    }
    if (!needsMarks(text)) {
        insertPlainText(text);
        return;
    }
    insertInPieces(text);
    ensureCursorVisible();
}

void LongTextEdit::pasteFromClipboard()
{
    if (!m_clipboard)
        return;
    // Qt's own paste would wait on another program's clipboard for seconds.
    readClipboardTextThen(*m_clipboard, this, [this](const QString &text) {
        if (!text.isEmpty())
            pasteText(text);
    });
}

void LongTextEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // Qt's menu for an editable text asks the clipboard at once whether Paste applies.
    if (isReadOnly()) {
        QPlainTextEdit::contextMenuEvent(event);
        return;
    }
    popUpEditMenu(this, event->globalPos(), [this] { pasteFromClipboard(); });
    event->accept();
}

void LongTextEdit::startSlicedPaste(const QString &text, bool wholeText)
{
    m_pasteText = text;
    m_pastePieces = PieceCursor {};
    m_pasteCursor = textCursor();
    m_pasteStarted = false;
    m_pasteMarked = false;
    m_pasteIsWholeText = wholeText;
    m_readOnlyBeforePaste = isReadOnly();
    // Typing into the half-pasted text or telling others about it mid-way
    // would both see a text that was never there.
    setReadOnly(true);
    viewport()->setCursor(Qt::BusyCursor);
    blockSignals(true);
    // A whole text is set while its view is being shown: its first slice waits for the next turn.
    ++m_pasteGeneration;
    if (wholeText)
        scheduleNextSlices();
    else
        pasteNextSlices();
}

void LongTextEdit::scheduleNextSlices()
{
    // Only the latest paste goes on: one replaced before its turn came has no turns left.
    QTimer::singleShot(0, this, [this, generation = m_pasteGeneration] {
        if (generation == m_pasteGeneration)
            pasteNextSlices();
    });
}

void LongTextEdit::pasteNextSlices()
{
    if (m_pasteText.isNull())
        return;
    QElapsedTimer spent;
    spent.start();
    QString slice;
    std::vector<int> states;
    QStringView piece;
    int state = -1;
    while (!m_pastePieces.finished && spent.elapsed() < kSliceTime) {
        slice.clear();
        states.clear();
        while (slice.size() < kSliceLength && m_pastePieces.next(m_pasteText, &piece, &state)) {
            if (m_pasteStarted || !states.empty())
                slice += QLatin1Char('\n');
            slice += piece;
            states.push_back(state);
        }
        // Marks don't survive undo: the first one ends it (holdPieces).
        if (!m_pasteMarked && std::any_of(states.begin() + (m_pasteStarted ? 0 : 1), states.end(), [](int mark) {
                return mark != -1;
            })) {
            m_pasteMarked = true;
            holdPieces(true);
        }
        // One undo step for the whole paste.
        if (m_pasteStarted) {
            m_pasteCursor.joinPreviousEditBlock();
        } else {
            m_pasteCursor.beginEditBlock();
            m_pasteCursor.removeSelectedText();
        }
        QTextBlock block = m_pasteCursor.block();
        const bool intoFirst = !m_pasteStarted;
        m_pasteCursor.insertText(slice);
        m_pasteStarted = true;
        // Each piece after the first of the paste starts a paragraph, marked.
        size_t i = intoFirst ? 1 : 0;
        for (block = block.next(); block.isValid() && i < states.size(); block = block.next(), ++i)
            setMark(block, states[i]);
        m_pasteCursor.endEditBlock();
    }
    if (m_pastePieces.finished) {
        endSlicedPaste();
        return;
    }
    scheduleNextSlices();
}

void LongTextEdit::endSlicedPaste()
{
    const QTextCursor end = m_pasteCursor;
    m_pasteText = QString();
    m_pasteCursor = QTextCursor();
    blockSignals(false);
    setReadOnly(m_readOnlyBeforePaste);
    viewport()->unsetCursor();
    if (m_pasteIsWholeText) {
        moveCursor(QTextCursor::Start);
    } else {
        setTextCursor(end);
        ensureCursorVisible();
    }
    noteSelectionStart();
    updateGeometry();
    Q_EMIT textChanged();
}

int LongTextEdit::documentPosition(qsizetype index) const
{
    qsizetype offset = 0; // where the block starts in text()
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const qsizetype length = block.length() - 1;
        if (index <= offset + length)
            return block.position() + int(index - offset);
        const QTextBlock next = block.next();
        offset += length + (next.isValid() ? breakBefore(next.userState()).size() : 0);
    }
    return document()->characterCount() - 1;
}

void LongTextEdit::insertInPieces(const QString &text)
{
    holdPieces(true);
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    bool first = true;
    forEachPiece(text, [&](QStringView piece, int state) {
        if (!first) {
            cursor.insertBlock();
            setMark(cursor.block(), state);
        }
        first = false;
        if (!piece.isEmpty())
            cursor.insertText(piece.toString());
    });
    cursor.endEditBlock();
    setTextCursor(cursor);
}

} // namespace qv::ui
