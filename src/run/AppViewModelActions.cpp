/*
 * Serves the window's action list: it answers which actions to show, keeps the selection and
 * recent list current, and carries a draft from the studio into storage. The queries filter
 * m_actions by hidden destination and return copies, so a caller holds no reference into the list.
 * The editing methods change a copy of a member list, hand it to the setter, then save the member
 * through m_store; the setter must come first because the save reads the member. Actions are
 * matched by id, not by content. While m_holdRunStateWrites is set, selection saves only leave a
 * flag, which writeRunState later turns into one write.
 */
#include "model/ActionOrdering.h"
#include "model/TokenUsage.h"
#include "run/AppViewModel.h"
#include "storage/LocalStore.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace qv {

namespace {

// Counts stored ids, hidden or deleted actions included, so recentActions can return fewer than
// this.
constexpr qsizetype kRecentActionLimit = 8;
constexpr qint64 kSortOrderStep = 10;

} // namespace

QList<AIAction> AppViewModel::visibleActions() const
{
    QList<AIAction> visible;
    visible.reserve(m_actions.size());
    for (const AIAction &action : m_actions) {
        if (!action.destination.isHidden())
            visible.append(action);
    }
    return visible;
}

// Finds the minimum in one pass instead of sorting a copy. Empty when there are no actions or all
// are hidden.
std::optional<AIAction> AppViewModel::firstVisibleActionInDisplayOrder() const
{
    std::optional<AIAction> first;
    for (const AIAction &action : m_actions) {
        if (action.destination.isHidden())
            continue;
        // Strictly before: among equals the earlier stored action stays first, as a stable sort keeps it.
        if (!first || displayOrder(action, *first, m_collator))
            first = action;
    }
    return first;
}

std::optional<AIAction> AppViewModel::selectedAction() const
{
    // An id whose action is gone or hidden falls through to the first visible action;
    // m_selectedActionID itself is left as it was.
    if (m_selectedActionID) {
        for (const AIAction &action : m_actions) {
            if (action.id == *m_selectedActionID && !action.destination.isHidden())
                return action;
        }
    }
    return firstVisibleActionInDisplayOrder();
}

QList<AIAction> AppViewModel::pinnedActions() const
{
    QList<AIAction> pinned;
    for (const AIAction &action : m_actions) {
        if (action.isPinned && !action.destination.isHidden())
            pinned.append(action);
    }
    sortActionsInDisplayOrder(pinned, m_collator);
    return pinned;
}

// Follows the order of m_recentActionIDs, newest first. Ids without a visible action are skipped
// but stay in the list, so an action shown again regains its place.
QList<AIAction> AppViewModel::recentActions() const
{
    // Two visible actions sharing an id still give one answer (the first stored).
    QHash<QUuid, qsizetype> visibleIndex;
    for (qsizetype i = 0; i < m_actions.size(); ++i) {
        if (!m_actions[i].destination.isHidden() && !visibleIndex.contains(m_actions[i].id))
            visibleIndex.insert(m_actions[i].id, i);
    }
    QList<AIAction> recent;
    for (const QUuid &id : m_recentActionIDs) {
        const auto found = visibleIndex.constFind(id);
        if (found != visibleIndex.cend())
            recent.append(m_actions[*found]);
    }
    return recent;
}

QString AppViewModel::routeSummary(const AIAction &action) const
{
    if (action.destination.isHidden())
        return QStringLiteral("Unavailable");
    const AIProvider provider = resolvedProvider(action);
    QString summary = title(provider);
    if (isCloudProvider(provider)) {
        // The model is named for cloud providers only, and an empty one is left out so that no
        // dangling bullet appears.
        const std::optional<QString> model = resolvedModel(action, provider);
        if (model && !model->isEmpty())
            summary += QStringLiteral(" \u2022 ") + *model;
    }
    if (const std::optional<SystemDestinationKind> kind = action.destination.systemKind()) {
        summary += QStringLiteral(" -> ") + serviceName(*kind);
        if (executionMode(*kind) == SystemActionExecutionMode::prefillConfirm)
            summary += QStringLiteral(" (Prefill + Confirm)");
    }
    return summary;
}

