#include "engines/local-preview/LocalPreviewEngine.h"
#include "intents/IntentTestSupport.h"

#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef QUENVARA_BINARY
#error "QUENVARA_BINARY names the app's binary"
#endif

namespace qv::test {
namespace {

struct ProcessOutcome
{
    int exitCode = -1;
    QByteArray output;
    QByteArray error;
};

// The real binary, as a user's shell starts it, with the per-test HOME and
// nothing it could reach: no local runtime, no cloud host, no clipboard
// program, and outside the test session's private D-Bus, no Secret Service.
class CommandLineProcessTest : public ::testing::Test
{
protected:
    static quint16 closedLoopbackPort()
    {
        QTcpServer server;
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        server.close();
        return port;
    }

    ProcessOutcome run(const QStringList &arguments, const QByteArray &input)
    {
        const QString closed = QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OLLAMA_HOST"), closed);
        for (const char *variable : { "OPENAI_BASE_URL", "ANTHROPIC_BASE_URL", "GEMINI_BASE_URL" })
            environment.insert(QString::fromLatin1(variable), QStringLiteral("http://") + closed);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Only the test script's session holds a throwaway keyring; anywhere
        // else the user's own would answer.
        if (!qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE"))
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                QStringLiteral("unix:path=") + m_scratch.filePath(QStringLiteral("no-bus")));

        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUENVARA_BINARY), arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError() };
    }

private:
    QTemporaryDir m_scratch;
};

TEST_F(CommandLineProcessTest, ListActionsListsTheBuiltInVisibleActions)
{
    const ProcessOutcome outcome = run({ QStringLiteral("list-actions") }, {});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.error, QByteArray());
    QStringList names;
    for (const QString &line : QString::fromUtf8(outcome.output).split(u'\n', Qt::SkipEmptyParts))
        names.append(line.section(u'\t', 1));
    EXPECT_EQ(names, visibleCatalogNamesInDisplayOrder());
}

TEST_F(CommandLineProcessTest, RunActionExtractsAnInvoiceWithTheLocalPreviewEngine)
{
    const QString invoice = QStringLiteral("ACME Supplies\nInvoice Number: INV-2041\nInvoice Date: 2026-03-01\n"
                                           "Due Date: 2026-03-31\nTotal: $1,250.00");
    AIAction extract;
    extract.name = QStringLiteral("Extract Invoice Info");

    const ProcessOutcome outcome = run(
        { QStringLiteral("run-action"), QStringLiteral("--action"), extract.name }, ("\n" + invoice + "\n\n").toUtf8());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.error, QByteArray());
    EXPECT_EQ(QString::fromUtf8(outcome.output), LocalPreviewEngine::respond(extract, invoice));
    EXPECT_TRUE(QString::fromUtf8(outcome.output).contains(QStringLiteral("\"invoice_number\": \"INV-2041\"")));

    // The answers keep standard error to their one line.
    const ProcessOutcome empty = run({ QStringLiteral("run-action"), QStringLiteral("--action"), extract.name }, " \n");
    EXPECT_EQ(empty.exitCode, 3);
    EXPECT_EQ(empty.error, QByteArray("Input is empty.\n"));
    EXPECT_EQ(empty.output, QByteArray());
}

} // namespace
} // namespace qv::test
