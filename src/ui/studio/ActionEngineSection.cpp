/*
 * Shows and edits which engine an action runs on: a badge, a caption and a fold-out part with
 * provider cards and a model override. `show()` takes the draft and its context and writes them
 * into the widgets; a user's choice goes the other way, through `editDraft()` with a small change
 * to the action. The open state of the fold-out isn't switched here but requested by signal, and
 * takes effect with the next `show()`. Writes from code must not look like user edits, hence the
 * signal blockers and the user-only signals.
 */
#include "ui/studio/ActionEngineSection.h"

#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/settings/ModelCatalog.h"
#include "ui/settings/ProviderCardPicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv::ui {

ActionEngineSection::ActionEngineSection(studio::StatusText connectionStatus, QWidget *parent)
    : StudioSection(QStringLiteral("studioModelSection"), QString(), parent)
    , m_connectionStatus(std::move(connectionStatus))
{
    QVBoxLayout *layout = contentLayout();

    // The title shares its row with the engine badge.
    auto *titleRow = new QHBoxLayout;
    setLayoutMetrics(titleRow, 0, 8);
    titleRow->addWidget(makeStudioTitle(QStringLiteral("Model"), this));
    titleRow->addStretch(1);
    m_badge = new Badge(QString(), this);
    m_badge->setObjectName(QStringLiteral("studioEngineBadge"));
    titleRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    layout->addLayout(titleRow);

    m_globalDefaultCaption = plainLabel(QString(), this, Theme::font(Theme::type().subheadline), "secondary");
    m_globalDefaultCaption->setObjectName(QStringLiteral("studioGlobalDefaultCaption"));
    m_globalDefaultCaption->setWordWrap(true);
    layout->addWidget(m_globalDefaultCaption);

    m_disclosureButton = new DisclosureButton(
        QStringLiteral("slider.horizontal.3"), QStringLiteral("Advanced: Provider + model override"), this);
    m_disclosureButton->setObjectName(QStringLiteral("studioAdvancedDisclosure"));
    // Asks for the opposite of the state last given to `show()`, not of the button's own checked
    // state.
    connect(m_disclosureButton, &DisclosureButton::clicked, this,
        [this] { Q_EMIT advancedExpansionRequested(!m_advancedExpanded); });
    layout->addWidget(m_disclosureButton, 0, Qt::AlignLeft);

    m_advancedContent = new QWidget(this);
    m_advancedContent->setObjectName(QStringLiteral("studioAdvancedContent"));
    auto *advanced = new QVBoxLayout(m_advancedContent);
    setLayoutMetrics(advanced, 0, 8, 0, 0, 10);
    advanced->addWidget(buildProviderPicker(m_advancedContent));
    advanced->addWidget(buildModelOverride(m_advancedContent));
    layout->addWidget(m_advancedContent);
}

QWidget *ActionEngineSection::buildProviderPicker(QWidget *parent)
{
    m_providerPicker = new ProviderCardPicker(parent);
    m_providerPicker->setObjectName(QStringLiteral("studioProviderPicker"));
    m_providerPicker->setIncludeSubtitle(true);
    // The picker gets a function, not finished text, so `refreshProviders()` can have the current
    // connection status read again.
    m_providerPicker->setStatusText(
        [this](AIProvider provider) { return studio::providerSubtitle(provider, m_connectionStatus); });
    m_providerPicker->setProviders(studio::studioProviders());
    // Its height follows its width; its narrowest height must not become the
    // scroll content's minimum, or the content grows a blank tail.
    QSizePolicy pickerPolicy = m_providerPicker->sizePolicy();
    pickerPolicy.setVerticalPolicy(QSizePolicy::Ignored);
    pickerPolicy.setHeightForWidth(true);
    m_providerPicker->setSizePolicy(pickerPolicy);
    // Changes the provider alone; this edit leaves the action's model fields untouched.
    connect(m_providerPicker, &ProviderCardPicker::activated, this,
        [this](AIProvider provider) { editDraft([&](AIAction &changed) { changed.provider = provider; }); });
    return m_providerPicker;
}

