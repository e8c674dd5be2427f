/*
 * Draws a right-aligned bar holding a status capsule and round icon buttons, and reports most
 * clicks outward. A status comes in through setStatus, where the home rules turn it into a title
 * and a colour; the pill stores both and paints from them. Three buttons only relay their clicks
 * as the bar's signals, while the fourth pops up a menu that the caller supplies through
 * setPrimaryMenu. Theme colours are looked up during painting, so a theme change needs just a
 * repaint.
 */
#include "ui/home/HomeTopBar.h"

#include "ui/common/FocusRing.h"
#include "ui/common/HexColor.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/HomeRules.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

namespace qv::ui {

namespace {

// The faint fill behind the pill and the icon circles.
QColor faintFill() { return Theme::instance().pick(withAlpha(Qt::white, 0.06), withAlpha(Qt::black, 0.04)); }

// A round icon button without text; its name is for assistive technology and the tooltip.
class CircleIconButton final : public QPushButton
{
public:
    CircleIconButton(const QString &symbol, const QString &name, QWidget *parent)
        : QPushButton(parent)
        , m_symbol(symbol)
    {
        clickOnReturn(this);
        setAccessibleName(name);
        setPlainToolTip(this, name);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(34, 34);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemeColors &c = Theme::instance().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = faintFill();
        // Strengthens the fill by multiplying its alpha: in the dark scheme 0.06 becomes 0.15 when
        // pressed and 0.096 under the mouse. Pressed is tested first, since a pressed button is
        // usually under the mouse too. This comes before the pen is set because the focus ring's
        // colour is derived from the final fill.
        if (isDown())
            fill.setAlphaF(fill.alphaF() * 2.5);
        else if (underMouse())
            fill.setAlphaF(fill.alphaF() * 1.6);
        painter.setPen(showsFocusRing(this) ? QPen(focusRingColor(fill), 2) : Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        const int glyph = 18;
        painter.drawPixmap((width() - glyph) / 2, (height() - glyph) / 2,
            symbolPixmap(m_symbol, c.secondaryText, glyph, devicePixelRatioF()));
    }

private:
    QString m_symbol;
};

} // namespace

// The dot, the status text and the capsule around them.
class StatusPill final : public QWidget
{
public:
    explicit StatusPill(QWidget *parent)
        : QWidget(parent)
    {
        // Set on the widget itself so that sizeHint measures the title in the same font paintEvent
        // draws it with.
        setFont(Theme::font(12, QFont::Medium));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    void set(const QString &title, const QColor &color)
    {
        // Repeating the same status costs no layout or repaint.
        if (title == m_title && color == m_color)
            return;
        m_title = title;
        m_color = color;
        setAccessibleName(title);
        // The size policy is fixed, so the layout must ask for the new size hint or a longer title
        // would be cut off.
        updateGeometry();
        update();
    }
    QString title() const { return m_title; }

    QSize sizeHint() const override
    {
        // Left padding 12, dot 7, gap 6, the text, right padding 12: a title 60 px wide gives 97.
        // paintEvent repeats these numbers, so change them together.
        return { 12 + 7 + 6 + fontMetrics().horizontalAdvance(m_title) + 12, fontMetrics().height() + 12 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemeColors &c = Theme::instance().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 0.5 px pen, which keeps the whole outline inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        painter.setPen(QPen(withAlpha(m_color, 0.2), 0.5));
        painter.setBrush(faintFill());
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        // The dot's radius is 3.5, so it spans x 12 to 19, right after the left padding.
        const QPointF centre(12 + 3.5, height() / 2.0);
        // A soft halo in the status colour stands in for the dot's shadow.
        painter.setPen(Qt::NoPen);
        // Largest and faintest first: radii 7.1, 5.9 and 4.7 with alphas 0.125, 0.17 and 0.25. The
        // discs overlap, so the colour builds up towards the dot.
        for (int ring = 3; ring >= 1; --ring) {
            painter.setBrush(withAlpha(m_color, 0.5 / (ring + 1)));
            painter.drawEllipse(centre, 3.5 + ring * 1.2, 3.5 + ring * 1.2);
        }
        painter.setBrush(m_color);
        painter.drawEllipse(centre, 3.5, 3.5);
        painter.setPen(c.secondaryText);
        painter.setFont(font());
        painter.drawText(QRect(12 + 7 + 6, 0, width() - 12 - 7 - 6, height()),
            Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_title);
    }

private:
    QString m_title;
    QColor m_color;
};

HomeTopBar::HomeTopBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("homeTopBar"));
    auto *row = new QHBoxLayout(this);
    setLayoutMetrics(row, 0, 12);
    row->addSpacing(8);
    row->addStretch(1);
    m_pill = new StatusPill(this);
    m_pill->setObjectName(QStringLiteral("topBarStatus"));
    row->addWidget(m_pill, 0, Qt::AlignVCenter);

