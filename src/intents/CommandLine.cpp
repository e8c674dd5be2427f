#include "intents/CommandLine.h"

#include "intents/QuenvaraShortcutsProvider.h"
#include "intents/StartupGraph.h"
#include "model/ActionOrdering.h"
#include "model/Error.h"
#include "model/JsonRead.h"
#include "platform/AppIdentity.h"
#include "platform/clipboard-tools/ToolClipboard.h"

#include <QIODevice>
#include <QStringDecoder>
#include <exception>
#include <nlohmann/json.hpp>
#include <variant>

namespace qv::CommandLine {

namespace {

const QString kListActions = QStringLiteral("list-actions");
const QString kHelp = QStringLiteral("--help");
const QString kShortHelp = QStringLiteral("-h");

// The command that runs the intent; the shortcut names it.
QString runActionCommand() { return QuenvaraShortcutsProvider::appShortcuts().first().command; }

QString programName() { return QString::fromLatin1(identity::kApplicationName); }

QString usageText()
{
    const QString program = programName();
    return QStringLiteral("Usage: %1 %2 --action <id or exact name> [--input TEXT]\n"
                          "       %1 %3 [--json]\n"
                          "       %1 --help\n")
        .arg(program, runActionCommand(), kListActions);
}

QString helpText()
{
    const AppShortcut shortcut = QuenvaraShortcutsProvider::appShortcuts().first();
    const QString program = programName();
    return QStringLiteral("%1 (%2)\n"
                          "  %3 %4 --action <id or exact name> [--input TEXT]\n"
                          "    %5: the action's id or exact name, as %6 shows them.\n"
                          "    %7: the text to run it over; without --input it is read from standard input\n"
                          "    when that is not a terminal. The result is printed on standard output.\n"
                          "\n"
                          "  %3 %6 [--json]\n"
                          "    The actions that can be run (id and name), in display order.\n"
                          "\n"
                          "Exit status: 0 done; 1 the run failed; 2 usage error; 3 the action was not run\n"
                          "(empty input, no such action, or an action that needs the app's window).\n")
        .arg(shortcut.shortTitle, QString::fromLatin1(RunQuenvaraActionIntent::title), program, shortcut.command,
            QString::fromLatin1(RunQuenvaraActionIntent::actionParameterTitle), kListActions,
            QString::fromLatin1(RunQuenvaraActionIntent::inputParameterTitle));
}

// A command as the arguments ask for it.
struct Invocation
{
    enum class Command { help, listActions, runAction };
    Command command = Command::help;
    // list-actions: JSON instead of lines.
    bool json = false;
    // run-action: the id or exact name.
    QString action;
    // run-action: the text, when given as an option.
    std::optional<QString> input;
};

// What is wrong with the arguments, in one line.
struct UsageProblem
{
    QString message;
};

using Parsed = std::variant<Invocation, UsageProblem>;

UsageProblem problem(const QString &message) { return { message }; }

// "--name value" or "--name=value"; the value is taken as it stands, so it may start with "-".
std::optional<QString> optionValue(
    const QStringList &arguments, qsizetype &index, const QString &name, std::optional<QString> &missingValueFor)
{
    const QString &argument = arguments.at(index);
    if (argument == name) {
        if (index + 1 >= arguments.size()) {
            missingValueFor = name;
            return std::nullopt;
        }
        return arguments.at(++index);
    }
    const QString prefix = name + u'=';
    if (argument.startsWith(prefix))
        return argument.mid(prefix.size());
    return std::nullopt;
}

Parsed parseRunAction(const QStringList &arguments)
{
    Invocation invocation;
    invocation.command = Invocation::Command::runAction;
    std::optional<QString> action;
    const QString actionOption = QStringLiteral("--action");
    const QString inputOption = QStringLiteral("--input");
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        if (argument == kHelp || argument == kShortHelp)
            return Invocation {};
        std::optional<QString> missingValueFor;
        if (std::optional<QString> value = optionValue(arguments, index, actionOption, missingValueFor)) {
            if (action)
                return problem(QStringLiteral("--action is given twice."));
            action = std::move(value);
            continue;
        }
        if (std::optional<QString> value = optionValue(arguments, index, inputOption, missingValueFor)) {
            if (invocation.input)
                return problem(QStringLiteral("--input is given twice."));
            invocation.input = std::move(value);
            continue;
        }
        if (missingValueFor)
            return problem(QStringLiteral("%1 needs a value.").arg(*missingValueFor));
        return problem(QStringLiteral("unknown argument \"%1\".").arg(argument));
    }
    if (!action)
        return problem(QStringLiteral("--action is required."));
    invocation.action = *action;
    return invocation;
}

Parsed parseListActions(const QStringList &arguments)
{
    Invocation invocation;
    invocation.command = Invocation::Command::listActions;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        if (argument == kHelp || argument == kShortHelp)
            return Invocation {};
        if (argument == QStringLiteral("--json") && !invocation.json) {
            invocation.json = true;
            continue;
        }
        return problem(QStringLiteral("unknown argument \"%1\".").arg(argument));
    }
    return invocation;
}

