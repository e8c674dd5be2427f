/*
 * Pins the stored names, titles and groupings of the action enumerations, and the JSON form of
 * ActionDestination, which holds either an output destination or a system kind. The stored names
 * are what goes into saved data, so the parsers must take back exactly what storedName gives,
 * while titles are for display and are refused as input. Destinations are read from several
 * accepted shapes but written in a single one, which the last test reads back for every case.
 */
#include "model/ActionEnums.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::parseJson;

namespace {

// Works for any enumeration that has a storedName overload, given its values and its parser.
// Besides the round trip, it checks that the upper-case name and the name with a leading space are
// refused, so parsing neither ignores case nor trims.
template <class E, class Parse> void expectNamesRoundTrip(const QList<E> &cases, Parse parse)
{
    for (E value : cases) {
        SCOPED_TRACE(storedName(value).toStdString());
        EXPECT_EQ(parse(storedName(value)), value);
        EXPECT_EQ(parse(storedName(value).toUpper()), std::nullopt);
        EXPECT_EQ(parse(QLatin1Char(' ') + storedName(value)), std::nullopt);
    }
}

} // namespace

// Each list is joined into one string, so a renamed, moved, added or removed case fails the
// comparison. Changing a stored name here also means that data saved under the old name no longer
// parses.
TEST(ActionEnums, CasesAndTitlesInDeclarationOrder)
{
    QStringList providers;
    for (AIProvider provider : allAIProviders())
        providers << storedName(provider) + QLatin1Char('=') + title(provider);
    EXPECT_EQ(providers.join(u','),
        "useDefault=Use Global Default,appleIntelligence=On-Device Model,openAI=OpenAI,gemini=Gemini,"
        "anthropic=Anthropic,localFallback=Local Preview Engine");

    QStringList formats;
    // The sign after each title is the answer of isTextual: plus for text and markdown, minus for
    // json, pdf and image.
    for (OutputFormat format : allOutputFormats())
        formats << storedName(format) + QLatin1Char('=') + title(format) + (isTextual(format) ? "+" : "-");
    EXPECT_EQ(formats.join(u','), "text=Text+,markdown=Markdown+,json=JSON-,pdf=PDF-,image=Image-");

    QStringList destinations;
    for (OutputDestination destination : allOutputDestinations())
        destinations << storedName(destination) + QLatin1Char('=') + title(destination);
    EXPECT_EQ(destinations.join(u','),
        "showInApp=Show in App,copyToClipboard=Copy to Clipboard,shareImmediately=Share Immediately");

    QStringList kinds;
    // Each line reads as stored name, display name, execution mode and service. The mode decides
    // whether a destination counts as hidden.
    for (SystemDestinationKind kind : allSystemDestinationKinds())
        kinds << storedName(kind) + QLatin1Char('=') + displayName(kind) + QLatin1Char('/')
                + storedName(executionMode(kind)) + QLatin1Char('/') + serviceName(kind);
    EXPECT_EQ(kinds.join(u'\n'),
        "calendarCreateEvent=Create Calendar Event/fullyAutomated/Calendar\n"
        "calendarListUpcomingEvents=List Upcoming Events/hidden/Calendar\n"
        "calendarEditEvent=Edit Calendar Event/fullyAutomated/Calendar\n"
        "calendarDeleteEvent=Delete Calendar Event/fullyAutomated/Calendar\n"
        "mailCompose=Compose Email/prefillConfirm/Mail\n"
        "messagesCompose=Compose Message/prefillConfirm/Messages\n"
        "mailListInboxThreads=List Mail Threads/hidden/Mail\n"
        "mailSearchMessages=Search Mail/hidden/Mail\n"
        "messagesSearchConversations=Search Messages/hidden/Messages\n"
        "messagesEditScheduled=Edit Scheduled Message/hidden/Messages\n"
        "messagesUnsendRecent=Unsend Recent Message/hidden/Messages");

    // Neither the on-device model, the local preview nor the global default counts as a cloud
    // provider.
    EXPECT_EQ(QList<AIProvider>({ AIProvider::openAI, AIProvider::gemini, AIProvider::anthropic }), [] {
        QList<AIProvider> cloud;
        for (AIProvider provider : allAIProviders())
            if (isCloudProvider(provider))
                cloud << provider;
        return cloud;
    }());
}

TEST(ActionEnums, ParsingMatchesExactStoredNamesOnly)
{
    expectNamesRoundTrip(allAIProviders(), parseAIProvider);
    expectNamesRoundTrip(allOutputFormats(), parseOutputFormat);
    expectNamesRoundTrip(allOutputDestinations(), parseOutputDestination);
    expectNamesRoundTrip(allSystemDestinationKinds(), parseSystemDestinationKind);
    // The modes are listed by hand, so a new one is covered only after it is added here.
    expectNamesRoundTrip(QList<SystemActionExecutionMode> { SystemActionExecutionMode::fullyAutomated,
                             SystemActionExecutionMode::prefillConfirm, SystemActionExecutionMode::hidden },
        parseSystemActionExecutionMode);
    // These are display titles, not stored names. Accepting them would tie saved data to wording
    // meant for the screen.
    EXPECT_EQ(parseOutputFormat(QStringLiteral("Markdown")), std::nullopt);
    EXPECT_EQ(parseOutputDestination(QStringLiteral("Copy to Clipboard")), std::nullopt);
}

