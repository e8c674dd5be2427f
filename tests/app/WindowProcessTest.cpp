#include "support/PrivateXServer.h"
#include "ui/support/GuiFixture.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

#ifndef QUENVARA_BINARY
#error "QUENVARA_BINARY names the app's binary"
#endif

namespace qv::test {
namespace {

// The real binary on a real X server (Xvfb), as the run command starts it.
TEST(WindowProcess, TheRealBinaryOpensItsMainWindowOnAnXServer)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || xwininfo.isEmpty())
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";

    QProcess server;
    const QString display = startPrivateXServer(
        server, xvfb, { QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24") });
    ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display";
    QElapsedTimer timer;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    env.insert(QStringLiteral("OLLAMA_HOST"), QStringLiteral("127.0.0.1:%1").arg(closed.serverPort()));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(QUENVARA_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QString geometry;
    timer.restart();
    while (geometry.isEmpty() && timer.elapsed() < 20000) {
        QProcess info;
        info.setProcessEnvironment(env);
        info.start(xwininfo, { QStringLiteral("-root"), QStringLiteral("-children") });
        info.waitForFinished(5000);
        // The top-level window of the app's own class (Qt also makes a hidden 1x1 leader).
        const auto match
            = QRegularExpression(QStringLiteral("\"Quenvara\": \\(\"quenvara\" \"quenvara\"\\)\\s+(\\d+x\\d+)"))
                  .match(QString::fromUtf8(info.readAllStandardOutput()));
        if (match.hasMatch())
            geometry = match.captured(1);
        else
            QThread::msleep(100);
    }
    EXPECT_EQ(geometry, QStringLiteral("1200x820"));
    EXPECT_EQ(app.state(), QProcess::Running);
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10000));
    server.terminate();
    server.waitForFinished(5000);
}

} // namespace
} // namespace qv::test
