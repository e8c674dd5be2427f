/*
 * Shows a draft's output format and destination as a row of buttons and a grouped picker, and
 * turns the user's choices into edits of the draft. Data goes in through show, which updates the
 * controls without their signals, and comes out through editDraft, called only from handlers of
 * user input. The picker's entries carry indexes into m_destinationRows, and the buttons stand in
 * the order of allOutputFormats; both display and editing depend on these pairings. The rows are
 * built once in the constructor, before show can be used.
 */
#include "ui/studio/ActionOutputSection.h"

#include "ui/common/Accessibility.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/studio/StudioRules.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Stored in a title's user data in place of a destination index. Being negative, it fails the
// range checks that guard m_destinationRows.
constexpr int kDestinationHeader = -1;

} // namespace

ActionOutputSection::ActionOutputSection(QWidget *parent)
    : StudioSection(QStringLiteral("studioOutputSection"), QStringLiteral("Output"), parent)
{
    QVBoxLayout *layout = contentLayout();
    layout->addLayout(buildFormatRow());

    // The two captions stand between the format and destination rows; showFormats fills them and
    // hides whichever has nothing to say.
    m_providerFormatCaption = makeStudioCaption(this);
    m_providerFormatCaption->setObjectName(QStringLiteral("studioProviderFormatCaption"));
    layout->addWidget(m_providerFormatCaption);
    m_destinationFormatCaption = makeStudioCaption(this);
    m_destinationFormatCaption->setObjectName(QStringLiteral("studioDestinationFormatCaption"));
    layout->addWidget(m_destinationFormatCaption);

    layout->addLayout(buildDestinationRow());
}

QLayout *ActionOutputSection::buildFormatRow()
{
    auto *formatRow = new QHBoxLayout;
    setLayoutMetrics(formatRow, 0, 10);
    QLabel *formatLabel = plainLabel(QStringLiteral("Format"), this);
    formatLabel->setMinimumWidth(80);
    formatRow->addWidget(formatLabel);
    m_formatGroup = new QWidget(this);
    m_formatGroup->setObjectName(QStringLiteral("studioFormat"));
    m_formatGroup->setAccessibleName(QStringLiteral("Format"));
    auto *formats = new QHBoxLayout(m_formatGroup);
    setLayoutMetrics(formats, 0, 4);
    // The buttons are appended in the order of allOutputFormats, and showFormats pairs them with
    // the formats by position, so neither order may change alone.
    for (OutputFormat format : allOutputFormats()) {
        QPushButton *button = makeButton(title(format), nullptr, m_formatGroup);
        button->setObjectName(QStringLiteral("studioFormat_") + storedName(format));
        button->setCheckable(true);
        // Uses clicked, which setChecked does not emit, so showing a draft never edits it.
        connect(button, &QPushButton::clicked, this, [this, format] {
            editDraft([&](AIAction &changed) {
                // Checked against the draft being edited, not the one shown when the button was
                // last enabled; an unavailable format leaves the draft as it is.
                if (studio::isFormatAvailable(format, changed.provider, changed.destination))
                    changed.outputFormat = format;
            });
        });
        formats->addWidget(button);
        m_formatButtons.append(button);
    }
    // The group learns which button is chosen from its checked state.
    m_formatChoice = new ChoiceGroup(this, [](const QAbstractButton *button) { return button->isChecked(); });
    m_formatChoice->setButtons({ m_formatButtons.cbegin(), m_formatButtons.cend() });
    formatRow->addWidget(m_formatGroup);
    formatRow->addStretch(1);
    return formatRow;
}

