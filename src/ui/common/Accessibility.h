#pragma once

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QWidget;

namespace qv::ui {

// Gives a widget the role a screen reader should announce when its class says otherwise
// (a painted card that acts as a button is a "filler" to Qt). Call before the widget is
// first asked about (before it is shown). The widget's description is read as plain text.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);
// The checked state a radio-button role reports.
void setAccessibleChecked(QWidget *widget, bool checked);

// A group of exclusive choices (colour presets, formats, segments) as one Tab stop with
// the arrows inside, as a radio group: Tab reaches only the chosen button (the first when
// none is), Left/Up and Right/Down move to the previous and next one and choose it (a
// click), Home and End go to the ends. Each button is exposed as a radio button.
class ChoiceGroup final : public QObject
{
    Q_OBJECT
public:
    using IsChosen = std::function<bool(const QAbstractButton *)>;
    ChoiceGroup(QObject *parent, IsChosen isChosen);

    void setButtons(const QList<QAbstractButton *> &buttons);
    void addButton(QAbstractButton *button);
    // Call after the choice changed: the Tab stop and the reported states follow it.
    void sync();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QAbstractButton>> m_buttons;
    IsChosen m_isChosen;
};

} // namespace qv::ui
