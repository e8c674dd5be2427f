/*
 * Lays out the Run and Automation buttons on a rounded, translucent panel and turns their clicks
 * into signals. It holds no run logic: the owner decides through setCanRun whether Run can be
 * pressed, and acts on the signals.
 */
#include "ui/home/PrimaryActionBar.h"

#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace qv::ui {

PrimaryActionBar::PrimaryActionBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("primaryActionBar"));
    auto *row = new QHBoxLayout(this);
    setLayoutMetrics(row, 12, 10);
    m_run = makeButton(QStringLiteral("Run"), "primary", this, QStringLiteral("play.fill"));
    m_run->setObjectName(QStringLiteral("runButton"));
    m_run->setToolTip(QStringLiteral("Run the selected action (Ctrl+Return)"));
    m_run->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_run->setMinimumHeight(34);
    m_automation = makeButton(QStringLiteral("Automation"), nullptr, this, QStringLiteral("sparkles"));
    m_automation->setObjectName(QStringLiteral("automationButton"));
    m_automation->setMinimumHeight(34);
    // Stretch 1 against 0, together with Run's expanding policy, gives the spare width to Run.
    row->addWidget(m_run, 1);
    row->addWidget(m_automation, 0);
    connect(m_run, &QPushButton::clicked, this, &PrimaryActionBar::runRequested);
    connect(m_automation, &QPushButton::clicked, this, &PrimaryActionBar::automationRequested);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

// A disabled button emits no clicked signal, so runRequested stays silent while this is false.
// Automation is not affected.
void PrimaryActionBar::setCanRun(bool canRun) { m_run->setEnabled(canRun); }

void PrimaryActionBar::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 0.25 is half the 0.5 pen width, so the outline stays inside the widget and is
    // not clipped.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QColor fill = theme.colors().surface;
    fill.setAlphaF(0.55);
    QColor stroke = theme.isDark() ? QColor(Qt::white) : QColor(Qt::black);
    stroke.setAlphaF(theme.isDark() ? 0.08 : 0.06);
    painter.setPen(QPen(stroke, 0.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 18, 18);
}

} // namespace qv::ui
