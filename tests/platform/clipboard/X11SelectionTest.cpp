// The X11 clipboard reader against a real X server (Xvfb) and an owner
// program that answers well, badly, endlessly or not at all.

#include "platform/clipboard/X11Selection.h"

#include "support/PrivateXServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <xcb/xcb.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using Read = QFuture<std::optional<ClipboardContents>>;

std::optional<ClipboardContents> answerOf(Read read)
{
    read.waitForFinished();
    if (read.isCanceled() || read.resultCount() == 0)
        return std::nullopt;
    return read.result();
}

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when absent.
qint64 statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Waits for `condition` up to `limit`; true once it holds.
template <typename Condition> bool waitUntil(Condition condition, std::chrono::milliseconds limit = 10s)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > limit.count())
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class X11SelectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed: the X11 clipboard reader needs an X server to read from";
        m_display = test::startPrivateXServer(m_server, xvfb).toLatin1();
        ASSERT_FALSE(m_display.isEmpty()) << "Xvfb gave no display";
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

    // Starts the owner program with `arguments` and waits until it holds the selection.
    void own(const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        m_owner.setProcessEnvironment(environment);
        m_owner.start(QStringLiteral(QV_CLIPBOARD_OWNER), arguments);
        QByteArray said;
        while (!said.contains("owner") && m_owner.waitForReadyRead(5000))
            said += m_owner.readAllStandardOutput();
        ASSERT_TRUE(said.contains("owner")) << m_owner.readAllStandardError().constData();
    }

    void disown()
    {
        m_owner.kill();
        m_owner.waitForFinished();
    }

    // True once the X server has let go of the dead owner's selection.
    bool selectionFree()
    {
        xcb_connection_t *connection = xcb_connect(m_display.constData(), nullptr);
        const auto closer = qScopeGuard([connection] { xcb_disconnect(connection); });
        if (xcb_connection_has_error(connection))
            return false;
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen("CLIPBOARD")), "CLIPBOARD"), nullptr);
        if (!atom)
            return false;
        xcb_get_selection_owner_reply_t *owner
            = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        const bool free = owner && owner->owner == XCB_WINDOW_NONE;
        std::free(owner);
        std::free(atom);
        return free;
    }

    void ownText(const QByteArray &text)
    {
        ASSERT_TRUE(m_text.open());
        m_text.write(text);
        m_text.flush();
        own({ QStringLiteral("text"), m_text.fileName() });
    }

    QByteArray m_display;
    QProcess m_server;
    QProcess m_owner;
    QTemporaryFile m_text;
};

TEST_F(X11SelectionTest, AnOwnerThatNeverHandsOverTheTextReadsAsUnansweredAtTheDeadline)
{
    x11::SelectionReader reader;
    // Without an owner there is nothing to wait for.
    const std::optional<ClipboardContents> none = answerOf(reader.read(m_display, ClipboardRead::everything, 900ms));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->text);
    EXPECT_EQ(reader.stats().lastEnd, x11::ReadEnd::answered);

    for (const char *mode : { "silent", "targets" }) {
        SCOPED_TRACE(mode);
        own({ QString::fromLatin1(mode) });
        for (const ClipboardRead what : { ClipboardRead::text, ClipboardRead::everything }) {
            EXPECT_FALSE(answerOf(reader.read(m_display, what, 900ms)));
            EXPECT_EQ(reader.stats().lastEnd, x11::ReadEnd::deadline);
        }
        disown();
    }
    EXPECT_EQ(reader.stats().connects, 1) << "one connection serves every read";
}

TEST_F(X11SelectionTest, TextComesWholeAtOnceOrInChunks)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString big;
    while (big.size() < 1500000)
        big += QStringLiteral("a line of the big text ") + smile + QStringLiteral("\r\n");
    for (const QString &text : { QStringLiteral("short \u00e9 text"), big }) {
        SCOPED_TRACE(text.size());
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(text.toUtf8());
        file.flush();
        own({ QStringLiteral("text"), file.fileName() });
        const std::optional<ClipboardContents> read = x11::readClipboard(m_display, ClipboardRead::everything, 5s);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text, text);
        EXPECT_FALSE(read->tooLarge);
        EXPECT_TRUE(read->formats.isEmpty());
        EXPECT_TRUE(read->urls.isEmpty());
        disown();
    }
}

