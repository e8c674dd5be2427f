#pragma once

#include "intents/QuenvaraActionQuery.h"
#include "intents/RunQuenvaraActionIntent.h"

#include <QCoro/QCoroTask>
#include <QStringList>

class QIODevice;

namespace qv {

// The command-line entry of the app's binary:
//   quenvara run-action --action <id or exact name> [--input TEXT]
//   quenvara list-actions [--json]
//   quenvara --help
namespace CommandLine {

enum ExitCode : int {
    // The result (or the list, or the help) is on standard output.
    succeeded = 0,
    // The run failed; its description is on standard error.
    runFailed = 1,
    // The arguments or the input can't be used; the usage is on standard error.
    usageError = 2,
    // The action was not run (empty input, no such action, a compose action);
    // the reason is on standard error.
    notRun = 3,
};

// Where the command reads and writes. Text goes out as UTF-8.
struct Streams
{
    // Standard input, read when --input is absent and it is not a terminal.
    QIODevice *input = nullptr;
    bool inputIsTerminal = true;
    QIODevice *output = nullptr;
    QIODevice *error = nullptr;
    // A terminal gets a line break after the result; a pipe gets it exactly.
    bool outputIsTerminal = false;
};

// What the command runs on; each empty member gets the real one.
struct Services
{
    // The run's own view model: the start-up graph with the desktop's
    // clipboard programs in place of the window's clipboard.
    RunQuenvaraActionIntent::ViewModelFactory makeViewModel;
    // The actions offered: loadShortcutActions().
    QuenvaraActionQuery::ActionLoader loadActions;
};

// Whether these arguments (after the program name) are for the command line
// rather than the window: its commands and --help.
bool handles(const QStringList &arguments);

// Runs one command; the result is the process's exit code.
QCoro::Task<int> run(QStringList arguments, Streams streams, Services services = {});

} // namespace CommandLine

} // namespace qv
