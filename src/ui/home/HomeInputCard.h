#pragma once

#include "model/RunRecords.h"
#include "ui/common/Widgets.h"

#include <QList>
#include "ui/common/LongTextEdit.h"

#include <QCoro/QCoroTask>
#include <QPlainTextEdit>
#include <QUrl>

class QLabel;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class CapsuleButton;

// The canvas editor: Tab moves the focus, Ctrl+Return asks to run, and drops
// of file URLs become attachments (a web link is taken and ignored; text alone is refused).
class QuickInputEditor final : public LongTextEdit
{
    Q_OBJECT
public:
    explicit QuickInputEditor(QWidget *parent = nullptr);

Q_SIGNALS:
    void runRequested();
    // Ctrl+V or Shift+Insert: the card decides between text and attachments.
    void pasteRequested();
    // The local files of an accepted drop, first of each path, in drop order.
    void filesDropped(const QList<QUrl> &urls);
    void dropHoverChanged(bool hovering);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// The input card: header ("Input", "Clear", "Paste + Run"/"Paste"), the hint,
// the editor bound to quickInput, the attachment chips and the notice.
class HomeInputCard final : public Card
{
    Q_OBJECT
public:
    explicit HomeInputCard(AppViewModel &viewModel, QWidget *parent = nullptr);

    QuickInputEditor *editor() const { return m_editor; }
    // Stroke and glow while a drag hovers over the card or anywhere on the page.
    void setDropTargeted(bool targeted);
    bool isDropTargeted() const { return m_dropTargeted; }

    // The file-lines rule: the files a typed or pasted change names, or empty
    // when the change stays text (too small a change, or a line that names no file).
    static QList<QUrl> fileURLsForChange(const QString &previous, const QString &current);
    // Every non-blank line names an existing file (not a folder); else empty.
    static QList<QUrl> fileURLsFromPastedText(const QString &text);
    static std::optional<QUrl> fileURLFromLine(const QString &line);
    static qsizetype graphemeCount(const QString &text);

Q_SIGNALS:
    void runRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void sync();
    void syncAttachments();
    void applyTheme();
    void quickInputChanged();
    QCoro::Task<void> pasteAtCaret();

    AppViewModel &m_viewModel;
    QuickInputEditor *m_editor = nullptr;
    CapsuleButton *m_clear = nullptr;
    CapsuleButton *m_paste = nullptr;
    QWidget *m_attachments = nullptr;
    HScrollRow *m_chipRow = nullptr;
    QLabel *m_notice = nullptr;
    QList<InputAttachment> m_shownAttachments;
    QString m_lastInput;
    bool m_dropTargeted = false;
};

} // namespace qv::ui