// An owner that sends INCR chunks forever: small ones run into the deadline,
// large ones into the size cap, and an announced size over the cap is
// refused at once. The read ends, the memory it took stays bounded.
TEST_F(X11SelectionTest, AnEndlessTransferEndsAtTheDeadlineOrTheSizeCapWithBoundedMemory)
{
    const struct
    {
        QStringList owner;
        std::chrono::milliseconds limit;
        x11::ReadEnd end;
    } cases[] = {
        { { QStringLiteral("endless"), QStringLiteral("256") }, 900ms, x11::ReadEnd::deadline },
        { { QStringLiteral("endless"), QStringLiteral("1048576") }, 20s, x11::ReadEnd::tooLarge },
        { { QStringLiteral("endless"), QStringLiteral("1024"), QStringLiteral("100000000") }, 20s,
            x11::ReadEnd::tooLarge },
    };
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer holds up to 256 MB of freed blocks back, on top of its own shadow.
    const qint64 kPeakKiB = (200 + 256 + 64) * 1024;
#else
    const qint64 kPeakKiB = 200 * 1024;
#endif
    // The peak from here on (Linux resets it on "5").
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
    clearRefs.close();

    x11::SelectionReader reader;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.owner.join(u' ').toStdString());
        own(c.owner);
        for (const ClipboardRead what : { ClipboardRead::text, ClipboardRead::everything }) {
            QElapsedTimer took;
            took.start();
            const std::optional<ClipboardContents> read = answerOf(reader.read(m_display, what, c.limit));
            EXPECT_LT(took.elapsed(), (c.limit + 200ms).count());
            EXPECT_EQ(reader.stats().lastEnd, c.end);
            if (c.end == x11::ReadEnd::tooLarge) {
                ASSERT_TRUE(read);
                EXPECT_TRUE(read->tooLarge);
                EXPECT_FALSE(read->text);
            } else {
                EXPECT_FALSE(read);
            }
            const qint64 peak = statusKiB(peakReset ? "VmHWM" : "VmRSS");
            ASSERT_GT(peak, 0);
            EXPECT_LT(peak, kPeakKiB) << "kB of memory at the peak";
        }
        disown();
    }
}

// libXau keeps the .Xauthority path in a static buffer that a connect frees
// when $HOME changes length: connects on several threads at once free it
// twice. Many askers at once, displays named two ways (so the worker
// connects again and again) and $HOME changing all along.
TEST_F(X11SelectionTest, ManyReadsAtOnceWhileHomeChangesAllComeThroughOneWorker)
{
    ownText("held by the owner");
    const QByteArray home = qgetenv("HOME");
    std::atomic<bool> reading = true;
    std::thread homes([&] {
        for (int i = 0; reading; ++i)
            qputenv("HOME", i % 2 ? QByteArray("/tmp/h") : QByteArray("/tmp/a-much-longer-home-than-the-other"));
    });

    x11::SelectionReader reader;
    constexpr int kThreads = 8;
    constexpr int kReadsEach = 12;
    std::atomic<int> answered = 0;
    std::vector<std::thread> askers;
    for (int t = 0; t < kThreads; ++t) {
        askers.emplace_back([&, t] {
            for (int i = 0; i < kReadsEach; ++i) {
                const QByteArray display = (t + i) % 2 ? m_display : m_display + ".0";
                const std::optional<ClipboardContents> read = answerOf(reader.read(display, ClipboardRead::text, 10s));
                if (read && read->text == QStringLiteral("held by the owner"))
                    ++answered;
            }
        });
    }
    for (std::thread &asker : askers)
        asker.join();
    reading = false;
    homes.join();
    qputenv("HOME", home);

    EXPECT_EQ(answered, kThreads * kReadsEach);
    EXPECT_GT(reader.stats().connects, 1) << "the display's other name connects again";
}

// Askers that come while a read is under way wait for it, then share one
// read; those that gave up are dropped, before their read or during it.
TEST_F(X11SelectionTest, AskersDuringAReadShareTheNextOneAndThoseWhoGaveUpAreDropped)
{
    own({ QStringLiteral("silent") });
    x11::SelectionReader reader;
    Read first = reader.read(m_display, ClipboardRead::text, 60s);
    ASSERT_TRUE(waitUntil([&] { return reader.stats().reads == 1; }));

    QList<Read> later;
    for (int i = 0; i < 10; ++i)
        later.append(reader.read(m_display, i % 2 ? ClipboardRead::text : ClipboardRead::everything, 60s));
    later[0].cancel();
    later[1].cancel();
    // With no owner left, the next read answers at once.
    disown();
    ASSERT_TRUE(waitUntil([&] { return selectionFree(); }));
    first.cancel();

    for (int i = 2; i < later.size(); ++i) {
        SCOPED_TRACE(i);
        const std::optional<ClipboardContents> read = answerOf(later[i]);
        ASSERT_TRUE(read) << "answered empty, not unanswered";
        EXPECT_FALSE(read->text);
    }
    const x11::SelectionReader::Stats stats = reader.stats();
    EXPECT_EQ(stats.reads, 2);
    EXPECT_EQ(stats.dropped, 3);
    EXPECT_EQ(stats.ends.at(x11::ReadEnd::dropped), 1) << "the silent owner's read ended when nobody waited";
    EXPECT_EQ(stats.lastEnd, x11::ReadEnd::answered);
}

} // namespace
} // namespace qv
