#pragma once

#include "model/RunRecords.h"
#include "ui/common/Widgets.h"
#include "ui/home/QuickInputEditor.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

class QLabel;

namespace qv {
class AppViewModel;
}

namespace qv::ui {

class CapsuleButton;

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

Q_SIGNALS:
    void runRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The card's own buttons and the editor's requests.
    void connectControls();
    void sync();
    void syncAttachments();
    void replaceChips(const QList<InputAttachment> &attachments);
    // The chips of m_shownAttachments from `from` on, at most a batch.
    QList<QWidget *> makeChips(qsizetype from);
    void orderChips(const QList<QWidget *> &chips, bool first);
    // The next batches, a turn each.
    void addChipsFrom(qsizetype from);
    static constexpr qsizetype kChipBatch = 25;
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
    quint64 m_chipGeneration = 0;
    // The last chip's remove button so far: the next batch's chips follow it in Tab order.
    QPointer<QWidget> m_lastChipStop;
    QString m_lastInput;
    bool m_dropTargeted = false;
};

} // namespace qv::ui
