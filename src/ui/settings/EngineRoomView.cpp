/*
 * Builds the Engine Room page once, in three sections of which one shows at a time, and then keeps
 * it in step with the view model. User actions go to the view model, and its change signals lead
 * back to sync(), which rewrites the widgets from its state. A change of provider settings also
 * queues saveNow(), so several changes in one turn of the event loop end in one save. The make
 * methods must have run before sync(), which uses their widgets without checking for null.
 */
#include "ui/settings/EngineRoomView.h"

#include "model/PlatformWording.h"
#include "platform/clock/Clock.h"
#include "run/AppViewModel.h"
#include "ui/common/Accessibility.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/settings/ModelCatalog.h"
#include "ui/settings/ProviderCardPicker.h"
#include "ui/settings/ProviderPresentation.h"
#include "ui/settings/QuietCard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <array>

namespace qv::ui {

namespace {

// Both makeConnections() and syncConnections() go through this list, so every card that is synced
// has been built.
constexpr std::array<AIProvider, 3> kCloudProviders { AIProvider::openAI, AIProvider::gemini, AIProvider::anthropic };
// Handed to the default engine picker in this order; unlike the connection cards, it also holds
// the two engines that aren't cloud providers.
const QList<AIProvider> kDefaultEngineProviders { AIProvider::onDevice, AIProvider::openAI, AIProvider::gemini,
    AIProvider::anthropic, AIProvider::localFallback };
// Drives the segments, the order of the pages and the switching in sync(). A section added here
// also needs its page in m_sections before the constructor's loop adds it to the layout.
constexpr std::array<EngineRoomSection, 3> kSections { EngineRoomSection::connections, EngineRoomSection::defaultEngine,
    EngineRoomSection::advanced };

// The title is what the user reads; stored is the value written to onDeviceUseCase and compared
// with it later. Changing a stored string would leave settings saved with the old one without a
// chosen segment.
struct UseCase
{
    const char *title;
    const char *stored;
};
constexpr std::array<UseCase, 2> kUseCases { { { "General", "general" }, { "Content Tagging", "contentTagging" } } };

constexpr char kModelCaption[] = "Model selection is only required for connected cloud providers.";
constexpr char kConnectionNotes[] = "OpenAI, Gemini, and Anthropic API access requires provider API keys. ChatGPT, "
                                    "Gemini app plans, and Claude subscriptions are separate from API billing.";

// Read from the theme at the time of the call, so a sync() after Theme::changed picks up the new
// colour.
QColor green() { return Theme::instance().colors().success; }

QColor orange() { return Theme::instance().colors().systemOrange; }

QFont headlineFont() { return Theme::font(Theme::type().headline, QFont::DemiBold); }

// A row of exclusive segments; the chosen one is drawn as the primary button.
QWidget *makeSegments(const QString &accessibleName, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setAccessibleName(accessibleName);
    auto *layout = new QHBoxLayout(row);
    setLayoutMetrics(layout, 0, 4);
    // Not kept in a variable: the row owns the group, and addSegment() and setSegmentChecked()
    // find it again as the row's direct child.
    new ChoiceGroup(row, [](const QAbstractButton *button) { return button->isChecked(); });
    return row;
}

// The row must come from makeSegments(): its layout is cast to QHBoxLayout and its ChoiceGroup is
// used, both without a check.
QPushButton *addSegment(QWidget *segments, const QString &text, const QString &objectName)
{
    auto *button = makeButton(text, nullptr, segments);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    static_cast<QHBoxLayout *>(segments->layout())->addWidget(button);
    segments->findChild<ChoiceGroup *>(QString(), Qt::FindDirectChildrenOnly)->addButton(button);
    return button;
}

// Brings a segment to a given state without sending signals, so a refresh can't be taken for a
// choice by the user.
void setSegmentChecked(QAbstractButton *button, bool checked)
{
    const QSignalBlocker blocker(button);
    if (button->isChecked() != checked)
        button->setChecked(checked);
    // Done even when the checked state already matched. A click toggles a checkable button before
    // its handler runs, so the state can be right while the look is still the old one.
    setVariant(button, checked ? "primary" : nullptr);
    if (auto *group = button->parentWidget()->findChild<ChoiceGroup *>(QString(), Qt::FindDirectChildrenOnly))
        group->sync();
}

} // namespace

// Widgets come first, connections second and the first sync() last, because sync() touches widgets
// from all three sections and the header.
EngineRoomView::EngineRoomView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("engineRoom"));
    auto *outer = new QVBoxLayout(this);
    setLayoutMetrics(outer, 20, 14);
    outer->addWidget(makeHeader());
    outer->addWidget(makeSectionPicker());

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("engineRoomScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page is no Tab stop; it scrolls to whichever of its controls has the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *contentLayout = new QVBoxLayout(content);
    setLayoutMetrics(contentLayout, 0, 0, 0, 8, 14);
    m_sections[EngineRoomSection::connections] = makeConnections();
    m_sections[EngineRoomSection::defaultEngine] = makeDefaultEngine();
    m_sections[EngineRoomSection::advanced] = makeAdvanced();
    // The pages were made without a parent; adding them to the layout makes content their parent
    // and so their owner.
    for (EngineRoomSection section : kSections)
        contentLayout->addWidget(m_sections[section]);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // These signals change what is displayed and nothing that this page saves, so they lead to
    // sync() alone.
    for (auto signal : { &AppViewModel::providerConnectionsChanged, &AppViewModel::engineRoomSectionChanged,
             &AppViewModel::onDeviceStatusChanged })
        connect(&m_viewModel, signal, this, &EngineRoomView::sync);
    // The one signal that also leads to a save. The widgets are brought up to date first; the save
    // itself is queued by settingsChanged().
    connect(&m_viewModel, &AppViewModel::providerSettingsChanged, this, [this] {
        sync();
        settingsChanged();
    });
    connect(&Theme::instance(), &Theme::changed, this, &EngineRoomView::sync);
    sync();
}

