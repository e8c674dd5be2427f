#include "app/AppLaunch.h"
#include "app/CommandLineProcess.h"
#include "app/MainWindow.h"
#include "app/QuenvaraApp.h"
#include "app/SessionSignals.h"
#include "intents/CommandLine.h"
#include "intents/StartupGraph.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (qv::CommandLine::handles(arguments))
        return qv::runCommandLineProcess(argc, argv);

    // Most launches build the window: its settings are read meanwhile.
    qv::prefetchStartupStore();
    QApplication app(argc, argv);
    qv::AppLaunch::applyIdentity();

    // What is left after Qt took its own options: the URLs that opened the app.
    qv::AppLaunch launch;
    switch (launch.start(app, qv::AppLaunch::urlsFromArguments(QApplication::arguments()))) {
    case qv::AppLaunch::Outcome::handedOver:
        return 0;
    case qv::AppLaunch::Outcome::notAnswering:
        std::fputs("quenvara: a running Quenvara did not answer.\n", stderr);
        return 1;
    case qv::AppLaunch::Outcome::running:
        break;
    }

    // For scripts/bench-app.sh only: the time from main() to the first painted window.
    if (qEnvironmentVariableIsSet("QUENVARA_BENCH_FIRST_PAINT")) {
        QObject::connect(launch.app()->mainWindow(), &qv::MainWindow::firstPainted, &app, [sinceStart] {
            std::fprintf(stderr, "quenvara: first paint %.1f ms\n", double(sinceStart.nsecsElapsed()) / 1e6);
            std::fflush(stderr);
        });
    }
    // A logout, a service stop or Ctrl+C quits like closing the window does.
    const qv::QuitOnSessionSignals quitOnSignals;
    return app.exec();
}
