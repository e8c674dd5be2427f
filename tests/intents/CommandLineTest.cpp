/*
 * Runs the command line in process, with buffers for its three streams and a prepared IntentWorld
 * behind it, and checks exit code, standard output and standard error. The fixture stores five
 * actions and a key for one provider; run() builds streams and services afresh, while the world
 * keeps its counters, stored actions and queued answers between runs in a test. Through those
 * counters the tests also prove what did not happen, such as loading the actions for a help text.
 * Results belong on standard output; refusals, problems and notes belong on standard error.
 */
#include "intents/CommandLine.h"

#include "engines/local-preview/LocalPreviewEngine.h"
#include "intents/IntentTestSupport.h"
#include "model/JsonRead.h"
#include "support/Await.h"
#include "support/PlatformWords.h"
#include "system-actions/SystemActionOrchestratorError.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qv::test {
namespace {

// One run of the command with its streams captured.
struct Outcome
{
    // Starts at -1 and is overwritten in run() by what the command returns.
    int exitCode = -1;
    QString output;
    QString error;
};

// The action members are initialised before the constructor's body runs, so it can store them
// although they are declared further down.
class CommandLineTest : public ::testing::Test
{
protected:
    CommandLineTest()
    {
        // The only key in the world: an action for Gemini has to fail for want of one.
        world.credentials->setKey(AIProvider::openAI, QStringLiteral("sk-test"));
        world.storeActions({ notes, writer, mail, unkeyed, hidden });
    }

    // `stdinBytes` absent: standard input is a terminal.
    Outcome run(const QStringList &arguments, std::optional<QByteArray> stdinBytes = std::nullopt)
    {
        QBuffer input;
        // The data has to be set before the buffer is opened, as QBuffer ignores setData() while
        // it is open.
        input.setData(stdinBytes.value_or(QByteArray()));
        QBuffer output;
        QBuffer error;
        input.open(QIODevice::ReadOnly);
        output.open(QIODevice::WriteOnly);
        error.open(QIODevice::WriteOnly);
        // The second value says whether input is a terminal. In that case the buffer is open but
        // empty, so reading it by mistake would give empty text rather than block.
        const CommandLine::Streams streams { &input, !stdinBytes.has_value(), &output, &error, outputIsTerminal };
        // Made anew for each run but from the same world, so its counts add up over a whole test.
        const CommandLine::Services services { world.viewModelFactory(), world.actionLoader() };
        Outcome outcome;
        outcome.exitCode = await(CommandLine::run(arguments, streams, services));
        // Read after the command has finished, and decoded as UTF-8, the encoding the tests expect
        // on both streams.
        outcome.output = QString::fromUtf8(output.data());
        outcome.error = QString::fromUtf8(error.data());
        return outcome;
    }

    // The form in which list-actions prints an id: upper case, no braces.
    static QString id(const AIAction &action) { return action.id.toString(QUuid::WithoutBraces).toUpper(); }

