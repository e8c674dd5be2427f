#pragma once

#include "ui/common/FocusRing.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QToolButton>

namespace qv::ui {

// A grid of every symbol the app can draw, each shown as its icon with its name
// as the tooltip. A popup: it closes on a pick or a click elsewhere.
class SymbolGrid final : public QFrame
{
    Q_OBJECT
public:
    explicit SymbolGrid(QWidget *parent = nullptr);

    // Shows the grid below `anchor`, marking `current` when it is in the grid.
    void popup(QWidget *anchor, const QString &current);

Q_SIGNALS:
    void picked(const QString &symbol);

private:
    void applyTheme();
};

// The button beside the symbol field; emits the name the user picked.
class SymbolPickerButton final : public FocusToolButton
{
    Q_OBJECT
public:
    explicit SymbolPickerButton(QWidget *parent = nullptr);

    // The name currently in the field, marked when the grid opens.
    void setCurrentSymbol(const QString &symbol) { m_current = symbol; }
    // The open grid, or null.
    SymbolGrid *grid() const { return m_grid; }

Q_SIGNALS:
    void picked(const QString &symbol);

private:
    void openGrid();
    void applyTheme();

    QString m_current;
    QPointer<SymbolGrid> m_grid;
};

} // namespace qv::ui