// Static, so that a sheet header can show the same line before or without a view.
QString EngineRoomView::subtitle()
{
    return QStringLiteral("Configure defaults once. Running stays on the home canvas.");
}

// Hides the heading and subtitle but not the saved label, which sits beside them in the same
// header.
void EngineRoomView::setTitlesShown(bool shown) { m_titles->setVisible(shown); }

QWidget *EngineRoomView::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    setLayoutMetrics(row, 0, 8);
    m_titles = new QWidget(header);
    auto *titles = new QVBoxLayout(m_titles);
    setLayoutMetrics(titles, 0, 4);
    titles->addWidget(
        makeWrappedLabel(QStringLiteral("Engine Room"), m_titles, Theme::font(Theme::type().title, QFont::Bold)));
    titles->addWidget(makeWrappedLabel(subtitle(), m_titles, Theme::font(Theme::type().subheadline), "secondary"));
    row->addWidget(m_titles, 1);
    // Takes up the free width once the titles are hidden, so the saved label stays at the right
    // edge.
    row->addStretch(0);
    m_savedLabel = plainLabel(QString(), header, Theme::font(Theme::type().caption, QFont::DemiBold));
    m_savedLabel->setObjectName(QStringLiteral("engineRoomSaved"));
    setVariant(m_savedLabel, "accent");
    // There is no save time yet; syncSavedAt() shows the label after the first one.
    m_savedLabel->setVisible(false);
    row->addWidget(m_savedLabel, 0, Qt::AlignTop);
    return header;
}

// A click doesn't switch pages itself. It tells the view model, and sync() then reads the section
// back and sets both the segments and the visible page.
QWidget *EngineRoomView::makeSectionPicker()
{
    QWidget *segments = makeSegments(QStringLiteral("Section"), this);
    segments->setObjectName(QStringLiteral("engineRoomSectionPicker"));
    for (EngineRoomSection section : kSections) {
        QPushButton *button
            = addSegment(segments, title(section), QStringLiteral("engineRoomSection_") + storedName(section));
        connect(button, &QPushButton::clicked, this, [this, section] {
            m_viewModel.selectEngineRoomSection(section);
            // A click on the shown section leaves it checked.
            sync();
        });
        m_sectionButtons[section] = button;
    }
    return segments;
}

