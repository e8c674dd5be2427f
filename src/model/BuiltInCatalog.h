#pragma once

#include "model/AIAction.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace qv {

// One named accent colour the action studio offers.
struct ActionColorOption
{
    // Made when the presets are built; never stored.
    QUuid id;
    // The colour's name as shown.
    QString name;
    // Six hex digits without "#", the value for an action's colorHex.
    QString hex;

    bool operator==(const ActionColorOption &) const = default;

    // The seven presets in the order the studio offers them, built once per process.
    static const QList<ActionColorOption> &presets();
};

// The 22 shipped actions in catalog order, each with a fresh random id on
// every call: built-in actions are recognised by name, never by id.
QList<AIAction> builtInCatalog();

} // namespace qv
