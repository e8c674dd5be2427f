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
constexpr int kDisclosureSymbol = 16;
constexpr int kDisclosureGap = 6;

// A checkable button that paints itself: its raw text is its accessible name
// (painted as it stands), it takes focus and repaints on hover and on theme changes.
void setUpPaintedButton(QAbstractButton *button, const QString &text, const QFont &font)
{
    button->setCheckable(true);
    button->setText(escapeMnemonic(text));
    button->setAccessibleName(text);
    button->setFont(font);
    button->setFocusPolicy(Qt::StrongFocus);
    clickOnReturn(button);
    button->setCursor(Qt::PointingHandCursor);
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
    return { kRowPadding * 2 + kSwatch + kSwatchGap + textWidth, kRowHeight };
}

void StudioColorRow::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    const QColor color = colorFromHex(m_hex);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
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
        const QColor stroke = hasFocus() ? c.accent : (Theme::instance().isDark() ? color.lighter(140) : color);
        painter.setPen(QPen(stroke, 1.5));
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
    painter.drawText(QRect(x, 0, width() - x - kRowPadding + 2, height()),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, accessibleName());
}

StudioDisclosureButton::StudioDisclosureButton(const QString &symbol, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setUpPaintedButton(this, text, Theme::font(Theme::type().subheadline, QFont::DemiBold));
}

QSize StudioDisclosureButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(accessibleName());
    return { 4 + 2 * (kDisclosureSymbol + kDisclosureGap) + textWidth + 6, 26 };
}

void StudioDisclosureButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (hasFocus()) {
        painter.setPen(QPen(c.accent, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    const QColor ink = underMouse() ? c.accent : c.text;
    const int top = (height() - kDisclosureSymbol) / 2;
    int x = 4;

    // The chevron points right when closed and down when open.
    const QPixmap chevron
        = symbolPixmap(QStringLiteral("chevron.right"), c.secondaryText, kDisclosureSymbol, devicePixelRatioF());
    painter.save();
    painter.translate(x + kDisclosureSymbol / 2.0, top + kDisclosureSymbol / 2.0);
    if (isChecked())
        painter.rotate(90);
    painter.drawPixmap(QPointF(-kDisclosureSymbol / 2.0, -kDisclosureSymbol / 2.0), chevron);
    painter.restore();
    x += kDisclosureSymbol + kDisclosureGap;

    painter.drawPixmap(x, top, symbolPixmap(m_symbol, ink, kDisclosureSymbol, devicePixelRatioF()));
    x += kDisclosureSymbol + kDisclosureGap;

    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(
        QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, accessibleName());
}

StudioComboBox::StudioComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setStyleSheet(QStringLiteral("QComboBox { padding-right: 26px; }"
                                 "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
                                 " width: 24px; border: none; background: transparent; }"
                                 "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }"));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void StudioComboBox::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int size = 16;
    const QPointF centre(width() - 14, height() / 2.0);
    painter.translate(centre);
    painter.rotate(90);
    painter.drawPixmap(QPointF(-size / 2.0, -size / 2.0),
        symbolPixmap(QStringLiteral("chevron.right"), isEnabled() ? c.secondaryText : c.tertiaryText, size,
            devicePixelRatioF()));
}

} // namespace qv::ui
