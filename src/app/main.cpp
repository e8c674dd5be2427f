#include "app/CommandLineProcess.h"
#include "intents/CommandLine.h"
#include "platform/AppIdentity.h"

#include <QApplication>
#include <QLabel>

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
    QLabel placeholder(QStringLiteral("Quenvara"));
    placeholder.resize(1200, 820);
    placeholder.show();
    return app.exec();
}