QWidget *EngineRoomView::makeConnections()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("connectionsSection"));
    auto *layout = new QVBoxLayout(section);
    setLayoutMetrics(layout, 0, 12);
    layout->addWidget(makeWrappedLabel(QStringLiteral("Provider Connections"), section, headlineFont()));
    for (AIProvider provider : kCloudProviders)
        layout->addWidget(makeConnectionCard(provider, section));
    return section;
}

// Makes the parts of a card that stay the same. The badge text, the detail line, the border and
// the choice of buttons are left to syncConnections(), which finds the widgets through
// m_connectionCards.
Card *EngineRoomView::makeConnectionCard(AIProvider provider, QWidget *parent)
{
    const ProviderPresentation look = providerPresentation(provider);
    const QString name = storedName(provider);
    ConnectionCard widgets;
    auto *card = new Card(parent);
    card->setObjectName(QStringLiteral("connectionCard_") + name);
    card->setRadius(12);
    setLayoutMetrics(card->contentLayout(), 12, 8);
    widgets.card = card;

    auto *top = new QHBoxLayout;
    setLayoutMetrics(top, 0, 10);
    auto *icon = new SymbolView(look.symbol, 16, card);
    icon->setFixedSize(40, 40);
    // The icon's colours are set in code, so they are set again on a theme change. With icon as
    // the connection's context, the lambda can't run after the icon is gone.
    const auto tintIcon = [icon, provider] {
        const QColor color = providerDisplayColor(provider);
        icon->setColor(color);
        icon->setTile(withAlpha(color, 0.16), 10);
    };
    tintIcon();
    connect(&Theme::instance(), &Theme::changed, icon, tintIcon);
    top->addWidget(icon);
    auto *titles = new QVBoxLayout;
    setLayoutMetrics(titles, 0, 2);
    titles->addWidget(makeWrappedLabel(title(provider), card, headlineFont()));
    titles->addWidget(makeWrappedLabel(look.description, card, Theme::font(Theme::type().subheadline), "secondary"));
    top->addLayout(titles, 1);
    widgets.badge = new Badge(QString(), card);
    widgets.badge->setObjectName(QStringLiteral("connectionBadge_") + name);
    top->addWidget(widgets.badge);
    card->contentLayout()->addLayout(top);

    widgets.detail = makeWrappedLabel(QString(), card, Theme::font(Theme::type().caption), "secondary");
    widgets.detail->setObjectName(QStringLiteral("connectionDetail_") + name);
    card->contentLayout()->addWidget(widgets.detail);

    auto *buttons = new QHBoxLayout;
    setLayoutMetrics(buttons, 0, 8);
    widgets.connect = makeButton(QStringLiteral("Connect"), "primary", card);
    widgets.connect->setObjectName(QStringLiteral("connect_") + name);
    widgets.connect->setAccessibleName(QStringLiteral("Connect ") + title(provider));
    widgets.reconnect = makeButton(QStringLiteral("Reconnect"), "tinted", card);
    widgets.reconnect->setObjectName(QStringLiteral("reconnect_") + name);
    widgets.reconnect->setAccessibleName(QStringLiteral("Reconnect ") + title(provider));
    widgets.disconnect = makeButton(QStringLiteral("Disconnect"), nullptr, card);
    widgets.disconnect->setObjectName(QStringLiteral("disconnect_") + name);
    widgets.disconnect->setAccessibleName(QStringLiteral("Disconnect ") + title(provider));
    const auto present = [this, provider] {
        // Looked up at click time, because the error label is made further down and widgets.error
        // is still null here. Hiding it keeps an old disconnect error from standing beside a new
        // attempt to connect.
        if (QLabel *error = m_connectionCards[provider].error)
            error->setVisible(false);
        m_viewModel.presentConnectSheet(provider);
    };
    // Connect and Reconnect do the same thing; they are two buttons so that each can have its own
    // look and wording.
    connect(widgets.connect, &QPushButton::clicked, this, present);
    connect(widgets.reconnect, &QPushButton::clicked, this, present);
    connect(widgets.disconnect, &QPushButton::clicked, this, [this, provider] { disconnectProvider(provider); });
    buttons->addWidget(widgets.connect);
    buttons->addWidget(widgets.reconnect);
    buttons->addWidget(widgets.disconnect);
    buttons->addStretch(1);
    card->contentLayout()->addLayout(buttons);

    widgets.error = makeWrappedLabel(QString(), card, Theme::font(Theme::type().caption), "danger");
    widgets.error->setObjectName(QStringLiteral("disconnectError_") + name);
    widgets.error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until disconnectProvider() has a failure to show.
    widgets.error->setVisible(false);
    card->contentLayout()->addWidget(widgets.error);

    // Stored last, once its widget pointers have been filled in, since the map gets a copy of the
    // struct.
    m_connectionCards[provider] = widgets;
    return card;
}

