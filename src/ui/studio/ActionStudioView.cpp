#include "ui/studio/ActionStudioView.h"

#include "model/BuiltInCatalog.h"
#include "model/PlatformWording.h"
#include "run/AppViewModel.h"
#include "ui/common/HexColor.h"
#include "ui/common/LongTextEdit.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/settings/ModelCatalog.h"
#include "ui/settings/ProviderCardPicker.h"
#include "ui/studio/StudioRules.h"
#include "ui/studio/StudioWidgets.h"
#include "ui/studio/SymbolPicker.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

constexpr int kPage = 20;
constexpr int kSectionPadding = 14;
constexpr int kSectionSpacing = 10;
constexpr int kDestinationHeader = -1;

// The storage-style name of a format or token as an objectName suffix.
QString tokenSuffix(const QString &token)
{
    QString suffix = token;
    suffix.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return suffix;
}

// Keeps the caret where the user had it when the field's text is replaced by
// its trimmed form.
void setFieldText(QLineEdit *field, const QString &text)
{
    if (field->text() == text)
        return;
    const QString old = field->text();
    int position = field->cursorPosition();
    if (old.trimmed() == text) {
        int leading = 0;
        while (leading < old.size() && old.at(leading).isSpace())
            ++leading;
        position -= qMin(position, leading);
    }
    const QSignalBlocker blocker(field);
    field->setText(text);
    field->setCursorPosition(qBound(0, position, int(text.size())));
}

} // namespace

ActionStudioView::ActionStudioView(
    AppViewModel &viewModel, std::function<void()> onSave, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_onSave(std::move(onSave))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("actionStudio"));
    setMinimumSize(760, 640);

    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 12);
    layout->addWidget(buildHeader());

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("studioScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *sections = new QVBoxLayout(content);
    setLayoutMetrics(sections, kPage, 0, kPage, 12, 14);
    sections->addWidget(buildIdentitySection());
    sections->addWidget(buildEngineSection());
    sections->addWidget(buildSystemPromptSection());
    sections->addWidget(buildOutputSection());
    sections->addWidget(buildSkillsSection());
    sections->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    layout->addWidget(buildFooter());

    // The prompt editor takes Return, so Ctrl+Return saves from anywhere.
    for (const QKeySequence &keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { m_onSave(); });
    }

    connect(&m_viewModel, &AppViewModel::studioDraftChanged, this, &ActionStudioView::sync);
    connect(&m_viewModel, &AppViewModel::providerSettingsChanged, this, [this] {
        m_providerPicker->refresh();
        sync();
    });
    connect(&m_viewModel, &AppViewModel::providerConnectionsChanged, m_providerPicker, &ProviderCardPicker::refresh);
    connect(
        &m_viewModel, &AppViewModel::appleIntelligenceStatusChanged, m_providerPicker, &ProviderCardPicker::refresh);
    connect(&Theme::instance(), &Theme::changed, this, &ActionStudioView::applyTheme);

    // View state starts afresh; the disclosure opens for a draft that names an engine.
    m_showAdvancedModelSettings = m_viewModel.studioDraft().provider != AIProvider::useDefault;
    applyTheme();
    sync();
    // The presenter builds us while the view model announces the sheet, so the
    // opening corrections are written once that change is complete.
    QMetaObject::invokeMethod(this, &ActionStudioView::handleAppear, Qt::QueuedConnection);
}

QList<ActionDestination> ActionStudioView::outputDestinationOptions() { return studio::outputDestinationOptions(); }

QList<ActionDestination> ActionStudioView::systemActionOptions() { return studio::systemActionOptions(); }

QSize ActionStudioView::sizeHint() const { return { 860, 780 }; }

// Building

namespace {

QLabel *makeSectionTitle(const QString &text, QWidget *parent)
{
    return plainLabel(text, parent, Theme::font(Theme::type().headline, QFont::DemiBold));
}

QLabel *makeCaption(QWidget *parent, bool semibold = false)
{
    QLabel *label = plainLabel(
        QString(), parent, Theme::font(Theme::type().caption, semibold ? QFont::DemiBold : QFont::Normal), "secondary");
    label->setWordWrap(true);
    return label;
}

} // namespace

