#include "model/ActionOrdering.h"
#include "run/ViewModelFixture.h"

#include <functional>
#include <limits>

namespace qv::test {
namespace {

class ActionsTest : public ViewModelFixture
{
protected:
    // Start-up over exactly these actions (plus the built-ins the migration appends).
    void startWith(const QList<AIAction> &actions)
    {
        storeActions(mergeMissingBuiltInActions(actions));
        start();
    }
    // Start-up over exactly these actions: the built-ins are stored hidden.
    void startWithOnly(const QList<AIAction> &actions)
    {
        QList<AIAction> all = actions;
        for (AIAction builtIn : mergeMissingBuiltInActions({})) {
            builtIn.destination = ActionDestination::system(SystemDestinationKind::messagesUnsendRecent);
            all.append(builtIn);
        }
        storeActions(all);
        start();
    }
    static AIAction hidden(const QString &name, qint64 sortOrder = 10)
    {
        AIAction action = makeAction(name, AIProvider::localFallback, sortOrder);
        action.destination = ActionDestination::system(SystemDestinationKind::calendarListUpcomingEvents);
        return action;
    }
    std::optional<AIAction> stored(const QUuid &id) const
    {
        for (const AIAction &action : store->loadActions()) {
            if (action.id == id)
                return action;
        }
        return std::nullopt;
    }
    void deleteEverything()
    {
        for (const AIAction &action : QList<AIAction>(vm->actions()))
            vm->deleteAction(action);
    }
};

TEST_F(ActionsTest, WithNoVisibleActionTheDerivedListsAreEmpty)
{
    startWithOnly({ hidden(QStringLiteral("Upcoming")) });
    EXPECT_TRUE(vm->visibleActions().isEmpty());
    EXPECT_FALSE(vm->selectedAction());
    EXPECT_TRUE(vm->pinnedActions().isEmpty());
    vm->recordRecentAction(vm->actions().first().id);
    EXPECT_TRUE(vm->recentActions().isEmpty());
}

TEST_F(ActionsTest, ASelectionOfAHiddenActionReadsAsTheFirstVisibleButIsKept)
{
    const AIAction h = hidden(QStringLiteral("Upcoming"));
    const AIAction b = makeAction(QStringLiteral("bravo"), AIProvider::useDefault, 20);
    const AIAction a = makeAction(QStringLiteral("Alpha"), AIProvider::useDefault, 20);
    startWithOnly({ h, b, a });
    vm->selectAction(h);
    EXPECT_EQ(vm->selectedActionID(), h.id);
    // Same sort order: the name decides, ignoring case.
    EXPECT_EQ(vm->selectedAction()->id, a.id);
    EXPECT_EQ(vm->selectedActionID(), h.id);
}

TEST_F(ActionsTest, PinnedAndRecentListsKeepTheirOwnOrder)
{
    AIAction late = makeAction(QStringLiteral("Late"), AIProvider::useDefault, 50);
    AIAction early = makeAction(QStringLiteral("Early"), AIProvider::useDefault, 40);
    AIAction hiddenPinned = hidden(QStringLiteral("Upcoming"), 1);
    late.isPinned = early.isPinned = hiddenPinned.isPinned = true;
    const AIAction plain = makeAction(QStringLiteral("Plain"), AIProvider::useDefault, 5);
    startWithOnly({ late, plain, hiddenPinned, early });

    EXPECT_EQ(vm->pinnedActions(), (QList<AIAction> { vm->actions()[3], vm->actions()[0] }));

    vm->selectAction(plain);
    vm->selectAction(hiddenPinned);
    vm->selectAction(late);
    // Most recent first; the hidden one is skipped but stays in the list.
    EXPECT_EQ(vm->recentActions(), (QList<AIAction> { vm->actions()[0], vm->actions()[1] }));
    EXPECT_EQ(vm->recentActionIDs(), (QList<QUuid> { late.id, hiddenPinned.id, plain.id }));
}

TEST_F(ActionsTest, SelectingRecordsRecentsUpToEightAndMarksTheHintOnce)
{
    QList<AIAction> actions;
    for (int i = 0; i < 9; ++i)
        actions.append(makeAction(QStringLiteral("Action %1").arg(i), AIProvider::useDefault, 10 * (i + 1)));
    startWith(actions);
    defaults->resetWriteCounts();

    vm->selectAction(actions[0]);
    EXPECT_EQ(vm->selectedActionID(), actions[0].id);
    EXPECT_TRUE(vm->homeHintState().hasSeenChangeActionHint);
    const HomeLayoutState layout = store->loadHomeLayout();
    EXPECT_EQ(layout.selectedActionID, actions[0].id);
    EXPECT_EQ(layout.recentActionIDs, QList<QUuid> { actions[0].id });
    EXPECT_TRUE(layout.hintState.hasSeenChangeActionHint);
    // Selection, recents and hint in one write.
    EXPECT_EQ(defaults->writes(StoreKeys::homeLayout), 1);

    // Already first: the list stays; the hint is not saved again.
    vm->selectAction(actions[0]);
    EXPECT_EQ(vm->recentActionIDs(), QList<QUuid> { actions[0].id });
    EXPECT_EQ(defaults->writes(StoreKeys::homeLayout), 2);

    for (int i = 1; i < 9; ++i)
        vm->selectAction(actions[i]);
    QList<QUuid> expected;
    for (int i = 8; i >= 1; --i)
        expected.append(actions[i].id);
    EXPECT_EQ(vm->recentActionIDs(), expected);
    EXPECT_EQ(store->loadHomeLayout().recentActionIDs, expected);

    // Moving an older one to the front removes it from its old place.
    vm->selectAction(actions[4]);
    EXPECT_EQ(vm->recentActionIDs().first(), actions[4].id);
    EXPECT_EQ(vm->recentActionIDs().count(actions[4].id), 1);
    EXPECT_EQ(vm->recentActionIDs().size(), 8);
}

TEST_F(ActionsTest, RouteSummaries)
{
    ProviderSettings settings;
    settings.defaultProvider = AIProvider::gemini;
    settings.defaultGeminiModelID = QStringLiteral(" gemini-2.5-pro ");
    storeProviderSettings(settings);
    start();

    const auto action = [](AIProvider provider, std::optional<QString> override = std::nullopt,
                            ActionDestination destination = ActionDestination::output(OutputDestination::showInApp)) {
        AIAction a = makeAction(QStringLiteral("A"), provider);
        a.modelOverrideID = std::move(override);
        a.destination = destination;
        return a;
    };
    using Kind = SystemDestinationKind;
    struct Case
    {
        AIAction action;
        QString summary;
    };
    const Case cases[] = {
        { action(AIProvider::useDefault), QStringLiteral("Gemini \u2022 gemini-2.5-pro") },
        // An override on an action that follows the default is ignored.
        { action(AIProvider::useDefault, QStringLiteral("gpt-x")), QStringLiteral("Gemini \u2022 gemini-2.5-pro") },
        { action(AIProvider::openAI, QStringLiteral(" gpt-x ")), QStringLiteral("OpenAI \u2022 gpt-x") },
        { action(AIProvider::openAI, QStringLiteral("  ")), QStringLiteral("OpenAI \u2022 gpt-5") },
        { action(AIProvider::onDevice, QStringLiteral("m")), QStringLiteral("On-Device Model") },
        { action(AIProvider::localFallback, std::nullopt, ActionDestination::system(Kind::calendarCreateEvent)),
            QStringLiteral("Local Preview Engine -> Calendar") },
        { action(AIProvider::localFallback, std::nullopt, ActionDestination::system(Kind::calendarDeleteEvent)),
            QStringLiteral("Local Preview Engine -> Calendar") },
        { action(AIProvider::anthropic, std::nullopt, ActionDestination::system(Kind::mailCompose)),
            QStringLiteral("Anthropic \u2022 claude-opus-4-1-20250805 -> Mail (Prefill + Confirm)") },
        { action(AIProvider::onDevice, std::nullopt, ActionDestination::system(Kind::messagesCompose)),
            QStringLiteral("On-Device Model -> Messages (Prefill + Confirm)") },
        { action(AIProvider::openAI, std::nullopt, ActionDestination::output(OutputDestination::copyToClipboard)),
            QStringLiteral("OpenAI \u2022 gpt-5") },
        { action(AIProvider::openAI, std::nullopt, ActionDestination::system(Kind::mailSearchMessages)),
            QStringLiteral("Unavailable") },
        { action(AIProvider::localFallback, std::nullopt, ActionDestination::system(Kind::calendarListUpcomingEvents)),
            QStringLiteral("Unavailable") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(vm->routeSummary(c.action), c.summary);
}

TEST_F(ActionsTest, PinningFlipsAndSavesOnlyAStoredAction)
{
    const AIAction mine = makeAction(QStringLiteral("Mine"));
    startWith({ mine });
    defaults->resetWriteCounts();

    vm->togglePinned(makeAction(QStringLiteral("Stranger")));
    EXPECT_EQ(defaults->totalWrites(), 0);

    vm->togglePinned(mine);
    EXPECT_TRUE(vm->actions().first().isPinned);
    EXPECT_TRUE(stored(mine.id)->isPinned);
    EXPECT_EQ(vm->actions().first().sortOrder, mine.sortOrder);
    vm->togglePinned(mine);
    EXPECT_FALSE(stored(mine.id)->isPinned);
}

TEST_F(ActionsTest, NewDraftsSortTenAboveTheHighestActionHiddenOnesIncluded)
{
    startWithOnly({ makeAction(QStringLiteral("A"), AIProvider::useDefault, 10),
        makeAction(QStringLiteral("B"), AIProvider::useDefault, 20), hidden(QStringLiteral("H"), 500) });
    vm->beginEditingAction(vm->actions().first());
    defaults->resetWriteCounts();

    vm->beginNewAction();
    EXPECT_EQ(vm->studioDraft().sortOrder, 510);
    EXPECT_EQ(vm->studioDraft().name, QStringLiteral("New Action"));
    EXPECT_FALSE(vm->editingActionID());
    EXPECT_TRUE(vm->isStudioPresented());
    EXPECT_EQ(defaults->totalWrites(), 0);

    deleteEverything();
    vm->beginNewAction();
    EXPECT_EQ(vm->studioDraft().sortOrder, 10);
}

TEST_F(ActionsTest, SortOrdersNearTheLimitSaturate)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    startWithOnly({ makeAction(QStringLiteral("Top"), AIProvider::useDefault, max - 3) });
    vm->beginNewAction();
    EXPECT_EQ(vm->studioDraft().sortOrder, max);
    vm->duplicateAction(vm->actions().first());
    EXPECT_EQ(vm->actions().last().sortOrder, max);
}

TEST_F(ActionsTest, EditingStartsFromACopyOfTheAction)
{
    AIAction mine = makeAction(QStringLiteral("Mine"), AIProvider::openAI);
    mine.modelOverrideID = QStringLiteral("gpt-x");
    startWith({ mine });
    vm->beginEditingAction(mine);
    EXPECT_EQ(vm->studioDraft(), mine);
    EXPECT_EQ(vm->editingActionID(), mine.id);
    EXPECT_TRUE(vm->isStudioPresented());
}

TEST_F(ActionsTest, DuplicatesAreUnpinnedCopiesSortedLast)
{
    AIAction mine = makeAction(QStringLiteral("Mine "), AIProvider::anthropic, 300);
    mine.isPinned = true;
    mine.modelOverrideID = QStringLiteral("claude-x");
    mine.skills = { QStringLiteral("one") };
    startWithOnly({ mine, makeAction(QStringLiteral("Other"), AIProvider::useDefault, 700) });
    const QUuid selected = *vm->selectedActionID();
    const QList<QUuid> recent = vm->recentActionIDs();

    vm->duplicateAction(mine);
    const AIAction copy = vm->actions().last();
    EXPECT_NE(copy.id, mine.id);
    EXPECT_EQ(copy.name, QStringLiteral("Mine  Copy"));
    EXPECT_FALSE(copy.isPinned);
    EXPECT_EQ(copy.sortOrder, 710);
    EXPECT_EQ(copy.modelOverrideID, mine.modelOverrideID);
    EXPECT_EQ(copy.skills, mine.skills);
    EXPECT_EQ(copy.destination, mine.destination);
    EXPECT_EQ(stored(copy.id), copy);
    QList<AIAction> shown = vm->visibleActions();
    sortActionsInDisplayOrder(shown, displayOrderCollator(QLocale(QLocale::English)));
    EXPECT_EQ(shown.last().id, copy.id);
    EXPECT_EQ(*vm->selectedActionID(), selected);
    EXPECT_EQ(vm->recentActionIDs(), recent);

    vm->duplicateAction(copy);
    EXPECT_EQ(vm->actions().last().name, QStringLiteral("Mine  Copy Copy"));
    EXPECT_EQ(vm->actions().last().sortOrder, 720);
}

TEST_F(ActionsTest, DeletingTheSelectedActionSelectsTheFirstRemainingVisibleOne)
{
    const AIAction a = makeAction(QStringLiteral("A"), AIProvider::useDefault, 10);
    const AIAction b = makeAction(QStringLiteral("B"), AIProvider::useDefault, 20);
    const AIAction c = makeAction(QStringLiteral("C"), AIProvider::useDefault, 30);
    startWithOnly({ c, b, a, hidden(QStringLiteral("H"), 1) });
    vm->selectAction(b);
    vm->selectAction(a);
    defaults->resetWriteCounts();

    // An unselected action: the selection stays.
    vm->deleteAction(b);
    EXPECT_EQ(vm->selectedActionID(), a.id);
    EXPECT_EQ(vm->recentActionIDs(), QList<QUuid> { a.id });
    EXPECT_FALSE(stored(b.id));
    EXPECT_EQ(store->loadHomeLayout().recentActionIDs, QList<QUuid> { a.id });

    vm->deleteAction(a);
    EXPECT_EQ(vm->selectedActionID(), c.id);
    EXPECT_EQ(store->loadHomeLayout().selectedActionID, c.id);
    EXPECT_TRUE(vm->recentActionIDs().isEmpty());

    // The last visible one: no selection, hidden ones are never chosen.
    vm->deleteAction(c);
    EXPECT_FALSE(vm->selectedActionID());
    EXPECT_FALSE(store->loadHomeLayout().selectedActionID);
    EXPECT_EQ(vm->actions().size(), store->loadActions().size());
}

TEST_F(ActionsTest, SavingTheDraftAppliesEveryCorrection)
{
    using Kind = SystemDestinationKind;
    struct Case
    {
        const char *name;
        std::function<void(AIAction &)> edit;
        std::function<void(AIAction &)> expected;
    };
    const QString defaultPrompt = QStringLiteral("You are a helpful assistant.\n\n{User_Input}");
    const Case cases[] = {
        { "blank name", [](AIAction &a) { a.name = QStringLiteral(" \n\t "); },
            [](AIAction &a) { a.name = QStringLiteral("Untitled Action"); } },
        { "padded name", [](AIAction &a) { a.name = QStringLiteral("  Notes \n"); },
            [](AIAction &a) { a.name = QStringLiteral("Notes"); } },
        { "blank prompt", [](AIAction &a) { a.systemPrompt = QStringLiteral("  \n "); },
            [&](AIAction &a) { a.systemPrompt = defaultPrompt; } },
        { "prompt with blanks", [](AIAction &a) { a.systemPrompt = QStringLiteral("  Keep {User_Input} \n"); },
            [](AIAction &a) { a.systemPrompt = QStringLiteral("  Keep {User_Input} \n"); } },
        { "gemini image",
            [](AIAction &a) {
                a.provider = AIProvider::gemini;
                a.outputFormat = OutputFormat::image;
            },
            [](AIAction &a) {
                a.provider = AIProvider::gemini;
                a.outputFormat = OutputFormat::text;
            } },
        { "anthropic image",
            [](AIAction &a) {
                a.provider = AIProvider::anthropic;
                a.outputFormat = OutputFormat::image;
            },
            [](AIAction &a) {
                a.provider = AIProvider::anthropic;
                a.outputFormat = OutputFormat::text;
            } },
        { "openai image",
            [](AIAction &a) {
                a.provider = AIProvider::openAI;
                a.outputFormat = OutputFormat::image;
            },
            [](AIAction &a) {
                a.provider = AIProvider::openAI;
                a.outputFormat = OutputFormat::image;
            } },
        { "on-device image",
            [](AIAction &a) {
                a.provider = AIProvider::onDevice;
                a.outputFormat = OutputFormat::image;
            },
            [](AIAction &a) {
                a.provider = AIProvider::onDevice;
                a.outputFormat = OutputFormat::image;
            } },
        { "mail with json",
            [](AIAction &a) {
                a.destination = ActionDestination::system(Kind::mailCompose);
                a.outputFormat = OutputFormat::json;
            },
            [](AIAction &a) {
                a.destination = ActionDestination::system(Kind::mailCompose);
                a.outputFormat = OutputFormat::text;
            } },
        { "calendar with markdown",
            [](AIAction &a) {
                a.destination = ActionDestination::system(Kind::calendarEditEvent);
                a.outputFormat = OutputFormat::markdown;
            },
            [](AIAction &a) {
                a.destination = ActionDestination::system(Kind::calendarEditEvent);
                a.outputFormat = OutputFormat::markdown;
            } },
        { "blank cloud override",
            [](AIAction &a) {
                a.provider = AIProvider::openAI;
                a.modelOverrideID = QStringLiteral("   ");
            },
            [](AIAction &a) { a.provider = AIProvider::openAI; } },
        { "padded cloud override",
            [](AIAction &a) {
                a.provider = AIProvider::anthropic;
                a.modelOverrideID = QStringLiteral(" claude-x\n");
            },
            [](AIAction &a) {
                a.provider = AIProvider::anthropic;
                a.modelOverrideID = QStringLiteral("claude-x");
            } },
        { "on-device override",
            [](AIAction &a) {
                a.provider = AIProvider::onDevice;
                a.modelOverrideID = QStringLiteral("m");
            },
            [](AIAction &a) { a.provider = AIProvider::onDevice; } },
        { "default-engine override", [](AIAction &a) { a.modelOverrideID = QStringLiteral("gpt-x"); },
            [](AIAction &) {} },
        { "local override",
            [](AIAction &a) {
                a.provider = AIProvider::localFallback;
                a.modelOverrideID = QStringLiteral("m");
            },
            [](AIAction &a) { a.provider = AIProvider::localFallback; } },
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vm->beginNewAction();
        AIAction draft = vm->studioDraft();
        AIAction expected = draft;
        c.edit(draft);
        c.expected(expected);
        vm->setStudioDraft(draft);
        vm->saveStudioDraft();
        EXPECT_EQ(vm->studioDraft(), expected);
        EXPECT_EQ(vm->actions().last(), expected);
        EXPECT_EQ(stored(expected.id), expected);
        EXPECT_FALSE(vm->isStudioPresented());
    }
}

TEST_F(ActionsTest, SavingAnEditReplacesTheActionInPlace)
{
    const AIAction a = makeAction(QStringLiteral("A"));
    const AIAction b = makeAction(QStringLiteral("B"));
    startWith({ a, b });
    const qsizetype count = vm->actions().size();

    vm->beginEditingAction(a);
    AIAction draft = vm->studioDraft();
    draft.name = QStringLiteral("A2");
    vm->setStudioDraft(draft);
    vm->saveStudioDraft();
    EXPECT_EQ(vm->actions().size(), count);
    EXPECT_EQ(vm->actions().first().name, QStringLiteral("A2"));
    EXPECT_EQ(vm->actions().first().id, a.id);
    EXPECT_FALSE(vm->editingActionID());
    EXPECT_FALSE(vm->isStudioPresented());
}

TEST_F(ActionsTest, ADraftWhoseActionWasDeletedIsAddedWithItsOldId)
{
    const AIAction a = makeAction(QStringLiteral("A"));
    startWith({ a });
    vm->beginEditingAction(a);
    vm->deleteAction(a);
    vm->saveStudioDraft();
    EXPECT_EQ(vm->actions().last().id, a.id);
    EXPECT_EQ(vm->actions().count(vm->actions().last()), 1);
}

TEST_F(ActionsTest, SavingTheSameNewDraftTwiceKeepsOneAction)
{
    start();
    const qsizetype count = vm->actions().size();
    vm->beginNewAction();
    vm->saveStudioDraft();
    AIAction draft = vm->studioDraft();
    draft.name = QStringLiteral("Renamed");
    vm->setStudioDraft(draft);
    vm->saveStudioDraft();

    EXPECT_EQ(vm->actions().size(), count + 1);
    EXPECT_EQ(vm->actions().last().name, QStringLiteral("Renamed"));
    EXPECT_EQ(store->loadActions().size(), count + 1);
}

TEST_F(ActionsTest, ASavedDraftBecomesTheSelectionOnlyWhenNothingIsSelected)
{
    startWithOnly({ hidden(QStringLiteral("H")) });
    ASSERT_FALSE(vm->selectedActionID());
    vm->beginNewAction();
    const QUuid first = vm->studioDraft().id;
    vm->saveStudioDraft();
    EXPECT_EQ(vm->selectedActionID(), first);
    EXPECT_EQ(store->loadHomeLayout().selectedActionID, first);
    EXPECT_TRUE(vm->recentActionIDs().isEmpty());

    vm->beginNewAction();
    vm->saveStudioDraft();
    EXPECT_EQ(vm->selectedActionID(), first);
}

} // namespace
} // namespace qv::test
