/*
 * Checks how the app reacts to a URL that announces a record left in the settings store by a share
 * extension. A test leaves an encoded request or result under its key, passes the matching URL to
 * handleIncomingURL(), and then looks at the canvas, the run state and the key. A request is
 * consumed and normally starts a run, while a result is displayed without one and stays stored.
 * The run goes on after the call returns, so checks on its outcome come after
 * waitForRunToFinish().
 */
#include "platform/settings/SqliteDefaults.h"
#include "run/CanvasFixture.h"

#include <QProcess>

namespace qv::test {
namespace {

const QString kPendingKey = QString::fromLatin1(StoreKeys::pendingShareHandoff);
const QString kResultKey = QString::fromLatin1(StoreKeys::latestShareResult);
const QUrl kHandoffURL(QStringLiteral("quenvara://share-handoff"));
const QUrl kResultURL(QStringLiteral("quenvara://share-result"));
// This is 11,323 days of 86,400 seconds after the Unix epoch, or 2001-01-01T00:00:00Z, the
// timestamp that the debug rows are expected to show.
const QDateTime kReferenceDate = QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC);

class HandoffTest : public CanvasFixture
{
protected:
    // `selected` selected, another visible action, and a hidden one.
    AppViewModel &startWithActions() { return startWith({ selected, other, hidden }, selected); }

    // Overwrites any request still pending, so a test can call it repeatedly. Without an actionID
    // the record names no action.
    void leaveRequest(const QString &text, std::optional<QUuid> actionID = std::nullopt)
    {
        const ShareHandoffRequest request { actionID, text, QStringLiteral("Notes"), kReferenceDate };
        store->defaults().setData(kPendingKey, *encode(request));
    }

    void leaveResult(const QString &output)
    {
        // The record pairs the ID of `other` with the name "Summarize", although that action is
        // called "Translate". The debug row expected later therefore shows that the name is taken
        // from the record, not looked up by ID.
        const ShareResult result { other.id, QStringLiteral("Summarize"), output, kReferenceDate };
        store->defaults().setData(kResultKey, *encode(result));
    }

    AIAction selected = makeAction(QStringLiteral("Summarize"), AIProvider::localFallback, 10);
    AIAction other = makeAction(QStringLiteral("Translate"), AIProvider::localFallback, 20);
    AIAction hidden = hiddenAction(QStringLiteral("Upcoming"));
};

TEST_F(HandoffTest, OnlyTheAppsSchemeAndItsTwoHostsAreHandled)
{
    struct Case
    {
        const char *url;
        bool handled;
    };
    // Scheme and host must match as a whole but in any letter case, and path, query and fragment
    // are ignored. In "quenvara:share-handoff" there is no "//", so the text is a path and the
    // host is empty.
    const Case cases[] = {
        { "quenvara://share-handoff", true },
        { "QUENVARA://Share-Handoff", true },
        { "quenvara://share-handoff/some/path?text=ignored#fragment", true },
        { "https://share-handoff", false },
        { "quenvara://share-handoffs", false },
        { "quenvara://other", false },
        { "quenvara:share-handoff", false },
        { "quenvara-app://share-handoff", false },
        { "", false },
    };
    startWithActions();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        // Clears the run begun by the previous case. Otherwise its execution ID could still be set
        // when a URL that must be ignored is checked.
        vm->startOver();
        settle();
        leaveRequest(QStringLiteral("shared text"));
        vm->handleIncomingURL(QUrl(QString::fromLatin1(c.url)));
        // A handled URL removes the pending request and has a run active as soon as the call
        // returns; an ignored one leaves the request in place and starts nothing.
        EXPECT_EQ(store->defaults().contains(kPendingKey), !c.handled);
        EXPECT_EQ(vm->activeExecutionID().has_value(), c.handled);
    }
}

TEST_F(HandoffTest, ARequestNamingAVisibleActionSelectsAndRunsIt)
{
    startWithActions();
    vm->setQuickInput(QStringLiteral("typed before"));
    leaveRequest(QStringLiteral("  \n shared text  "), other.id);

    vm->handleIncomingURL(kHandoffURL);
    // Consumed at once, and the canvas shows the trimmed text before the run begins.
    EXPECT_FALSE(defaults->contains(kPendingKey));
    EXPECT_EQ(vm->quickInput(), QStringLiteral("shared text"));
    EXPECT_EQ(vm->homePhase(), HomePhase::input);
    EXPECT_EQ(vm->selectedActionID(), other.id);
    // value(0) yields a null ID for an empty list, so a missing entry fails the comparison instead
    // of reading out of range.
    EXPECT_EQ(vm->recentActionIDs().value(0), other.id);
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Continued action in host app."));

    waitForRunToFinish();
    EXPECT_EQ(vm->activeAction()->id, other.id);
    EXPECT_EQ(vm->lastPreparedInput(), (PreparedRunInput { QStringLiteral("shared text"), {} }));
}