void AppViewModel::selectAction(const AIAction &action)
{
    setSelectedActionID(action.id);
    QList<QUuid> recent = m_recentActionIDs;
    // Removing before prepending keeps ids unique: picking C from [A, B, C] gives [C, A, B].
    recent.removeAll(action.id);
    recent.prepend(action.id);
    // The check matters: resize on a shorter list would pad it with null ids.
    if (recent.size() > kRecentActionLimit)
        recent.resize(kRecentActionLimit);
    setRecentActionIDs(recent);
    if (!m_homeHintState.hasSeenChangeActionHint) {
        HomeHintState hints = m_homeHintState;
        hints.hasSeenChangeActionHint = true;
        setHomeHintState(hints);
    }
    saveSelectionState();
}

void AppViewModel::saveSelectionState()
{
    // Several selections made during a hold collapse into one later write of the final values.
    if (m_holdRunStateWrites) {
        m_runSelectionUnsaved = true;
        return;
    }
    m_store->saveSelectionState(m_selectedActionID, m_recentActionIDs, m_homeHintState);
}

void AppViewModel::writeRunState()
{
    // Lifted before anything else, so that even when nothing is pending, later saves go straight
    // to the store.
    m_holdRunStateWrites = false;
    // Reads and clears the flag in one step, so a second call with nothing new writes nothing.
    const bool selection = std::exchange(m_runSelectionUnsaved, false);
    const bool usage = std::exchange(m_runUsageUnsaved, false);
    if (!selection && !usage)
        return;
    // The window's own values, not filled in from the file: no fresh read
    // under the lock, and the write may go to a background writer.
    m_store->defaults().together([&] {
        if (selection)
            m_store->saveSelectionState(m_selectedActionID, m_recentActionIDs, m_homeHintState);
        if (usage)
            m_store->saveDailyUsageLedger(m_dailyUsageLedger);
    });
}

// Saves the recent list alone and at once, without consulting m_holdRunStateWrites; selection and
// hints are not touched.
void AppViewModel::recordRecentAction(const QUuid &id)
{
    QList<QUuid> recent = m_recentActionIDs;
    recent.removeAll(id);
    recent.prepend(id);
    if (recent.size() > kRecentActionLimit)
        recent.resize(kRecentActionLimit);
    setRecentActionIDs(recent);
    m_store->saveRecentActionIDs(m_recentActionIDs);
}

void AppViewModel::togglePinned(const AIAction &action)
{
    QList<AIAction> actions = m_actions;
    const auto found = std::find_if(
        actions.begin(), actions.end(), [&](const AIAction &candidate) { return candidate.id == action.id; });
    if (found == actions.end())
        return;
    // Flips the stored action's flag, not the argument's, so an outdated copy from the caller
    // still toggles correctly.
    found->isPinned = !found->isPinned;
    setActions(actions);
    m_store->saveActions(m_actions);
}

qint64 AppViewModel::nextSortOrder() const
{
    if (m_actions.isEmpty())
        return kSortOrderStep;
    // Starts from the smallest value so that negative orders count: a lone action at -30 gives
    // -20, and orders 10 and 25 give 35.
    qint64 highest = std::numeric_limits<qint64>::min();
    for (const AIAction &action : m_actions)
        highest = std::max(highest, action.sortOrder);
    return saturatingAdd(highest, kSortOrderStep);
}

void AppViewModel::beginNewAction()
{
    // A leftover id would make saveStudioDraft overwrite the action edited before.
    m_editingActionID.reset();
    AIAction draft = newActionDraft();
    draft.sortOrder = nextSortOrder();
    setStudioDraft(draft);
    setStudioPresented(true);
}

