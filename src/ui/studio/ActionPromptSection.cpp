/*
 * Edits an action's system prompt as free text, with a row of buttons that put variables into it.
 * Typing and button clicks both hand their change to editDraft, and the resulting text comes back
 * in through show. Because show rewrites the editor only when its text differs from the draft, the
 * echo of the user's own typing leaves the caret where it is.
 */
#include "ui/studio/ActionPromptSection.h"

#include "ui/common/LongTextEdit.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/studio/StudioRules.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// The storage-style name of a token as an objectName suffix.
QString tokenSuffix(const QString &token)
{
    // Strips every brace wherever it stands, so a token spelt {abc} gives the button name
    // studioVariable_abc.
    QString suffix = token;
    suffix.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return suffix;
}

} // namespace

ActionPromptSection::ActionPromptSection(const Clipboard &clipboard, QWidget *parent)
    : StudioSection(QStringLiteral("studioPromptSection"), QStringLiteral("System Prompt"), parent)
{
    // Holds a megabyte line in pieces, so a huge template stays editable.
    m_promptEditor = new LongTextEdit(this);
    m_promptEditor->setClipboard(&clipboard);
    m_promptEditor->setObjectName(QStringLiteral("studioPrompt"));
    m_promptEditor->setAccessibleName(QStringLiteral("System Prompt"));
    m_promptEditor->setFont(Theme::monospaceFont(Theme::type().body));
    m_promptEditor->setMinimumHeight(180);
    // Tab moves on, so the keyboard can leave the editor.
    m_promptEditor->setTabChangesFocus(true);
    connect(m_promptEditor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_promptEditor->text();
        // QPlainTextEdit also reports textChanged when only the formatting changes; text that
        // still equals the draft's is no edit and stops here.
        if (text == draft().systemPrompt)
            return;
        editDraft([&](AIAction &changed) { changed.systemPrompt = text; });
    });
    contentLayout()->addWidget(m_promptEditor);
    contentLayout()->addLayout(buildVariableRow());
}

QLayout *ActionPromptSection::buildVariableRow()
{
    auto *variables = new QHBoxLayout;
    setLayoutMetrics(variables, 0, 8);
    variables->addWidget(
        plainLabel(QStringLiteral("Variables"), this, Theme::font(Theme::type().callout), "secondary"));
    for (const QString &token : studio::variableTokens()) {
        QPushButton *button = makeButton(token, nullptr, this);
        button->setObjectName(QStringLiteral("studioVariable_") + tokenSuffix(token));
        button->setFont(Theme::monospaceFont(Theme::type().footnote));
        // The token goes into the draft's prompt, not into the editor: it appears when show
        // receives the new draft, which also moves the caret to the end. The lambda copies the
        // token because it outlives the loop.
        connect(button, &QPushButton::clicked, this, [this, token] {
            editDraft(
                [&](AIAction &changed) { changed.systemPrompt = studio::insertToken(changed.systemPrompt, token); });
        });
        variables->addWidget(button);
    }
    variables->addStretch(1);
    return variables;
}

void ActionPromptSection::show(const AIAction &draft)
{
    setDraft(draft);
    if (m_promptEditor->text() != draft.systemPrompt) {
        // Without the blocker, text that is merely being shown would run through the textChanged
        // handler like typing.
        const QSignalBlocker blocker(m_promptEditor);
        m_promptEditor->setText(draft.systemPrompt);
        m_promptEditor->moveCaretToEnd();
    }
}

void ActionPromptSection::applyTheme()
{
    StudioSection::applyTheme();
    const ThemeColors &c = Theme::instance().colors();
    // The selectors rely on the object name set in the constructor; if the two differ, the border
    // and its focus colour no longer apply.
    m_promptEditor->setStyleSheet(QStringLiteral("QPlainTextEdit#studioPrompt { border: 1px solid %1;"
                                                 " border-radius: 10px; padding: 8px; }"
                                                 "QPlainTextEdit#studioPrompt:focus { border: 1px solid %2; }")
                                      .arg(withAlpha(c.secondaryText, 0.2).name(QColor::HexArgb), c.accent.name()));
}

} // namespace qv::ui