    IntentWorld world;
    // Read when run() is called, so a test sets it beforehand.
    bool outputIsTerminal = false;
    // The last argument of intentAction is the place in the display order; this action relies on
    // the default and is expected first, ahead of 20, 30 and 40. Its provider needs no key.
    const AIAction notes = intentAction(QStringLiteral("Summarize Notes"), AIProvider::localFallback);
    const AIAction writer = intentAction(QStringLiteral("Writer"), AIProvider::openAI, {}, {}, 20);
    // Its destination is a mail draft, which the command refuses to open, whether the action is
    // picked by name or by id.
    const AIAction mail = intentAction(QStringLiteral("Mail Draft"), AIProvider::openAI,
        ActionDestination::system(SystemDestinationKind::mailCompose), {}, 30);
    const AIAction unkeyed = intentAction(QStringLiteral("Gemini Writer"), AIProvider::gemini, {}, {}, 40);
    // Neither listed nor found by name. Only its id reaches it, and the run then fails at the
    // destination.
    const AIAction hidden = intentAction(QStringLiteral("Inbox Lister"), AIProvider::localFallback,
        ActionDestination::system(SystemDestinationKind::mailListInboxThreads), {}, 50);
};

TEST_F(CommandLineTest, UsageErrorsExitTwoWithTheUsageOnStandardError)
{
    // Both spellings of an option are covered, "--action X" and "--action=X". A repeated --action
    // or --input is reported as given twice, while a repeated --json counts as an unknown
    // argument.
    const struct
    {
        QStringList arguments;
        QString problem;
    } cases[] = {
        { { QStringLiteral("run-action") }, QStringLiteral("--action is required.") },
        { { QStringLiteral("run-action"), QStringLiteral("--input"), QStringLiteral("x") },
            QStringLiteral("--action is required.") },
        { { QStringLiteral("run-action"), QStringLiteral("--action") }, QStringLiteral("--action needs a value.") },
        { { QStringLiteral("run-action"), QStringLiteral("--action=Writer"), QStringLiteral("--input") },
            QStringLiteral("--input needs a value.") },
        { { QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("A"), QStringLiteral("--action"),
              QStringLiteral("B") },
            QStringLiteral("--action is given twice.") },
        { { QStringLiteral("run-action"), QStringLiteral("--action=A"), QStringLiteral("--input=1"),
              QStringLiteral("--input=2") },
            QStringLiteral("--input is given twice.") },
        { { QStringLiteral("run-action"), QStringLiteral("--action=A"), QStringLiteral("extra") },
            QStringLiteral("unknown argument \"extra\".") },
        { { QStringLiteral("list-actions"), QStringLiteral("--xml") }, QStringLiteral("unknown argument \"--xml\".") },
        { { QStringLiteral("list-actions"), QStringLiteral("--json"), QStringLiteral("--json") },
            QStringLiteral("unknown argument \"--json\".") },
        { { QStringLiteral("frobnicate") }, QStringLiteral("unknown command \"frobnicate\".") },
    };
    for (const auto &c : cases) {
        // Input is piped in every case, so the missing or wrong argument is the only thing to
        // complain about.
        const Outcome outcome = run(c.arguments, QByteArray("piped text"));
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(outcome.exitCode, CommandLine::usageError);
        EXPECT_TRUE(outcome.output.isEmpty());
        // The problem comes first, on a line of its own: a bare run-action gives "--action is
        // required." after the program's name. The usage must follow in the same stream.
        EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("quenvara: ") + c.problem + u'\n'))
            << outcome.error.toStdString();
        EXPECT_TRUE(outcome.error.contains(QStringLiteral("Usage: quenvara run-action --action")));
    }
    // Counted over all the cases: bad arguments must be found before a view model is made.
    EXPECT_EQ(world.viewModelsMade, 0);
}

TEST_F(CommandLineTest, HelpNamesTheRunActionCommandInPlaceOfSpokenPhrases)
{
    // Help also works after a command name, and then wins over the complaint that --action is
    // missing.
    for (const QStringList &arguments :
        { QStringList { QStringLiteral("--help") }, QStringList { QStringLiteral("-h") },
            QStringList { QStringLiteral("run-action"), QStringLiteral("--help") },
            QStringList { QStringLiteral("list-actions"), QStringLiteral("--help") } }) {
        // Help that was asked for goes to standard output with the code for success, unlike the
        // usage printed after an error.
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, CommandLine::succeeded);
        EXPECT_TRUE(outcome.error.isEmpty());
        EXPECT_TRUE(outcome.output.startsWith(QStringLiteral("Run Action (Run Quenvara Action)\n")));
        EXPECT_TRUE(outcome.output.contains(QStringLiteral("quenvara run-action --action <id or exact name>")));
        EXPECT_TRUE(outcome.output.contains(QStringLiteral("quenvara list-actions [--json]")));
    }
    // Help must not depend on the stored actions being readable, so they may not be loaded at all.
    EXPECT_EQ(world.actionLoads, 0);
}

