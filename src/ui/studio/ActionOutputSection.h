#pragma once

#include "ui/studio/StudioSection.h"

#include <QList>

class QComboBox;
class QLabel;
class QPushButton;

namespace qv::ui {

class ChoiceGroup;

// The output format, as a segmented control, and the destination picker.
class ActionOutputSection final : public StudioSection
{
    Q_OBJECT
public:
    explicit ActionOutputSection(QWidget *parent = nullptr);

    using QWidget::show;
    void show(const AIAction &draft);
    void applyTheme() override;
    // The section's last control in keyboard order.
    QWidget *destinationPicker() const;

private:
    QLayout *buildFormatRow();
    QLayout *buildDestinationRow();
    void showFormats(const AIAction &draft);

    QWidget *m_formatGroup = nullptr;
    QList<QPushButton *> m_formatButtons;
    ChoiceGroup *m_formatChoice = nullptr;
    QLabel *m_providerFormatCaption = nullptr;
    QLabel *m_destinationFormatCaption = nullptr;
    QComboBox *m_destinationPicker = nullptr;
    // The destinations in picker order; each row's data is its index here, a header's -1.
    QList<ActionDestination> m_destinationRows;
};

} // namespace qv::ui