QWidget *EngineRoomView::makeDefaultEngine()
{
    Card *section = makeQuietCard(nullptr, 14, 14, 12);
    section->setObjectName(QStringLiteral("defaultEngineSection"));
    QVBoxLayout *layout = section->contentLayout();
    layout->addWidget(makeWrappedLabel(QStringLiteral("Default Engine"), section, headlineFont()));

    m_enginePicker = new ProviderCardPicker(section);
    m_enginePicker->setObjectName(QStringLiteral("defaultEnginePicker"));
    m_enginePicker->setColumns({ 170, 10 });
    m_enginePicker->setIncludeSubtitle(true);
    m_enginePicker->setProviders(kDefaultEngineProviders);
    // A callback rather than fixed texts, so the status is the view model's at the moment it is
    // asked for.
    m_enginePicker->setStatusText([this](AIProvider provider) { return m_viewModel.providerStatusText(provider); });
    connect(m_enginePicker, &ProviderCardPicker::activated, this, [this](AIProvider provider) {
        // Works on a copy of the whole settings and changes one field, because the setter takes
        // them whole and the other fields must keep their values.
        ProviderSettings settings = m_viewModel.providerSettings();
        settings.defaultProvider = provider;
        m_viewModel.setProviderSettings(settings);
        // Reads the choice back instead of using provider, so the picker shows what the view model
        // holds even if the setter announced no change.
        m_enginePicker->setSelection(m_viewModel.providerSettings().defaultProvider);
    });
    layout->addWidget(m_enginePicker);

    m_modelCard = new Card(section);
    m_modelCard->setObjectName(QStringLiteral("defaultModelCard"));
    m_modelCard->setRadius(12);
    m_modelCard->setStroke(Qt::transparent);
    setLayoutMetrics(m_modelCard->contentLayout(), 12, 8);
    m_modelCardTitle
        = makeWrappedLabel(QString(), m_modelCard, Theme::font(Theme::type().caption, QFont::DemiBold), "secondary");
    m_modelCardTitle->setObjectName(QStringLiteral("defaultModelTitle"));
    m_modelCard->contentLayout()->addWidget(m_modelCardTitle);

    auto *pickerRow = new QHBoxLayout;
    setLayoutMetrics(pickerRow, 0, 8);
    QLabel *pickerLabel = makeWrappedLabel(QStringLiteral("Model"), m_modelCard, Theme::font(Theme::type().body));
    pickerLabel->setWordWrap(false);
    m_modelPicker = new ComboBox(m_modelCard);
    m_modelPicker->setObjectName(QStringLiteral("defaultModelPicker"));
    m_modelPicker->setAccessibleName(QStringLiteral("Model"));
    m_modelPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Shown when the stored model is none of the catalog's.
    m_modelPicker->setPlaceholderText(QStringLiteral("Custom model"));
    pickerLabel->setBuddy(m_modelPicker);
    // activated comes from the user's choice and not from setCurrentIndex(), so
    // syncDefaultEngine() can move the index without writing a model back. Without a cloud
    // provider m_modelCardProvider is empty and nothing is stored.
    connect(m_modelPicker, &QComboBox::activated, this, [this](int index) {
        if (m_modelCardProvider && index >= 0)
            m_viewModel.setDefaultModel(m_modelPicker->itemData(index).toString(), *m_modelCardProvider);
    });
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(m_modelPicker, 1);
    m_modelCard->contentLayout()->addLayout(pickerRow);

    m_customModel = new QLineEdit(m_modelCard);
    m_customModel->setObjectName(QStringLiteral("customModelID"));
    m_customModel->setPlaceholderText(QStringLiteral("Custom model ID"));
    m_customModel->setAccessibleName(QStringLiteral("Custom model ID"));
    // textEdited is sent for the user's edits and not for setText(), so the text that
    // syncDefaultEngine() puts in isn't stored again. The model is handed over at each edit,
    // without waiting for the end of typing.
    connect(m_customModel, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_modelCardProvider)
            m_viewModel.setDefaultModel(text, *m_modelCardProvider);
    });
    // Spaces kept while typing are dropped from the field once editing ends.
    connect(m_customModel, &QLineEdit::editingFinished, this, &EngineRoomView::syncDefaultEngine);
    m_modelCard->contentLayout()->addWidget(m_customModel);
    layout->addWidget(m_modelCard);
    m_modelCard->setFill(withAlpha(QColor(Qt::white), 0.06));

    // Takes the model card's place when the default engine isn't a cloud provider;
    // syncDefaultEngine() shows one or the other.
    m_modelCaption = makeWrappedLabel(
        QString::fromLatin1(kModelCaption), section, Theme::font(Theme::type().caption), "secondary");
    m_modelCaption->setObjectName(QStringLiteral("modelSelectionCaption"));
    layout->addWidget(m_modelCaption);
    return section;
}