Card *ActionStudioView::addSection(const QString &objectName, const QString &title)
{
    // A softly filled rounded box that opens with its title in the headline style.
    auto *section = new Card(this);
    section->setObjectName(objectName);
    section->setRadius(14);
    setLayoutMetrics(section->contentLayout(), kSectionPadding, kSectionSpacing);
    if (!title.isEmpty())
        section->contentLayout()->addWidget(makeSectionTitle(title, section));
    m_sections.append(section);
    return section;
}

QWidget *ActionStudioView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    setLayoutMetrics(row, kPage, kPage, kPage, 0, 12);
    auto *titles = new QVBoxLayout;
    setLayoutMetrics(titles, 0, 3);
    QLabel *title
        = plainLabel(QStringLiteral("Action Studio"), header, Theme::font(Theme::type().title2, QFont::DemiBold));
    title->setObjectName(QStringLiteral("studioTitle"));
    titles->addWidget(title);
    titles->addWidget(plainLabel(QStringLiteral("Design how this action thinks, runs, and returns output."), header,
        Theme::font(Theme::type().subheadline), "secondary"));
    row->addLayout(titles, 1);

    m_closeButton = new QToolButton(header);
    m_closeButton->setObjectName(QStringLiteral("studioClose"));
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    m_closeButton->setToolTip(QStringLiteral("Close"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setIconSize(QSize(22, 22));
    m_closeButton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    connect(m_closeButton, &QToolButton::clicked, this, [this] { m_onCancel(); });
    row->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    return header;
}

QWidget *ActionStudioView::buildIdentitySection()
{
    Card *section = addSection(QStringLiteral("studioIdentitySection"), QStringLiteral("Identity"));
    QVBoxLayout *layout = section->contentLayout();

    auto *top = new QHBoxLayout;
    setLayoutMetrics(top, 0, 10);
    m_preview = new SymbolView(section);
    m_preview->setObjectName(QStringLiteral("studioIconPreview"));
    m_preview->setFixedSize(52, 52);
    m_preview->setPixelSize(26);
    top->addWidget(m_preview, 0, Qt::AlignVCenter);

    auto *fields = new QVBoxLayout;
    setLayoutMetrics(fields, 0, 6);
    m_nameField = new QLineEdit(section);
    m_nameField->setObjectName(QStringLiteral("studioName"));
    m_nameField->setPlaceholderText(QStringLiteral("Action name"));
    m_nameField->setAccessibleName(QStringLiteral("Action name"));
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString &text) {
        AIAction draft = m_viewModel.studioDraft();
        draft.name = text;
        write(draft);
    });
    fields->addWidget(m_nameField);
    m_symbolField = new QLineEdit(section);
    m_symbolField->setObjectName(QStringLiteral("studioSymbol"));
    m_symbolField->setPlaceholderText(wording::symbolFieldPlaceholder());
    m_symbolField->setAccessibleName(wording::symbolFieldPlaceholder());
    connect(m_symbolField, &QLineEdit::textEdited, this, [this](const QString &text) {
        AIAction draft = m_viewModel.studioDraft();
        draft.icon = text;
        write(draft);
    });
    auto *symbolRow = new QHBoxLayout;
    setLayoutMetrics(symbolRow, 0, 6);
    symbolRow->addWidget(m_symbolField, 1);
    m_symbolPicker = new SymbolPickerButton(section);
    connect(m_symbolPicker, &SymbolPickerButton::picked, this, [this](const QString &symbol) {
        AIAction draft = m_viewModel.studioDraft();
        draft.icon = symbol;
        write(draft);
    });
    symbolRow->addWidget(m_symbolPicker);
    fields->addLayout(symbolRow);
    top->addLayout(fields, 1);
    layout->addLayout(top);

    auto *colors = new QWidget(section);
    colors->setObjectName(QStringLiteral("studioColors"));
    colors->setAccessibleName(QStringLiteral("Color"));
    auto *colorRow = new QHBoxLayout(colors);
    setLayoutMetrics(colorRow, 0, 6);
    for (const ActionColorOption &preset : ActionColorOption::presets()) {
        auto *row = new StudioColorRow(preset, colors);
        row->setObjectName(QStringLiteral("studioColor_") + preset.name);
        connect(row, &StudioColorRow::clicked, this, [this, hex = preset.hex] {
            AIAction draft = m_viewModel.studioDraft();
            draft.colorHex = hex;
            write(draft);
        });
        colorRow->addWidget(row);
        m_colorRows.append(row);
    }
    colorRow->addStretch(1);
    layout->addWidget(colors);
    return section;
}

