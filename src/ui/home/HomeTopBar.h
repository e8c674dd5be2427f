#pragma once

#include "model/RunRecords.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QMenu;
class QPushButton;

namespace qv::ui {

class StatusPill;

// The status pill, the three icon buttons and the primary-menu button at the top of the canvas.
// A plain widget: values in through the setters, clicks out through signals.
class HomeTopBar final : public QWidget
{
    Q_OBJECT
public:
    explicit HomeTopBar(QWidget *parent = nullptr);

    void setStatus(const QString &providerLabel, const EngineState &state);

    QString shownStatusTitle() const;
    // The window's primary menu, popped up under the menu button at the end of the bar.
    void setPrimaryMenu(QMenu *menu);

Q_SIGNALS:
    void openActionsRequested();
    void openEngineRoomRequested();
    void moreRequested();

private:
    StatusPill *m_pill = nullptr;
    QPushButton *m_menuButton = nullptr;
    QPointer<QMenu> m_menu;
};

} // namespace qv::ui