// The on-device model: its state, the switch and the use case.
Card *EngineRoomView::makeOnDeviceCard(QWidget *section)
{
    Card *device = makeQuietCard(section, 14, 14, 10);
    device->setObjectName(QStringLiteral("onDeviceCard"));
    auto *deviceTop = new QHBoxLayout;
    setLayoutMetrics(deviceTop, 0, 8);
    auto *logo = new SymbolView(QStringLiteral("desktopcomputer"), 18, device);
    logo->setFixedSize(20, 20);
    deviceTop->addWidget(logo);
    deviceTop->addWidget(makeWrappedLabel(title(AIProvider::onDevice), device, headlineFont()), 1);
    m_onDeviceBadge = new Badge(QString(), device);
    m_onDeviceBadge->setObjectName(QStringLiteral("onDeviceBadge"));
    deviceTop->addWidget(m_onDeviceBadge);
    device->contentLayout()->addLayout(deviceTop);
    m_onDeviceDetails = makeWrappedLabel(QString(), device, Theme::font(Theme::type().subheadline), "secondary");
    m_onDeviceDetails->setObjectName(QStringLiteral("onDeviceDetails"));
    device->contentLayout()->addWidget(m_onDeviceDetails);

    auto *toggleRow = new QHBoxLayout;
    setLayoutMetrics(toggleRow, 0, 8);
    const QString toggleText = wording::enableOnDeviceToggle();
    toggleRow->addWidget(makeWrappedLabel(toggleText, device, Theme::font(Theme::type().body)), 1);
    m_onDeviceEnabled = new ToggleSwitch(device);
    m_onDeviceEnabled->setObjectName(QStringLiteral("enableOnDevice"));
    m_onDeviceEnabled->setAccessibleName(toggleText);
    // clicked carries the new state and is sent for the user's click but not for setChecked(), so
    // syncAdvanced() can set the switch without changing the settings.
    connect(m_onDeviceEnabled, &QAbstractButton::clicked, this, [this](bool checked) {
        ProviderSettings settings = m_viewModel.providerSettings();
        settings.enableOnDevice = checked;
        m_viewModel.setProviderSettings(settings);
    });
    toggleRow->addWidget(m_onDeviceEnabled);
    device->contentLayout()->addLayout(toggleRow);

    auto *useCaseRow = new QHBoxLayout;
    setLayoutMetrics(useCaseRow, 0, 8);
    QLabel *useCaseLabel = makeWrappedLabel(QStringLiteral("Use case"), device, Theme::font(Theme::type().body));
    useCaseLabel->setWordWrap(false);
    useCaseRow->addWidget(useCaseLabel);
    QWidget *useCases = makeSegments(QStringLiteral("Use case"), device);
    useCases->setObjectName(QStringLiteral("useCasePicker"));
    for (const UseCase &useCase : kUseCases) {
        const QString stored = QString::fromLatin1(useCase.stored);
        QPushButton *button
            = addSegment(useCases, QString::fromLatin1(useCase.title), QStringLiteral("useCase_") + stored);
        // The stored name is captured by value, because the loop's variable is gone by the time of
        // a click.
        connect(button, &QPushButton::clicked, this, [this, stored] { chooseUseCase(stored); });
        // Keyed by the stored name, so syncAdvanced() can compare the key directly with the
        // setting.
        m_useCaseButtons[stored] = button;
    }
    useCaseRow->addWidget(useCases, 1);
    device->contentLayout()->addLayout(useCaseRow);
    return device;
}