    auto *buttons = new QHBoxLayout;
    setLayoutMetrics(buttons, 0, 6);
    auto *actions = new CircleIconButton(QStringLiteral("square.grid.2x2"), QStringLiteral("Action Library"), this);
    actions->setObjectName(QStringLiteral("topBarActions"));
    auto *engineRoom = new CircleIconButton(QStringLiteral("gearshape.2"), QStringLiteral("Engine Room"), this);
    engineRoom->setObjectName(QStringLiteral("topBarEngineRoom"));
    auto *more = new CircleIconButton(QStringLiteral("ellipsis.circle"), QStringLiteral("More"), this);
    more->setObjectName(QStringLiteral("topBarMore"));
    buttons->addWidget(actions);
    buttons->addWidget(engineRoom);
    buttons->addWidget(more);
    // The desktop's primary menu ("open-menu"), last in the bar, as GNOME and KDE apps place it.
    m_menuButton = new CircleIconButton(QStringLiteral("line.3.horizontal"), QStringLiteral("Main Menu"), this);
    m_menuButton->setObjectName(QStringLiteral("topBarMenu"));
    // Hidden until setPrimaryMenu supplies a menu; the layout leaves no gap for a hidden button.
    m_menuButton->setVisible(false);
    buttons->addWidget(m_menuButton);
    row->addLayout(buttons);
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
        if (!m_menu)
            return;
        // Right edges aligned, just under the button.
        const QSize size = m_menu->sizeHint();
        // With a 200 px wide menu and the 34 px button, the offset is (-166, 38) from the button's
        // top left corner.
        const QPoint corner
            = m_menuButton->mapToGlobal(QPoint(m_menuButton->width() - size.width(), m_menuButton->height() + 4));
        m_menu->popup(corner);
    });

    connect(actions, &QAbstractButton::clicked, this, &HomeTopBar::openActionsRequested);
    connect(engineRoom, &QAbstractButton::clicked, this, &HomeTopBar::openEngineRoomRequested);
    connect(more, &QAbstractButton::clicked, this, &HomeTopBar::moreRequested);
    // Needs m_pill, so it runs after the pill is made; the bar then has a status before the first
    // call from outside.
    setStatus(QStringLiteral("None"), EngineState::ready());
}

void HomeTopBar::setStatus(const QString &providerLabel, const EngineState &state)
{
    m_pill->set(home::statusTitle(providerLabel, state), colorFromHex(home::statusColorHex(state)));
}

void HomeTopBar::setPrimaryMenu(QMenu *menu)
{
    // The bar neither reparents nor deletes the menu, so its lifetime stays with the caller. The
    // click handler reads m_menu at each click, so a replacement needs no new connection; null
    // hides the button.
    m_menu = menu;
    m_menuButton->setVisible(menu != nullptr);
}

QString HomeTopBar::shownStatusTitle() const { return m_pill->title(); }

} // namespace qv::ui
