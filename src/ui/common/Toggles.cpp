/*
 * Paints the switch and the checkbox by hand, from the theme's colours and the button state that
 * Qt's base classes keep. Clicks and keys stay with those base classes; the paint handlers only
 * read the checked, enabled, hover and focus state. Colours are fetched anew on each paint, so a
 * theme change needs no more than a repaint.
 */
#include "ui/common/Toggles.h"

#include "ui/common/FocusRing.h"
#include "ui/common/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace qv::ui {

// ToggleSwitch

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    // QAbstractButton is not checkable by default; without this a click would never flip
    // isChecked().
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
    // The 1 px inset leaves room for the outer half of the 2 px focus pen, which is centred on the
    // track's edge.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = isChecked() ? c.accent : c.tertiaryText;
    if (!isEnabled())
        fill.setAlphaF(0.4);
    painter.setPen(showsFocusRing(this) ? QPen(focusRingColor(fill), 2) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    // At the hinted 40 by 22 the track spans x 1 to 39 and d is 16, so the knob starts at 21 when
    // on and 3 when off.
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

// CheckBox

namespace {
constexpr int kCheckBox = 16;
constexpr int kCheckGap = 8;
} // namespace

CheckBox::CheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
    // Repaints the box as the pointer enters or leaves; paintEvent reads underMouse() for the
    // outline.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize CheckBox::sizeHint() const
{
    // "&&" is Qt's escape for a literal ampersand. Measure the same text that paintEvent draws, or
    // the width will not fit the label.
    const QString label = text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    return { 4 + kCheckBox + kCheckGap + fontMetrics().horizontalAdvance(label) + 4,
        std::max(kCheckBox + 8, fontMetrics().height() + 6) };
}

void CheckBox::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 px stroke, so the outline's outer edge spans exactly 16 px, from x 4
    // to 20. The 4 px margin holds the focus ring, which reaches out to x 0.75.
    const QRectF box(4.75, (height() - kCheckBox) / 2.0 + 0.75, kCheckBox - 1.5, kCheckBox - 1.5);
    if (showsFocusRing(this)) {
        painter.setPen(QPen(c.focusRing, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-3, -3, 3, 3), 6, 6);
    }
    const bool checked = isChecked();
    QColor fill = checked ? c.accent : c.surface;
    QColor stroke = checked ? c.accent : c.controlBorder;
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
        mark.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        mark.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
        mark.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
        painter.setPen(QPen(c.accentText, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(mark);
    }
    painter.setPen(isEnabled() ? c.text : c.tertiaryText);
    painter.setFont(font());
    // Must match the left part of sizeHint(): 4 + 16 + 8 puts the label at x 28.
    const int x = 4 + kCheckBox + kCheckGap;
    const QString label = text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
}

} // namespace qv::ui
