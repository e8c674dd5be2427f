/*
 * Names the entity type and hashes the same two fields that equality compares, so equal entities
 * hash alike.
 */
#include "intents/QuenvaraActionEntity.h"

#include <QHashFunctions>

namespace qv {

QString QuenvaraActionEntity::typeDisplayRepresentation()
{
    static const QString name = QStringLiteral("Quenvara Action");
    return name;
}

size_t qHash(const QuenvaraActionEntity &entity, size_t seed) noexcept
{
    return qHashMulti(seed, entity.id, entity.title);
}

} // namespace qv
