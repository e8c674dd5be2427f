// The floor for the command line's cost: a minimal Qt Core program that reads
// what a run reads (standard input and the settings file) and prints the input.
#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    const QByteArray text = input.readAll();
    QFile settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/group.app.quenvara.Quenvara/defaults.db"));
    const QByteArray stored = settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return stored.isEmpty() ? 1 : 0;
}