TEST_F(CommandLineTest, BlankInputIsAnsweredBeforeTheStoreIsRead)
{
    // In the first case usable text is piped in beside a blank --input. The option still decides,
    // so the answer is that the input is empty.
    const struct
    {
        QStringList arguments;
        std::optional<QByteArray> stdinBytes;
    } cases[] = {
        { { QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("Writer"),
              QStringLiteral("--input"), QStringLiteral(" \n\t ") },
            QByteArray("ignored when --input is given") },
        { { QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("Writer") },
            QByteArray("\n  \n") },
        // A terminal is never read: nothing was given.
        { { QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("Writer") }, std::nullopt },
    };
    for (const auto &c : cases) {
        const Outcome outcome = run(c.arguments, c.stdinBytes);
        // Blank input isn't a usage error: the arguments were fine, so no usage text is printed
        // and the whole of standard error is compared.
        EXPECT_EQ(outcome.exitCode, CommandLine::notRun);
        EXPECT_EQ(outcome.error, QStringLiteral("Input is empty.\n"));
        EXPECT_TRUE(outcome.output.isEmpty());
    }
    EXPECT_EQ(world.actionLoads, 0);
    EXPECT_EQ(world.viewModelsMade, 0);
}

TEST_F(CommandLineTest, ResultGoesToStandardOutputExactly)
{
    // Queues the reply for the one run that follows; a test with several runs adds one before
    // each.
    world.openAI->answers.push_back(ResultPayload::text(QStringLiteral("\n  Dear team,\nthanks — ünïcode ✓\n\n")));
    const Outcome outcome = run({ QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("Writer"),
        QStringLiteral("--input"), QStringLiteral("  thank the team  ") });
    EXPECT_EQ(outcome.exitCode, CommandLine::succeeded);
    // The result keeps its outer line breaks and spaces, although the input is trimmed before it
    // goes into the prompt: "  thank the team  " is sent as "thank the team".
    EXPECT_EQ(outcome.output, QStringLiteral("\n  Dear team,\nthanks — ünïcode ✓\n\n"));
    EXPECT_TRUE(outcome.error.isEmpty());
    EXPECT_EQ(world.openAI->prompts, QStringList { QStringLiteral("Work on:\nthank the team") });
}

TEST_F(CommandLineTest, TerminalOutputEndsWithALineBreakAndPipedOutputStaysExact)
{
    // On a terminal a line break is added only where the result lacks one, so "done\n" doesn't
    // become two lines. In a pipe nothing is added or removed.
    const struct
    {
        bool terminal;
        QString result;
        QString printed;
    } cases[] = {
        { true, QStringLiteral("done"), QStringLiteral("done\n") },
        { true, QStringLiteral("done\n"), QStringLiteral("done\n") },
        { false, QStringLiteral("done"), QStringLiteral("done") },
        { false, QStringLiteral("done\n\n"), QStringLiteral("done\n\n") },
    };
    for (const auto &c : cases) {
        // Has to be set before run(), which copies it into the streams.
        outputIsTerminal = c.terminal;
        world.openAI->answers.push_back(ResultPayload::text(c.result));
        const Outcome outcome
            = run({ QStringLiteral("run-action"), QStringLiteral("--action=Writer"), QStringLiteral("--input=x") });
        SCOPED_TRACE(c.result.toStdString());
        EXPECT_EQ(outcome.exitCode, CommandLine::succeeded);
        EXPECT_EQ(outcome.output, c.printed);
        EXPECT_TRUE(outcome.error.isEmpty());
    }
}