QWidget *ActionStudioView::buildEngineSection()
{
    // The title shares its row with the engine badge.
    Card *section = addSection(QStringLiteral("studioModelSection"), QString());
    QVBoxLayout *layout = section->contentLayout();

    auto *titleRow = new QHBoxLayout;
    setLayoutMetrics(titleRow, 0, 8);
    titleRow->addWidget(makeSectionTitle(QStringLiteral("Model"), section));
    titleRow->addStretch(1);
    m_badge = new Badge(QString(), section);
    m_badge->setObjectName(QStringLiteral("studioEngineBadge"));
    titleRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    layout->addLayout(titleRow);

    m_globalDefaultCaption = plainLabel(QString(), section, Theme::font(Theme::type().subheadline), "secondary");
    m_globalDefaultCaption->setObjectName(QStringLiteral("studioGlobalDefaultCaption"));
    m_globalDefaultCaption->setWordWrap(true);
    layout->addWidget(m_globalDefaultCaption);

    auto *disclosure = new DisclosureButton(
        QStringLiteral("slider.horizontal.3"), QStringLiteral("Advanced: Provider + model override"), section);
    disclosure->setObjectName(QStringLiteral("studioAdvancedDisclosure"));
    connect(
        disclosure, &DisclosureButton::clicked, this, [this] { setAdvancedExpanded(!m_showAdvancedModelSettings); });
    layout->addWidget(disclosure, 0, Qt::AlignLeft);

    m_advancedContent = new QWidget(section);
    m_advancedContent->setObjectName(QStringLiteral("studioAdvancedContent"));
    auto *advanced = new QVBoxLayout(m_advancedContent);
    setLayoutMetrics(advanced, 0, 8, 0, 0, 10);
    m_providerPicker = new ProviderCardPicker(m_advancedContent);
    m_providerPicker->setObjectName(QStringLiteral("studioProviderPicker"));
    m_providerPicker->setIncludeSubtitle(true);
    m_providerPicker->setStatusText([this](AIProvider provider) {
        return studio::providerSubtitle(
            provider, [this](AIProvider cloud) { return m_viewModel.providerStatusText(cloud); });
    });
    m_providerPicker->setProviders(studio::studioProviders());
    // Its height follows its width; its narrowest height must not become the
    // scroll content's minimum, or the content grows a blank tail.
    QSizePolicy pickerPolicy = m_providerPicker->sizePolicy();
    pickerPolicy.setVerticalPolicy(QSizePolicy::Ignored);
    pickerPolicy.setHeightForWidth(true);
    m_providerPicker->setSizePolicy(pickerPolicy);
    connect(m_providerPicker, &ProviderCardPicker::activated, this, &ActionStudioView::providerDidChange);
    advanced->addWidget(m_providerPicker);

    m_modelOverride = new QWidget(m_advancedContent);
    m_modelOverride->setObjectName(QStringLiteral("studioModelOverride"));
    auto *override = new QVBoxLayout(m_modelOverride);
    setLayoutMetrics(override, 0, 8);
    m_modelCaption = makeCaption(m_modelOverride, true);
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
    connect(m_modelPicker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_modelPicker->itemData(index).toString();
        if (id.isEmpty())
            return;
        AIAction draft = m_viewModel.studioDraft();
        studio::ModelIDBinding::write(draft, id);
        write(draft);
    });
    pickerRow->addWidget(m_modelPicker);
    pickerRow->addStretch(1);
    override->addWidget(m_modelPickerRow);

    m_customModelField = new QLineEdit(m_modelOverride);
    m_customModelField->setObjectName(QStringLiteral("studioCustomModelID"));
    m_customModelField->setPlaceholderText(QStringLiteral("Custom model ID"));
    m_customModelField->setAccessibleName(QStringLiteral("Custom model ID"));
    connect(m_customModelField, &QLineEdit::textEdited, this, [this](const QString &text) {
        AIAction draft = m_viewModel.studioDraft();
        studio::ModelIDBinding::write(draft, text);
        write(draft);
    });
    override->addWidget(m_customModelField);
    advanced->addWidget(m_modelOverride);
    layout->addWidget(m_advancedContent);

    m_disclosureButton = disclosure;
    return section;
}