// The bulk and notes cards don't change once built; syncAdvanced() updates just the on-device
// card.
QWidget *EngineRoomView::makeAdvanced()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("advancedSection"));
    auto *layout = new QVBoxLayout(section);
    setLayoutMetrics(layout, 0, 14);

    layout->addWidget(makeOnDeviceCard(section));

    // Bulk behaviour.
    Card *bulk = makeQuietCard(section, 14, 14, 8);
    bulk->setObjectName(QStringLiteral("bulkBehaviorCard"));
    bulk->contentLayout()->addWidget(makeWrappedLabel(QStringLiteral("Bulk Behavior"), bulk, headlineFont()));
    bulk->contentLayout()->addWidget(
        makeWrappedLabel(QStringLiteral("Reset existing actions so they inherit the Default Engine."), bulk,
            Theme::font(Theme::type().body), "secondary"));
    auto *apply = makeButton(QStringLiteral("Apply Default Engine to All Actions"), "primary", bulk);
    apply->setObjectName(QStringLiteral("applyDefaultEngineToAll"));
    connect(apply, &QPushButton::clicked, this, &EngineRoomView::applyDefaultEngineToAllActions);
    // The stretch after the button keeps it at its own width on the left instead of filling the
    // card.
    auto *applyRow = new QHBoxLayout;
    setLayoutMetrics(applyRow, 0, 0);
    applyRow->addWidget(apply);
    applyRow->addStretch(1);
    bulk->contentLayout()->addLayout(applyRow);
    layout->addWidget(bulk);

    // Connection notes.
    Card *notes = makeQuietCard(section, 14, 14, 8);
    notes->setObjectName(QStringLiteral("connectionNotesCard"));
    notes->contentLayout()->addWidget(makeWrappedLabel(QStringLiteral("Connection Notes"), notes, headlineFont()));
    QLabel *notesText
        = makeWrappedLabel(QString::fromLatin1(kConnectionNotes), notes, Theme::font(Theme::type().body), "secondary");
    notesText->setObjectName(QStringLiteral("connectionNotes"));
    notes->contentLayout()->addWidget(notesText);
    layout->addWidget(notes);
    return section;
}

void EngineRoomView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored. The
    // on-device status is asked for again just when the program itself shows the page.
    if (!event->spontaneous())
        m_viewModel.refreshOnDeviceStatus();
}

// Runs after many kinds of change, so it must be harmless to repeat: it reads from the view model
// and writes nothing to it.
void EngineRoomView::sync()
{
    const EngineRoomSection shown = m_viewModel.engineRoomSection();
    for (EngineRoomSection section : kSections) {
        setSegmentChecked(m_sectionButtons[section], section == shown);
        // True when the page's state is the wrong one. The chosen page while hidden gives true ==
        // true and is shown; another page while not hidden gives false == false and is hidden.
        // isHidden() is the page's own state, so this also works before the window is on screen.
        if (m_sections[section]->isHidden() == (section == shown))
            m_sections[section]->setVisible(section == shown);
    }
    syncConnections();
    syncDefaultEngine();
    syncAdvanced();
    syncSavedAt();
}

