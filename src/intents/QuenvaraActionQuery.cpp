/*
 * Turns the stored action list into the id and name pairs that callers outside the window choose
 * from. entities() and suggestedEntities() both go through the loader given at construction, so a
 * caller that already has the list can supply it instead of having the store opened. The query
 * neither filters nor sorts: it relies on the loader for both.
 */
#include "intents/QuenvaraActionQuery.h"

#include "model/ActionOrdering.h"
#include "platform/settings/SqliteDefaults.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <cstdio>

namespace qv {

QList<AIAction> loadShortcutActions(LocalStore &store, const QCollator &collator)
{
    QList<AIAction> actions = store.loadActions();
    actions.removeIf([](const AIAction &action) { return action.destination.isHidden(); });
    sortActionsInDisplayOrder(actions, collator);
    return actions;
}

QList<AIAction> loadShortcutActions()
{
    LocalStore store { std::shared_ptr<UserDefaults>(openSharedDefaults()) };
    store.setUnreadableActionsFolder(QFileInfo(sharedDefaultsPath()).absolutePath());
    // Standard error, because standard output may carry a listing or a result that a script reads.
    store.setNoticeSink([](const QString &notice) { std::fprintf(stderr, "quenvara: %s\n", qPrintable(notice)); });
    return loadShortcutActions(store, displayOrderCollator(QLocale::system()));
}

// An empty std::function would throw when called, so the default is filled in here and the methods
// can call m_loadActions unchecked.
QuenvaraActionQuery::QuenvaraActionQuery(ActionLoader loadActions)
    : m_loadActions(loadActions ? std::move(loadActions) : ActionLoader([] { return loadShortcutActions(); }))
{
}

QList<QuenvaraActionEntity> QuenvaraActionQuery::entities(const QList<QUuid> &identifiers) const
{
    // A stored list may repeat an id; the first action in display order answers.
    QHash<QUuid, QuenvaraActionEntity> index;
    for (const AIAction &action : m_loadActions()) {
        if (!index.contains(action.id))
            index.insert(action.id, QuenvaraActionEntity::of(action));
    }

    QList<QuenvaraActionEntity> found;
    // Walks the request, not the index: asked for B, X, B with X unknown, it gives B, B.
    for (const QUuid &id : identifiers) {
        const auto it = index.constFind(id);
        if (it != index.constEnd())
            found.append(*it);
    }
    return found;
}

QList<QuenvaraActionEntity> QuenvaraActionQuery::suggestedEntities() const
{
    QList<QuenvaraActionEntity> entities;
    for (const AIAction &action : m_loadActions())
        entities.append(QuenvaraActionEntity::of(action));
    return entities;
}

} // namespace qv
