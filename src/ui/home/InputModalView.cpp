/*
 * Shows a text editor with Run and Cancel buttons and keeps it in step with the view model, which
 * holds the text. Typing pushes the editor's text out, and the view model's change signal pulls
 * its text in through sync(). Both directions compare first, so an edit does not echo back and
 * forth. Run and Cancel only call the view model; nothing here hides the widget itself.
 */
#include "ui/home/InputModalView.h"

#include "run/AppViewModel.h"
#include "ui/common/Keys.h"
#include "ui/common/Sheet.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::ui {

InputModalView::InputModalView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("inputModal"));
    setMinimumSize(560, 360);
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 20, 16);
    QPushButton *cancel = addSheetHeader(layout, QStringLiteral("Cancel"), QStringLiteral("inputModalCancel"),
        QStringLiteral("Input Required"), QStringLiteral("Paste or type what you want to send."))
                              ->closeButton();

    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("inputModalEditor"));
    m_editor->setAccessibleName(QStringLiteral("Input"));
    m_editor->setMinimumHeight(180);
    m_editor->setFont(Theme::font(Theme::type().body));
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border-radius: 10px; padding: 8px; }"));
    layout->addWidget(m_editor, 1);

    auto *row = new QHBoxLayout;
    setLayoutMetrics(row, 0, 8);
    row->addStretch(1);
    m_run = makeButton(QStringLiteral("Run"), "primary", this);
    m_run->setObjectName(QStringLiteral("inputModalRun"));
    m_run->setDefault(true);
    row->addWidget(m_run);
    layout->addLayout(row);

    connect(cancel, &QPushButton::clicked, this, &InputModalView::cancel);
    connect(m_run, &QPushButton::clicked, this, [this] { m_viewModel.submitInputModal(); });
    // The editor takes Return for new lines; Ctrl+Return runs from inside it.
    m_editor->installEventFilter(this);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->toPlainText();
        if (text != m_viewModel.inputModalText())
            m_viewModel.setInputModalText(text);
    });
    connect(&m_viewModel, &AppViewModel::inputModalTextChanged, this, &InputModalView::sync);
    // The signal reports only later changes, so text the view model already holds is fetched once
    // here.
    sync();
}

bool InputModalView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isReturnKey(key->key()) && (key->modifiers() & Qt::ControlModifier)) {
            m_viewModel.submitInputModal();
            // Returning true stops the event here, so the editor does not handle the same key
            // press as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InputModalView::sync()
{
    const QString text = m_viewModel.inputModalText();
    // setPlainText() resets the cursor and the undo history, so text that already matches is left
    // alone; this is the usual case while the user types.
    if (m_editor->toPlainText() == text)
        return;
    // Without the blocker, setPlainText() would emit textChanged and run the typing handler for
    // text that came from the view model.
    const QSignalBlocker blocker(m_editor);
    m_editor->setPlainText(text);
}

void InputModalView::cancel()
{
    // The pending action is cleared first, so the modal is not marked as closed with an action
    // still waiting.
    m_viewModel.setPendingActionForInput(std::nullopt);
    m_viewModel.setInputModalPresented(false);
}

bool InputModalView::modalInputFocused() const { return m_editor->hasFocus(); }

void InputModalView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    focusEditorSoon();
}

void InputModalView::focusEditorSoon()
{
    // The editor is the timer's context object, so Qt drops the call if the editor is destroyed
    // within the 200 ms.
    QTimer::singleShot(200, m_editor, [editor = QPointer<QPlainTextEdit>(m_editor)] {
        if (editor)
            editor->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace qv::ui
