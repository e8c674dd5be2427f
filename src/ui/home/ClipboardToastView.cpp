/*
 * Paints a message capsule over its parent and drives its place and opacity with one number,
 * m_progress. sync reads the view model's toast and starts the way in or out; each animation step
 * goes through setProgress, which moves the widget and repaints it. Placing and painting both take
 * their size from capsuleSize, so they agree for the current message. An event filter on the
 * parent centres the toast again when the parent is resized.
 */
#include "ui/home/ClipboardToastView.h"

#include "model/BidiText.h"
#include "run/AppViewModel.h"
#include "ui/common/Symbols.h"
#include "ui/common/Theme.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

namespace {

// Room around the capsule for its shadow (radius 14, 8 down).
constexpr int kShadowSide = 16;
constexpr int kShadowTop = 8;
constexpr int kShadowBottom = 26;
constexpr int kIconSize = 15;

QFont toastFont() { return Theme::font(Theme::type().subheadline, QFont::DemiBold); }

QPainterPath capsulePath(const QRectF &rect)
{
    QPainterPath path;
    // A radius of half the height makes both ends full half circles.
    const qreal radius = rect.height() / 2.0;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

ClipboardToastView::ClipboardToastView(AppViewModel &viewModel, QWidget *overlayParent)
    : QWidget(overlayParent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("clipboardToast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();

    connect(&m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { setProgress(value.toReal()); });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        // finished comes after both directions; only the way out ends at 0, so the toast stays
        // shown after coming in.
        if (m_progress <= 0.0)
            hide();
    });
    if (overlayParent)
        overlayParent->installEventFilter(this);
    connect(&m_viewModel, &AppViewModel::clipboardToastChanged, this, &ClipboardToastView::sync);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // Picks up a toast that was set before this widget existed.
    sync();
}

void ClipboardToastView::sync()
{
    const std::optional<AppViewModel::ClipboardToast> &toast = m_viewModel.clipboardToast();
    if (!toast) {
        if (!isVisible())
            return;
        if (Theme::animationsEnabled()) {
            animateTo(0.0, outDurationMs, QEasingCurve::OutCubic);
        } else {
            // Stopped first, or a running animation would overwrite the progress at its next step.
            m_animation.stop();
            setProgress(0.0);
            hide();
        }
        return;
    }

    // A newer toast replaces the shown one and enters again.
    m_message = toast->message;
    setAccessibleName(m_message);
    place();
    show();
    raise();
    if (Theme::animationsEnabled()) {
        setProgress(0.0);
        // Lightly damped: a small overshoot, then it settles.
        QEasingCurve spring(QEasingCurve::OutBack);
        spring.setOvershoot(0.6);
        animateTo(1.0, inDurationMs, spring);
    } else {
        m_animation.stop();
        setProgress(1.0);
    }
    // The toast takes no focus, so the alert is what brings it to assistive tools. It goes out
    // after the accessible name is set, so they read the new message.
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
}

void ClipboardToastView::animateTo(qreal target, int durationMs, const QEasingCurve &curve)
{
    m_animation.stop();
    // Starts from where the toast is: cleared at 0.6 on its way in, it leaves from 0.6 without a
    // jump, over the full duration.
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(target);
    m_animation.setDuration(durationMs);
    m_animation.setEasingCurve(curve);
    m_animation.start();
}

void ClipboardToastView::setProgress(qreal progress)
{
    m_progress = progress;
    place();
    update();
}

QSize ClipboardToastView::capsuleSize() const
{
    const QFontMetrics metrics(toastFont());
    // Padding, icon, gap, text, padding: a text 100 wide gives 14 + 15 + 8 + 100 + 14 = 151.
    // paintEvent uses the same insets, so both must change together.
    const int width = 14 + kIconSize + 8 + metrics.horizontalAdvance(m_message) + 14;
    const int height = 10 + qMax(kIconSize, metrics.height()) + 10;
    return { width, height };
}

QRect ClipboardToastView::capsuleRect() const { return QRect(QPoint(kShadowSide, kShadowTop), capsuleSize()); }

void ClipboardToastView::place()
{
    QWidget *overlay = parentWidget();
    if (!overlay)
        return;
    const QSize capsule = capsuleSize();
    const QSize size(capsule.width() + 2 * kShadowSide, capsule.height() + kShadowTop + kShadowBottom);
    // From above the top edge down to its place, 6 below the edge.
    const int hiddenOffset = capsule.height() + topPadding;
    // For a capsule 38 high the offset is 44. At progress 0, y is 6 - 8 - 44 = -46, which puts the
    // capsule's bottom on the parent's top edge; at 1, y is -2 and the capsule's top is at 6. Past
    // 1 the last term turns negative and the toast dips lower for a moment.
    const int y = topPadding - kShadowTop - qRound((1.0 - m_progress) * hiddenOffset);
    setGeometry((overlay->width() - size.width()) / 2, y, size.width(), size.height());
}

bool ClipboardToastView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void ClipboardToastView::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The spring carries the progress past 1, so the opacity is bounded while the position is not.
    painter.setOpacity(qBound(0.0, m_progress, 1.0));
    const QRectF capsule = capsuleRect();

    // A soft shadow from widening, fading capsules, 8 below.
    QColor shade(0, 0, 0);
    // Seven layers overlap under the capsule and add up to about 0.12; at the outer rim only one
    // is left.
    shade.setAlphaF(0.12 / 7.0);
    // The widest layer reaches 7 to the sides and 8 + 7 = 15 below, within the room kept around
    // the capsule. More spread needs more room, or the widget's edge cuts the shadow.
    for (int spread = 7; spread >= 1; --spread)
        painter.fillPath(capsulePath(capsule.translated(0, 8).adjusted(-spread, -spread, spread, spread)), shade);

    // Opaque once faded in: it shows over the wordmark and the top bar, which must not show through.
    painter.fillPath(capsulePath(capsule), Theme::instance().colors().toastMaterial);
    QColor rim(255, 255, 255);
    rim.setAlphaF(0.45);
    painter.setPen(QPen(rim, 0.8));
    // The inset is half the pen's width, so the whole stroke falls inside the capsule.
    painter.drawPath(capsulePath(capsule.adjusted(0.4, 0.4, -0.4, -0.4)));

    const QRect inner = capsuleRect().adjusted(14, 10, -14, -10);
    const QPixmap icon = symbolPixmap(
        QStringLiteral("checkmark.circle.fill"), Theme::instance().colors().toastMark, kIconSize, devicePixelRatioF());
    painter.drawPixmap(QRect(inner.left(), inner.center().y() - kIconSize / 2, kIconSize, kIconSize), icon);
    painter.setFont(toastFont());
    painter.setPen(c.text);
    // Messages can end in a file name: drawn isolated, so an override in it stays inside.
    painter.drawText(inner.adjusted(kIconSize + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        bidi::isolatedLines(m_message));
}

} // namespace qv::ui
