#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>
#include <sys/prctl.h>

namespace qv::test {

// Starts `xvfb` on a display of its own choosing (no TCP) and returns that display, e.g. ":12";
// empty when it did not start or named no display within ten seconds.
inline QString startPrivateXServer(QProcess &server, const QString &xvfb, const QStringList &extraArguments = {})
{
    // A test that aborts never runs QProcess's destructor: the server goes with it all the same.
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    server.start(xvfb,
        QStringList { QStringLiteral("-displayfd"), QStringLiteral("1") } + extraArguments
            + QStringList { QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    if (!server.waitForStarted(10000))
        return {};
    QByteArray number;
    QElapsedTimer waited;
    waited.start();
    while (!number.contains('\n') && waited.elapsed() < 10000) {
        server.waitForReadyRead(200);
        number += server.readAllStandardOutput();
    }
    if (!number.contains('\n'))
        return {};
    return QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

} // namespace qv::test
