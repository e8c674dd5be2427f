#pragma once

// Rows of the action library and the More sheet: a whole-row button that hosts
// its own layout and paints its hover, press and focus states.

#include "model/AIAction.h"

#include <QAbstractButton>

class QHBoxLayout;
class QLabel;

namespace qv::ui {

class SymbolView;

class ActionLibraryListRow : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ActionLibraryListRow(QWidget *parent = nullptr);

    QHBoxLayout *rowLayout() const { return m_layout; }

Q_SIGNALS:
    // Up (-1) or Down (+1) asked to move the focus to the neighbouring row.
    void focusMoveRequested(int step);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    QHBoxLayout *m_layout;
};

// One action: its symbol, name, short engine label, and the selected and pinned marks.
class ActionLibraryRow final : public ActionLibraryListRow
{
    Q_OBJECT
public:
    explicit ActionLibraryRow(QWidget *parent = nullptr);

    void setAction(const AIAction &action, bool selected);
    const AIAction &action() const { return m_action; }
    bool isSelectedAction() const { return m_selected; }

Q_SIGNALS:
    // The context menu was asked for (right click, Menu key, Shift+F10), at this global point.
    void menuRequested(const QPoint &globalPos);
    void deleteRequested();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshColors();

    AIAction m_action;
    bool m_selected = false;
    bool m_hasAction = false;
    SymbolView *m_icon;
    QLabel *m_name;
    QLabel *m_provider;
    SymbolView *m_check;
    SymbolView *m_pin;
};

// The system tints the library's marks use.
QColor systemBlue();
QColor systemOrange();

} // namespace qv::ui