void EngineRoomView::syncConnections()
{
    for (AIProvider provider : kCloudProviders) {
        ConnectionCard &widgets = m_connectionCards[provider];
        const ProviderConnectionInfo *info = m_viewModel.providerConnections().info(provider);
        // A provider without an entry gives a null info and counts as not connected.
        const bool connected = info && info->isConnected;
        const QColor accent = providerDisplayColor(provider);
        widgets.card->setFill(withAlpha(QColor(Qt::white), 0.05));
        widgets.card->setStroke(
            connected ? withAlpha(accent, 0.35) : withAlpha(Theme::instance().colors().secondaryText, 0.2));
        const bool locked = m_viewModel.isProviderKeyLocked(provider);
        // Locked comes before the connection state in the badge's text; the border, the tint and
        // the buttons go by connected alone.
        const QString badge = locked ? QStringLiteral("Locked")
            : connected              ? QStringLiteral("Connected")
                                     : QStringLiteral("Not Connected");
        if (widgets.badge->text() != badge) {
            widgets.badge->setText(badge);
            // The badge's size follows its text, so the layout is told to measure it again.
            widgets.badge->updateGeometry();
        }
        widgets.badge->setAccessibleName(badge);
        widgets.badge->setTint(connected ? green() : orange());
        setLabelText(widgets.detail, m_viewModel.cloudConnectionText(provider));
        // The focus stays on this card: the button that takes over is shown and focused before the
        // one that had the focus hides (Qt would hand it on to the next card's button).
        QWidget *focused = window()->focusWidget();
        // When a provider connects while Connect has the focus, connected is true and focused ==
        // widgets.connect, so Reconnect is shown, takes the focus, and then Connect hides. The
        // window's own focusWidget() is asked because it remembers the widget even while a sheet
        // on top is the active window.
        const bool focusMoves
            = connected ? focused == widgets.connect : (focused == widgets.reconnect || focused == widgets.disconnect);
        QPushButton *takesOver = connected ? widgets.reconnect : widgets.connect;
        takesOver->setVisible(true);
        if (focusMoves)
            takesOver->setFocus(Qt::OtherFocusReason);
        // Sets the final state of the three buttons. Connect never stays beside the other two, and
        // the one shown above is simply confirmed.
        widgets.connect->setVisible(!connected);
        widgets.reconnect->setVisible(connected);
        widgets.disconnect->setVisible(connected);
    }
}

void EngineRoomView::syncDefaultEngine()
{
    const ProviderSettings &settings = m_viewModel.providerSettings();
    m_enginePicker->setSelection(settings.defaultProvider);
    // Called even if the selection is the same, because the status texts can change without it.
    m_enginePicker->refresh();

    const AIProvider provider = settings.defaultProvider;
    const bool cloud = isCloudProvider(provider);
    m_modelCard->setVisible(cloud);
    m_modelCaption->setVisible(!cloud);
    if (!cloud) {
        // Forgetting the provider makes the model handlers do nothing, and it makes a later return
        // refill the list: going from gemini to onDevice and back finds an empty value, which
        // differs from gemini.
        m_modelCardProvider.reset();
        return;
    }
    const QList<ProviderModelOption> options = modelCatalog(provider);
    // The list is refilled only when the provider changes, so an ordinary sync() doesn't disturb
    // the picker. An empty m_modelCardProvider is unequal to every provider, which covers the
    // first time.
    if (m_modelCardProvider != provider) {
        m_modelCardProvider = provider;
        // clear() and addItem() can move the current index; blocked, such steps aren't reported as
        // changes.
        const QSignalBlocker blocker(m_modelPicker);
        m_modelPicker->clear();
        for (const ProviderModelOption &option : options)
            m_modelPicker->addItem(option.title + QStringLiteral(" - ") + option.subtitle, option.id);
    }
    // With nothing in the catalog the picker goes away, and the custom field is the way left to
    // name a model.
    m_modelPicker->setVisible(!options.isEmpty());
    setLabelText(m_modelCardTitle, QStringLiteral("Default ") + title(provider) + QStringLiteral(" model"));

    const QString model = m_viewModel.defaultModel(provider);
    // findData() gives -1 for a model that isn't in the list, and setting that index brings up the
    // "Custom model" placeholder.
    const int index = m_modelPicker->findData(model);
    if (m_modelPicker->currentIndex() != index) {
        const QSignalBlocker blocker(m_modelPicker);
        m_modelPicker->setCurrentIndex(index);
    }
    // While typing, spaces at the ends stay in the field; the stored value is trimmed.
    const QString shown = m_customModel->text();
    // After typing "abc " the view model holds "abc". The trimmed text matches and the field has
    // the focus, so the space stays and the user can type on. A model changed from elsewhere to
    // "xyz" doesn't match, so the field is replaced even while it has the focus.
    const bool editing = m_customModel->hasFocus() && shown.trimmed() == model;
    if (shown != model && !editing) {
        const QSignalBlocker blocker(m_customModel);
        // setText() puts the cursor at the end, so its place is kept and limited to the new
        // length: a cursor at 5 lands at min(5, 3) = 3 in "xyz".
        const int cursor = m_customModel->cursorPosition();
        m_customModel->setText(model);
        m_customModel->setCursorPosition(qMin(cursor, int(model.size())));
    }
}

