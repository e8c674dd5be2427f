/*
 * Paints capsule-shaped chips and badges. A ChipLook carries everything paintChip() draws and
 * chipSizeHint() measures, so the two must count the same paddings and symbol room. Chip builds a
 * new look from its state and the theme for each size query and each paint, and adds its remove
 * mark on top. Badge is simpler and paints itself.
 */
#include "ui/common/Chips.h"

#include "model/BidiText.h"
#include "ui/common/FocusRing.h"
#include "ui/common/RoundedPath.h"
#include "ui/common/Symbols.h"
#include "ui/common/Theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace qv::ui {

void paintChip(QWidget *chip, const ChipLook &look)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(chip);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so a 1-px outline falls on whole pixels. A chip 30 px high gives a box of
    // 29 and a radius of 14.5, which makes the ends half circles.
    const QRectF box = QRectF(chip->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = roundedPath(box, box.height() / 2);
    painter.fillPath(path, look.fill);
    // Any widget can be painted as a chip; one that isn't a button gets the hover tint but no
    // pressed look.
    const auto *button = qobject_cast<const QAbstractButton *>(chip);
    const bool down = button && button->isDown();
    if (down || chip->underMouse()) {
        QColor hover = c.text;
        hover.setAlphaF(down ? 0.08 : 0.04);
        painter.fillPath(path, hover);
    }
    // The focus ring takes the place of the outline, even when the look has no outline.
    if (showsFocusRing(chip))
        painter.strokePath(path, QPen(focusRingColor(look.fill, look.outline), 2));
    else if (look.outline.isValid())
        painter.strokePath(path, QPen(look.outline, look.outlineWidth));

    int x = look.padding + look.leading;
    // A symbol without a glyph name is skipped and takes no room. chipSizeHint() makes the same
    // test; if the two differed, the text would be cut or leave a gap.
    if (materialGlyphName(look.symbol)) {
        painter.drawPixmap(x, (chip->height() - look.symbolSize) / 2,
            symbolPixmap(look.symbol, look.foreground, look.symbolSize, chip->devicePixelRatioF()));
        x += look.symbolSize + look.gap;
    }
    const int right = chip->width() - look.padding - look.trailing;
    const QFontMetrics metrics(look.font);
    painter.setFont(look.font);
    painter.setPen(look.foreground);
    // Elided first and isolated afterwards, so the cut can't remove what isolated() adds around
    // the text. The qMax() keeps the width from going negative on a very narrow chip.
    painter.drawText(QRect(x, 0, qMax(0, right - x), chip->height()),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
        bidi::isolated(metrics.elidedText(look.text, look.elide, qMax(0, right - x))));
}

// With padding 12, a 16-px symbol, a gap of 6 and a text 50 px wide: 24 + 50 + 2 + 22 = 98. A text
// that would pass maxWidth is elided when painted.
QSize chipSizeHint(const ChipLook &look, int height, int maxWidth)
{
    // A little slack: eliding to the exact advance can still cut the last letter.
    int width
        = look.padding * 2 + look.leading + QFontMetrics(look.font).horizontalAdvance(look.text) + 2 + look.trailing;
    if (materialGlyphName(look.symbol))
        width += look.symbolSize + look.gap;
    return { qMin(width, maxWidth), height };
}

// Chip

namespace {
constexpr int kChipHeight = 30;
constexpr int kChipPadding = 12;
constexpr int kChipSymbol = 16;
constexpr int kChipRemove = 16;
} // namespace

// QAbstractButton's own text stays empty: the label lives in m_text, so no '&' is ever taken as a
// mnemonic.
Chip::Chip(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_text(text)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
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
    // The size policy is fixed, so the layout must ask for sizeHint() again or the new text would
    // be squeezed into the old width.
    updateGeometry();
    update();
}

void Chip::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

// An invalid colour brings back the theme's accent, which look() resolves at paint time. The size
// doesn't depend on it, so a repaint is enough.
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
    update();
}

void Chip::setRemovable(bool removable, const QString &removeName)
{
    m_removable = removable;
    if (removable && !removeName.isEmpty())
        setAccessibleDescription(removeName);
    updateGeometry();
    update();
}

ChipLook Chip::look() const
{
    const ThemeColors &c = Theme::instance().colors();
    const QColor tint = m_tint.isValid() ? m_tint : c.accent;
    ChipLook look;
    look.fill = m_selected ? withAlpha(tint, 0.16) : c.surface;
    // Disabled wins over selected for the outline, while the fill still shows the selection.
    look.outline = !isEnabled() ? c.disabledOutline : m_selected ? tint : c.border;
    look.outlineWidth = m_selected ? 1.5 : 1;
    look.foreground = isEnabled() ? c.text : c.tertiaryText;
    look.symbol = m_symbol;
    look.symbolSize = kChipSymbol;
    look.text = m_text;
    look.font = font();
    look.padding = kChipPadding;
    // Keeps 22 px free for the remove mark; removeRect() must stay within that room.
    look.trailing = m_removable ? kChipRemove + 6 : 0;
    return look;
}

QSize Chip::sizeHint() const { return chipSizeHint(look(), kChipHeight, 320); }

QSize Chip::minimumSizeHint() const { return { kChipHeight * 2, kChipHeight }; }

// On a chip 120 px wide and 30 high the mark starts at (94, 7) and ends 10 px before the edge. The
// text stops at 120 - 12 - 22 = 86, which leaves 8 px between them.
QRect Chip::removeRect() const
{
    return { width() - kChipPadding - kChipRemove + 2, (height() - kChipRemove) / 2, kChipRemove, kChipRemove };
}

bool Chip::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void Chip::mouseReleaseEvent(QMouseEvent *event)
{
    // The place of the release decides, wherever on the chip the press began. The target is 4 px
    // larger on each side than the mark, 24 x 24 in all.
    if (m_removable && event->button() == Qt::LeftButton && isDown()
        && removeRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
        // The base handler is skipped so that clicked() isn't emitted too, which means the pressed
        // look has to be cleared here.
        setDown(false);
        Q_EMIT removeRequested();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void Chip::paintEvent(QPaintEvent *)
{
    // paintChip() has ended its painter by the time it returns; a second one can't be opened on
    // the widget while the first is active.
    paintChip(this, look());
    if (m_removable) {
        QPainter painter(this);
        const QRect r = removeRect();
        painter.drawPixmap(r.topLeft(),
            symbolPixmap(QStringLiteral("xmark.circle.fill"), Theme::instance().colors().secondaryText, kChipRemove,
                devicePixelRatioF()));
    }
}

// Badge

Badge::Badge(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    // Set before the text, because QLabel by default guesses from the content whether it is rich
    // text.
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

// Leaves 8 px at each side and 3 px above and below: a text 40 px wide in a font 14 px high gives
// 56 x 20.
QSize Badge::sizeHint() const { return { fontMetrics().horizontalAdvance(text()) + 16, fontMetrics().height() + 6 }; }

void Badge::paintEvent(QPaintEvent *)
{
    const QColor tint = m_tint.isValid() ? m_tint : Theme::instance().colors().secondaryTint;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint;
    fill.setAlphaF(0.15);
    // No outline is drawn here, so the box needs no half-pixel inset as in paintChip().
    const QRectF box = QRectF(rect());
    painter.fillPath(roundedPath(box, box.height() / 2), fill);
    painter.setPen(tint);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace qv::ui
