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
    // Until the home canvas exists, say how to run actions instead of showing an empty window.
    QLabel placeholder(QStringLiteral("<h2>Quenvara</h2>"
                                      "<p>The main window is not built yet. Run your actions from a terminal:</p>"
                                      "<pre>quenvara list-actions\n"
                                      "quenvara run-action --action \"One-Sentence Summary\" --input \"…\"</pre>"));
    placeholder.setAlignment(Qt::AlignCenter);
    placeholder.setTextFormat(Qt::RichText);
    placeholder.resize(1200, 820);
    placeholder.show();
    return app.exec();
}
