/*
 * Shows a header and a sideways-scrolling row of action chips, and reports clicks as signals. Data
 * comes in through setActions(), which rebuilds the chips only when the rows differ and then
 * updates the selection on the chips in place. A click does not change a chip's look by itself:
 * the highlight moves when setActions() is next called with another selected ID.
 */
#include "ui/home/PinnedActionStrip.h"

#include "ui/common/HexColor.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/ShownActionRows.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

constexpr int kSymbolSize = 14;

// One action as a capsule: filled with the action's colour when selected.
class ActionChip final : public QPushButton
{
public:
    // The chip copies what it paints and parses the colour once. The ID is kept only as a dynamic
    // property, which setActions() reads to find the selected chip.
    ActionChip(const AIAction &action, QWidget *parent)
        : QPushButton(parent)
        , m_name(action.name)
        , m_symbol(action.icon)
        , m_color(colorFromHex(action.colorHex))
    {
        setObjectName(QStringLiteral("quickActionChip"));
        setProperty("actionID", action.id);
        setAccessibleName(action.name);
        setPlainToolTip(this, action.name);
        clickOnReturn(this);
        // The raw name is painted and announced; the button text escapes '&'.
        setText(escapeMnemonic(action.name));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Own font: the window style sheet sizes every push button's text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Colours are read from the theme at each paint, so a repaint is enough after a theme
        // change. The empty qOverload picks the update() that takes no arguments.
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    void setSelectedChip(bool selected)
    {
        // setActions() calls this on its chips each time, so an unchanged chip returns before a
        // needless repaint.
        if (selected == m_selected)
            return;
        m_selected = selected;
        setProperty("selected", selected);
        update();
    }

    // Measures the same look() that paintEvent() draws, so size and painting agree. A font height
    // of 17 gives 33 for the second argument.
    QSize sizeHint() const override { return chipSizeHint(look(), QFontMetrics(look().font).height() + 16, 280); }

protected:
    void paintEvent(QPaintEvent *) override { paintChip(this, look()); }

private:
    // Built afresh on each call, so the current theme and selection apply without a cache to
    // invalidate. A selected chip takes both fill and text colour from userTextFill(); the others
    // use a faint tint of the secondary text colour.
    ChipLook look() const
    {
        const ThemeColors &c = Theme::instance().colors();
        ChipLook look;
        if (m_selected) {
            const UserFill fill = userTextFill(m_color);
            look.fill = fill.fill;
            look.foreground = fill.text;
        } else {
            look.fill = withAlpha(c.secondaryText, 0.14);
            look.foreground = c.text;
        }
        look.symbol = m_symbol;
        look.symbolSize = kSymbolSize;
        look.gap = 8;
        look.text = m_name;
        look.font = Theme::font(Theme::type().subheadline, QFont::DemiBold);
        return look;
    }

    QString m_name;
    QString m_symbol;
    QColor m_color;
    bool m_selected = false;
};

} // namespace

PinnedActionStrip::PinnedActionStrip(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pinnedActionStrip"));
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 10);
    auto *header = new QHBoxLayout;
    setLayoutMetrics(header, 0, 8);
    header->addWidget(
        plainLabel(QStringLiteral("Quick Actions"), this, Theme::font(Theme::type().headline, QFont::DemiBold)));
    header->addStretch(1);
    auto *all = makeButton(QStringLiteral("All Actions"), nullptr, this);
    all->setObjectName(QStringLiteral("stripAllActions"));
    all->setFont(Theme::font(Theme::type().subheadline, QFont::DemiBold));
    header->addWidget(all);
    layout->addLayout(header);

    m_row = new HScrollRow(this);
    m_row->setObjectName(QStringLiteral("quickActionRow"));
    setLayoutMetrics(m_row->rowLayout(), 0, 2, 0, 2, 10);
    layout->addWidget(m_row);
    connect(all, &QPushButton::clicked, this, &PinnedActionStrip::openAllRequested);
}

void PinnedActionStrip::setActions(const QList<AIAction> &actions, const std::optional<QUuid> &selectedActionID)
{
    // m_built forces the first build. Without it, an empty first list could match the still empty
    // m_actions and rebuild() would not run.
    if (!m_built || !sameActionRows(actions, m_actions)) {
        m_actions = actions;
        m_built = true;
        rebuild();
    }
    m_selected = selectedActionID;
    for (ActionChip *chip : m_row->widget()->findChildren<ActionChip *>()) {
        // With no selected ID the left side is false, so the chip is deselected and the empty
        // optional is not read.
        chip->setSelectedChip(m_selected && chip->property("actionID").toUuid() == *m_selected);
    }
}

void PinnedActionStrip::rebuild()
{
    QList<QWidget *> chips;
    for (const AIAction &action : m_actions) {
        auto *chip = new ActionChip(action, m_row->widget());
        // The action is captured by value, so a click emits the action the chip was built from,
        // even if m_actions is replaced later.
        connect(chip, &QAbstractButton::clicked, this, [this, action] { Q_EMIT actionSelected(action); });
        chips.append(chip);
    }
    m_row->replaceChips(chips);
}

} // namespace qv::ui