// Mirrors the on-device status and the two on-device settings. The segments are set one by one, so
// the case where neither matches needs no branch of its own.
void EngineRoomView::syncAdvanced()
{
    const OnDeviceModelStatusSnapshot &status = m_viewModel.onDeviceStatus();
    if (m_onDeviceBadge->text() != status.title) {
        m_onDeviceBadge->setText(status.title);
        m_onDeviceBadge->updateGeometry();
    }
    m_onDeviceBadge->setAccessibleName(status.title);
    m_onDeviceBadge->setTint(status.isAvailable ? green() : orange());
    setLabelText(m_onDeviceDetails, status.details);

    const ProviderSettings &settings = m_viewModel.providerSettings();
    if (m_onDeviceEnabled->isChecked() != settings.enableOnDevice) {
        const QSignalBlocker blocker(m_onDeviceEnabled);
        m_onDeviceEnabled->setChecked(settings.enableOnDevice);
    }
    // A stored use case of neither kind leaves both segments unchosen.
    for (const auto &[stored, button] : m_useCaseButtons)
        setSegmentChecked(button, stored == settings.onDeviceUseCase);
}

// Also runs from sync(), so the label is formatted anew from m_savedAt at each refresh and not
// just after a save.
void EngineRoomView::syncSavedAt()
{
    m_savedLabel->setVisible(m_savedAt.has_value());
    if (!m_savedAt)
        return;
    // The moment is turned into the clock's time zone before the date is dropped, because the
    // label shows just the time in the locale's short form, such as "Saved 14:05".
    const QDateTime local = m_savedAt->toTimeZone(m_viewModel.clock().timeZone());
    setLabelText(m_savedLabel, QStringLiteral("Saved ") + QLocale().toString(local.time(), QLocale::ShortFormat));
}

void EngineRoomView::chooseUseCase(const QString &useCase)
{
    ProviderSettings settings = m_viewModel.providerSettings();
    settings.onDeviceUseCase = useCase;
    m_viewModel.setProviderSettings(settings);
    // Called directly because a click on the segment already chosen unchecks it, and setting the
    // same value may announce no change that would check it again.
    syncAdvanced();
}

void EngineRoomView::settingsChanged()
{
    // Saved on the next turn: the view model's own callbacks run after its change.
    if (m_savePending)
        return;
    // Marks a save as queued. Three changes in the same turn of the event loop queue one
    // saveNow(), which then saves the state left by the last of them.
    m_savePending = true;
    QMetaObject::invokeMethod(this, &EngineRoomView::saveNow, Qt::QueuedConnection);
}

void EngineRoomView::saveNow()
{
    // Cleared before the visibility check: if a hidden page returned with it still set,
    // settingsChanged() would never queue a save again.
    m_savePending = false;
    // Only a shown Engine Room saves (the Settings window keeps one hidden).
    if (!isVisible())
        return;
    m_viewModel.saveEngineRoomSettings();
    markSaved();
}

// Keeps the moment from the view model's clock, the same clock that gives the time zone for the
// label.
void EngineRoomView::markSaved()
{
    m_savedAt = m_viewModel.clock().now();
    syncSavedAt();
}

// Doesn't go through saveNow(); the saved label gets the time of the reset at once.
void EngineRoomView::applyDefaultEngineToAllActions()
{
    m_viewModel.resetActionsToGlobalDefault();
    markSaved();
}

// Must be one of kCloudProviders, since the card's error label is used without a null check. No
// value means success and clears an error left from before.
void EngineRoomView::disconnectProvider(AIProvider provider)
{
    const std::optional<QString> failure = m_viewModel.disconnectProvider(provider);
    QLabel *error = m_connectionCards[provider].error;
    setLabelText(error, failure.value_or(QString()));
    // A failure with a blank message leaves the label hidden, so no empty line opens up in the
    // card.
    error->setVisible(failure.has_value() && !failure->trimmed().isEmpty());
}

} // namespace qv::ui
