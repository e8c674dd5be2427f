#pragma once

#include "ui/studio/StudioSection.h"

namespace qv {
class Clipboard;
}

namespace qv::ui {

class LongTextEdit;

// The system prompt and the buttons that append a variable to it.
class ActionPromptSection final : public StudioSection
{
    Q_OBJECT
public:
    // Pastes into the prompt read `clipboard`, which outlives the section.
    explicit ActionPromptSection(const Clipboard &clipboard, QWidget *parent = nullptr);

    using QWidget::show;
    void show(const AIAction &draft);
    void applyTheme() override;

private:
    QLayout *buildVariableRow();

    LongTextEdit *m_promptEditor = nullptr;
};

} // namespace qv::ui
