/*
 * Paints a colour preset as a capsule-shaped button with a swatch and a name. The constructor
 * stores the preset's hex text and sets up focus, hover and theme repaints; sizeHint and
 * paintEvent then share the same spacing constants and the accessible name, so the measured width
 * fits what is drawn.
 */
#include "ui/studio/StudioWidgets.h"

#include "ui/common/HexColor.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

namespace {

constexpr int kRowHeight = 28;
constexpr int kRowPadding = 10;
constexpr int kSwatch = 12;
constexpr int kSwatchGap = 8;

// A checkable button that paints itself: its raw text is its accessible name
// (painted as it stands), it takes focus and repaints on hover and on theme changes.
void setUpPaintedButton(QAbstractButton *button, const QString &text, const QFont &font)
{
    button->setCheckable(true);
    // The button text is escaped so that an ampersand in a name does not become a shortcut.
    // Measuring and painting read the accessible name instead, which holds the unescaped text.
    button->setText(escapeMnemonic(text));
    button->setAccessibleName(text);
    button->setFont(font);
    button->setFocusPolicy(Qt::StrongFocus);
    clickOnReturn(button);
    button->setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() test in
    // paintEvent relies on.
    button->setAttribute(Qt::WA_Hover);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(&Theme::instance(), &Theme::changed, button, qOverload<>(&QWidget::update));
}

} // namespace

StudioColorRow::StudioColorRow(const ActionColorOption &preset, QWidget *parent)
    : QAbstractButton(parent)
    , m_hex(preset.hex)
{
    setUpPaintedButton(this, preset.name, Theme::font(Theme::type().callout));
}

QSize StudioColorRow::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(accessibleName());
    // A name 40 pixels wide gives 20 + 12 + 8 + 40 = 80 pixels by 28.
    return { kRowPadding * 2 + kSwatch + kSwatchGap + textWidth, kRowHeight };
}

void StudioColorRow::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    const QColor color = colorFromHex(m_hex);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The inset is half the 1.5 pixel pen, so the outline stays inside the widget and is not cut
    // off at its edges.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    // The checked fill wins over hover and press, so a chosen preset looks the same under the
    // pointer.
    if (isChecked()) {
        QColor fill = color;
        fill.setAlphaF(Theme::instance().isDark() ? 0.28 : 0.14);
        painter.fillPath(capsule, fill);
    } else if (underMouse() || isDown()) {
        QColor hover = c.text;
        hover.setAlphaF(isDown() ? 0.08 : 0.04);
        painter.fillPath(capsule, hover);
    }
    if (isChecked() || hasFocus()) {
        // Focus takes over the outline colour even on a checked row, which then shows its state by
        // the fill alone.
        const QColor stroke = hasFocus() ? c.focusRing : (Theme::instance().isDark() ? color.lighter(140) : color);
        painter.setPen(QPen(stroke, 1.5));
        // No brush is set yet, so this draws the outline only. The swatch brush must stay below
        // this call, or it would fill the whole capsule.
        painter.drawPath(capsule);
    }

    const QRectF swatch(kRowPadding, (height() - kSwatch) / 2.0, kSwatch, kSwatch);
    // A faint ring keeps dark presets visible on a dark sheet.
    painter.setPen(QPen(withAlpha(c.text, 0.22), 1));
    painter.setBrush(color);
    painter.drawEllipse(swatch.adjusted(-0.5, -0.5, 0.5, 0.5));

    const int x = kRowPadding + kSwatch + kSwatchGap;
    painter.setFont(font());
    painter.setPen(isEnabled() ? c.text : c.tertiaryText);
    // The text starts at x = 30. The 2 extra pixels reach into the right padding and leave slack
    // for rounding: an 80 pixel row gives a 40 pixel name 42 pixels.
    painter.drawText(QRect(x, 0, width() - x - kRowPadding + 2, height()),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, accessibleName());
}

} // namespace qv::ui
