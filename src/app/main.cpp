#include "app/CommandLineProcess.h"
#include "app/QuenvaraApp.h"
#include "app/SingleInstance.h"
#include "intents/CommandLine.h"
#include "platform/AppIdentity.h"
#include "ui/common/Theme.h"

#include <QApplication>

#include <cstdio>
#include <optional>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (qv::CommandLine::handles(arguments))
        return qv::runCommandLineProcess(argc, argv);

    QApplication app(argc, argv);
    qv::identity::apply();
    QApplication::setApplicationDisplayName(QString::fromLatin1(qv::identity::kDisplayName));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(qv::identity::kApplicationID));

    // What is left after Qt took its own options: the URLs that opened the app.
    QStringList urls = QApplication::arguments();
    urls.removeFirst();
    urls.removeAll(QString());

    std::optional<qv::SingleInstance> instance;
    if (const std::optional<QString> path = qv::SingleInstance::defaultSocketPath()) {
        instance.emplace(*path);
        switch (instance->start(urls)) {
        case qv::SingleInstance::Role::handedOver:
            return 0;
        case qv::SingleInstance::Role::notAnswering:
            std::fputs("quenvara: a running Quenvara did not answer.\n", stderr);
            return 1;
        case qv::SingleInstance::Role::primary:
        case qv::SingleInstance::Role::standalone:
            break;
        }
    }

    qv::ui::Theme::instance().install(app);
    qv::QuenvaraApp quenvara;
    if (instance)
        QObject::connect(&*instance, &qv::SingleInstance::activationRequested, &quenvara, &qv::QuenvaraApp::open);
    // A first launch with URLs hands them over once the view model exists.
    quenvara.open(urls);
    return app.exec();
}
