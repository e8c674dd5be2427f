#include "app/CommandLineProcess.h"

#include "intents/CommandLine.h"
#include "model/AIAction.h"
#include "model/BuiltInCatalog.h"
#include "model/JsonRead.h"
#include "platform/AppIdentity.h"
#include "platform/settings/SqliteDefaults.h"
#include "storage/LocalStore.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace qv {

namespace {

// Qt's and the libraries' warnings would mix with the command's output.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

// What `--action` names (as "--action X" or "--action=X"), wherever it stands.
QStringList namedActions(const QStringList &arguments)
{
    const QString option = QStringLiteral("--action");
    QStringList named;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == option && i + 1 < arguments.size())
            named.append(arguments.at(i + 1));
        else if (arguments.at(i).startsWith(option + u'='))
            named.append(arguments.at(i).mid(option.size() + 1));
    }
    return named;
}

} // namespace

bool commandNeedsGuiApplication(const QStringList &arguments)
{
    if (arguments.isEmpty() || arguments.first() != QStringLiteral("run-action"))
        return false;
    const QStringList named = namedActions(arguments);
    if (named.isEmpty())
        return false;
    // Read only: the run itself seeds a fresh home, after its own checks. Any action the
    // names could pick that makes a PDF or an image counts (its fonts need the GUI).
    const QString path = sharedDefaultsPath();
    if (!QFileInfo::exists(path) && QFileInfo::exists(legacyDefaultsPath(path)))
        return true; // the earlier file is imported first: it may hold any action
    std::optional<AIActionListReadResult> stored;
    const std::optional<QByteArray> bytes = peekStoredData(path, QString::fromLatin1(StoreKeys::actions));
    if (!bytes && QFileInfo::exists(path))
        return true; // can't tell: the GUI costs only time
    if (bytes) {
        // A list with no PDF or image format in it needs no decoding (10,000 actions take ~100 ms).
        if (!bytes->contains("\"pdf\"") && !bytes->contains("\"image\""))
            return false;
        stored = decodeActions(*bytes);
    }
    const QList<AIAction> actions = stored && !stored->actions.isEmpty() ? stored->actions : builtInCatalog();
    for (const AIAction &action : actions) {
        if (action.outputFormat != OutputFormat::pdf && action.outputFormat != OutputFormat::image)
            continue;
        for (const QString &name : named) {
            if (action.name == name || json::parseUuid(name) == action.id)
                return true;
        }
    }
    return false;
}

int runCommandLineProcess(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    qInstallMessageHandler(dropMessage);
    // Our own arguments never reach Qt, which would take "-platform" or
    // "-reverse" out of an --input text. A text run needs no GUI: no fonts, no
    // platform plugin. PDF and image results do, for their fonts; the offscreen
    // platform gives them one without a display.
    char platformOption[] = "-platform";
    char platformName[] = "offscreen";
    char *qtArguments[] = { argv[0], platformOption, platformName, nullptr };
    int qtArgumentCount = 3;
    int coreArgumentCount = 1;
    std::unique_ptr<QCoreApplication> application;
    if (commandNeedsGuiApplication(arguments))
        application = std::make_unique<QGuiApplication>(qtArgumentCount, qtArguments);
    else
        application = std::make_unique<QCoreApplication>(coreArgumentCount, qtArguments);
    identity::apply();

    QFile input;
    QFile output;
    QFile error;
    input.open(stdin, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    output.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    error.open(stderr, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    const CommandLine::Streams streams { &input, isatty(STDIN_FILENO) == 1, &output, &error,
        isatty(STDOUT_FILENO) == 1 };

    const int exitCode = QCoro::waitFor(CommandLine::run(arguments, streams));
    output.flush();
    error.flush();
    return exitCode;
}

} // namespace qv
