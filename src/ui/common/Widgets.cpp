/*
 * Supplies the kit's shared widgets (cards, chips, badges, switches, labels, images and more) and
 * the helpers that set up buttons, layouts and search fields. The widgets mostly paint themselves
 * and look their colours up in Theme at paint time, so a repaint on Theme::changed is enough to
 * follow a new scheme. Icons handed to buttons and line-edit actions are fixed pictures, so those
 * are rebuilt on that signal instead. Where a size depends on content, the size hint and the
 * painting work from the same figures, and a setter that alters them calls updateGeometry() as
 * well as update().
 */
#include "ui/common/Widgets.h"

#include "model/BidiText.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

namespace qv::ui {

namespace {

// Turns a plain Return or Enter press into a click on the watched button. It keeps no state of its
// own, so one instance can serve any number of buttons.
class ReturnClicks final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the number pad arrives with KeypadModifier set, so that flag is masked out
        // first. Ctrl+Return or Shift+Return still fail the test and go on to the button's own
        // handling.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->isEnabled())
            return false;
        // Returning true after the click ends the key press here, so a dialog doesn't also fire
        // its default button for it.
        button->click();
        return true;
    }
};

} // namespace

void clickOnReturn(QAbstractButton *button)
{
    // Created on the first call and owned by the application object, which must therefore exist by
    // then. Installing the same filter twice on one button just moves it to the front in Qt, so a
    // repeated call doesn't double the click.
    static auto *filter = new ReturnClicks(qApp);
    button->installEventFilter(filter);
}

QPushButton *makeButton(const QString &text, const char *variant, QWidget *parent, const QString &symbol)
{
    auto *button = new QPushButton(escapeMnemonic(text), parent);
    // autoDefault stays as Qt sets it (on in dialogs): the focused button is the one Return presses.
    clickOnReturn(button);
    // Screen readers get the text as passed in, not the mnemonic-escaped label.
    button->setAccessibleName(text);
    // The button is new and not yet polished, so the property can be set directly, without the
    // repolish that setVariant() needs later.
    if (variant)
        button->setProperty("variant", QString::fromLatin1(variant));
    if (!symbol.isEmpty()) {
        // A primary button is filled with the accent, so its icon takes the colour meant for text
        // on the accent.
        const bool primary = variant && qstrcmp(variant, "primary") == 0;
        const auto refreshIcon = [button, symbol, primary] {
            const ThemeColors &c = Theme::instance().colors();
            button->setIcon(symbolIcon(symbol, primary ? c.accentText : c.text, 16));
        };
        refreshIcon();
        // The button is the connection's context object: when it is destroyed the connection goes
        // too, and the captured pointer is no longer used.
        QObject::connect(&Theme::instance(), &Theme::changed, button, refreshIcon);
    }
    return button;
}

void setVariant(QWidget *widget, const char *variant)
{
    // A null variant and a property that was never set both read as an empty string, so clearing
    // an unstyled widget returns early. Style sheets match on the property when a widget is
    // polished, hence the repolish after a real change.
    const QString value = variant ? QString::fromLatin1(variant) : QString();
    if (widget->property("variant").toString() == value)
        return;
    widget->setProperty("variant", value);
    repolish(widget);
}

void setLayoutMetrics(QLayout *layout, int margin, int spacing)
{
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
}

void setLayoutMetrics(QLayout *layout, int left, int top, int right, int bottom, int spacing)
{
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(spacing);
}