TEST(ActionDestination, IdentifierTitleAndHidden)
{
    const auto hidden = ActionDestination::system(SystemDestinationKind::calendarListUpcomingEvents);
    // The id is "system." or "output." followed by the stored name, so the two groups cannot clash
    // even if they shared a name.
    EXPECT_EQ(hidden.id(), "system.calendarListUpcomingEvents");
    EXPECT_EQ(hidden.title(), "List Upcoming Events");
    // Hidden follows the execution mode of the system kind. Output destinations are not hidden,
    // nor are system kinds that ask for confirmation, such as mailCompose below.
    EXPECT_TRUE(hidden.isHidden());
    const auto copy = ActionDestination::output(OutputDestination::copyToClipboard);
    EXPECT_EQ(copy.id(), "output.copyToClipboard");
    EXPECT_EQ(copy.title(), "Copy to Clipboard");
    EXPECT_FALSE(copy.isHidden());
    EXPECT_FALSE(ActionDestination::system(SystemDestinationKind::mailCompose).isHidden());
    // The same index in the two enumerations is not the same destination.
    EXPECT_NE(ActionDestination::output(OutputDestination::showInApp),
        ActionDestination::system(SystemDestinationKind::calendarCreateEvent));
    // A default-made destination equals the one used when the JSON names none.
    EXPECT_EQ(ActionDestination(), ActionDestination::output(OutputDestination::showInApp));
}

TEST(ActionDestination, ReadsEveryAcceptedForm)
{
    using Dest = ActionDestination;
    struct Case
    {
        const char *json;
        std::optional<ActionDestination> expected; // nullopt: read error
    };
    // With a type, only the member of that name is read, so a bogus output beside a valid system
    // does no harm. Without one, output is tried first and system only if output is absent or
    // null; an output that is present but wrong is an error and does not fall through to system. A
    // bare string may be a stored name from either enumeration. Null members count as absent and
    // extra ones are ignored.
    const Case cases[] = {
        { R"({"type": "output", "output": "copyToClipboard"})", Dest::output(OutputDestination::copyToClipboard) },
        { R"({"type": "system", "system": "messagesCompose"})", Dest::system(SystemDestinationKind::messagesCompose) },
        { R"({"output": "shareImmediately"})", Dest::output(OutputDestination::shareImmediately) },
        { R"({"system": "mailCompose"})", Dest::system(SystemDestinationKind::mailCompose) },
        { R"({"output": "showInApp", "system": "mailCompose"})", Dest::output(OutputDestination::showInApp) },
        { R"({"type": "system", "system": "mailCompose", "output": "bogus"})",
            Dest::system(SystemDestinationKind::mailCompose) },
        { R"({"type": null, "output": null, "system": "calendarEditEvent"})",
            Dest::system(SystemDestinationKind::calendarEditEvent) },
        { R"({"output": "showInApp", "extra": 1})", Dest::output(OutputDestination::showInApp) },
        { R"("copyToClipboard")", Dest::output(OutputDestination::copyToClipboard) },
        { R"("messagesCompose")", Dest::system(SystemDestinationKind::messagesCompose) },
        { R"({"output": "mailCompose"})", std::nullopt },
        { R"({"output": "mailCompose", "system": "mailCompose"})", std::nullopt },
        { R"({"type": "system"})", std::nullopt },
        { R"({"type": "output", "system": "mailCompose"})", std::nullopt },
        { R"({"type": "calendar", "system": "mailCompose"})", std::nullopt },
        { R"({"type": "Output", "output": "showInApp"})", std::nullopt },
        { R"({"type": 1, "output": "showInApp"})", std::nullopt },
        { R"({"output": 2})", std::nullopt },
        { R"("Copy to Clipboard")", std::nullopt },
        { R"({})", std::nullopt },
        { R"(3)", std::nullopt },
        { R"(true)", std::nullopt },
        { R"(["showInApp"])", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        if (c.expected) {
            EXPECT_EQ(actionDestinationFromJson(parseJson(c.json)), *c.expected);
        } else {
            EXPECT_THROW(actionDestinationFromJson(parseJson(c.json)), JsonReadError);
        }
    }
}

TEST(ActionDestination, UnsupportedPayloadDescription)
{
    // An empty object, an unknown string and a number fail in different ways but give the same
    // message.
    for (const char *text : { R"({})", R"("Copy to Clipboard")", R"(7)" }) {
        try {
            actionDestinationFromJson(parseJson(text));
            // Records the failure without leaving the test, so the remaining texts are still
            // tried.
            ADD_FAILURE() << text;
        } catch (const JsonReadError &error) {
            EXPECT_EQ(error.errorDescription(), "Unsupported destination payload.");
        }
    }
}

// Goes through the lists of all values, so a new destination is covered here without a change to
// the test.
TEST(ActionDestination, WritesTheTwoMemberObjectForEveryCase)
{
    QList<ActionDestination> all;
    for (OutputDestination destination : allOutputDestinations())
        all << ActionDestination::output(destination);
    for (SystemDestinationKind kind : allSystemDestinationKinds())
        all << ActionDestination::system(kind);
    for (const ActionDestination &destination : all) {
        SCOPED_TRACE(destination.id().toStdString());
        const Json written = toJson(destination);
        const bool system = destination.isSystem();
        // The dumped text is compared, not the parsed members, so the order is pinned too: type
        // comes first, then the member it names. For mailCompose this is
        // {"type":"system","system":"mailCompose"}.
        EXPECT_EQ(written.dump(),
            system ? R"({"type":"system","system":")" + storedName(*destination.systemKind()).toStdString() + "\"}"
                   : R"({"type":"output","output":")" + storedName(*destination.outputDestination()).toStdString()
                    + "\"}");
        EXPECT_EQ(actionDestinationFromJson(written), destination);
    }
}
