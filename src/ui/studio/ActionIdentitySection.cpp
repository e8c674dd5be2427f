/*
 * Builds the controls for an action's name, symbol and colour and ties them to the draft in both
 * directions. A change by the user goes through editDraft() as a small function that sets one
 * field of the draft. In the other direction show() takes a draft and fills the controls, the
 * preview and the checked colour from it. The constructor creates all the controls that show() and
 * focusName() use, so neither tests for null.
 */
#include "ui/studio/ActionIdentitySection.h"

#include "model/BuiltInCatalog.h"
#include "model/PlatformWording.h"
#include "ui/common/Accessibility.h"
#include "ui/common/HexColor.h"
#include "ui/common/Symbols.h"
#include "ui/common/Theme.h"
#include "ui/studio/StudioColorRow.h"
#include "ui/studio/StudioRules.h"
#include "ui/studio/SymbolPicker.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv::ui {

ActionIdentitySection::ActionIdentitySection(QWidget *parent)
    : StudioSection(QStringLiteral("studioIdentitySection"), QStringLiteral("Identity"), parent)
{
    QVBoxLayout *layout = contentLayout();

    auto *top = new QHBoxLayout;
    setLayoutMetrics(top, 0, 10);
    m_preview = new SymbolView(this);
    m_preview->setObjectName(QStringLiteral("studioIconPreview"));
    m_preview->setFixedSize(52, 52);
    m_preview->setPixelSize(26);
    top->addWidget(m_preview, 0, Qt::AlignVCenter);

    auto *fields = new QVBoxLayout;
    setLayoutMetrics(fields, 0, 6);
    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("studioName"));
    m_nameField->setPlaceholderText(QStringLiteral("Action name"));
    m_nameField->setAccessibleName(QStringLiteral("Action name"));
    // textEdited fires for typing but not for setText(), so text set from code does not come back
    // as an edit.
    connect(m_nameField, &QLineEdit::textEdited, this,
        [this](const QString &text) { editDraft([&](AIAction &changed) { changed.name = text; }); });
    fields->addWidget(m_nameField);
    m_symbolField = new QLineEdit(this);
    m_symbolField->setObjectName(QStringLiteral("studioSymbol"));
    m_symbolField->setPlaceholderText(wording::symbolFieldPlaceholder());
    m_symbolField->setAccessibleName(wording::symbolFieldPlaceholder());
    connect(m_symbolField, &QLineEdit::textEdited, this,
        [this](const QString &text) { editDraft([&](AIAction &changed) { changed.icon = text; }); });
    auto *symbolRow = new QHBoxLayout;
    setLayoutMetrics(symbolRow, 0, 6);
    symbolRow->addWidget(m_symbolField, 1);
    m_symbolPicker = new SymbolPickerButton(this);
    // Writes the same draft field as typing a symbol does. The handler touches no other control:
    // the text field and the preview follow when show() runs with the changed draft.
    connect(m_symbolPicker, &SymbolPickerButton::picked, this,
        [this](const QString &symbol) { editDraft([&](AIAction &changed) { changed.icon = symbol; }); });
    symbolRow->addWidget(m_symbolPicker);
    fields->addLayout(symbolRow);
    top->addLayout(fields, 1);
    layout->addLayout(top);
    layout->addWidget(buildColorRow());
}

QWidget *ActionIdentitySection::buildColorRow()
{
    auto *colors = new QWidget(this);
    colors->setObjectName(QStringLiteral("studioColors"));
    colors->setAccessibleName(QStringLiteral("Color"));
    auto *colorRow = new QHBoxLayout(colors);
    setLayoutMetrics(colorRow, 0, 6);
    for (const ActionColorOption &preset : ActionColorOption::presets()) {
        auto *row = new StudioColorRow(preset, colors);
        row->setObjectName(QStringLiteral("studioColor_") + preset.name);
        // The hex value is copied into the handler because preset is only a reference for this
        // turn of the loop. clicked, unlike toggled, is not emitted by setChecked(), so show() can
        // check a row without editing the draft.
        connect(row, &StudioColorRow::clicked, this,
            [this, hex = preset.hex] { editDraft([&](AIAction &changed) { changed.colorHex = hex; }); });
        colorRow->addWidget(row);
        // Kept in the order of presets(), since show() finds the row to check by its position in
        // this list.
        m_colorRows.append(row);
    }
    colorRow->addStretch(1);
    m_colorGroup = new ChoiceGroup(this, [](const QAbstractButton *button) { return button->isChecked(); });
    m_colorGroup->setButtons({ m_colorRows.cbegin(), m_colorRows.cend() });
    return colors;
}

void ActionIdentitySection::show(const AIAction &draft)
{
    setDraft(draft);
    setFieldText(m_nameField, draft.name);
    setFieldText(m_symbolField, draft.icon);
    m_symbolPicker->setCurrentSymbol(draft.icon);
    // The preview stands on the studio's section fill over the wash of this colour.
    const ThemeColors &c = Theme::instance().colors();
    const QColor stored = colorFromHex(draft.colorHex);
    // Composited from the back: the wash over the window, then the secondary text colour at 8%
    // over that. The 0.16 on the next line equals the tile's alpha below; change both together.
    const QColor under = composite(withAlpha(c.secondaryText, 0.08), composite(userWash(stored, c.window), c.window));
    const QColor color = userMarkColor(stored, under, 0.16);
    m_preview->setSymbol(draft.icon);
    m_preview->setColor(color);
    m_preview->setTile(withAlpha(color, 0.16), 10);
    const int preset = studio::colorPresetIndex(draft.colorHex);
    for (int i = 0; i < m_colorRows.size(); ++i) {
        // Checking a row from code must not look like a choice, so its signals are held back; the
        // group is synced once after the loop instead. An index that fits no row leaves them all
        // unchecked.
        const QSignalBlocker blocker(m_colorRows[i]);
        m_colorRows[i]->setChecked(i == preset);
    }
    m_colorGroup->sync();
}

void ActionIdentitySection::focusName() { m_nameField->setFocus(); }

} // namespace qv::ui