QWidget *ActionStudioView::buildSystemPromptSection()
{
    Card *section = addSection(QStringLiteral("studioPromptSection"), QStringLiteral("System Prompt"));
    QVBoxLayout *layout = section->contentLayout();

    // Holds a megabyte line in pieces, so a huge template stays editable.
    m_promptEditor = new LongTextEdit(section);
    m_promptEditor->setObjectName(QStringLiteral("studioPrompt"));
    m_promptEditor->setAccessibleName(QStringLiteral("System Prompt"));
    m_promptEditor->setFont(Theme::monospaceFont(Theme::type().body));
    m_promptEditor->setMinimumHeight(180);
    // Tab moves on, so the keyboard can leave the editor.
    m_promptEditor->setTabChangesFocus(true);
    connect(m_promptEditor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_promptEditor->text();
        if (text == m_viewModel.studioDraft().systemPrompt)
            return;
        AIAction draft = m_viewModel.studioDraft();
        draft.systemPrompt = text;
        write(draft);
    });
    layout->addWidget(m_promptEditor);

    auto *variables = new QHBoxLayout;
    setLayoutMetrics(variables, 0, 8);
    variables->addWidget(
        plainLabel(QStringLiteral("Variables"), section, Theme::font(Theme::type().callout), "secondary"));
    for (const QString &token : studio::variableTokens()) {
        QPushButton *button = makeButton(token, nullptr, section);
        button->setObjectName(QStringLiteral("studioVariable_") + tokenSuffix(token));
        button->setFont(Theme::monospaceFont(Theme::type().footnote));
        connect(button, &QPushButton::clicked, this, [this, token] { insertToken(token); });
        variables->addWidget(button);
    }
    variables->addStretch(1);
    layout->addLayout(variables);
    return section;
}