TEST_F(CommandLineTest, AFailedClipboardCopyIsReportedBesideTheResult)
{
    const AIAction copier = intentAction(QStringLiteral("Copier"), AIProvider::openAI,
        ActionDestination::output(OutputDestination::copyToClipboard), {}, 60);
    const AIAction sharer = intentAction(QStringLiteral("Sharer"), AIProvider::openAI,
        ActionDestination::output(OutputDestination::shareImmediately), {}, 70);
    // Replaces the stored set, so the actions that aren't named here are gone for this test.
    world.storeActions({ writer, copier, sharer });
    // An action that shares its result reports a refused clipboard just as one that copies it
    // does.
    const struct
    {
        QString action;
        bool refuse;
        QString error;
    } cases[] = {
        { QStringLiteral("Copier"), true, QStringLiteral("The result was not copied to the clipboard.\n") },
        { QStringLiteral("Sharer"), true, QStringLiteral("The result was not copied to the clipboard.\n") },
        { QStringLiteral("Copier"), false, QString() },
        // Shown, not copied: nothing to report.
        { QStringLiteral("Writer"), true, QString() },
    };
    for (const auto &c : cases) {
        // Set in each round, also back to false, because the clipboard lives in the world and
        // keeps its setting between runs.
        world.clipboard->refuseWrites = c.refuse;
        world.openAI->answers.push_back(ResultPayload::text(QStringLiteral("the result")));
        const Outcome outcome
            = run({ QStringLiteral("run-action"), QStringLiteral("--action"), c.action, QStringLiteral("--input=x") });
        SCOPED_TRACE(c.action.toStdString());
        // A copy that fails doesn't fail the run: the result is still printed and the exit code
        // stays that of success. The note on standard error is the only sign.
        EXPECT_EQ(outcome.exitCode, CommandLine::succeeded);
        EXPECT_EQ(outcome.output, QStringLiteral("the result"));
        EXPECT_EQ(outcome.error, c.error);
    }
}

TEST_F(CommandLineTest, APdfResultNamesItsFileOnStandardError)
{
    const AIAction exporter = intentAction(QStringLiteral("Exporter"), AIProvider::openAI,
        ActionDestination::output(OutputDestination::showInApp), OutputFormat::pdf, 60);
    // The exporter alone is stored; it asks for PDF output and a result shown in the app.
    world.storeActions({ exporter });
    world.openAI->answers.push_back(ResultPayload::text(QStringLiteral("Report body")));
    const Outcome outcome
        = run({ QStringLiteral("run-action"), QStringLiteral("--action=Exporter"), QStringLiteral("--input=x") });
    EXPECT_EQ(outcome.exitCode, CommandLine::succeeded);
    // Standard output carries the short notice and not the text of the report. The path goes to
    // the other stream.
    EXPECT_EQ(outcome.output, QStringLiteral("PDF generated."));
    // Fatal, because the path below is got by cutting off this last character.
    ASSERT_TRUE(outcome.error.endsWith(u'\n'));
    // Standard error must hold the path and its line break and nothing else, or the name wouldn't
    // open as a file.
    const QString path = outcome.error.chopped(1);
    EXPECT_TRUE(path.endsWith(QStringLiteral(".pdf"))) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // The file must hold a real PDF header, not merely have the suffix; "%PDF-" is how a PDF
    // begins.
    EXPECT_TRUE(file.read(5) == "%PDF-");
}

TEST_F(CommandLineTest, InputComesFromTheOptionOrFromPipedStandardInput)
{
    // An option with "=" is split at the first one only, so "--input=a=b" gives "a=b". When
    // --input is present the piped text is left alone.
    const struct
    {
        QStringList arguments;
        std::optional<QByteArray> stdinBytes;
        QString runInput;
    } cases[] = {
        { { QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("Summarize Notes") },
            QByteArray("  Line one.\nLine two ✓.\n"), QStringLiteral("Line one.\nLine two ✓.") },
        { { QStringLiteral("run-action"), QStringLiteral("--action=Summarize Notes"), QStringLiteral("--input=a=b") },
            QByteArray("not read"), QStringLiteral("a=b") },
        // Values are taken as they stand, even when they look like options.
        { { QStringLiteral("run-action"), QStringLiteral("--input"), QStringLiteral("-reverse --action"),
              QStringLiteral("--action"), QStringLiteral("Summarize Notes") },
            std::nullopt, QStringLiteral("-reverse --action") },
        // The id in either case picks the action too.
        { { QStringLiteral("run-action"), QStringLiteral("--action"), id(notes).toLower(), QStringLiteral("--input"),
              QStringLiteral("by id") },
            std::nullopt, QStringLiteral("by id") },
    };
    for (const auto &c : cases) {
        const Outcome outcome = run(c.arguments, c.stdinBytes);
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(outcome.exitCode, CommandLine::succeeded) << outcome.error.toStdString();
        // The expected text comes from the same local engine, given the input as it should arrive,
        // so a difference points to the input and not to the wording of the answer. Piped text is
        // trimmed: the last line break is gone.
        EXPECT_EQ(outcome.output, LocalPreviewEngine::respond(notes, c.runInput));
        EXPECT_TRUE(outcome.error.isEmpty());
    }
}

