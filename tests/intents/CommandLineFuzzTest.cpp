/*
 * Feeds randomly assembled argument lists and standard input to CommandLine::run and checks that
 * the exit code, standard output and standard error agree with each other. One IntentWorld with
 * three stored actions serves the whole loop, while the argument list and the three buffers are
 * new in each round. Two counters, checked after the loop, show whether enough rounds got past
 * argument parsing for the checks to mean something.
 */
#include "intents/CommandLine.h"
#include "intents/IntentTestSupport.h"
#include "support/Await.h"
#include "support/Fuzz.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qv::test {
namespace {

// Arguments come from whoever starts the binary, standard input from
// whatever is piped in: every list of arguments ends in one of the four exit
// codes, with the usage on standard error for a usage error and nothing on
// standard output unless the command succeeded.
TEST(CommandLineFuzz, RandomArgumentLists)
{
    IntentWorld world;
    const AIAction notes = intentAction(QStringLiteral("Summarize Notes"), AIProvider::localFallback);
    const AIAction mail = intentAction(QStringLiteral("Mail Draft"), AIProvider::localFallback,
        ActionDestination::system(SystemDestinationKind::mailCompose), {}, 30);
    const AIAction hidden = intentAction(QStringLiteral("Inbox Lister"), AIProvider::localFallback,
        ActionDestination::system(SystemDestinationKind::mailListInboxThreads), {}, 50);
    world.storeActions({ notes, mail, hidden });
    const QString id = notes.id.toString(QUuid::WithoutBraces);
    // The pieces mix commands, options in both spellings, the empty string, stored names, one name
    // in the wrong case and one id in three forms, so random lists often come close to a valid
    // command.
    const QStringList pieces { QStringLiteral("run-action"), QStringLiteral("list-actions"), QStringLiteral("--help"),
        QStringLiteral("-h"), QStringLiteral("--action"), QStringLiteral("--action="), QStringLiteral("--input"),
        QStringLiteral("--input="), QStringLiteral("--json"), QStringLiteral("--"), QStringLiteral("-"), QString(),
        QStringLiteral("Summarize Notes"), QStringLiteral("Mail Draft"), QStringLiteral("Inbox Lister"),
        QStringLiteral("summarize notes"), id, id.toUpper(), QLatin1Char('{') + id + QLatin1Char('}'),
        QStringLiteral("--action=Summarize Notes"), QStringLiteral("--input=--action"), QStringLiteral("text") };
    Fuzzer fuzz(901);
    int succeeded = 0;
    int ranAction = 0;
    for (int round = 0; round < 800; ++round) {
        QStringList arguments;
        // Half the lists start as a run would, so the runs themselves are reached too.
        if (fuzz.oneIn(2))
            arguments << QStringLiteral("run-action") << QStringLiteral("--action")
                      << (fuzz.oneIn(2) ? notes.name : fuzz.pick(pieces));
        for (std::size_t n = fuzz.below(5); n > 0; --n)
            arguments.append(fuzz.oneIn(6) ? fuzz.text(3) : fuzz.pick(pieces));
        // Kind 0 supplies noise bytes, the other kinds UTF-8 text. Kind 3 fills the buffer as well
        // but sets the terminal flag in Streams, so the command is told of a terminal while text
        // is waiting.
        const std::size_t stdinKind = fuzz.below(4);
        QBuffer input;
        input.setData(stdinKind == 0 ? fuzz.noise(64) : fuzz.text(5).toUtf8());
        QBuffer output;
        QBuffer error;
        input.open(QIODevice::ReadOnly);
        output.open(QIODevice::WriteOnly);
        error.open(QIODevice::WriteOnly);
        const CommandLine::Streams streams { &input, stdinKind == 3, &output, &error };
        const CommandLine::Services services { world.viewModelFactory(), world.actionLoader() };
        // Hex keeps control characters out of the test log. Decoded as UTF-8, the trace shows the
        // arguments joined by a bar.
        SCOPED_TRACE(arguments.join(QStringLiteral("|")).toUtf8().toHex().toStdString());

        const int code = await(CommandLine::run(arguments, streams, services));
        // The range check needs succeeded to be the lowest exit code and notRun the highest.
        ASSERT_TRUE(code >= CommandLine::succeeded && code <= CommandLine::notRun) << code;
        // The check runs in one direction: a list that handles() accepts is free to end in
        // usageError too.
        if (!CommandLine::handles(arguments)) {
            ASSERT_EQ(code, CommandLine::usageError);
        }
        switch (code) {
        case CommandLine::usageError:
            ASSERT_TRUE(error.data().startsWith("quenvara: ")) << error.data().toStdString();
            ASSERT_TRUE(error.data().contains("Usage:"));
            // A usage error must also meet the two checks shared by the failing codes below.
            [[fallthrough]];
        case CommandLine::runFailed:
        case CommandLine::notRun:
            ASSERT_TRUE(output.data().isEmpty()) << output.data().toStdString();
            ASSERT_FALSE(error.data().isEmpty());
            break;
        default:
            ++succeeded;
            // value(0) gives an empty string for an empty list, so no size check is needed. A
            // successful help request after run-action is counted here too.
            ranAction += arguments.value(0) == QLatin1String("run-action") ? 1 : 0;
            ASSERT_FALSE(output.data().isEmpty());
            if (arguments.value(0) == QLatin1String("list-actions") && arguments.contains(QStringLiteral("--json"))
                && !arguments.contains(QStringLiteral("--help")) && !arguments.contains(QStringLiteral("-h"))) {
                // With exceptions switched off, broken JSON comes back as a discarded value, which
                // is not an array and fails the next line.
                const auto list = nlohmann::json::parse(output.data().toStdString(), nullptr, false);
                ASSERT_TRUE(list.is_array()) << output.data().toStdString();
            }
            break;
        }
    }
    // Without these floors the test would still pass if each list were turned away as a usage
    // error.
    EXPECT_GT(succeeded, 20);
    EXPECT_GT(ranAction, 10);
}

} // namespace
} // namespace qv::test