QWidget *ActionStudioView::buildOutputSection()
{
    Card *section = addSection(QStringLiteral("studioOutputSection"), QStringLiteral("Output"));
    QVBoxLayout *layout = section->contentLayout();

    auto *formatRow = new QHBoxLayout;
    setLayoutMetrics(formatRow, 0, 10);
    QLabel *formatLabel = plainLabel(QStringLiteral("Format"), section);
    formatLabel->setMinimumWidth(80);
    formatRow->addWidget(formatLabel);
    m_formatGroup = new QWidget(section);
    m_formatGroup->setObjectName(QStringLiteral("studioFormat"));
    m_formatGroup->setAccessibleName(QStringLiteral("Format"));
    auto *formats = new QHBoxLayout(m_formatGroup);
    setLayoutMetrics(formats, 0, 4);
    for (OutputFormat format : allOutputFormats()) {
        QPushButton *button = makeButton(title(format), nullptr, m_formatGroup);
        button->setObjectName(QStringLiteral("studioFormat_") + storedName(format));
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, format] {
            AIAction draft = m_viewModel.studioDraft();
            if (studio::isFormatAvailable(format, draft.provider, draft.destination))
                draft.outputFormat = format;
            write(draft);
        });
        formats->addWidget(button);
        m_formatButtons.append(button);
    }
    formatRow->addWidget(m_formatGroup);
    formatRow->addStretch(1);
    layout->addLayout(formatRow);

    m_providerFormatCaption = makeCaption(section);
    m_providerFormatCaption->setObjectName(QStringLiteral("studioProviderFormatCaption"));
    layout->addWidget(m_providerFormatCaption);
    m_destinationFormatCaption = makeCaption(section);
    m_destinationFormatCaption->setObjectName(QStringLiteral("studioDestinationFormatCaption"));
    layout->addWidget(m_destinationFormatCaption);

    auto *destinationRow = new QHBoxLayout;
    setLayoutMetrics(destinationRow, 0, 10);
    QLabel *destinationLabel = plainLabel(QStringLiteral("Destination"), section);
    destinationLabel->setMinimumWidth(80);
    destinationRow->addWidget(destinationLabel);
    m_destinationPicker = new ComboBox(section);
    m_destinationPicker->setObjectName(QStringLiteral("studioDestination"));
    m_destinationPicker->setAccessibleName(QStringLiteral("Destination"));
    m_destinationPicker->setMinimumWidth(260);
    destinationLabel->setBuddy(m_destinationPicker);
    auto *model = new QStandardItemModel(m_destinationPicker);
    const auto addGroup = [&](const QString &header, const QList<ActionDestination> &options) {
        if (options.isEmpty())
            return;
        auto *headerItem = new QStandardItem(header);
        headerItem->setFlags(Qt::NoItemFlags);
        headerItem->setData(kDestinationHeader, Qt::UserRole);
        QFont headerFont = Theme::font(Theme::type().caption, QFont::DemiBold);
        headerItem->setFont(headerFont);
        headerItem->setAccessibleText(header);
        model->appendRow(headerItem);
        for (const ActionDestination &destination : options) {
            auto *item = new QStandardItem(destination.title());
            item->setData(int(m_destinationRows.size()), Qt::UserRole);
            item->setData(destination.id(), Qt::UserRole + 1);
            model->appendRow(item);
            m_destinationRows.append(destination);
        }
    };
    addGroup(QStringLiteral("Output"), outputDestinationOptions());
    addGroup(QStringLiteral("Apps"), systemActionOptions());
    m_destinationPicker->setModel(model);
    m_destinationPicker->setMaxVisibleItems(model->rowCount());
    connect(m_destinationPicker, &QComboBox::activated, this, [this](int index) {
        const int row = m_destinationPicker->itemData(index, Qt::UserRole).toInt();
        if (row < 0 || row >= m_destinationRows.size()) {
            sync();
            return;
        }
        destinationDidChange(m_destinationRows.at(row));
    });
    destinationRow->addWidget(m_destinationPicker);
    destinationRow->addStretch(1);
    layout->addLayout(destinationRow);
    return section;
}

QWidget *ActionStudioView::buildSkillsSection()
{
    Card *section = addSection(QStringLiteral("studioSkillsSection"), QStringLiteral("Skills"));
    QVBoxLayout *layout = section->contentLayout();

    m_skillsEmpty = plainLabel(
        QStringLiteral("No skills attached yet."), section, Theme::font(Theme::type().callout), "secondary");
    m_skillsEmpty->setObjectName(QStringLiteral("studioSkillsEmpty"));
    layout->addWidget(m_skillsEmpty);
    m_skillRows = new QWidget(section);
    m_skillRows->setObjectName(QStringLiteral("studioSkillRows"));
    m_skillRowsLayout = new QVBoxLayout(m_skillRows);
    setLayoutMetrics(m_skillRowsLayout, 0, 2);
    layout->addWidget(m_skillRows);

    auto *addRow = new QHBoxLayout;
    setLayoutMetrics(addRow, 0, 8);
    m_skillField = new QLineEdit(section);
    m_skillField->setObjectName(QStringLiteral("studioSkillField"));
    m_skillField->setPlaceholderText(QStringLiteral("Add skill tag"));
    m_skillField->setAccessibleName(QStringLiteral("Add skill tag"));
    // Return in the tag field adds the tag instead of saving the action.
    m_skillField->installEventFilter(this);
    addRow->addWidget(m_skillField, 1);
    m_addSkillButton = makeButton(QStringLiteral("Add"), nullptr, section);
    m_addSkillButton->setObjectName(QStringLiteral("studioSkillAdd"));
    connect(m_addSkillButton, &QPushButton::clicked, this, &ActionStudioView::addSkill);
    addRow->addWidget(m_addSkillButton);
    layout->addLayout(addRow);
    return section;
}

