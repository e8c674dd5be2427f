#include "ui/home/PinnedActionStrip.h"

#include "model/BidiText.h"
#include "ui/common/ActionScreens.h"

#include "ui/common/HexColor.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/HomeChipRow.h"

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
    ActionChip(const AIAction &action, QWidget *parent)
        : QPushButton(parent)
        , m_name(action.name)
        , m_symbol(action.icon)
        , m_color(colorFromHex(action.colorHex))
    {
        setObjectName(QStringLiteral("quickActionChip"));
        setProperty("actionID", action.id);
        setAccessibleName(action.name);
        setToolTip(plainToolTip(action.name));
        setAutoDefault(false);
        clickOnReturn(this);
        // The raw name is painted and announced; the button text escapes '&'.
        setText(escapeMnemonic(action.name));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Own font: the window style sheet sizes every push button's text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    void setSelectedChip(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        setProperty("selected", selected);
        update();
    }

    static QFont labelFont() { return Theme::font(Theme::type().subheadline, QFont::DemiBold); }

    QSize sizeHint() const override
    {
        // A little slack: eliding to the exact advance can still cut the last letter.
        int width = 12 + QFontMetrics(labelFont()).horizontalAdvance(m_name) + 2 + 12;
        if (materialGlyphName(m_symbol))
            width += kSymbolSize + 8;
        return { qMin(width, 280), QFontMetrics(labelFont()).height() + 16 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemeColors &c = Theme::instance().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = m_selected ? m_color : c.secondaryText;
        if (!m_selected)
            fill.setAlphaF(0.14);
        painter.setPen(hasFocus() ? QPen(c.focusRing, 2) : Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        if (isDown() || underMouse()) {
            QColor hover = c.text;
            hover.setAlphaF(isDown() ? 0.08 : 0.04);
            painter.setPen(Qt::NoPen);
            painter.setBrush(hover);
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        const QColor foreground = m_selected ? QColor(Qt::white) : c.text;
        int x = 12;
        if (materialGlyphName(m_symbol)) {
            painter.drawPixmap(
                x, (height() - kSymbolSize) / 2, symbolPixmap(m_symbol, foreground, kSymbolSize, devicePixelRatioF()));
            x += kSymbolSize + 8;
        }
        painter.setPen(foreground);
        painter.setFont(labelFont());
        const int available = qMax(0, width() - 12 - x);
        painter.drawText(QRect(x, 0, available, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            bidi::isolated(QFontMetrics(labelFont()).elidedText(m_name, Qt::ElideRight, available)));
    }

private:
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
    if (!m_built || !sameActionRows(actions, m_actions)) {
        m_actions = actions;
        m_built = true;
        rebuild();
    }
    m_selected = selectedActionID;
    for (ActionChip *chip : m_row->widget()->findChildren<ActionChip *>()) {
        chip->setSelectedChip(m_selected && chip->property("actionID").toUuid() == *m_selected);
    }
}

void PinnedActionStrip::rebuild()
{
    QList<QWidget *> chips;
    for (const AIAction &action : m_actions) {
        auto *chip = new ActionChip(action, m_row->widget());
        connect(chip, &QAbstractButton::clicked, this, [this, action] { Q_EMIT actionSelected(action); });
        chips.append(chip);
    }
    replaceRowChips(m_row, chips);
}

} // namespace qv::ui
