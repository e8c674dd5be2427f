#pragma once

#include "intents/QuenvaraActionEntity.h"
#include "model/AIAction.h"
#include "storage/LocalStore.h"

#include <QCollator>
#include <QList>
#include <QUuid>
#include <functional>
#include <optional>

namespace qv {

// The actions a caller outside the app may run: hidden system kinds left out,
// in display order. Reads the stored list afresh (seeding the built-in catalog
// when it is missing, unreadable or empty); no migration runs here.
QList<AIAction> loadShortcutActions(LocalStore &store, const QCollator &collator);
// The same over the shared defaults, in the user's locale; the store lives for this call only.
QList<AIAction> loadShortcutActions();

// Which actions can be chosen, and the entities behind stored identifiers.
// Every call loads the offered actions anew.
class QuenvaraActionQuery
{
public:
    using ActionLoader = std::function<QList<AIAction>()>;

    // `loadActions` gives the offered actions; loadShortcutActions() when empty.
    explicit QuenvaraActionQuery(ActionLoader loadActions = {});

    // The entity of each identifier an offered action has, in the order asked
    // (twice asked, twice given); others are skipped.
    QList<QuenvaraActionEntity> entities(const QList<QUuid> &identifiers) const;
    // Every offered action, in display order.
    QList<QuenvaraActionEntity> suggestedEntities() const;
    // The option list: the suggested entities.
    QList<QuenvaraActionEntity> results() const { return suggestedEntities(); }
    // No entity is preselected.
    std::optional<QuenvaraActionEntity> defaultResult() const { return std::nullopt; }

private:
    ActionLoader m_loadActions;
};

} // namespace qv