QWidget *ActionStudioView::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    setLayoutMetrics(row, kPage, 0, kPage, kPage, 10);
    row->addStretch(1);
    m_cancelButton = makeButton(QStringLiteral("Cancel"), nullptr, footer);
    m_cancelButton->setObjectName(QStringLiteral("studioCancel"));
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_onCancel(); });
    row->addWidget(m_cancelButton);
    m_saveButton = makeButton(QStringLiteral("Save Action"), "primary", footer);
    m_saveButton->setObjectName(QStringLiteral("studioSave"));
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { m_onSave(); });
    row->addWidget(m_saveButton);
    return footer;
}

// Showing the draft

void ActionStudioView::sync()
{
    const AIAction &draft = m_viewModel.studioDraft();
    if (!m_shownProvider) {
        m_shownProvider = draft.provider;
        m_shownDestination = draft.destination;
    } else if (m_shownProvider != draft.provider || m_shownDestination != draft.destination) {
        // Someone else changed the engine or the destination: correct for it
        // once that change is complete.
        QMetaObject::invokeMethod(this, &ActionStudioView::correctOutsideChange, Qt::QueuedConnection);
    }

    setFieldText(m_nameField, draft.name);
    setFieldText(m_symbolField, draft.icon);
    m_symbolPicker->setCurrentSymbol(draft.icon);
    const QColor color = colorFromHex(draft.colorHex);
    m_preview->setSymbol(draft.icon);
    m_preview->setColor(color);
    m_preview->setTile(withAlpha(color, 0.16), 10);
    const int preset = studio::colorPresetIndex(draft.colorHex);
    for (int i = 0; i < m_colorRows.size(); ++i) {
        const QSignalBlocker blocker(m_colorRows[i]);
        m_colorRows[i]->setChecked(i == preset);
    }

    const bool globalDefault = draft.provider == AIProvider::useDefault;
    if (m_badge->text() != studio::engineBadgeText(draft.provider)) {
        m_badge->setText(studio::engineBadgeText(draft.provider));
        m_badge->updateGeometry();
    }
    const Theme &theme = Theme::instance();
    m_badge->setTint(globalDefault ? theme.colors().systemBlue : theme.colors().systemOrange);
    setLabelText(m_globalDefaultCaption,
        studio::globalDefaultDescription(
            m_viewModel.providerSettings(), [this](AIProvider provider) { return defaultModel(provider); }));

    {
        const QSignalBlocker blocker(m_disclosureButton);
        m_disclosureButton->setChecked(m_showAdvancedModelSettings);
    }
    m_advancedContent->setVisible(m_showAdvancedModelSettings);
    m_providerPicker->setSelection(draft.provider);
    syncModelOverride(draft);

    if (m_promptEditor->text() != draft.systemPrompt) {
        const QSignalBlocker blocker(m_promptEditor);
        m_promptEditor->setText(draft.systemPrompt);
        m_promptEditor->moveCursor(QTextCursor::End);
    }

    syncFormats(draft);
    int destinationIndex = -1;
    for (int i = 0; i < m_destinationPicker->count(); ++i) {
        const int row = m_destinationPicker->itemData(i, Qt::UserRole).toInt();
        if (row >= 0 && row < m_destinationRows.size() && m_destinationRows.at(row) == draft.destination)
            destinationIndex = i;
    }
    if (m_destinationPicker->currentIndex() != destinationIndex) {
        const QSignalBlocker blocker(m_destinationPicker);
        m_destinationPicker->setCurrentIndex(destinationIndex);
    }
    syncSkills(draft);
    update();
}