TEST_F(CommandLineTest, StandardInputThatIsNotUtf8IsAUsageError)
{
    // The byte 0xE9 opens a three-byte sequence in UTF-8, but a space follows it, so the text
    // can't be decoded. It must be refused rather than run with replacement characters.
    const Outcome outcome
        = run({ QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("Summarize Notes") },
            QByteArray("caf\xe9 au lait"));
    EXPECT_EQ(outcome.exitCode, CommandLine::usageError);
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("quenvara: standard input is not UTF-8 text.\n")));
    // The bad input has to be noticed before a view model is made.
    EXPECT_EQ(world.viewModelsMade, 0);
}

TEST_F(CommandLineTest, ActionsThatAreNotRunExitThreeWithTheAnswerOnStandardError)
{
    // The same refusal is expected whether the action is picked by its name or by its id.
    const QString refusal
        = QStringLiteral("This action opens a draft in your mail app: run it from the Quenvara window.\n");
    // Puts the name between quotes as the command should show it, so callers pass it already
    // escaped.
    const auto noSuchName = [](const QString &name) {
        return QStringLiteral("No action is named \"") + name
            + QStringLiteral("\". Run 'quenvara list-actions' to see them.\n");
    };
    // An unknown id and an unknown name get different answers. A fresh random UUID stands for an
    // action that has since been deleted.
    const struct
    {
        QString action;
        QString answer;
    } cases[] = {
        { QStringLiteral("No Such Action"), noSuchName(QStringLiteral("No Such Action")) },
        // Names match exactly.
        { QStringLiteral("writer"), noSuchName(QStringLiteral("writer")) },
        // Hidden kinds are not offered by name.
        { QStringLiteral("Inbox Lister"), noSuchName(QStringLiteral("Inbox Lister")) },
        // The name is echoed escaped, like the listing's.
        { QStringLiteral("Wr\x1b[2Jiter") + QChar(0x202e), noSuchName(QStringLiteral("Wr\\x1b[2Jiter\\u202e")) },
        // An id names one action: it was there once.
        { QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("Action no longer exists.\n") },
        { QStringLiteral("Mail Draft"), refusal },
        { id(mail), refusal },
    };
    for (const auto &c : cases) {
        // The input isn't blank, so the answer about empty input can't come first and hide the one
        // under test.
        const Outcome outcome = run({ QStringLiteral("run-action"), QStringLiteral("--action"), c.action,
            QStringLiteral("--input"), QStringLiteral("to: a@b.example hi") });
        SCOPED_TRACE(c.action.toStdString());
        EXPECT_EQ(outcome.exitCode, CommandLine::notRun);
        EXPECT_EQ(outcome.error, c.answer);
        EXPECT_TRUE(outcome.output.isEmpty());
    }
    // None of the cases may send a prompt or open a draft; exit code and message alone wouldn't
    // show that.
    EXPECT_TRUE(world.openAI->prompts.isEmpty());
    EXPECT_EQ(world.compose->calls, 0);
}