QLayout *ActionOutputSection::buildDestinationRow()
{
    auto *destinationRow = new QHBoxLayout;
    setLayoutMetrics(destinationRow, 0, 10);
    QLabel *destinationLabel = plainLabel(QStringLiteral("Destination"), this);
    destinationLabel->setMinimumWidth(80);
    destinationRow->addWidget(destinationLabel);
    m_destinationPicker = new ComboBox(this);
    m_destinationPicker->setObjectName(QStringLiteral("studioDestination"));
    m_destinationPicker->setAccessibleName(QStringLiteral("Destination"));
    m_destinationPicker->setMinimumWidth(260);
    destinationLabel->setBuddy(m_destinationPicker);
    auto *model = new QStandardItemModel(m_destinationPicker);
    const auto addGroup = [&](const QString &header, const QList<ActionDestination> &options) {
        // An empty group gets no title either.
        if (options.isEmpty())
            return;
        auto *headerItem = new QStandardItem(header);
        // Without flags the title is neither enabled nor selectable, so it cannot be picked like a
        // destination.
        headerItem->setFlags(Qt::NoItemFlags);
        headerItem->setData(kDestinationHeader, Qt::UserRole);
        QFont headerFont = Theme::font(Theme::type().caption, QFont::DemiBold);
        headerItem->setFont(headerFont);
        headerItem->setAccessibleText(header);
        model->appendRow(headerItem);
        for (const ActionDestination &destination : options) {
            auto *item = new QStandardItem(destination.title());
            // The size before the append is the index this destination is about to get. Titles
            // take up rows in the model but not in the list: with two destinations in the first
            // group, the first one of the second group is at model row 4 but carries 2.
            item->setData(int(m_destinationRows.size()), Qt::UserRole);
            item->setData(destination.id(), Qt::UserRole + 1);
            model->appendRow(item);
            m_destinationRows.append(destination);
        }
    };
    addGroup(QStringLiteral("Output"), studio::outputDestinationOptions());
    addGroup(QStringLiteral("Apps"), studio::systemActionOptions());
    m_destinationPicker->setModel(model);
    // Lets the popup show every row, titles included, without scrolling.
    m_destinationPicker->setMaxVisibleItems(model->rowCount());
    // Uses activated, which is sent for a choice by the user and not for setCurrentIndex.
    connect(m_destinationPicker, &QComboBox::activated, this, [this](int index) {
        const int row = m_destinationPicker->itemData(index, Qt::UserRole).toInt();
        // A group header changes nothing; the draft is handed back as shown.
        const bool destination = row >= 0 && row < m_destinationRows.size();
        editDraft([&](AIAction &changed) {
            if (destination)
                changed.destination = m_destinationRows.at(row);
        });
    });
    destinationRow->addWidget(m_destinationPicker);
    destinationRow->addStretch(1);
    return destinationRow;
}

void ActionOutputSection::show(const AIAction &draft)
{
    setDraft(draft);
    showFormats(draft);
    // Stays -1 if the draft's destination is not among the entries, and the picker then shows no
    // choice.
    int destinationIndex = -1;
    for (int i = 0; i < m_destinationPicker->count(); ++i) {
        // The picker index counts the titles as well, so the destination is reached through the
        // stored index.
        const int row = m_destinationPicker->itemData(i, Qt::UserRole).toInt();
        if (row >= 0 && row < m_destinationRows.size() && m_destinationRows.at(row) == draft.destination)
            destinationIndex = i;
    }
    if (m_destinationPicker->currentIndex() != destinationIndex) {
        // Blocked so that listeners on the picker do not take this update for a change of choice.
        const QSignalBlocker blocker(m_destinationPicker);
        m_destinationPicker->setCurrentIndex(destinationIndex);
    }
}

// Enabled and checked are set independently: the draft's format stays checked even if its provider
// or destination makes it unavailable.
void ActionOutputSection::showFormats(const AIAction &draft)
{
    const QList<OutputFormat> formats = allOutputFormats();
    for (int i = 0; i < m_formatButtons.size(); ++i) {
        QPushButton *button = m_formatButtons[i];
        const OutputFormat format = formats.at(i);
        button->setEnabled(studio::isFormatAvailable(format, draft.provider, draft.destination));
        const QSignalBlocker blocker(button);
        button->setChecked(draft.outputFormat == format);
    }
    // The buttons were checked with their signals blocked, so the group has to be told to look at
    // them again.
    m_formatChoice->sync();
    const std::optional<QString> providerCaption = studio::providerFormatCaption(draft.provider);
    setLabelText(m_providerFormatCaption, providerCaption.value_or(QString()));
    // A caption without text is hidden and not just emptied, so it takes up no room in the layout.
    m_providerFormatCaption->setVisible(providerCaption.has_value());
    const std::optional<QString> destinationCaption = studio::destinationFormatCaption(draft.destination);
    setLabelText(m_destinationFormatCaption, destinationCaption.value_or(QString()));
    m_destinationFormatCaption->setVisible(destinationCaption.has_value());
}

void ActionOutputSection::applyTheme()
{
    StudioSection::applyTheme();
    // The colours are written into the style sheet as text, so it must be built again when they
    // change. The disabled rule stands last: of two equally specific rules the later wins, so a
    // button both checked and disabled gets the disabled colours.
    const ThemeColors &c = Theme::instance().colors();
    // A segmented control: the chosen format filled with the accent.
    m_formatGroup->setStyleSheet(
        QStringLiteral("QPushButton { padding: 5px 14px; }"
                       "QPushButton:checked { background: %1; color: %2; border: 1px solid %1; font-weight: 600; }"
                       "QPushButton:disabled { color: %3; background: transparent; border: 1px solid %4; }")
            .arg(c.accent.name(), c.accentText.name(), c.tertiaryText.name(), rgba(c.disabledOutline)));
}

QWidget *ActionOutputSection::destinationPicker() const { return m_destinationPicker; }

} // namespace qv::ui