void ActionStudioView::syncModelOverride(const AIAction &draft)
{
    const AIProvider provider = draft.provider;
    const bool cloud = isCloudProvider(provider);
    m_modelOverride->setVisible(cloud);
    if (!cloud)
        return;
    const QList<ProviderModelOption> options = modelCatalog(provider);
    if (m_modelPickerProvider != provider) {
        m_modelPickerProvider = provider;
        const QSignalBlocker blocker(m_modelPicker);
        m_modelPicker->clear();
        for (const ProviderModelOption &option : options)
            m_modelPicker->addItem(studio::modelOptionLabel(option), option.id);
        setLabelText(m_modelCaption, studio::modelOverrideCaption(provider));
    }
    m_modelPickerRow->setVisible(!options.isEmpty());

    const QString value = studio::ModelIDBinding::read(
        draft, provider, [this](AIProvider cloudProvider) { return defaultModel(cloudProvider); });
    const int index = m_modelPicker->findData(value);
    if (m_modelPicker->currentIndex() != index) {
        const QSignalBlocker blocker(m_modelPicker);
        m_modelPicker->setCurrentIndex(index);
    }
    setFieldText(m_customModelField, value);
}

void ActionStudioView::syncFormats(const AIAction &draft)
{
    const QList<OutputFormat> formats = allOutputFormats();
    for (int i = 0; i < m_formatButtons.size(); ++i) {
        QPushButton *button = m_formatButtons[i];
        const OutputFormat format = formats.at(i);
        button->setEnabled(studio::isFormatAvailable(format, draft.provider, draft.destination));
        const QSignalBlocker blocker(button);
        button->setChecked(draft.outputFormat == format);
    }
    const std::optional<QString> providerCaption = studio::providerFormatCaption(draft.provider);
    setLabelText(m_providerFormatCaption, providerCaption.value_or(QString()));
    m_providerFormatCaption->setVisible(providerCaption.has_value());
    const std::optional<QString> destinationCaption = studio::destinationFormatCaption(draft.destination);
    setLabelText(m_destinationFormatCaption, destinationCaption.value_or(QString()));
    m_destinationFormatCaption->setVisible(destinationCaption.has_value());
}

void ActionStudioView::syncSkills(const AIAction &draft)
{
    m_skillsEmpty->setVisible(draft.skills.isEmpty());
    m_skillRows->setVisible(!draft.skills.isEmpty());
    if (m_shownSkills == draft.skills)
        return;
    m_shownSkills = draft.skills;

    // The old rows may hold the button being clicked: they leave the view now
    // and are deleted on the next turn.
    bool hadFocus = false;
    while (QLayoutItem *item = m_skillRowsLayout->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            hadFocus = hadFocus || row->isAncestorOf(QApplication::focusWidget());
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
        delete item;
    }
    QWidget *previous = m_destinationPicker;
    for (int i = 0; i < draft.skills.size(); ++i) {
        const QString skill = draft.skills.at(i);
        auto *row = new QWidget(m_skillRows);
        row->setObjectName(QStringLiteral("studioSkillRow_%1").arg(i));
        auto *rowLayout = new QHBoxLayout(row);
        setLayoutMetrics(rowLayout, 0, 8);
        // A long tag wraps and is cut after two lines rather than widening the sheet.
        auto *label = new ClampedLabel(row);
        label->setObjectName(QStringLiteral("studioSkillText_%1").arg(i));
        label->setFont(Theme::font(Theme::type().body));
        label->setMaximumLines(2);
        label->setText(skill);
        rowLayout->addWidget(label, 1);
        QPushButton *remove = makeButton(QStringLiteral("Remove"), "plain", row);
        remove->setObjectName(QStringLiteral("studioSkillRemove_%1").arg(i));
        remove->setAccessibleName(QStringLiteral("Remove ") + skill);
        connect(remove, &QPushButton::clicked, this, [this, skill] { removeSkill(skill); });
        rowLayout->addWidget(remove, 0, Qt::AlignVCenter);
        m_skillRowsLayout->addWidget(row);
        // Keyboard order follows the rows: after the destination, before the tag field.
        QWidget::setTabOrder(previous, remove);
        previous = remove;
    }
    if (hadFocus)
        m_skillField->setFocus();
}

