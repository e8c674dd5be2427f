#include "app/CommandLineProcess.h"

#include "intents/CommandLine.h"
#include "platform/AppIdentity.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

namespace qv {

namespace {

// Qt's and the libraries' warnings would mix with the command's output.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

int runCommandLineProcess(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    qInstallMessageHandler(dropMessage);
    // Our own arguments never reach Qt, which would take "-platform" or
    // "-reverse" out of an --input text. PDF results need a GUI application
    // for their fonts; the offscreen platform gives one without a display.
    char platformOption[] = "-platform";
    char platformName[] = "offscreen";
    char *qtArguments[] = { argv[0], platformOption, platformName, nullptr };
    int qtArgumentCount = 3;
    QGuiApplication application(qtArgumentCount, qtArguments);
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
