// The X11 clipboard reader against a real X server (Xvfb) and an owner
// program that answers well, badly or not at all.

#include "platform/clipboard/X11Selection.h"

#include "support/PrivateXServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

// Gives each test its own X server, so neither the desktop's clipboard nor another test's owner
// can interfere. Tests start an owner with own() and then read the selection through m_display.
class X11SelectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
#ifndef QV_CLIPBOARD_OWNER
        GTEST_SKIP() << "the clipboard owner program is built with the benchmarks";
#else
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        m_display = test::startPrivateXServer(m_server, xvfb).toLatin1();
        ASSERT_FALSE(m_display.isEmpty()) << "Xvfb gave no display";
#endif
    }

    void TearDown() override
    {
        // The owner goes before the server it is connected to. This also runs after a skipped
        // SetUp or a test without an owner, where killing a process that was not started does
        // nothing.
        for (QProcess *process : { &m_owner, &m_server }) {
            process->kill();
            process->waitForFinished();
        }
    }

    // Starts the owner program in `mode` and waits until it holds the selection.
    void own(const QStringList &arguments)
    {
#ifdef QV_CLIPBOARD_OWNER
        // Only the child process gets the private DISPLAY; the reader under test is handed the
        // display name as an argument.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        m_owner.setProcessEnvironment(environment);
        m_owner.start(QStringLiteral(QV_CLIPBOARD_OWNER), arguments);
        QByteArray said;
        // The word may arrive split over several reads, so output is gathered until it is
        // complete. The loop also ends when five seconds pass without new output or the process
        // exits, and the assertion below then shows its error output.
        while (!said.contains("owner") && m_owner.waitForReadyRead(5000))
            said += m_owner.readAllStandardOutput();
        ASSERT_TRUE(said.contains("owner")) << m_owner.readAllStandardError().constData();
#else
        Q_UNUSED(arguments);
#endif
    }

    QByteArray m_display;
    QProcess m_server;
    QProcess m_owner;
};

TEST_F(X11SelectionTest, AnOwnerThatNeverHandsOverTheTextReadsAsUnansweredWithinTheLimit)
{
    // Without an owner there is nothing to wait for.
    const std::optional<ClipboardContents> none = x11::readClipboard(m_display, ClipboardRead::everything, 900ms);
    // An engaged result without text means the clipboard is empty, while an empty optional, as
    // expected further down, means an owner did not answer in time.
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->text);

    for (const char *mode : { "silent", "targets" }) {
        SCOPED_TRACE(mode);
        own({ QString::fromLatin1(mode) });
        for (const ClipboardRead what : { ClipboardRead::text, ClipboardRead::everything }) {
            QElapsedTimer waited;
            waited.start();
            EXPECT_FALSE(x11::readClipboard(m_display, what, 900ms));
            // The lower bound leaves 50 ms for timer rounding under the 900 ms limit. The upper
            // one shows that the limit covers the whole read: two waits of 900 ms in a row would
            // take 1800 ms.
            EXPECT_GE(waited.elapsed(), 850);
            EXPECT_LT(waited.elapsed(), 1500);
        }
        // QProcess cannot be started again while it runs, so the next mode needs this owner fully
        // gone.
        m_owner.kill();
        m_owner.waitForFinished();
    }
}

TEST_F(X11SelectionTest, TextComesWholeAtOnceOrInChunks)
{
    // One code point outside the basic plane: four bytes in UTF-8 and two QChars, so a chunk may
    // end in the middle of it.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString big;
    // Each line adds 27 QChars (23 + 2 + 2) or 29 UTF-8 bytes, so the loop stops after 55556 lines
    // with about 1.6 MB to transfer.
    while (big.size() < 1500000)
        big += QStringLiteral("a line of the big text ") + smile + QStringLiteral("\r\n");
    for (const QString &text : { QStringLiteral("short \u00e9 text"), big }) {
        SCOPED_TRACE(text.size());
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(text.toUtf8());
        // The owner gets the file by name in another process, so bytes still in this process's
        // buffer would be missing for it.
        file.flush();
        own({ QStringLiteral("text"), file.fileName() });
        const std::optional<ClipboardContents> read = x11::readClipboard(m_display, ClipboardRead::everything, 5s);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text, text);
        EXPECT_TRUE(read->formats.isEmpty());
        EXPECT_TRUE(read->urls.isEmpty());
        m_owner.kill();
        m_owner.waitForFinished();
    }
}

} // namespace
} // namespace qv