TEST_F(CommandLineTest, RunErrorsExitOneWithTheirDescription)
{
    // Descriptions are taken from the error classes themselves, so a change of wording there needs
    // no change here.
    const struct
    {
        QString action;
        QString description;
    } cases[] = {
        { QStringLiteral("Gemini Writer"),
            AppViewModel::ProviderConnectionRequiredError(AIProvider::gemini).errorDescription() },
        // Still stored with a hidden kind: run, and refused by its destination.
        { id(hidden),
            SystemActionOrchestratorError::unsupportedDestination(SystemDestinationKind::mailListInboxThreads)
                .errorDescription() },
    };
    for (const auto &c : cases) {
        const Outcome outcome = run({ QStringLiteral("run-action"), QStringLiteral("--action"), c.action,
            QStringLiteral("--input"), QStringLiteral("text") });
        SCOPED_TRACE(c.action.toStdString());
        EXPECT_EQ(outcome.exitCode, CommandLine::runFailed);
        EXPECT_TRUE(outcome.output.isEmpty());
        // Without this an empty description would match an error output that is just a line break.
        ASSERT_FALSE(c.description.isEmpty());
        EXPECT_EQ(outcome.error, c.description + u'\n');
    }
}

TEST_F(CommandLineTest, ListActionsShowsTheOfferedActionsInDisplayOrder)
{
    // The hidden action is left out although it is stored, and the order is that of the display
    // numbers, not of the names.
    const QList<AIAction> offered { notes, writer, mail, unkeyed };

    const Outcome lines = run({ QStringLiteral("list-actions") });
    EXPECT_EQ(lines.exitCode, CommandLine::succeeded);
    // One line per action: the id, a tab, the name and a line break.
    QString expected;
    for (const AIAction &action : offered)
        expected += id(action) + u'\t' + action.name + u'\n';
    EXPECT_EQ(lines.output, expected);
    EXPECT_TRUE(lines.error.isEmpty());

    const Outcome json = run({ QStringLiteral("list-actions"), QStringLiteral("--json") });
    EXPECT_EQ(json.exitCode, CommandLine::succeeded);
    // With exceptions turned off, bad JSON gives a discarded value, which is no array, so the next
    // assertion catches it and prints the output.
    const auto parsed = nlohmann::ordered_json::parse(json.output.toStdString(), nullptr, false);
    ASSERT_TRUE(parsed.is_array()) << json.output.toStdString();
    // Fatal, since the loop uses the same index for both lists.
    ASSERT_EQ(parsed.size(), size_t(offered.size()));
    for (size_t i = 0; i < parsed.size(); ++i) {
        EXPECT_EQ(json::toQString(parsed[i].at("id")), id(offered[qsizetype(i)]));
        EXPECT_EQ(json::toQString(parsed[i].at("title")), offered[qsizetype(i)].name);
    }
    // Listing needs the stored actions only, so neither form may make a view model.
    EXPECT_EQ(world.viewModelsMade, 0);
}

// Whatever the command prints names this desktop's parts, never the other platform's.
TEST_F(CommandLineTest, NoOutputNamesTheOtherPlatform)
{
    // Added so that the wording for the on-device provider is looked at too.
    const AIAction onDevice = intentAction(QStringLiteral("On Device"), AIProvider::onDevice, {}, {}, 60);
    world.storeActions({ notes, writer, mail, unkeyed, hidden, onDevice });
    // Chosen to reach the different kinds of output: help, both listings, usage errors, a refused
    // draft, a missing key, a local result and a hidden destination.
    const QList<QStringList> invocations {
        { QStringLiteral("--help") },
        { QStringLiteral("list-actions") },
        { QStringLiteral("list-actions"), QStringLiteral("--json") },
        { QStringLiteral("run-action") },
        { QStringLiteral("frobnicate") },
        { QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("Mail Draft"),
            QStringLiteral("--input"), QStringLiteral("hi") },
        { QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("Gemini Writer"),
            QStringLiteral("--input"), QStringLiteral("hi") },
        { QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("On Device"),
            QStringLiteral("--input"), QStringLiteral("hi") },
        { QStringLiteral("run-action"), QStringLiteral("--action"), QStringLiteral("Summarize Notes"),
            QStringLiteral("--input"), QStringLiteral("hi") },
        { QStringLiteral("run-action"), QStringLiteral("--action"), id(hidden), QStringLiteral("--input"),
            QStringLiteral("hi") },
    };
    for (const QStringList &arguments : invocations) {
        const Outcome outcome = run(arguments);
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // An invocation that printed nothing would pass the word checks below without testing
        // anything.
        EXPECT_FALSE(outcome.output.isEmpty() && outcome.error.isEmpty());
        // Compared with an empty list rather than tested for emptiness, so a failure shows the
        // words that were found.
        EXPECT_EQ(foreignPlatformWords(outcome.output), QStringList()) << outcome.output.toStdString();
        EXPECT_EQ(foreignPlatformWords(outcome.error), QStringList()) << outcome.error.toStdString();
    }
}

