#include "ui/common/LongTextEdit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qv::ui {

namespace {

// Marks a paragraph that continues the line of the one before it.
constexpr int kPieceState = 0x5051;
// Pastes longer than this replace the whole text in one go.
constexpr qsizetype kLargePaste = 256 * 1024;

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

// Calls `take(piece, continuesLine)` for every piece of every line of `text`
// in order; an empty line is one empty piece. Every piece but the first starts
// a paragraph of its own.
template<typename Take>
void forEachPiece(QStringView text, Take take)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.sliced(start, end - start);
        qsizetype from = 0;
        do {
            const qsizetype to = pieceEnd(line, from);
            take(line.sliced(from, to - from), from > 0);
            from = to;
        } while (from < line.size());
        start = end + 1;
    }
}

bool hasLongLine(QStringView text)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        if (end - start > LongTextEdit::pieceLength)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

LongTextEdit::LongTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // A removed selection merges its first paragraph with its last, and the merged one keeps
    // the last one's mark: whatever removes it (a key, the context menu, cut()), the first
    // paragraph's mark is put back, as it stood when the selection was made.
    const auto noteSelectionStart = [this] {
        const QTextBlock block = document()->findBlock(textCursor().selectionStart());
        m_selectionBlock = block.blockNumber();
        m_selectionBlockState = block.userState();
    };
    connect(this, &QPlainTextEdit::selectionChanged, this, noteSelectionStart);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, noteSelectionStart);
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int) {
        if (removed == 0)
            return;
        QTextBlock block = document()->findBlock(position);
        if (block.blockNumber() == m_selectionBlock && block.userState() != m_selectionBlockState)
            block.setUserState(m_selectionBlockState);
    });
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
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setGrowLines(growLines);
}

void LongTextEdit::setText(const QString &text)
{
    // The same text keeps its selection and scroll position.
    if (text.size() == document()->characterCount() - 1 && text == this->text())
        return;
    holdPieces(hasLongLine(text));
    if (!hasLongLine(text)) {
        setPlainText(text);
    } else {
        // One paragraph per piece, marked once the document holds them.
        QString shown;
        shown.reserve(text.size() + text.size() / pieceLength + 1);
        std::vector<bool> continues;
        forEachPiece(text, [&](QStringView piece, bool continuesLine) {
            if (!continues.empty())
                shown += QLatin1Char('\n');
            shown += piece;
            continues.push_back(continuesLine);
        });
        setPlainText(shown);
        size_t i = 0;
        for (QTextBlock block = document()->begin(); block.isValid() && i < continues.size();
             block = block.next(), ++i) {
            if (continues[i])
                block.setUserState(kPieceState);
        }
    }
    updateGeometry();
}

QString LongTextEdit::text() const
{
    return textBetween(0, document()->characterCount() - 1);
}

QString LongTextEdit::textBetween(int from, int to) const
{
    QString out;
    if (to <= from)
        return out;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int blockStart = block.position();
        if (blockStart > from && block.userState() != kPieceState)
            out += QLatin1Char('\n');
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

int LongTextEdit::grownHeight() const
{
    const int frame = 2 * frameWidth() + int(2 * document()->documentMargin()) + contentsMargins().top()
        + contentsMargins().bottom();
    const int cap = m_growLines * fontMetrics().lineSpacing();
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
    if (m_growLines > 0 && event->oldSize().width() != event->size().width())
        updateGeometry();
}

void LongTextEdit::keyPressEvent(QKeyEvent *event)
{
    // An edit never moves the start of the paragraph it starts in, but a merge
    // of two paragraphs keeps the second one's mark: the first one's is put back.
    const QTextCursor before = textCursor();
    const int start = qMin(before.selectionStart(), before.position());
    QTextBlock first = document()->findBlock(start);
    if (!before.hasSelection() && event->key() == Qt::Key_Backspace && start == first.position() && first.previous().isValid())
        first = first.previous();
    const int number = first.blockNumber();
    const int state = first.userState();
    QPlainTextEdit::keyPressEvent(event);
    QTextBlock after = document()->findBlockByNumber(number);
    if (after.isValid() && after.userState() != state)
        after.setUserState(state);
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
    if (isReadOnly() || !source || !source->hasText())
        return;
    const QString text = source->text();
    // Inserting many paragraphs one by one into a shown editor costs far more
    // than setting the whole text anew; a huge paste does that instead.
    if (text.size() > kLargePaste) {
        const QTextCursor cursor = textCursor();
        const int end = document()->characterCount() - 1;
        const QString before = textBetween(0, cursor.selectionStart());
        const QString after = textBetween(cursor.selectionEnd(), end);
        setText(before + text + after);
        QTextCursor moved(document());
        moved.setPosition(documentPosition(before.size() + text.size()));
        setTextCursor(moved);
        ensureCursorVisible();
        return;
    }
    if (!hasLongLine(text)) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    insertInPieces(text);
    ensureCursorVisible();
}

int LongTextEdit::documentPosition(qsizetype index) const
{
    qsizetype offset = 0; // where the block starts in text()
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const qsizetype length = block.length() - 1;
        if (index <= offset + length)
            return block.position() + int(index - offset);
        const QTextBlock next = block.next();
        offset += length + (next.isValid() && next.userState() == kPieceState ? 0 : 1);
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
    forEachPiece(text, [&](QStringView piece, bool continuesLine) {
        if (!first) {
            cursor.insertBlock();
            cursor.block().setUserState(continuesLine ? kPieceState : -1);
        }
        first = false;
        if (!piece.isEmpty())
            cursor.insertText(piece.toString());
    });
    cursor.endEditBlock();
    setTextCursor(cursor);
}

} // namespace qv::ui