void AppViewModel::beginEditingAction(const AIAction &action)
{
    m_editingActionID = action.id;
    setStudioDraft(action);
    setStudioPresented(true);
}

void AppViewModel::duplicateAction(const AIAction &action)
{
    AIAction copy = action;
    // A fresh id is essential: with the original's, deleting either action would remove both.
    copy.id = QUuid::createUuid();
    copy.name = action.name + QStringLiteral(" Copy");
    copy.isPinned = false;
    copy.sortOrder = nextSortOrder();
    QList<AIAction> actions = m_actions;
    actions.append(copy);
    setActions(actions);
    m_store->saveActions(m_actions);
}

void AppViewModel::deleteAction(const AIAction &action)
{
    QList<AIAction> actions = m_actions;
    actions.removeIf([&](const AIAction &candidate) { return candidate.id == action.id; });
    // Must precede the search for a new selection below, which reads m_actions and could otherwise
    // pick the deleted action.
    setActions(actions);

    QList<QUuid> recent = m_recentActionIDs;
    recent.removeAll(action.id);
    setRecentActionIDs(recent);
    m_store->saveRecentActionIDs(m_recentActionIDs);

    if (m_selectedActionID == action.id) {
        // Stays empty when no visible action remains, which clears the selection in memory and in
        // the store.
        std::optional<QUuid> next;
        if (const std::optional<AIAction> first = firstVisibleActionInDisplayOrder())
            next = first->id;
        setSelectedActionID(next);
        m_store->saveSelectedActionID(next);
    }
    m_store->saveActions(m_actions);
}

void AppViewModel::saveStudioDraft()
{
    // Each correction is published on its own, as the studio shows the draft.
    AIAction draft = m_studioDraft;
    const QString name = draft.name.trimmed();
    draft.name = name.isEmpty() ? QStringLiteral("Untitled Action") : name;
    setStudioDraft(draft);

    // Trimmed for the test only; a prompt with real content keeps its surrounding whitespace.
    if (draft.systemPrompt.trimmed().isEmpty()) {
        draft.systemPrompt = QStringLiteral("You are a helpful assistant.\n\n{User_Input}");
        setStudioDraft(draft);
    }
    if ((draft.provider == AIProvider::anthropic || draft.provider == AIProvider::gemini)
        && draft.outputFormat == OutputFormat::image) {
        draft.outputFormat = OutputFormat::text;
        setStudioDraft(draft);
    }
    if (applySystemDestinationFormatRule(draft))
        setStudioDraft(draft);
    if (isCloudProvider(draft.provider)) {
        // A blank override becomes no override, and " m1 " is stored as "m1". Other providers lose
        // theirs altogether.
        const QString override = draft.modelOverrideID.value_or(QString()).trimmed();
        draft.modelOverrideID = override.isEmpty() ? std::nullopt : std::optional<QString>(override);
    } else {
        draft.modelOverrideID.reset();
    }
    setStudioDraft(draft);

    // The edited action, else one already saved with the draft's id (the same
    // new draft saved twice), is replaced in place; otherwise the draft is added.
    QList<AIAction> actions = m_actions;
    // An empty id matches nothing and yields end(), so a new draft moves on to the lookup by its
    // own id. The iterator points into the local copy, which must not change before the
    // assignment.
    const auto withID = [&](const std::optional<QUuid> &id) {
        return std::find_if(
            actions.begin(), actions.end(), [&](const AIAction &candidate) { return id && candidate.id == *id; });
    };
    auto target = withID(m_editingActionID);
    if (target == actions.end())
        target = withID(draft.id);
    if (target != actions.end())
        *target = draft;
    else
        actions.append(draft);
    setActions(actions);
    m_store->saveActions(m_actions);

    setStudioPresented(false);
    m_editingActionID.reset();
    // Only fills an empty selection; saving a draft does not move an existing one.
    if (!m_selectedActionID) {
        setSelectedActionID(draft.id);
        m_store->saveSelectedActionID(draft.id);
    }
}

} // namespace qv