namespace {

QPainterPath roundedPath(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// Card

Card::Card(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 12, 8);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QVBoxLayout *Card::contentLayout()
{
    // The cast holds because the constructor installs a QVBoxLayout, and Qt refuses a second
    // layout while one is in place.
    return static_cast<QVBoxLayout *>(layout());
}

void Card::setRadius(int radius)
{
    m_radius = radius;
    update();
}

// An invalid colour brings back the theme's surface, chosen at paint time so it follows scheme
// changes. A valid one stays fixed across schemes.
void Card::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

// An invalid colour falls back to the theme's border, but the width still applies. The width also
// sets how far paintEvent() insets the card's shape.
void Card::setStroke(const QColor &stroke, qreal width)
{
    m_stroke = stroke;
    m_strokeWidth = width;
    update();
}

namespace {

// Serves both as the halo's margin around the card and as the number of 1 px rings painted in it.
// placeHalo() adds this margin and the halo's painting takes it off again.
constexpr int kGlowReach = 14;

// The glow around a card, painted by a sibling stacked under it so it lies
// outside the card's edge (a card can't paint beyond its own rectangle).
class CardHalo final : public QWidget
{
public:
    CardHalo(QWidget *parent, int radius)
        : QWidget(parent)
        , m_radius(radius)
    {
        // The halo reaches 14 px over whatever lies next to the card, so clicks there have to pass
        // through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setGlow(const QColor &glow, int radius)
    {
        m_glow = glow;
        m_radius = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // The card's own rectangle, in the halo's coordinates.
        const QRectF card = QRectF(rect()).adjusted(kGlowReach, kGlowReach, -kGlowReach, -kGlowReach);
        // Rings fading outwards from the card's edge.
        for (int i = 1; i <= kGlowReach; ++i) {
            QColor ring = m_glow;
            // Falls from 1 at the card's edge towards 0, and is squared below for a soft fade.
            // Ring 1 has the glow's full alpha, ring 8 has t = 0.5 and a quarter of it, ring 14
            // just 1/196.
            const qreal t = 1.0 - qreal(i - 1) / kGlowReach;
            ring.setAlphaF(m_glow.alphaF() * t * t);
            painter.setPen(QPen(ring, 1.0));
            // Ring i is centred half a pixel in, so it covers the band from i - 1 to i px outside
            // the card, and ring 14 ends at the halo's edge. The radius grows by the same amount
            // to keep the corners concentric.
            const qreal grow = i - 0.5;
            painter.drawPath(roundedPath(card.adjusted(-grow, -grow, grow, grow), m_radius + grow));
        }
    }

private:
    QColor m_glow;
    int m_radius;
};

} // namespace

// Creates the halo on the first visible glow and keeps it afterwards: a later invalid or fully
// transparent colour hides it. A card without a parent has nowhere to put a halo, so it gets none
// and only remembers the colour.
void Card::setGlow(const QColor &glow)
{
    m_glow = glow;
    const bool shown = glow.isValid() && glow.alpha() > 0 && parentWidget();
    if (shown && !m_halo) {
        m_halo = new CardHalo(parentWidget(), m_radius);
        // The card watches its own events from here on, so the halo can follow its moves, resizes,
        // shows and hides.
        installEventFilter(this);
    }
    if (m_halo) {
        // The halo keeps its own copy of the radius and gets it here, so call setRadius() before
        // setGlow().
        static_cast<CardHalo *>(m_halo.data())->setGlow(glow, m_radius);
        placeHalo();
        // A card that isn't on screen yet keeps its halo hidden; the Show event in eventFilter()
        // reveals it later.
        m_halo->setVisible(shown && isVisible());
    }
    update();
}

// The halo is a child of the card's parent, not of the card, so Qt's child cleanup would leave it
// behind as a glow around nothing.
Card::~Card() { delete m_halo.data(); }

// Null while the halo is hidden, even though the object may exist.
QWidget *Card::glowHalo() const { return m_halo && m_halo->isVisible() ? m_halo : nullptr; }

void Card::placeHalo()
{
    if (!m_halo)
        return;
    // Card and halo are siblings and share the parent's coordinates. A card at (50, 50) sized 200
    // by 100 gets a halo at (36, 36) sized 228 by 128.
    m_halo->setGeometry(geometry().adjusted(-kGlowReach, -kGlowReach, kGlowReach, kGlowReach));
    // A new child widget starts on top of its siblings, where the halo would be painted over the
    // card.
    m_halo->stackUnder(this);
}

bool Card::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && m_halo) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            placeHalo();
            break;
        case QEvent::Show:
        case QEvent::Hide:
            // Qt updates the visible flag before it sends Show or Hide, so isVisible() already
            // gives the new state here.
            m_halo->setVisible(isVisible() && m_glow.isValid() && m_glow.alpha() > 0);
            placeHalo();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Switches the pointer shape and keyboard focus; the mouse, key and paint handlers test the same
// flag, so a card that isn't clickable neither reacts nor shows hover.
void Card::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
}

void Card::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so without this inset its outer half would be clipped at
    // the widget's edge.
    const qreal inset = m_strokeWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QPainterPath path = roundedPath(box, m_radius);
    painter.fillPath(path, m_fill.isValid() ? m_fill : c.surface);
    // Keyboard focus gets the same tint as hovering, and a held press doubles it from 4 to 8
    // percent of the text colour.
    if (m_clickable && (underMouse() || hasFocus())) {
        QColor hover = c.text;
        hover.setAlphaF(m_pressed ? 0.08 : 0.04);
        painter.fillPath(path, hover);
    }
    // The focus ring wins over a stroke from setStroke(), which in turn wins over the theme's
    // border.
    const QColor stroke = hasFocus() && m_clickable ? c.focusRing : (m_stroke.isValid() ? m_stroke : c.border);
    painter.setPen(QPen(stroke, m_strokeWidth));
    painter.drawPath(path);
}