TEST_F(HandoffTest, ARequestWithoutAUsableActionRunsTheSelectedOne)
{
    struct Case
    {
        const char *name;
        std::optional<QUuid> actionID;
    };
    startWithActions();
    // All three cases must end alike: an ID that matches no visible action is treated as if none
    // had been given.
    const Case cases[] = {
        { "no action named", std::nullopt },
        { "a hidden action named", hidden.id },
        { "an action that does not exist", QUuid::createUuid() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        leaveRequest(QStringLiteral("shared text"), c.actionID);
        vm->handleIncomingURL(kHandoffURL);
        EXPECT_EQ(vm->selectedActionID(), selected.id);
        EXPECT_EQ(vm->statusNote(), QStringLiteral("Ran selected action in host app."));
        waitForRunToFinish();
        EXPECT_EQ(vm->activeAction()->id, selected.id);
        EXPECT_EQ(vm->lastPreparedInput()->userText, QStringLiteral("shared text"));
        // Leaves the finished run behind, so the next case starts from a fresh canvas.
        vm->startOver();
    }
}

TEST_F(HandoffTest, WithoutAnyVisibleActionTheTextWaitsOnTheCanvas)
{
    startWithoutVisibleActions();
    leaveRequest(QStringLiteral("shared text"));
    vm->handleIncomingURL(kHandoffURL);
    // Gives queued work a chance to run, so the checks below would also catch a run that started
    // late.
    settle();
    EXPECT_EQ(vm->quickInput(), QStringLiteral("shared text"));
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Select an action to continue this share handoff."));
    EXPECT_FALSE(vm->activeExecutionID());
    EXPECT_FALSE(vm->lastPreparedInput());
    EXPECT_FALSE(defaults->contains(kPendingKey));
}

TEST_F(HandoffTest, ABlankRequestIsDiscardedAndLeavesTheCanvasAlone)
{
    startWithActions();
    // An earlier finished run puts the canvas in its output phase, which the blank request must
    // not disturb.
    runAndWait(selected, { QStringLiteral("earlier"), {} });
    vm->setQuickInput(QStringLiteral("typed"));
    // The request names a usable action other than the selected one, so the selection check below
    // shows that blank text is rejected before the action is applied.
    leaveRequest(QStringLiteral(" \n\t "), other.id);

    vm->handleIncomingURL(kHandoffURL);
    EXPECT_FALSE(defaults->contains(kPendingKey));
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Share handoff had no input."));
    EXPECT_EQ(vm->quickInput(), QStringLiteral("typed"));
    EXPECT_EQ(vm->homePhase(), HomePhase::output);
    EXPECT_EQ(vm->selectedActionID(), selected.id);
    EXPECT_FALSE(vm->activeExecutionID());
}

TEST_F(HandoffTest, ARequestIsHandledOnceAndAnUnreadableOneIsLeftAlone)
{
    startWithActions();
    leaveRequest(QStringLiteral("shared text"));
    vm->handleIncomingURL(kHandoffURL);
    waitForRunToFinish();

    // The same URL again, with no new request: nothing at all.
    changes->clear();
    defaults->resetWriteCounts();
    vm->handleIncomingURL(kHandoffURL);
    settle();
    EXPECT_TRUE(changes->names.isEmpty()) << changes->names.join(u',').toStdString();
    EXPECT_FALSE(vm->activeExecutionID());

    // The text field holds a number, so the record cannot be read as a request. Its bytes must
    // stay exactly as they are.
    defaults->setData(kPendingKey, QByteArrayLiteral("{\"inputText\": 42}"));
    // Reset after the write above, which would otherwise be counted in totalWrites().
    defaults->resetWriteCounts();
    vm->handleIncomingURL(kHandoffURL);
    settle();
    EXPECT_TRUE(changes->names.isEmpty()) << changes->names.join(u',').toStdString();
    EXPECT_EQ(defaults->data(kPendingKey), QByteArrayLiteral("{\"inputText\": 42}"));
    EXPECT_EQ(defaults->totalWrites(), 0);
}

TEST_F(HandoffTest, ASharedResultIsShownAsAFinishedResult)
{
    startWithActions();
    leaveResult(QStringLiteral("  Shared output\n"));

    vm->handleIncomingURL(kResultURL);
    // Unlike the text of a request, a shared result keeps its surrounding whitespace.
    EXPECT_EQ(vm->quickInput(), QStringLiteral("  Shared output\n"));
    EXPECT_EQ(vm->engineState(),
        EngineState::result(
            ResultPayload::text(QStringLiteral("  Shared output\n")), QStringLiteral("Share Extension")));
    const GenerationDebugInfo expected { QStringLiteral("Shared from extension."), QStringLiteral("  Shared output\n"),
        { { QStringLiteral("Provider"), QStringLiteral("Share Extension") },
            { QStringLiteral("Action"), QStringLiteral("Summarize") },
            { QStringLiteral("Timestamp"), QStringLiteral("2001-01-01T00:00:00Z") } } };
    EXPECT_EQ(vm->latestRunDebugInfo(), expected);
    EXPECT_EQ(vm->homePhase(), HomePhase::output);
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Loaded result from Share Sheet."));
    EXPECT_FALSE(vm->activeExecutionID());

    // The record stays: the same URL shows it again.
    EXPECT_TRUE(defaults->contains(kResultKey));
    // Clears the displayed result first, so the checks below can only pass if the second URL loads
    // the record again.
    vm->startOver();
    vm->handleIncomingURL(QUrl(QStringLiteral("QUENVARA://SHARE-RESULT")));
    EXPECT_EQ(vm->latestRunDebugInfo(), expected);
    EXPECT_EQ(vm->homePhase(), HomePhase::output);
}

TEST_F(HandoffTest, ABlankOrMissingSharedResultDoesNothing)
{
    startWithActions();
    // Covers a missing, a blank and an unreadable record in turn. The recorder accumulates
    // changes, so the single check at the end applies to all three.
    vm->handleIncomingURL(kResultURL);
    leaveResult(QStringLiteral(" \n "));
    vm->handleIncomingURL(kResultURL);
    defaults->setData(kResultKey, QByteArrayLiteral("not json"));
    vm->handleIncomingURL(kResultURL);
    EXPECT_TRUE(changes->names.isEmpty()) << changes->names.join(u',').toStdString();
}

// Runs the helper program to its end, so its record is complete on return. A failed ASSERT leaves
// only this function, and the calling test goes on.
void runShareWriter(const QStringList &arguments)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QString::fromUtf8(QV_SHARE_WRITER), arguments);
    ASSERT_TRUE(writer.waitForFinished(30000)) << writer.errorString().toStdString();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(writer.exitCode(), 0);
}

