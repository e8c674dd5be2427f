#pragma once

#include "model/AIAction.h"

#include <QList>
#include <QUuid>
#include <QWidget>
#include <optional>

namespace qv::ui {

class HScrollRow;

// "Quick Actions" with a sideways-scrolling row of action chips (objectName
// "quickActionChip", accessible name = the action's name, property "actionID").
class PinnedActionStrip final : public QWidget
{
    Q_OBJECT
public:
    explicit PinnedActionStrip(QWidget *parent = nullptr);

    void setActions(const QList<AIAction> &actions, const std::optional<QUuid> &selectedActionID);

Q_SIGNALS:
    void actionSelected(const qv::AIAction &action);
    void openAllRequested();

private:
    void rebuild();

    HScrollRow *m_row = nullptr;
    QList<AIAction> m_actions;
    std::optional<QUuid> m_selected;
    bool m_built = false;
};

} // namespace qv::ui
