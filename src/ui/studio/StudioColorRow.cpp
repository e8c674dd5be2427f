#include "ui/studio/StudioColorRow.h"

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
    // Button text treats an ampersand as a shortcut marker, so it is escaped here. The accessible
    // name keeps the raw text, and look() paints from that.
    button->setText(escapeMnemonic(text));
    button->setAccessibleName(text);
    button->setFont(font);
    button->setFocusPolicy(Qt::StrongFocus);
    clickOnReturn(button);
    button->setCursor(Qt::PointingHandCursor);
    button->setAttribute(Qt::WA_Hover);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The button is the connection's context, so the link to the lasting theme object ends with
    // it.
    QObject::connect(&Theme::instance(), &Theme::changed, button, qOverload<>(&QWidget::update));
}

} // namespace

StudioColorRow::StudioColorRow(const ActionColorOption &preset, QWidget *parent)
    : QAbstractButton(parent)
    , m_hex(preset.hex)
{
    setUpPaintedButton(this, preset.name, Theme::font(Theme::type().callout));
}

QColor StudioColorRow::shownColor() const
{
    // The rows stand on the studio's section fill over the window; checked, on the row's own tint.
    const Theme &theme = Theme::instance();
    const ThemeColors &c = theme.colors();
    const QColor under = composite(withAlpha(c.secondaryText, 0.08), c.window);
    return userMarkColor(colorFromHex(m_hex), under, theme.isDark() ? 0.28 : 0.14);
}

ChipLook StudioColorRow::look() const
{
    const Theme &theme = Theme::instance();
    const ThemeColors &c = theme.colors();
    const QColor color = shownColor();
    ChipLook look;
    look.fill = isChecked() ? withAlpha(color, theme.isDark() ? 0.28 : 0.14) : QColor(Qt::transparent);
    if (isChecked())
        look.outline = color;
    look.outlineWidth = 1.5;
    look.foreground = isEnabled() ? c.text : c.tertiaryText;
    look.text = accessibleName();
    look.font = font();
    look.padding = kRowPadding;
    look.leading = kSwatch + kSwatchGap;
    return look;
}

QSize StudioColorRow::sizeHint() const { return chipSizeHint(look(), kRowHeight, QWIDGETSIZE_MAX); }

void StudioColorRow::paintEvent(QPaintEvent *)
{
    paintChip(this, look());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF swatch(kRowPadding, (height() - kSwatch) / 2.0, kSwatch, kSwatch);
    // A faint ring keeps dark presets visible on a dark sheet.
    painter.setPen(QPen(withAlpha(Theme::instance().colors().text, 0.22), 1));
    painter.setBrush(shownColor());
    painter.drawEllipse(swatch.adjusted(-0.5, -0.5, 0.5, 0.5));
}

} // namespace qv::ui