// The share extension is another process: what it writes while the app runs
// is read from the settings file when its URL arrives.
TEST_F(HandoffTest, RecordsWrittenByAnotherProcessAreReadWhenTheURLArrives)
{
    const QString path = sharedDefaultsPath();
    // The store is replaced before startWith(), so that the view model works on the same file as
    // the writer process.
    store = std::make_shared<LocalStore>(std::make_shared<SqliteDefaults>(path), clock);
    startWith({ selected, other }, selected);
    vm->setQuickInput(QStringLiteral("typed"));

    runShareWriter({ path, QStringLiteral("result"), QStringLiteral("Translate"), QStringLiteral("Bonjour") });
    // The ID is written in upper case without braces, a spelling that differs from Qt's default,
    // and must still match the action.
    runShareWriter({ path, QStringLiteral("handoff"), other.id.toString(QUuid::WithoutBraces).toUpper(),
        QStringLiteral("text from another app") });

    vm->handleIncomingURL(kHandoffURL);
    EXPECT_EQ(vm->quickInput(), QStringLiteral("text from another app"));
    EXPECT_EQ(vm->statusNote(), QStringLiteral("Continued action in host app."));
    waitForRunToFinish();
    EXPECT_EQ(vm->activeAction()->id, other.id);

    // Removed from the file; what the other process and the app wrote besides is still there.
    SqliteDefaults onDisk(path);
    // Reads through a second SqliteDefaults on the same path, so the checks concern the file and
    // not the state held by the app's own store.
    EXPECT_FALSE(onDisk.contains(kPendingKey));
    EXPECT_TRUE(onDisk.contains(kResultKey));
    EXPECT_TRUE(onDisk.contains(QString::fromLatin1(StoreKeys::actions)));
    EXPECT_TRUE(onDisk.contains(QString::fromLatin1(StoreKeys::homeLayout)));

    vm->handleIncomingURL(kResultURL);
    EXPECT_EQ(vm->engineState(),
        EngineState::result(ResultPayload::text(QStringLiteral("Bonjour")), QStringLiteral("Share Extension")));
    ASSERT_TRUE(vm->latestRunDebugInfo());
    // Row 1 is the action name, after the provider in row 0.
    EXPECT_EQ(vm->latestRunDebugInfo()->infoRows.value(1).value, QStringLiteral("Translate"));
}

} // namespace
} // namespace qv::test
