#include "ui/studio/SymbolPicker.h"

#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"

#include <QGridLayout>
#include <QScreen>

namespace qv::ui {

namespace {

constexpr int gridColumns = 8;
constexpr int cellIconSize = 20;

} // namespace

SymbolGrid::SymbolGrid(QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("studioSymbolGrid"));
    setAccessibleName(QStringLiteral("Icons"));
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    const QStringList names = mappedSymbolNames();
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        auto *cell = new FocusToolButton(this);
        cell->setObjectName(QStringLiteral("symbolChoice_") + name);
        cell->setProperty("symbol", name);
        cell->setAccessibleName(name);
        setPlainToolTip(cell, name);
        cell->setAutoRaise(true);
        cell->setCheckable(true);
        cell->setIconSize(QSize(cellIconSize, cellIconSize));
        cell->setFixedSize(cellIconSize + 12, cellIconSize + 12);
        connect(cell, &QToolButton::clicked, this, [this, name] {
            Q_EMIT picked(name);
            close();
        });
        layout->addWidget(cell, i / gridColumns, i % gridColumns);
    }
    applyTheme();
    connect(&Theme::instance(), &Theme::changed, this, &SymbolGrid::applyTheme);
}

void SymbolGrid::applyTheme()
{
    const QColor color = Theme::instance().colors().text;
    for (QToolButton *cell : findChildren<QToolButton *>())
        cell->setIcon(symbolIcon(cell->property("symbol").toString(), color, cellIconSize));
}

void SymbolGrid::popup(QWidget *anchor, const QString &current)
{
    for (QToolButton *cell : findChildren<QToolButton *>()) {
        const bool isCurrent = cell->property("symbol").toString() == current.trimmed();
        cell->setChecked(isCurrent);
        if (isCurrent)
            cell->setFocus();
    }
    adjustSize();
    QPoint position = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen *screen = anchor->screen()) {
        const QRect available = screen->availableGeometry();
        position.setX(qBound(available.left(), position.x(), qMax(available.left(), available.right() - width())));
        if (position.y() + height() > available.bottom())
            position.setY(qMax(available.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - height()));
    }
    move(position);
    show();
}

SymbolPickerButton::SymbolPickerButton(QWidget *parent)
    : FocusToolButton(parent)
{
    setObjectName(QStringLiteral("studioSymbolPick"));
    setAccessibleName(QStringLiteral("Choose Icon"));
    setToolTip(QStringLiteral("Choose Icon"));
    setIconSize(QSize(16, 16));
    connect(this, &QToolButton::clicked, this, &SymbolPickerButton::openGrid);
    applyTheme();
    connect(&Theme::instance(), &Theme::changed, this, &SymbolPickerButton::applyTheme);
}

void SymbolPickerButton::applyTheme()
{
    setIcon(symbolIcon(QStringLiteral("square.grid.2x2"), Theme::instance().colors().text, 16));
}

void SymbolPickerButton::openGrid()
{
    if (m_grid)
        m_grid->close();
    m_grid = new SymbolGrid(this);
    connect(m_grid, &SymbolGrid::picked, this, &SymbolPickerButton::picked);
    m_grid->popup(this, m_current);
}

} // namespace qv::ui