void ActionStudioView::applyTheme()
{
    const ThemeColors &c = Theme::instance().colors();
    for (QWidget *widget : std::as_const(m_sections)) {
        auto *section = static_cast<Card *>(widget);
        section->setFill(withAlpha(c.secondaryText, 0.08));
        section->setStroke(QColor(0, 0, 0, 0), 1.0);
    }
    m_closeButton->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), c.secondaryText, 22));
    m_promptEditor->setStyleSheet(QStringLiteral("QPlainTextEdit#studioPrompt { border: 1px solid %1;"
                                                 " border-radius: 10px; padding: 8px; }"
                                                 "QPlainTextEdit#studioPrompt:focus { border: 1px solid %2; }")
                                      .arg(withAlpha(c.secondaryText, 0.2).name(QColor::HexArgb), c.accent.name()));
    // A segmented control: the chosen format filled with the accent.
    m_formatGroup->setStyleSheet(
        QStringLiteral("QPushButton { padding: 5px 14px; }"
                       "QPushButton:checked { background: %1; color: %2; border: 1px solid %1; font-weight: 600; }"
                       "QPushButton:disabled { color: %3; background: transparent; border: 1px dashed %4; }")
            .arg(c.accent.name(), c.accentText.name(), c.tertiaryText.name(), c.border.name(QColor::HexArgb)));
    sync();
}

// Writing the draft

void ActionStudioView::write(const AIAction &draft)
{
    m_shownProvider = draft.provider;
    m_shownDestination = draft.destination;
    if (!(draft == m_viewModel.studioDraft()))
        m_viewModel.setStudioDraft(draft);
    sync();
}

QString ActionStudioView::defaultModel(AIProvider provider) const { return m_viewModel.defaultModel(provider); }

void ActionStudioView::handleAppear()
{
    const studio::AppearResult appeared = studio::handleAppear(
        m_viewModel.studioDraft(), [this](AIProvider provider) { return defaultModel(provider); });
    if (appeared.showAdvancedModelSettings)
        m_showAdvancedModelSettings = true;
    write(appeared.draft);
}

void ActionStudioView::providerDidChange(AIProvider provider)
{
    const AIAction &draft = m_viewModel.studioDraft();
    if (provider == draft.provider) {
        sync(); // the card chosen again: nothing changes
        return;
    }
    write(studio::providerDidChange(draft, provider, [this](AIProvider p) { return defaultModel(p); }));
}

void ActionStudioView::destinationDidChange(const ActionDestination &destination)
{
    const AIAction &draft = m_viewModel.studioDraft();
    if (destination == draft.destination) {
        sync();
        return;
    }
    write(studio::destinationDidChange(draft, destination));
}

void ActionStudioView::correctOutsideChange()
{
    const AIAction &draft = m_viewModel.studioDraft();
    AIAction corrected = draft;
    if (m_shownProvider != draft.provider)
        corrected
            = studio::providerDidChange(corrected, draft.provider, [this](AIProvider p) { return defaultModel(p); });
    if (m_shownDestination != draft.destination)
        corrected = studio::destinationDidChange(corrected, draft.destination);
    write(corrected);
}

void ActionStudioView::insertToken(const QString &token)
{
    AIAction draft = m_viewModel.studioDraft();
    draft.systemPrompt = studio::insertToken(draft.systemPrompt, token);
    write(draft);
}

void ActionStudioView::addSkill()
{
    QString pending = m_skillField->text();
    AIAction draft = m_viewModel.studioDraft();
    if (!studio::addSkill(draft.skills, pending))
        return;
    m_skillField->clear();
    write(draft);
}

void ActionStudioView::removeSkill(const QString &skill)
{
    AIAction draft = m_viewModel.studioDraft();
    studio::removeSkill(draft.skills, skill);
    write(draft);
}

void ActionStudioView::setAdvancedExpanded(bool expanded)
{
    m_showAdvancedModelSettings = expanded;
    sync();
}

// Events

void ActionStudioView::paintEvent(QPaintEvent *)
{
    // The action's colour washes in from the top-leading corner.
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    const QColor color = colorFromHex(m_viewModel.studioDraft().colorHex);
    gradient.setColorAt(0, withAlpha(color, 0.1));
    gradient.setColorAt(1, withAlpha(color, 0.0));
    painter.fillRect(rect(), gradient);
}

void ActionStudioView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The sheet opens with the name field ready for typing.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_nameField->setFocus();
    }
}

void ActionStudioView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        m_onCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ActionStudioView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_skillField && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            addSkill();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv::ui