Parsed parse(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return problem(QStringLiteral("no command given."));
    const QString &command = arguments.first();
    if (command == kHelp || command == kShortHelp)
        return Invocation {};
    if (command == runActionCommand())
        return parseRunAction(arguments);
    if (command == kListActions)
        return parseListActions(arguments);
    return problem(QStringLiteral("unknown command \"%1\".").arg(command));
}

void write(QIODevice *device, const QString &text) { device->write(text.toUtf8()); }

void writeLine(QIODevice *device, const QString &text) { write(device, text + u'\n'); }

// A locked keyring may ask for its password only when someone is at the
// terminal, and never for longer than a minute: a script or an ssh session
// would otherwise hang on a prompt shown on a desktop nobody watches.
constexpr std::chrono::seconds kUnlockLimit { 60 };

std::shared_ptr<AppViewModel> makeStartupViewModel(bool inputIsTerminal)
{
    AppViewModel::Dependencies dependencies
        = startupDependencies(SecretServiceKeychain::UnlockPolicy { inputIsTerminal, kUnlockLimit });
    // The window's clipboard would vanish with this process.
    dependencies.clipboard = std::make_shared<ToolClipboard>(ToolClipboard::forThisSession());
    // No cards to show: each run reads the key it needs itself.
    dependencies.checkKeychainAtStart = false;
    return AppViewModel::create(std::move(dependencies));
}

// Marks that reorder the text around them on a terminal that applies bidi
// (embeddings, overrides, isolates and the implicit marks).
bool isBidiControl(char16_t code)
{
    return (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069) || code == 0x200e || code == 0x200f
        || code == 0x061c;
}

// A name on one line of its own: control characters (C0, DEL, C1) would move the
// cursor, retitle the terminal or forge a second "ID<TAB>name" line; bidi
// controls would make the line read differently from what it holds.
QString escapedForLine(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        switch (code) {
        case u'\t':
            escaped += QStringLiteral("\\t");
            continue;
        case u'\n':
            escaped += QStringLiteral("\\n");
            continue;
        case u'\r':
            escaped += QStringLiteral("\\r");
            continue;
        default:
            break;
        }
        if (code < 0x20 || (code >= 0x7f && code <= 0x9f))
            escaped += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        else if (code == 0x2028 || code == 0x2029 || isBidiControl(code))
            escaped += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

int listActions(const Invocation &invocation, const Streams &streams, const Services &services)
{
    const QList<QuenvaraActionEntity> entities = QuenvaraActionQuery(services.loadActions).suggestedEntities();
    if (invocation.json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const QuenvaraActionEntity &entity : entities) {
            nlohmann::ordered_json item;
            item["id"] = json::uuidToJson(entity.id);
            item["title"] = entity.title.toStdString();
            list.push_back(std::move(item));
        }
        const std::string text = list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        streams.output->write(QByteArray::fromStdString(text + '\n'));
        return succeeded;
    }
    for (const QuenvaraActionEntity &entity : entities)
        writeLine(
            streams.output, entity.id.toString(QUuid::WithoutBraces).toUpper() + u'\t' + escapedForLine(entity.title));
    return succeeded;
}

// An id picks the stored action itself (the run tells whether it still
// exists); a name picks the first offered action of exactly that name.
std::optional<QuenvaraActionEntity> resolveAction(const QString &argument, const Services &services)
{
    if (const std::optional<QUuid> id = json::parseUuid(argument))
        return QuenvaraActionEntity { *id, QString() };
    for (const QuenvaraActionEntity &entity : QuenvaraActionQuery(services.loadActions).suggestedEntities()) {
        if (entity.title == argument)
            return entity;
    }
    return std::nullopt;
}

