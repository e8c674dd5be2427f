#pragma once

#include "ui/studio/StudioRules.h"
#include "ui/studio/StudioSection.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace qv::ui {

class Badge;
class DisclosureButton;
class ProviderCardPicker;

// The engine badge and the disclosure with the provider cards and the model
// override. Whether the disclosure is open is the studio's view state: a click
// on it asks for the other state through advancedExpansionRequested().
class ActionEngineSection final : public StudioSection
{
    Q_OBJECT
public:
    // What the section shows beside the draft.
    struct Context
    {
        // The caption under the badge, by the global default engine.
        QString globalDefaultCaption;
        // The draft's provider's default model (empty without model choices).
        QString defaultModel;
        bool advancedExpanded = false;
    };

    // `connectionStatus` words a cloud provider's connection on its card.
    explicit ActionEngineSection(studio::StatusText connectionStatus, QWidget *parent = nullptr);

    using QWidget::show;
    void show(const AIAction &draft, const Context &context);
    // The provider cards read their status again.
    void refreshProviders();

Q_SIGNALS:
    void advancedExpansionRequested(bool expanded);

private:
    QWidget *buildProviderPicker(QWidget *parent);
    QWidget *buildModelOverride(QWidget *parent);
    void showModelOverride(const AIAction &draft, const QString &defaultModel);

    studio::StatusText m_connectionStatus;
    bool m_advancedExpanded = false;
    Badge *m_badge = nullptr;
    QLabel *m_globalDefaultCaption = nullptr;
    DisclosureButton *m_disclosureButton = nullptr;
    QWidget *m_advancedContent = nullptr;
    ProviderCardPicker *m_providerPicker = nullptr;
    QWidget *m_modelOverride = nullptr;
    QLabel *m_modelCaption = nullptr;
    QWidget *m_modelPickerRow = nullptr;
    QComboBox *m_modelPicker = nullptr;
    QLineEdit *m_customModelField = nullptr;
    std::optional<AIProvider> m_modelPickerProvider;
};

} // namespace qv::ui
