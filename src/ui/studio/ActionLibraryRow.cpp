#include "ui/studio/ActionLibraryRow.h"

#include "ui/common/HexColor.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/studio/ActionLibrarySections.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv::ui {

QColor systemBlue() { return Theme::instance().colors().systemBlue; }

QColor systemOrange() { return Theme::instance().colors().systemOrange; }

ActionLibraryListRow::ActionLibraryListRow(QWidget *parent)
    : QAbstractButton(parent)
    , m_layout(new QHBoxLayout(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setLayoutMetrics(m_layout, 10, 8, 10, 8, 12);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ActionLibraryListRow::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = Theme::instance().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    if (isDown())
        fill = c.selection;
    else if (underMouse() || hasFocus())
        fill = c.surfaceRaised;
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    if (fill.isValid())
        painter.fillPath(path, fill);
    if (hasFocus()) {
        painter.setPen(QPen(c.accent, 1.5));
        painter.drawPath(path);
    }
}

void ActionLibraryListRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            click();
            return;
        }
        break;
    case Qt::Key_Up:
        Q_EMIT focusMoveRequested(-1);
        return;
    case Qt::Key_Down:
        Q_EMIT focusMoveRequested(1);
        return;
    default:
        break;
    }
    QAbstractButton::keyPressEvent(event);
}

ActionLibraryRow::ActionLibraryRow(QWidget *parent)
    : ActionLibraryListRow(parent)
    , m_icon(new SymbolView(QString(), 20, this))
    , m_name(plainLabel(QString(), this, Theme::font(Theme::type().body)))
    , m_provider(plainLabel(QString(), this, Theme::font(Theme::type().caption), "secondary"))
    , m_check(new SymbolView(QStringLiteral("checkmark.circle.fill"), 18, this))
    , m_pin(new SymbolView(QStringLiteral("pin.fill"), 16, this))
{
    setObjectName(QStringLiteral("libraryRow"));
    m_name->setObjectName(QStringLiteral("libraryRowName"));
    m_provider->setObjectName(QStringLiteral("libraryRowProvider"));
    m_check->setObjectName(QStringLiteral("libraryRowCheck"));
    m_pin->setObjectName(QStringLiteral("libraryRowPin"));
    m_name->setWordWrap(true);
    m_provider->setWordWrap(true);
    for (QLabel *label : { m_name, m_provider })
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_icon->setFixedSize(24, 24);

    auto *texts = new QVBoxLayout;
    setLayoutMetrics(texts, 0, 3);
    texts->addWidget(m_name);
    texts->addWidget(m_provider);
    rowLayout()->addWidget(m_icon, 0, Qt::AlignVCenter);
    rowLayout()->addLayout(texts, 1);
    // The check mark stands before the pin.
    rowLayout()->addWidget(m_check, 0, Qt::AlignVCenter);
    rowLayout()->addWidget(m_pin, 0, Qt::AlignVCenter);
    connect(&Theme::instance(), &Theme::changed, this, &ActionLibraryRow::refreshColors);
}

void ActionLibraryRow::setAction(const AIAction &action, bool selected)
{
    if (m_hasAction && action == m_action && selected == m_selected)
        return;
    m_hasAction = true;
    m_action = action;
    m_selected = selected;
    setProperty("actionID", action.id.toString(QUuid::WithoutBraces));
    setLabelText(m_name, action.name);
    setLabelText(m_provider, providerShortLabel(action.provider));
    m_icon->setSymbol(action.icon);
    m_check->setVisible(selected);
    m_pin->setVisible(action.isPinned);
    QStringList spoken { action.name, providerShortLabel(action.provider) };
    if (selected)
        spoken << QStringLiteral("selected");
    if (action.isPinned)
        spoken << QStringLiteral("pinned");
    setAccessibleName(spoken.join(QStringLiteral(", ")));
    refreshColors();
    updateGeometry();
}

void ActionLibraryRow::refreshColors()
{
    m_icon->setColor(colorFromHex(m_action.colorHex));
    m_check->setColor(systemBlue());
    m_pin->setColor(systemOrange());
}

void ActionLibraryRow::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint at
        = event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(QPoint(24, height() / 2));
    Q_EMIT menuRequested(at);
    event->accept();
}

void ActionLibraryRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        Q_EMIT deleteRequested();
        return;
    }
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        Q_EMIT menuRequested(mapToGlobal(QPoint(24, height() / 2)));
        return;
    }
    if (event->key() == Qt::Key_Menu) {
        Q_EMIT menuRequested(mapToGlobal(QPoint(24, height() / 2)));
        return;
    }
    ActionLibraryListRow::keyPressEvent(event);
}

} // namespace qv::ui
