/*
 * Shows the chosen action as a clickable card under a small title row, or a prompt when none is
 * chosen. The constructor builds the widgets for both cases once, and applySelection switches
 * between them and colours them. The last selection is stored, so a theme change can run
 * applySelection again without the caller. The header never picks an action itself: it emits
 * chooseActionRequested and waits for setSelection.
 */
#include "ui/home/SelectedActionHeader.h"

#include "ui/common/Accessibility.h"
#include "ui/common/HexColor.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/CanvasLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

SelectedActionHeader::SelectedActionHeader(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("actionHeader"));
    auto *headerColumn = new QVBoxLayout(this);
    setLayoutMetrics(headerColumn, 0, 10);
    auto *headerRow = new QHBoxLayout;
    setLayoutMetrics(headerRow, 0, 8);
    headerRow->addWidget(
        plainLabel(QStringLiteral("Action"), this, Theme::font(Theme::type().caption, QFont::DemiBold), "secondary"));
    headerRow->addStretch(1);
    auto *allActions = makeButton(QStringLiteral("All Actions"), nullptr, this);
    allActions->setObjectName(QStringLiteral("actionHeaderAllActions"));
    allActions->setFont(Theme::font(Theme::type().subheadline, QFont::DemiBold));
    headerRow->addWidget(allActions);
    headerColumn->addLayout(headerRow);

    m_row = new Card(this);
    m_row->setObjectName(QStringLiteral("selectedActionRow"));
    m_row->setClickable(true);
    // It takes the focus and Return opens the library: a button to a screen reader.
    setAccessibleRole(m_row, QAccessible::Button);
    m_row->setRadius(14);
    m_row->setToolTip(QStringLiteral("Choose an action"));
    // The card's own layout is zeroed so that the padding comes from rowLayout alone.
    setLayoutMetrics(m_row->contentLayout(), 0, 0);
    auto *rowLayout = new QHBoxLayout;
    setLayoutMetrics(rowLayout, 12, 10, 12, 10, 10);
    m_icon = new SymbolView(m_row);
    m_icon->setPixelSize(18);
    m_icon->setFixedSize(30, 30);
    rowLayout->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    setLayoutMetrics(texts, 0, 2);
    m_name = new ClampedLabel(m_row);
    m_name->setObjectName(QStringLiteral("selectedActionName"));
    m_name->setMaximumLines(1);
    m_name->setFont(Theme::font(Theme::type().headline, QFont::DemiBold));
    m_summary = new ClampedLabel(m_row);
    m_summary->setObjectName(QStringLiteral("selectedActionSummary"));
    m_summary->setMaximumLines(1);
    m_summary->setFont(Theme::font(Theme::type().caption));
    // Shares the column with the name and summary. Hidden widgets take no room in a layout, so the
    // prompt replaces both lines instead of sitting below them.
    m_prompt = plainLabel(
        QStringLiteral("Select an action"), m_row, Theme::font(Theme::type().headline, QFont::DemiBold), "secondary");
    m_prompt->setObjectName(QStringLiteral("selectActionPrompt"));
    texts->addWidget(m_name);
    texts->addWidget(m_summary);
    texts->addWidget(m_prompt);
    rowLayout->addLayout(texts, 1);
    auto *chevron = new SymbolView(QStringLiteral("chevron.right"), 14, m_row);
    chevron->setObjectName(QStringLiteral("selectedActionChevron"));
    rowLayout->addWidget(chevron, 0, Qt::AlignVCenter);
    m_row->contentLayout()->addLayout(rowLayout);
    headerColumn->addWidget(m_row);

    // The button and the whole card lead to the same signal, so a receiver needs no distinction
    // between them.
    connect(allActions, &QPushButton::clicked, this, &SelectedActionHeader::chooseActionRequested);
    connect(m_row, &Card::clicked, this, &SelectedActionHeader::chooseActionRequested);
    connect(&Theme::instance(), &Theme::changed, this, &SelectedActionHeader::applySelection);
    // No action is stored yet, so the header starts with the prompt.
    applySelection();
}

void SelectedActionHeader::setSelection(const std::optional<AIAction> &action, const QString &routeSummary)
{
    m_action = action;
    m_routeSummary = routeSummary;
    applySelection();
}

void SelectedActionHeader::applySelection()
{
    const Theme &theme = Theme::instance();
    m_row->setFill(canvasCardFill());
    m_row->setStroke(theme.colors().faintStroke, 1);
    // The icon, name and summary are visible exactly when the prompt is not; all four follow from
    // m_action.
    m_icon->setVisible(m_action.has_value());
    m_name->setVisible(m_action.has_value());
    m_summary->setVisible(m_action.has_value());
    m_prompt->setVisible(!m_action);
    if (m_action) {
        // The mark colour is worked out against the surface it sits on, so the card fill is first
        // combined with the hub background. The 0.14 passed on the next line is the same strength
        // the icon's tile gets below, so the two belong together.
        const QColor under = composite(canvasCardFill(), theme.colors().hubBackground[1]);
        const QColor color = userMarkColor(colorFromHex(m_action->colorHex), under, 0.14);
        m_icon->setSymbol(m_action->icon);
        m_icon->setColor(color);
        m_icon->setTile(withAlpha(color, 0.14), 9);
        m_name->setText(m_action->name);
        m_summary->setText(m_routeSummary);
        m_summary->setColor(theme.colors().secondaryText);
        m_row->setAccessibleName(QStringLiteral("Selected action: ") + m_action->name);
        m_row->setAccessibleDescription(m_routeSummary);
    } else {
        m_row->setAccessibleName(QStringLiteral("Select an action"));
        // Clears the previous action's route, which a screen reader would otherwise still read out
        // beside the prompt.
        m_row->setAccessibleDescription(QString());
    }
}

} // namespace qv::ui
