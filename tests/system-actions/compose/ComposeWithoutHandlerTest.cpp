/*
 * Checks the error texts for a desktop where no app opens mailto: or sms: links, using the real
 * GIO opener. One test plays two roles: the parent prepares empty folders and starts this same
 * program again, and the child, recognised by an environment variable, does the checks. The
 * child's exit code carries the verdict back to the parent.
 */
#include "platform/url-opener/UrlOpener.h"
#include "system-actions/SystemActionsTestSupport.h"
#include "system-actions/compose/CommunicationComposeError.h"
#include "system-actions/compose/DesktopComposeService.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Its presence marks the child; the value isn't read.
constexpr auto kChildVariable = "QUENVARA_TEST_EMPTY_XDG_CHILD";

// GIO reads the XDG folders once per process, so the lookup runs in a child
// of this test program whose every XDG folder is empty: no app is registered
// for any scheme there, whatever this machine has installed.
TEST(ComposeWithoutHandlerTest, MailAndMessagesSayWhichLinksNoAppOpens)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        DesktopComposeService service(std::make_shared<GioUrlOpener>());
        const ComposeDraft draft { { QStringLiteral("ann@example.com") }, QStringLiteral("Hi"), QStringLiteral("B") };
        const struct
        {
            bool email;
            const char *message;
        } cases[] = {
            { true, "Mail compose service is unavailable: no app is set to open mailto: links." },
            { false, "Messages compose service is unavailable: no app is set to open sms: links." },
        };
        for (const auto &c : cases) {
            try {
                // Either call has to throw. An exception of another type isn't caught here, so it
                // ends the test as a failure.
                test::await(c.email ? service.composeEmail(draft) : service.composeMessage(draft));
                ADD_FAILURE() << "composed without a handler";
            } catch (const CommunicationComposeError &error) {
                EXPECT_EQ(error.errorCase(), CommunicationComposeError::Case::unavailable);
                EXPECT_EQ(error.errorDescription(), QString::fromUtf8(c.message));
            }
        }
        // The child must stop here, or it would start a child of its own, and so on without end.
        return;
    }

    // Has to outlive the child, because its destructor removes the folders.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A copy of this process's environment; the changes below reach the child alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variables are pointed at empty folders and not just removed, because an unset one falls
    // back to a default such as /usr/share, where installed apps are registered.
    for (const char *name : { "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_CONFIG_HOME" }) {
        const QString folder = root.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QDir().mkpath(folder));
        environment.insert(QString::fromLatin1(name), folder);
    }
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    // Sends the child's output to this program's own, so its failure messages can be read in the
    // test log.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The filter repeats this test's own name, so the two have to be renamed together.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=ComposeWithoutHandlerTest.MailAndMessagesSayWhichLinksNoAppOpens") });
    // Also false if the program couldn't be started at all or takes longer than a minute.
    ASSERT_TRUE(child.waitForFinished(60000));
    // The exit code means something only after a normal exit; a crash shows up here.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

} // namespace
} // namespace qv
