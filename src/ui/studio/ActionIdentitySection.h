#pragma once

#include "ui/studio/StudioSection.h"

#include <QList>

class QLineEdit;

namespace qv::ui {

class ChoiceGroup;
class StudioColorRow;
class SymbolPickerButton;
class SymbolView;

// The action's name, symbol and colour, with a preview of its icon.
class ActionIdentitySection final : public StudioSection
{
    Q_OBJECT
public:
    explicit ActionIdentitySection(QWidget *parent = nullptr);

    using QWidget::show;
    void show(const AIAction &draft);
    // The sheet opens with the name ready for typing.
    void focusName();

private:
    QWidget *buildColorRow();

    SymbolView *m_preview = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLineEdit *m_symbolField = nullptr;
    SymbolPickerButton *m_symbolPicker = nullptr;
    QList<StudioColorRow *> m_colorRows;
    ChoiceGroup *m_colorGroup = nullptr;
};

} // namespace qv::ui