void Card::mousePressEvent(QMouseEvent *event)
{
    // Handling the press without the base class keeps the event accepted, so the matching release
    // comes to this card. Other presses go to QWidget, which ignores them and lets the parent have
    // them.
    if (m_clickable && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Card::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_clickable && m_pressed && event->button() == Qt::LeftButton) {
        // The pressed state is cleared before clicked() goes out, so a slot finds the card at
        // rest. Releasing outside the card clears it too but emits nothing, which lets the user
        // back out of a click.
        m_pressed = false;
        update();
        if (rect().contains(event->position().toPoint()))
            Q_EMIT clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Card::keyPressEvent(QKeyEvent *event)
{
    if (m_clickable && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Keys emit at once on press and don't go through the pressed look.
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Chips

void paintChip(QWidget *chip, const ChipLook &look)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(chip);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres a 1 px outline on whole pixels inside the widget, and a radius
    // of half the height turns the box into a capsule.
    const QRectF box = QRectF(chip->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = roundedPath(box, box.height() / 2);
    painter.fillPath(path, look.fill);
    // Any widget can be painted as a chip. One that isn't a button has no down state, so just the
    // hover tint can show on it.
    const auto *button = qobject_cast<const QAbstractButton *>(chip);
    const bool down = button && button->isDown();
    if (down || chip->underMouse()) {
        QColor hover = c.text;
        hover.setAlphaF(down ? 0.08 : 0.04);
        painter.fillPath(path, hover);
    }
    if (chip->hasFocus())
        painter.strokePath(path, QPen(c.focusRing, 2));
    else if (look.outline.isValid())
        painter.strokePath(path, QPen(look.outline, look.outlineWidth));

    // From the left come padding, leading space, the symbol, the gap and the text; trailing space
    // and padding close the right side. chipSizeHint() adds up the same parts, so a change here
    // belongs there too.
    int x = look.padding + look.leading;
    // A symbol without a glyph takes no room; chipSizeHint() makes the same test, so hint and
    // painting agree.
    if (materialGlyphName(look.symbol)) {
        painter.drawPixmap(x, (chip->height() - look.symbolSize) / 2,
                           symbolPixmap(look.symbol, look.foreground, look.symbolSize, chip->devicePixelRatioF()));
        x += look.symbolSize + look.gap;
    }
    const int right = chip->width() - look.padding - look.trailing;
    const QFontMetrics metrics(look.font);
    painter.setFont(look.font);
    painter.setPen(look.foreground);
    // A very narrow chip can put the right limit left of the text's start. The width is then held
    // at 0 rather than going negative.
    painter.drawText(QRect(x, 0, qMax(0, right - x), chip->height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     bidi::isolated(metrics.elidedText(look.text, look.elide, qMax(0, right - x))));
}

QSize chipSizeHint(const ChipLook &look, int height, int maxWidth)
{
    // A little slack: eliding to the exact advance can still cut the last letter.
    int width = look.padding * 2 + look.leading + QFontMetrics(look.font).horizontalAdvance(look.text) + 2
                + look.trailing;
    if (materialGlyphName(look.symbol))
        width += look.symbolSize + look.gap;
    // Text wider than the limit isn't lost: paintChip() elides it to the room that is left.
    return {qMin(width, maxWidth), height};
}

// Chip

namespace {
constexpr int kChipHeight = 30;
constexpr int kChipPadding = 12;
constexpr int kChipSymbol = 16;
constexpr int kChipRemove = 16;
} // namespace

Chip::Chip(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_text(text)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    // look() takes its font from the widget, so this one font decides both the measured and the
    // painted text.
    setFont(Theme::font(Theme::type().callout, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void Chip::setChipText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint depends on the text, so the surrounding layout has to ask for it again; a
    // repaint alone would elide a longer text in the old width.
    updateGeometry();
    update();
}

void Chip::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void Chip::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

void Chip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Selection changes just colours and the outline's width, neither of which enters the size
    // hint, so no new layout is needed.
    update();
}

void Chip::setRemovable(bool removable, const QString &removeName)
{
    m_removable = removable;
    // An empty name leaves the accessible description as it was.
    if (removable && !removeName.isEmpty())
        setAccessibleDescription(removeName);
    // The remove mark reserves trailing space in look(), so the chip's width changes with it.
    updateGeometry();
    update();
}

// Collects the chip's state into the one description that both sizeHint() and paintEvent() use, so
// measuring and painting can't drift apart. An unset tint means the theme's accent.
ChipLook Chip::look() const
{
    const ThemeColors &c = Theme::instance().colors();
    const QColor tint = m_tint.isValid() ? m_tint : c.accent;
    ChipLook look;
    look.fill = m_selected ? withAlpha(tint, 0.16) : c.surface;
    look.outline = m_selected ? tint : c.border;
    look.outlineWidth = m_selected ? 1.5 : 1;
    look.foreground = isEnabled() ? c.text : c.tertiaryText;
    look.symbol = m_symbol;
    look.symbolSize = kChipSymbol;
    look.text = m_text;
    look.font = font();
    look.padding = kChipPadding;
    // 16 px for the mark plus 6 px between it and the text.
    look.trailing = m_removable ? kChipRemove + 6 : 0;
    return look;
}

QSize Chip::sizeHint() const
{
    return chipSizeHint(look(), kChipHeight, 320);
}

QSize Chip::minimumSizeHint() const
{
    return {kChipHeight * 2, kChipHeight};
}

QRect Chip::removeRect() const
{
    // The mark sits 2 px into the right padding. In a chip 100 px wide it spans x 74 to 90, while
    // the text ends at 66.
    return {width() - kChipPadding - kChipRemove + 2, (height() - kChipRemove) / 2, kChipRemove, kChipRemove};
}

bool Chip::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void Chip::mouseReleaseEvent(QMouseEvent *event)
{
    // Tested before the base class sees the release, so removing a chip doesn't also emit
    // clicked(). The target grows by 4 px on each side to 24 px, and isDown() requires that the
    // press began on this chip.
    if (m_removable && event->button() == Qt::LeftButton && isDown()
        && removeRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
        // The base class is skipped on this path, so the down state must be dropped by hand or the
        // chip would stay tinted.
        setDown(false);
        Q_EMIT removeRequested();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void Chip::paintEvent(QPaintEvent *)
{
    // paintChip() opens and closes its own painter; a second one on the same widget may begin only
    // after it has ended.
    paintChip(this, look());
    if (m_removable) {
        QPainter painter(this);
        const QRect r = removeRect();
        painter.drawPixmap(r.topLeft(), symbolPixmap(QStringLiteral("xmark.circle.fill"),
                                                     Theme::instance().colors().secondaryText, kChipRemove,
                                                     devicePixelRatioF()));
    }
}

// Badge

Badge::Badge(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    // Set before the text, so markup characters in it are shown as typed and not parsed.
    setTextFormat(Qt::PlainText);
    setText(text);
    setAlignment(Qt::AlignCenter);
    setFont(Theme::font(Theme::type().caption, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void Badge::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

QSize Badge::sizeHint() const
{
    // 8 px at each end and 3 px above and below the text.
    return {fontMetrics().horizontalAdvance(text()) + 16, fontMetrics().height() + 6};
}

void Badge::paintEvent(QPaintEvent *)
{
    // One tint serves twice: at 15 percent for the capsule and at full strength for the text.
    const QColor tint = m_tint.isValid() ? m_tint : Theme::instance().colors().secondaryTint;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint;
    fill.setAlphaF(0.15);
    const QRectF box = QRectF(rect());
    painter.fillPath(roundedPath(box, box.height() / 2), fill);
    painter.setPen(tint);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ToggleSwitch

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin leaves room for the outer half of the focus pen.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = isChecked() ? c.accent : c.tertiaryText;
    if (!isEnabled())
        fill.setAlphaF(0.4);
    painter.setPen(hasFocus() ? QPen(c.focusRing, 2) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    // The knob keeps 2 px from the track on every side, and rests against the right end when on
    // and the left end when off.
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

// ClampedLabel

ClampedLabel::ClampedLabel(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth(), since the wrapped text's height depends on the width
    // given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ClampedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The cached lines must go before updateGeometry(), because the size hints asked for next are
    // computed from them.
    forgetLayout();
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ClampedLabel::setMaximumLines(int lines)
{
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    forgetLayout();
    updateGeometry();
    update();
}

void ClampedLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

namespace {

// Lines of one paragraph, laid out from the start of `paragraph` only as far as
// `wanted` whole lines need (0: all of it), so a megabyte line costs what is shown.
void wrapParagraph(QStringView paragraph, qsizetype offset, const QFont &font, int width, int wanted,
    QStringList &lines, QList<qsizetype> &starts)
{
    QTextOption option;
    // Breaks between words where possible, but inside a word that is wider than the label, such as
    // a long path.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qsizetype prefix = wanted > 0 ? qMin<qsizetype>(paragraph.size(), 4096) : paragraph.size();
    for (;;) {
        const bool whole = prefix >= paragraph.size();
        QTextLayout layout(paragraph.first(prefix).toString(), font);
        layout.setTextOption(option);
        QStringList found;
        QList<qsizetype> foundStarts;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            found.append(layout.text().mid(line.textStart(), line.textLength()));
            // Line starts are stored relative to the whole text, not the paragraph, so layoutFor()
            // can go back to them when it elides.
            foundStarts.append(offset + line.textStart());
            // One line past those wanted: the line before it is known to be whole.
            if (!whole && found.size() > wanted + 1)
                break;
        }
        layout.endLayout();
        // A cut prefix ends in a line that may wrap otherwise in the whole text.
        if (whole || found.size() > wanted + 1) {
            // The line dropped is the one whose end the cut may have moved. With 3 lines wanted
            // the loop stops at 5, and 4 are handed back; the caller trims the surplus.
            if (!whole) {
                found.removeLast();
                foundStarts.removeLast();
            }
            lines += found;
            starts += foundStarts;
            return;
        }
        prefix *= 4;
    }
}

} // namespace

// Wraps the text for a width, cuts it to the line limit and remembers the last result. Line
// counts, heights and painting all go through here, so they agree with each other. The cache is
// keyed by width alone: whatever else affects the wrapping (text, font, line limit) has to call
// forgetLayout().
ClampedLabel::Layout ClampedLabel::layoutFor(int width) const
{
    width = qMax(width, 1);
    if (m_cachedLayout && m_cachedWidth == width)
        return *m_cachedLayout;
    Layout result;
    QStringList lines;
    QList<qsizetype> starts; // where each line begins in m_text
    // With a limit, one line more than shown tells whether the text is cut.
    const int wanted = m_maxLines > 0 ? m_maxLines + 1 : 0;
    qsizetype offset = 0;
    const QStringView text(m_text);
    // The offset may equal the text's size, so a trailing line break yields a last empty line:
    // "a\n" gives two. Empty text likewise gives one empty line, which is why the callers test for
    // it first.
    while (offset <= text.size() && (wanted == 0 || lines.size() < wanted)) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), offset);
        if (end < 0)
            end = text.size();
        const QStringView paragraph = text.sliced(offset, end - offset);
        if (paragraph.isEmpty()) {
            lines.append(QString());
            starts.append(offset);
        } else {
            // Asks just for the lines still missing. The loop condition keeps that number at 1 or
            // more, which matters because 0 means no limit.
            wrapParagraph(paragraph, offset, font(), width, wanted > 0 ? wanted - int(lines.size()) : 0, lines, starts);
        }
        offset = end + 1;
    }
    if (wanted > 0 && lines.size() > wanted) {
        // The paragraph helper may return more lines than asked for.
        lines.resize(wanted);
        starts.resize(wanted);
    }
    // With a limit this stops at one more than the limit, so it says whether text was cut, not how
    // long the text is.
    result.totalLines = int(lines.size());
    if (m_maxLines > 0 && lines.size() > m_maxLines) {
        lines = lines.mid(0, m_maxLines);
        // The last line shown runs on to the end of its own paragraph, elided at the width;
        // when that paragraph ends there, the cut lines are marked with "…".
        const qsizetype from = starts[m_maxLines - 1];
        qsizetype end = m_text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = m_text.size();
        // No glyph is narrower than a pixel or so: more than this never fits the width.
        const qsizetype enough = qMax<qsizetype>(1024, qsizetype(width) * 4);
        // Taken from the text itself and not from the wrapped line, so the last row fills up to
        // the edge before its ellipsis.
        const QString rest = m_text.mid(from, qMin(end - from, enough)).trimmed();
        QString shown = fontMetrics().elidedText(rest, Qt::ElideRight, width);
        // Nothing was elided, so the paragraph ends on this row and the cut would not show. With a
        // limit of 2, "one\ntwo\nthree" ends in "two…"; eliding once more keeps the added mark
        // within the width.
        if (shown == rest)
            shown = fontMetrics().elidedText(rest + QStringLiteral("\u2026"), Qt::ElideRight, width);
        lines.last() = shown;
    }
    result.lines = lines;
    m_cachedLayout = result;
    m_cachedWidth = width;
    return result;
}

void ClampedLabel::forgetLayout()
{
    m_cachedLayout.reset();
}

int ClampedLabel::visibleLineCount() const
{
    // Empty text would otherwise count as one blank line.
    if (m_text.isEmpty())
        return 0;
    return int(layoutFor(width()).lines.size());
}

bool ClampedLabel::isClamped() const
{
    return m_maxLines > 0 && layoutFor(width()).totalLines > m_maxLines;
}

int ClampedLabel::heightForWidth(int width) const
{
    if (m_text.isEmpty())
        return 0;
    // paintEvent() moves down by the same line spacing, so 3 lines at a spacing of 18 need and
    // fill 54 px.
    return int(layoutFor(width).lines.size()) * fontMetrics().lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    // Only the start of the first line can reach the widest hint.
    qsizetype lineEnd = m_text.indexOf(QLatin1Char('\n'));
    if (lineEnd < 0)
        lineEnd = m_text.size();
    // Later lines don't widen the hint; they wrap to whatever width results.
    const QString firstLine = m_text.left(qMin<qsizetype>(lineEnd, 1024));
    // 2 px of slack keep the first line from wrapping at its exact advance, and longer text is
    // held to 480 px and wraps.
    const int width = qMin(fontMetrics().horizontalAdvance(firstLine) + 2, 480);
    return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    // One line is enough at the least, so a tight layout may cut rows off.
    return {40, m_text.isEmpty() ? 0 : fontMetrics().lineSpacing()};
}

void ClampedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // Wrapping and line height both come from the font, and the cache can't tell that it
        // changed.
        forgetLayout();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void ClampedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_color.isValid() ? m_color : Theme::instance().colors().text);
    const Layout layout = layoutFor(width());
    const int lineHeight = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString &line : layout.lines) {
        // Each line its own isolate: an override in one line never runs into the next.
        painter.drawText(
            QRect(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, bidi::isolated(line));
        y += lineHeight;
    }
}

// HScrollRow

HScrollRow::HScrollRow(QWidget *parent)
    : QScrollArea(parent)
{
    // The scroll bars are hidden but still exist: wheelEvent() moves the row through the
    // horizontal one.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Lets the content widget grow with the viewport, so the stretch below has spare room to
    // absorb.
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *content = new QWidget;
    m_layout = new QHBoxLayout(content);
    setLayoutMetrics(m_layout, 0, 8);
    // Takes up the spare width, so items placed before it stay packed to the left.
    m_layout->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() turns background filling on for its widget, so this has to come
    // after it for the parent to show through.
    content->setAutoFillBackground(false);
}

QSize HScrollRow::sizeHint() const
{
    // The fixed vertical policy makes this the row's real height, so it follows the tallest item.
    // The base class's hint still supplies the width.
    return {QScrollArea::sizeHint().width(), widget()->sizeHint().height()};
}

QSize HScrollRow::minimumSizeHint() const
{
    return {0, widget()->sizeHint().height()};
}

void HScrollRow::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Sideways movement wins; otherwise an ordinary wheel scrolls the row. One notch of 120 moves
    // it 60 px, and the scroll bar clamps the value at either end.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    // Accepted even at the ends of the row, so a page around it doesn't start scrolling instead.
    event->accept();
}

// Spinner

Spinner::Spinner(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // 12 degrees every 33 ms make 30 steps and about one second per turn.
    m_timer.setInterval(33);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void Spinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void Spinner::showEvent(QShowEvent *event)
{
    // The timer runs just while the spinner is shown, so a hidden one causes no wake-ups.
    m_timer.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : Theme::instance().colors().accent;
    // The 4 px taken off leave room for half of the 2.5 px pen on each side: a 20 px widget gets a
    // 16 px circle starting at 2.
    const qreal side = qMin(width(), height()) - 4;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    QColor track = color;
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, 2.5));
    painter.drawEllipse(box);
    painter.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The negated
    // start makes the 100 degree arc travel clockwise as the angle grows.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

// ImageView

ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Returns false when the bytes can't be decoded. The previous picture is gone in that case too,
// and the view paints nothing and reports a height of 0.
bool ImageView::setImageData(const QByteArray &bytes)
{
    m_image = QImage::fromData(bytes);
    // paintEvent() compares sizes only, so a new picture of the same size would keep showing the
    // old scaled copy.
    m_scaled = QPixmap();
    updateGeometry();
    update();
    return !m_image.isNull();
}

int ImageView::heightForWidth(int width) const
{
    if (m_image.isNull() || m_image.width() == 0)
        return 0;
    // Multiplied in 64 bits so a large image can't overflow. A picture of 4000 by 3000 at width
    // 800 gives 600.
    return int(qint64(width) * m_image.height() / m_image.width());
}

void ImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    // Measured in device pixels, so the picture stays sharp on a scaled display. For a 400 by 300
    // view at ratio 2, a 1000 by 500 image is scaled to 800 by 400.
    const QSize target = m_image.size().scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio);
    // Smooth scaling is costly, so the result is kept until the wanted size changes.
    if (m_scaled.isNull() || m_scaled.size() != target) {
        m_scaled = QPixmap::fromImage(m_image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(devicePixelRatioF());
    }
    // Back to widget units for placing: the same example is shown at 400 by 200, centred at y 50.
    const QSizeF shown = QSizeF(m_scaled.size()) / devicePixelRatioF();
    const QRectF box((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip follows the picture and not the widget, so the corners are rounded even where there
    // is empty space around it.
    painter.setClipPath(roundedPath(box, m_radius));
    painter.drawPixmap(box.topLeft(), m_scaled);
}

// ComboBox

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
{
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ComboBox::paintEvent(QPaintEvent *event)
{
    // The base class paints the whole field first; the chevron has to go on top of it.
    QComboBox::paintEvent(event);
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int size = 16;
    // The origin moves to the arrow's centre, 14 px from the right edge, so the turn below spins
    // the right-pointing chevron downwards in place. Drawing from minus half its size keeps it
    // centred there.
    painter.translate(QPointF(width() - 14, height() / 2.0));
    painter.rotate(90);
    painter.drawPixmap(QPointF(-size / 2.0, -size / 2.0),
        symbolPixmap(QStringLiteral("chevron.right"), isEnabled() ? c.secondaryText : c.tertiaryText, size,
            devicePixelRatioF()));
}

// DisclosureButton

namespace {
constexpr int kDisclosureSymbol = 16;
constexpr int kDisclosureGap = 6;
} // namespace

DisclosureButton::DisclosureButton(const QString &symbol, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setCheckable(true);
    setText(escapeMnemonic(text));
    // The unescaped text is kept as the accessible name, and both sizeHint() and paintEvent() read
    // it from there. A new label therefore needs the accessible name changed along with the text.
    setAccessibleName(text);
    setFont(Theme::font(Theme::type().subheadline, QFont::DemiBold));
    setFocusPolicy(Qt::StrongFocus);
    clickOnReturn(this);
    setCursor(Qt::PointingHandCursor);
    // Has Qt repaint on enter and leave, since the ink changes under the pointer.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize DisclosureButton::sizeHint() const
{
    const int symbols = m_symbol.isEmpty() ? 1 : 2;
    const int textWidth = fontMetrics().horizontalAdvance(accessibleName());
    // The chevron always takes a slot and the symbol adds a second, each 16 px plus a 6 px gap.
    // With a symbol and 80 px of text the width is 4 + 44 + 80 + 6 = 134.
    return { 4 + symbols * (kDisclosureSymbol + kDisclosureGap) + textWidth + 6, 26 };
}

void DisclosureButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (hasFocus()) {
        painter.setPen(QPen(c.focusRing, 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    // Disabled is tested first, so a disabled button doesn't light up under the pointer.
    const QColor ink = !isEnabled() ? c.tertiaryText : underMouse() ? c.accentInk : c.text;
    const int top = (height() - kDisclosureSymbol) / 2;
    int x = 4;

    // The chevron points right when closed and down when open.
    const QPixmap chevron
        = symbolPixmap(QStringLiteral("chevron.right"), c.secondaryText, kDisclosureSymbol, devicePixelRatioF());
    painter.save();
    // Rotating about the chevron's own centre keeps it in its slot; the restore afterwards keeps
    // the symbol and text upright.
    painter.translate(x + kDisclosureSymbol / 2.0, top + kDisclosureSymbol / 2.0);
    if (isChecked())
        painter.rotate(90);
    painter.drawPixmap(QPointF(-kDisclosureSymbol / 2.0, -kDisclosureSymbol / 2.0), chevron);
    painter.restore();
    x += kDisclosureSymbol + kDisclosureGap;

    if (!m_symbol.isEmpty()) {
        painter.drawPixmap(x, top, symbolPixmap(m_symbol, ink, kDisclosureSymbol, devicePixelRatioF()));
        x += kDisclosureSymbol + kDisclosureGap;
    }

    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(
        QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, accessibleName());
}

// CheckBox

namespace {
constexpr int kCheckBox = 16;
constexpr int kCheckGap = 8;
} // namespace

CheckBox::CheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize CheckBox::sizeHint() const
{
    // In button text "&&" stands for one visible "&". The label is measured and painted in the
    // same converted form, so "Save && Close" takes the width of "Save & Close".
    const QString label = text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    // 8 px beyond the box leave 4 above and below, enough for the focus ring around it.
    return { 4 + kCheckBox + kCheckGap + fontMetrics().horizontalAdvance(label) + 4,
        std::max(kCheckBox + 8, fontMetrics().height() + 6) };
}

void CheckBox::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the 1.5 px stroke is taken off each side, so the drawn outline fills the 16 px square
    // exactly.
    const QRectF box(4.75, (height() - kCheckBox) / 2.0 + 0.75, kCheckBox - 1.5, kCheckBox - 1.5);
    if (hasFocus()) {
        painter.setPen(QPen(c.focusRing, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-3, -3, 3, 3), 6, 6);
    }
    const bool checked = isChecked();
    QColor fill = checked ? c.accent : c.surface;
    QColor stroke = checked ? c.accent : c.controlBorder;
    // Disabled comes before hover, and a checked box keeps its accent outline under the pointer.
    if (!isEnabled()) {
        fill = withAlpha(fill, 0.5);
        stroke = withAlpha(stroke, 0.5);
    } else if (underMouse() && !checked) {
        stroke = c.secondaryText;
    }
    painter.setPen(QPen(stroke, 1.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 4, 4);
    if (checked) {
        QPainterPath mark;
        // The tick's three points are fractions of the box, so it scales with kCheckBox. In the
        // 14.5 px box they lie near (3.5, 7.5), (6.2, 10.2) and (11.2, 4.6).
        mark.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        mark.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
        mark.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
        painter.setPen(QPen(c.accentText, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(mark);
    }
    painter.setPen(isEnabled() ? c.text : c.tertiaryText);
    painter.setFont(font());
    const int x = 4 + kCheckBox + kCheckGap;
    const QString label = text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
}

// Search field

void setUpSearchField(QLineEdit *field)
{
    // Creates the clear action that the tinting below looks up, so it has to come first.
    field->setClearButtonEnabled(true);
    auto tint = [field] {
        const ThemeColors &c = Theme::instance().colors();
        // This is Qt's internal name for the clear action. If the lookup finds nothing, the field
        // keeps Qt's own icon and the rest still works.
        if (auto *clear = field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
            clear->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), c.secondaryText, 16));
        const auto actions = field->actions();
        for (QAction *action : actions) {
            if (action->objectName() == QLatin1String("kitSearchSymbol"))
                action->setIcon(symbolIcon(QStringLiteral("magnifyingglass"), c.secondaryText, 16));
        }
    };
    auto *search = new QAction(field);
    // The tinting finds the symbol by this name, both now and after each theme change. Call this
    // function once per field, as a second call would add a second symbol.
    search->setObjectName(QStringLiteral("kitSearchSymbol"));
    field->addAction(search, QLineEdit::LeadingPosition);
    tint();
    // Tied to the field, so the connection ends with it and the captured pointer doesn't outlive
    // it.
    QObject::connect(&Theme::instance(), &Theme::changed, field, tint);
}

} // namespace qv::ui
