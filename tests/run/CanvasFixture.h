#pragma once

// The view model fixture with what the canvas, result-action and handoff tests
// share: a start with a chosen selection, a start without any visible action,
// and waiting for a run to finish.

#include "model/ActionOrdering.h"
#include "run/ViewModelFixture.h"

namespace qv::test {

// An offline action whose destination is a hidden system kind.
inline AIAction hiddenAction(const QString &name, qint64 sortOrder = 5)
{
    AIAction action = makeAction(name, AIProvider::localFallback, sortOrder);
    action.destination = ActionDestination::system(SystemDestinationKind::calendarListUpcomingEvents);
    return action;
}

class CanvasFixture : public ViewModelFixture
{
protected:
    // Stores `actions` (the start-up adds the missing built-in ones) with `selection` selected, then starts;
    // both go through `store`, so a test may point it at other defaults first.
    AppViewModel &startWith(const QList<AIAction> &actions, const AIAction &selection)
    {
        storeActions(mergeMissingBuiltInActions(actions));
        store->saveSelectedActionID(selection.id);
        start();
        EXPECT_EQ(vm->selectedActionID(), selection.id);
        return *vm;
    }

    // Every built-in name is taken by a hidden action, so no action is visible or selected.
    AppViewModel &startWithoutVisibleActions()
    {
        QList<AIAction> hidden;
        for (const AIAction &action : mergeMissingBuiltInActions({}))
            hidden.append(hiddenAction(action.name, action.sortOrder));
        storeActions(hidden);
        start();
        EXPECT_FALSE(vm->selectedAction());
        return *vm;
    }

    // Until the current run has ended with its output.
    void waitForRunToFinish()
    {
        ASSERT_TRUE(waitFor([&] { return !vm->activeExecutionID() && vm->homePhase() == HomePhase::output; }));
    }

    void runAndWait(const AIAction &action, const PreparedRunInput &input)
    {
        vm->run(action, AppViewModel::InputStrategy::explicitInput(input));
        waitForRunToFinish();
    }
};

} // namespace qv::test