// The message of a failed run, as the window would show it.
QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &error) {
        return error.errorDescription();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    return QStringLiteral("The action failed.");
}

} // namespace

bool handles(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return false;
    const QString &command = arguments.first();
    return command == runActionCommand() || command == kListActions || command == kHelp || command == kShortHelp;
}

namespace {

QCoro::Task<int> runCommand(const QStringList &arguments, const Streams &streams, const Services &services)
{
    const Parsed parsed = parse(arguments);
    if (const auto *usage = std::get_if<UsageProblem>(&parsed)) {
        writeLine(streams.error, programName() + QStringLiteral(": ") + usage->message);
        write(streams.error, usageText());
        co_return usageError;
    }
    const Invocation invocation = std::get<Invocation>(parsed);
    switch (invocation.command) {
    case Invocation::Command::help:
        write(streams.output, helpText());
        co_return succeeded;
    case Invocation::Command::listActions:
        co_return listActions(invocation, streams, services);
    case Invocation::Command::runAction:
        break;
    }

    RunQuenvaraActionIntent intent;
    if (invocation.input) {
        intent.input = invocation.input;
    } else if (!streams.inputIsTerminal && streams.input) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(streams.input->readAll());
        if (decoder.hasError()) {
            writeLine(streams.error, programName() + QStringLiteral(": standard input is not UTF-8 text."));
            write(streams.error, usageText());
            co_return usageError;
        }
        intent.input = std::move(text);
    }
    // Before the name lookup: an empty input must not touch the store.
    if (const std::optional<IntentDialog> blank = intent.blankInputAnswer()) {
        writeLine(streams.error, blank->text);
        co_return notRun;
    }
    // The real run's view model decodes the action list anyway: the name
    // lookup reads its list instead of decoding the stored one a second time.
    std::shared_ptr<AppViewModel> startupViewModel;
    Services lookup = services;
    if (!services.makeViewModel && !services.loadActions) {
        lookup.loadActions = [&startupViewModel, terminal = streams.inputIsTerminal] {
            if (!startupViewModel)
                startupViewModel = makeStartupViewModel(terminal);
            QList<AIAction> actions = startupViewModel->visibleActions();
            sortActionsInDisplayOrder(actions, startupViewModel->nameCollator());
            return actions;
        };
    }
    intent.action = resolveAction(invocation.action, lookup);
    if (!intent.action) {
        // A name that matches nothing is most likely mistyped; the name is
        // escaped like the listing's, since it goes to the terminal as given.
        writeLine(streams.error,
            QStringLiteral("No action is named \"%1\". Run '%2 %3' to see them.")
                .arg(escapedForLine(invocation.action), programName(), kListActions));
        co_return notRun;
    }

    const RunQuenvaraActionIntent::ViewModelFactory makeViewModel = services.makeViewModel
        ? services.makeViewModel
        : RunQuenvaraActionIntent::ViewModelFactory([&startupViewModel, terminal = streams.inputIsTerminal] {
              return startupViewModel ? startupViewModel : makeStartupViewModel(terminal);
          });
    const IntentRunOutcome outcome = co_await intent.performWithDetails(makeViewModel);
    const IntentDialog &dialog = outcome.dialog;
    if (!dialog.isRunResult) {
        writeLine(streams.error, dialog.text);
        co_return notRun;
    }
    // Exactly the result: scripts get the text as the engine gave it. A shell
    // prompt would otherwise land on its last line.
    write(streams.output, dialog.text);
    if (streams.outputIsTerminal && !dialog.text.endsWith(u'\n'))
        write(streams.output, QStringLiteral("\n"));
    // Notes for the user go beside the result, never into it.
    if (outcome.clipboardCopyFailed)
        writeLine(streams.error, QStringLiteral("The result was not copied to the clipboard."));
    if (outcome.pdfFilePath)
        writeLine(streams.error, *outcome.pdfFilePath);
    co_return succeeded;
}

} // namespace

QCoro::Task<int> run(QStringList arguments, Streams streams, Services services)
{
    // The run's errors, and anything else that goes wrong: the caller gets an
    // exit code either way (a task that throws would never end QCoro::waitFor).
    std::exception_ptr failure;
    try {
        co_return co_await runCommand(arguments, streams, services);
    } catch (...) {
        failure = std::current_exception();
    }
    writeLine(streams.error, describe(failure));
    co_return runFailed;
}

} // namespace qv::CommandLine