QWidget *ActionEngineSection::buildModelOverride(QWidget *parent)
{
    m_modelOverride = new QWidget(parent);
    m_modelOverride->setObjectName(QStringLiteral("studioModelOverride"));
    auto *override = new QVBoxLayout(m_modelOverride);
    setLayoutMetrics(override, 0, 8);
    m_modelCaption = makeStudioCaption(m_modelOverride, true);
    m_modelCaption->setObjectName(QStringLiteral("studioModelCaption"));
    override->addWidget(m_modelCaption);

    m_modelPickerRow = new QWidget(m_modelOverride);
    auto *pickerRow = new QHBoxLayout(m_modelPickerRow);
    setLayoutMetrics(pickerRow, 0, 10);
    QLabel *pickerLabel = plainLabel(QStringLiteral("Model"), m_modelPickerRow);
    pickerRow->addWidget(pickerLabel);
    m_modelPicker = new ComboBox(m_modelPickerRow);
    m_modelPicker->setObjectName(QStringLiteral("studioModelPicker"));
    m_modelPicker->setAccessibleName(QStringLiteral("Model"));
    m_modelPicker->setMinimumWidth(280);
    m_modelPicker->setPlaceholderText(QStringLiteral("Custom model"));
    pickerLabel->setBuddy(m_modelPicker);
    // `activated` comes only from a user's choice, so filling the box or moving its index in
    // `showModelOverride()` doesn't edit the draft.
    connect(m_modelPicker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_modelPicker->itemData(index).toString();
        // An item without an ID must not overwrite the model with an empty one.
        if (id.isEmpty())
            return;
        editDraft([&](AIAction &changed) { studio::ModelIDBinding::write(changed, id); });
    });
    pickerRow->addWidget(m_modelPicker);
    pickerRow->addStretch(1);
    override->addWidget(m_modelPickerRow);

    m_customModelField = new QLineEdit(m_modelOverride);
    m_customModelField->setObjectName(QStringLiteral("studioCustomModelID"));
    m_customModelField->setPlaceholderText(QStringLiteral("Custom model ID"));
    m_customModelField->setAccessibleName(QStringLiteral("Custom model ID"));
    // `textEdited` fires for typing but not for `setText()`, so showing a draft doesn't write it
    // back. Unlike the picker, the field passes on an empty text too.
    connect(m_customModelField, &QLineEdit::textEdited, this, [this](const QString &text) {
        editDraft([&](AIAction &changed) { studio::ModelIDBinding::write(changed, text); });
    });
    override->addWidget(m_customModelField);
    return m_modelOverride;
}

// Brings every widget in line with the draft and can be called again at any time after
// construction. It hides the plain `QWidget::show()`, which the header brings back with a
// using-declaration.
void ActionEngineSection::show(const AIAction &draft, const Context &context)
{
    setDraft(draft);
    m_advancedExpanded = context.advancedExpanded;
    const QString badgeText = studio::engineBadgeText(draft.provider);
    if (m_badge->text() != badgeText) {
        m_badge->setText(badgeText);
        m_badge->updateGeometry();
    }
    const ThemeColors &c = Theme::instance().colors();
    // Set on each call, even if the text stayed the same, because the tint comes from the current
    // theme's colours.
    m_badge->setTint(draft.provider == AIProvider::useDefault ? c.systemBlue : c.systemOrange);
    setLabelText(m_globalDefaultCaption, context.globalDefaultCaption);

    {
        const QSignalBlocker blocker(m_disclosureButton);
        m_disclosureButton->setChecked(m_advancedExpanded);
    }
    m_advancedContent->setVisible(m_advancedExpanded);
    m_providerPicker->setSelection(draft.provider);
    showModelOverride(draft, context.defaultModel);
}

// Shows the model in two places, the picker and the text field. If the value is among the picker's
// items, that item is selected; if not, `findData()` gives -1, the picker falls back to its
// "Custom model" placeholder and the field alone shows the ID.
void ActionEngineSection::showModelOverride(const AIAction &draft, const QString &defaultModel)
{
    const AIProvider provider = draft.provider;
    const bool cloud = isCloudProvider(provider);
    m_modelOverride->setVisible(cloud);
    // The picker keeps its items and `m_modelPickerProvider` while hidden, so going from one cloud
    // provider to a local one and back needs no refill.
    if (!cloud)
        return;
    const QList<ProviderModelOption> options = modelCatalog(provider);
    // The items and the caption depend on the provider alone, so they are rebuilt only when it
    // changes. The optional starts empty, which makes the first cloud provider always fill the
    // box.
    if (m_modelPickerProvider != provider) {
        m_modelPickerProvider = provider;
        const QSignalBlocker blocker(m_modelPicker);
        m_modelPicker->clear();
        for (const ProviderModelOption &option : options)
            m_modelPicker->addItem(studio::modelOptionLabel(option), option.id);
        setLabelText(m_modelCaption, studio::modelOverrideCaption(provider));
    }
    m_modelPickerRow->setVisible(!options.isEmpty());

    const QString value = studio::ModelIDBinding::read(draft, provider, [&](AIProvider) { return defaultModel; });
    // Looked up after any refill, as the index is valid only for the items now in the box.
    const int index = m_modelPicker->findData(value);
    if (m_modelPicker->currentIndex() != index) {
        const QSignalBlocker blocker(m_modelPicker);
        m_modelPicker->setCurrentIndex(index);
    }
    setFieldText(m_customModelField, value);
}

void ActionEngineSection::refreshProviders() { m_providerPicker->refresh(); }

} // namespace qv::ui
