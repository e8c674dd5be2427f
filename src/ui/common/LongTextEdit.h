#pragma once

// A plain-text editor (or read-only view) that stays responsive with megabyte
// texts. QPlainTextEdit lays out a whole paragraph on every change of it, so a
// single 1 MB line costs seconds per key; here a line longer than a bound is
// held as several paragraphs that read back as the one line they were. The
// text as given, typed or pasted is what text() returns and what a copy holds.

#include <QPlainTextEdit>

namespace qv::ui {

class LongTextEdit : public QPlainTextEdit
{
public:
    // Longer lines are held in pieces of about this many characters.
    static constexpr qsizetype pieceLength = 2000;

    explicit LongTextEdit(QWidget *parent = nullptr);

    void setText(const QString &text);
    // The text without the breaks between pieces.
    QString text() const;
    // The text between two positions of the document, without those breaks.
    QString textBetween(int from, int to) const;

    // A read-only view grows with its text up to this many lines, then scrolls (0: no growth).
    void setGrowLines(int lines);
    // Read-only, selectable by mouse and keyboard, frameless on its parent's background,
    // growing up to `growLines` lines.
    void makeReadOnlyView(int growLines);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void insertInPieces(const QString &text);
    // The document position of a character of text().
    int documentPosition(qsizetype index) const;
    int grownHeight() const;
    void holdPieces(bool pieces);

    int m_growLines = 0;
    // The paragraph where the current selection starts, and its mark.
    int m_selectionBlock = -1;
    int m_selectionBlockState = -1;
};

} // namespace qv::ui
