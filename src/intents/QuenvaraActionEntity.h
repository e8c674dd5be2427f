#pragma once

#include "model/AIAction.h"

#include <QString>
#include <QUuid>

namespace qv {

// One saved action as a caller picks it.
struct QuenvaraActionEntity
{
    // The action's id; the entity's identifier.
    QUuid id;
    // The action's name when the entity was made.
    QString title;

    // The name of the entity type.
    static QString typeDisplayRepresentation();
    // What a list shows for it: the title alone.
    QString displayRepresentation() const { return title; }

    static QuenvaraActionEntity of(const AIAction &action) { return { action.id, action.name }; }

    bool operator==(const QuenvaraActionEntity &) const = default;
};

size_t qHash(const QuenvaraActionEntity &entity, size_t seed = 0) noexcept;

} // namespace qv