TEST_F(CommandLineTest, ListActionsShowsEachHostileNameEscapedOnOneLine)
{
    const struct
    {
        QString name;
        QString shown;
    } cases[] = {
        { QStringLiteral("Tab\tand\nforged"), QStringLiteral("Tab\\tand\\nforged") },
        { QStringLiteral("\x1b]0;title\x07\x1b[2J\x1b[31mred"),
            QStringLiteral("\\x1b]0;title\\x07\\x1b[2J\\x1b[31mred") },
        { QString(QChar(0)) + QStringLiteral("nul\r"), QStringLiteral("\\x00nul\\r") },
        { QStringLiteral("del\x7f c1") + QChar(0x9b) + QStringLiteral("2J"), QStringLiteral("del\\x7f c1\\x9b2J") },
        { QStringLiteral("para") + QChar(0x2029) + QStringLiteral("graph"), QStringLiteral("para\\u2029graph") },
        // A right-to-left override would make this name read "invoiceexe.txt" on a terminal.
        { QStringLiteral("invoice") + QChar(0x202e) + QStringLiteral("txt.exe"),
            QStringLiteral("invoice\\u202etxt.exe") },
        { QChar(0x2066) + QStringLiteral("iso") + QChar(0x2069) + QChar(0x2067) + QChar(0x2068) + QChar(0x202a)
                + QChar(0x202b) + QChar(0x202c) + QChar(0x202d),
            QStringLiteral("\\u2066iso\\u2069\\u2067\\u2068\\u202a\\u202b\\u202c\\u202d") },
        { QStringLiteral("marks") + QChar(0x200e) + QChar(0x200f) + QChar(0x061c),
            QStringLiteral("marks\\u200e\\u200f\\u061c") },
        // Arabic and Hebrew letters are text, not controls.
        { QString::fromUtf8("\u0634\u0627\u064a \u05e9\u05dc\u05d5\u05dd"),
            QString::fromUtf8("\u0634\u0627\u064a \u05e9\u05dc\u05d5\u05dd") },
        // Printable text, quotes and backslashes included, stays as it is.
        { QString::fromUtf8("Caf\u00e9 \"\\x\" \u00fc"), QString::fromUtf8("Caf\u00e9 \"\\x\" \u00fc") },
    };
    QList<AIAction> actions;
    QString expected;
    int order = 0;
    for (const auto &c : cases) {
        // The running number fixes the display order to the order of the table. The id is read
        // from the stored action, as it is different for each one.
        actions.append(intentAction(c.name, AIProvider::localFallback, {}, {}, order++));
        expected += id(actions.last()) + u'\t' + c.shown + u'\n';
    }
    world.storeActions(actions);

    const Outcome lines = run({ QStringLiteral("list-actions") });
    EXPECT_EQ(lines.exitCode, CommandLine::succeeded);
    EXPECT_EQ(lines.output, expected);
    // Ten names must give ten line breaks. If a name could bring in its own, it could pass for an
    // extra action in the list.
    EXPECT_EQ(lines.output.count(u'\n'), qsizetype(std::size(cases)));

    // JSON keeps the names exactly.
    const Outcome json = run({ QStringLiteral("list-actions"), QStringLiteral("--json") });
    const auto parsed = nlohmann::ordered_json::parse(json.output.toStdString(), nullptr, false);
    ASSERT_TRUE(parsed.is_array());
    // Fatal, so that the loop can't read past the end of the table.
    ASSERT_EQ(parsed.size(), std::size(cases));
    for (size_t i = 0; i < parsed.size(); ++i)
        EXPECT_EQ(json::toQString(parsed[i].at("title")), cases[i].name);
}

} // namespace
} // namespace qv::test
