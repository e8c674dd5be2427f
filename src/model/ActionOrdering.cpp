/*
 * Sorts actions for display and brings loaded lists up to date: old names are replaced, absent
 * built-in actions added and unset positions numbered. The list functions take their list by value
 * and return the result, so the caller's own list stays as it was unless it is moved in.
 */
#include "model/ActionOrdering.h"

#include "model/BuiltInCatalog.h"

#include <QSet>
#include <algorithm>

namespace qv {

QCollator displayOrderCollator(const QLocale &locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    collator.setIgnorePunctuation(false);
    return collator;
}

bool displayOrder(const AIAction &a, const AIAction &b, const QCollator &collator)
{
    if (a.isPinned != b.isPinned)
        return a.isPinned;
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    return collator.compare(a.name, b.name) < 0;
}

void sortActionsInDisplayOrder(QList<AIAction> &actions, const QCollator &collator)
{
    // Stable, so actions that tie, such as "Draft" and "draft" with equal pin and position, keep
    // their order from sort to sort.
    std::stable_sort(actions.begin(), actions.end(),
        [&collator](const AIAction &a, const AIAction &b) { return displayOrder(a, b, collator); });
}

QList<AIAction> migrateLegacyActionNames(QList<AIAction> actions)
{
    // Read through a const view: a list shared with the one loaded is copied only when a name changes.
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const AIAction &action = std::as_const(actions)[i];
        // The destination has to match too: an action of this name that goes elsewhere keeps its
        // name.
        if (action.name == QLatin1String("Compose Email")
            && action.destination == ActionDestination::system(SystemDestinationKind::mailCompose)) {
            actions[i].name = QStringLiteral("Compose Email (Mail App)");
        } else if (action.name == QLatin1String("Email Reply Draft")
            && action.destination == ActionDestination::output(OutputDestination::showInApp)) {
            actions[i].name = QStringLiteral("Draft Email Reply");
        }
    }
    return actions;
}

QList<AIAction> mergeMissingBuiltInActions(QList<AIAction> actions)
{
    // Comes first because the search below goes by name and has to see the new ones.
    actions = migrateLegacyActionNames(std::move(actions));
    QList<AIAction> catalog = builtInCatalog();
    QSet<QString> missing;
    for (const AIAction &builtIn : std::as_const(catalog))
        missing.insert(builtIn.name.toLower());
    // A long list usually holds every built-in near its start: stop once all are found.
    for (auto action = actions.cbegin(); action != actions.cend() && !missing.isEmpty(); ++action)
        missing.remove(action->name.toLower());
    // Additions go to the end in catalog order; existing actions are neither moved nor replaced.
    for (AIAction &builtIn : catalog) {
        if (missing.contains(builtIn.name.toLower()))
            actions.append(std::move(builtIn));
    }
    return actions;
}

QList<AIAction> normalizedSortOrders(QList<AIAction> actions)
{
    if (actions.isEmpty())
        return actions;
    // A single non-zero position counts as an order already chosen and leaves the list untouched.
    const bool allZero
        = std::all_of(actions.cbegin(), actions.cend(), [](const AIAction &action) { return action.sortOrder == 0; });
    if (!allZero)
        return actions;
    // Three actions get 10, 20 and 30, in their present order.
    qint64 order = 10;
    for (AIAction &action : actions) {
        action.sortOrder = order;
        order += 10;
    }
    return actions;
}

} // namespace qv
