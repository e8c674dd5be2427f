#pragma once

#include "ui/common/FocusRing.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QToolButton>

namespace qv::ui {

// A grid of every symbol the app can draw, each shown as its icon with its name
// as the tooltip. A small window of its own (a screen reader sees it, unlike a popup):
// it closes on a pick, Escape or a click elsewhere, and hands the focus back to the
// button that opened it. The arrows move in the grid's directions; Return and Space pick.
class SymbolGrid final : public QFrame
{
    Q_OBJECT
public:
    explicit SymbolGrid(QWidget *parent = nullptr);

    // Shows the grid below `anchor`, marking `current` when it is in the grid.
    void popup(QWidget *anchor, const QString &current);

Q_SIGNALS:
    void picked(const QString &symbol);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyTheme();
    QList<QToolButton *> cells() const;

    QPointer<QWidget> m_anchor;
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
