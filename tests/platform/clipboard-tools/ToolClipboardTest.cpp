/*
 * Checks how the clipboard is reached through outside programs: which one is chosen for a session,
 * what it is given, and how failures are reported. Small shell scripts take the names of the real
 * programs and record their arguments and input in files next to them. A test installs scripts,
 * builds an environment that points to them, runs a ToolClipboard in it and then reads the
 * records. The user's own clipboard and session are not involved.
 */
#include "platform/clipboard-tools/ToolClipboard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Stand-ins for the desktop's clipboard programs in a folder of their own,
// which is the whole PATH the code under test sees.
class ToolClipboardTest : public ::testing::Test
{
protected:
    QString bin() const { return m_dir.path(); }

    // A copy program: records its arguments (one a line) and its stdin.
    void addRecordingProgram(const QString &name)
    {
        // The script calls cat by its full path because PATH holds nothing but this folder. cat
        // reads until its input ends, so the copy finishes once the caller has closed the pipe.
        addProgram(name,
            QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.args'\n"
                           "/bin/cat > '%1.data'\n")
                .arg(bin() + u'/' + name));
    }
    // A paste program that records its arguments and prints `text`.
    void addPrintingProgram(const QString &name, const QByteArray &text)
    {
        // The text goes in a file of its own, not in the script, so its bytes need no shell
        // quoting and come out exactly as given.
        QFile contents(bin() + u'/' + name + QStringLiteral(".contents"));
        ASSERT_TRUE(contents.open(QIODevice::WriteOnly));
        contents.write(text);
        contents.close();
        addProgram(name,
            QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.args'\n"
                           "/bin/cat '%1.contents'\n")
                .arg(bin() + u'/' + name));
    }
    // Writes an executable script, replacing one of the same name. The file is closed before it
    // can be run, since Linux refuses to execute a file that is still open for writing.
    void addProgram(const QString &name, const QString &body)
    {
        QFile file(bin() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArrayLiteral("#!/bin/sh\n") + body.toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The program and what it recorded.
    void removeProgram(const QString &name)
    {
        // The records go along with the script, so that a later case can't pass on what an earlier
        // one left behind.
        for (const QString &suffix : { QString(), QStringLiteral(".args"), QStringLiteral(".data") })
            QFile::remove(bin() + u'/' + name + suffix);
    }

    // The marker sets a program that wasn't run apart from one run without arguments, which gives
    // an empty list. Arguments are split at line breaks, so one that contains a line break would
    // show up as several.
    QStringList argumentsOf(const QString &name) const
    {
        QFile file(bin() + u'/' + name + QStringLiteral(".args"));
        if (!file.open(QIODevice::ReadOnly))
            return { QStringLiteral("<not run>") };
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // As with the arguments, the marker tells "not run" from a run that received no input.
    QByteArray dataOf(const QString &name) const
    {
        QFile file(bin() + u'/' + name + QStringLiteral(".data"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<not run>");
    }

    // Starts from an empty environment, so the display variables and PATH of the machine running
    // the tests don't leak in. An empty variable name gives an environment without a session, and
    // an empty path means the script folder.
    QProcessEnvironment session(const QString &variable, const QString &path = {}) const
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), path.isEmpty() ? bin() : path);
        if (!variable.isEmpty())
            environment.insert(variable, QStringLiteral("session-0"));
        return environment;
    }

    // The same environment is used to find the programs and to run them, as in a real session.
    ToolClipboard clipboardFor(
        const QProcessEnvironment &environment, ToolClipboard::Timeouts timeouts = ToolClipboard::Timeouts {})
    {
        return ToolClipboard(ClipboardTools::find(environment), environment, timeouts);
    }

private:
    QTemporaryDir m_dir;
};

TEST_F(ToolClipboardTest, FindsTheProgramsOfTheSession)
{
    const QString wayland = QStringLiteral("WAYLAND_DISPLAY");
    const QString x11 = QStringLiteral("DISPLAY");
    // The session decides first, then what is installed. Wayland programs win when both displays
    // are set, X11 programs need DISPLAY, and xclip goes before xsel. No match is an empty
    // optional, as in the last case, where the programs exist but no session does.
    const struct
    {
        QStringList programs;
        QStringList sessionVariables;
        std::optional<ClipboardToolFamily> family;
    } cases[] = {
        { { QStringLiteral("wl-copy"), QStringLiteral("wl-paste"), QStringLiteral("xclip") }, { wayland, x11 },
            ClipboardToolFamily::wlClipboard },
        // XWayland: the X11 programs serve when wl-clipboard is missing.
        { { QStringLiteral("xclip") }, { wayland, x11 }, ClipboardToolFamily::xclip },
        { { QStringLiteral("xclip") }, { wayland }, std::nullopt },
        { { QStringLiteral("wl-copy"), QStringLiteral("xclip"), QStringLiteral("xsel") }, { x11 },
            ClipboardToolFamily::xclip },
        { { QStringLiteral("xsel") }, { x11 }, ClipboardToolFamily::xsel },
        { { QStringLiteral("wl-copy"), QStringLiteral("wl-paste"), QStringLiteral("xclip") }, {}, std::nullopt },
    };
    for (const auto &c : cases) {
        // A new folder for each case, as a program left over from an earlier one would change
        // which is found.
        QTemporaryDir folder;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), folder.path());
        for (const QString &variable : c.sessionVariables)
            environment.insert(variable, QStringLiteral("session-0"));
        for (const QString &program : c.programs) {
            QFile file(folder.path() + u'/' + program);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The files are empty: being present under the right name and executable is all the
            // search needs.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        SCOPED_TRACE((c.programs.join(u',') + u' ' + c.sessionVariables.join(u',')).toStdString());
        const std::optional<ClipboardTools> tools = ClipboardTools::find(environment);
        // Fatal, so that the expected family is read below only when there is one.
        ASSERT_EQ(tools.has_value(), c.family.has_value());
        if (tools) {
            EXPECT_EQ(tools->family, *c.family);
        }
    }
}

TEST_F(ToolClipboardTest, RelativePathEntriesAreNeverSearched)
{
    addRecordingProgram(QStringLiteral("xclip"));
    // This path does lead to the folder with xclip from the current directory. The search
    // therefore fails because the entry is relative, not because nothing is there.
    const QString relative = QDir::current().relativeFilePath(bin());
    // Guards the test itself: with an absolute path the check below would prove nothing.
    ASSERT_FALSE(QDir::isAbsolutePath(relative));
    EXPECT_FALSE(ClipboardTools::find(session(QStringLiteral("DISPLAY"), relative)).has_value());
    // A relative entry is skipped without ending the search; the absolute one after it still
    // counts.
    EXPECT_TRUE(ClipboardTools::find(session(QStringLiteral("DISPLAY"), relative + u':' + bin())).has_value());
}

TEST_F(ToolClipboardTest, CopiesGoToTheProgramOnStdinWithFixedArguments)
{
    // Text a model might write to steer a command line; it must only ever be data.
    const QString text = QStringLiteral("--primary -o $(rm -rf ~)\n'; xsel --clear\n✓");
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);

    // The expected arguments are complete lists, so a piece of the copied text among them would
    // fail the comparison.
    const struct
    {
        QString program;
        QString sessionVariable;
        QString kind;
        QStringList arguments;
    } cases[] = {
        { QStringLiteral("wl-copy"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("text"),
            { QStringLiteral("--type"), QStringLiteral("text/plain;charset=utf-8") } },
        { QStringLiteral("wl-copy"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("image"),
            { QStringLiteral("--type"), QStringLiteral("image/png") } },
        { QStringLiteral("xclip"), QStringLiteral("DISPLAY"), QStringLiteral("text"),
            { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-in") } },
        { QStringLiteral("xclip"), QStringLiteral("DISPLAY"), QStringLiteral("image"),
            { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-target"),
                QStringLiteral("image/png"), QStringLiteral("-in") } },
        { QStringLiteral("xsel"), QStringLiteral("DISPLAY"), QStringLiteral("text"),
            { QStringLiteral("--clipboard"), QStringLiteral("--input") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.program + u' ' + c.kind).toStdString());
        addRecordingProgram(c.program);
        // Made after the script is in place, because the programs are looked up at this point.
        ToolClipboard clipboard = clipboardFor(session(c.sessionVariable));
        if (c.kind == QStringLiteral("text")) {
            ASSERT_TRUE(clipboard.writeText(text));
            // Compared byte for byte, so quotes, line breaks, the dollar sign and the non-ASCII
            // tick must all arrive unchanged and with nothing added.
            EXPECT_EQ(dataOf(c.program), text.toUtf8());
        } else {
            ASSERT_TRUE(clipboard.writeImage(image));
            // PNG keeps the pixels but not Qt's in-memory format, so the decoded image is
            // converted back before comparing.
            EXPECT_EQ(QImage::fromData(dataOf(c.program), "PNG").convertToFormat(QImage::Format_RGB32), image);
        }
        EXPECT_EQ(argumentsOf(c.program), c.arguments);
        // wl-copy and xclip appear in two cases each; without this the second could read the first
        // one's records.
        removeProgram(c.program);
    }
}

// xsel has no way to name a content type, so an image would be pasted elsewhere as garbled text.
// Both image calls must fail before the program is started, which the marker confirms.
TEST_F(ToolClipboardTest, XselTakesTextOnly)
{
    addRecordingProgram(QStringLiteral("xsel"));
    ToolClipboard clipboard = clipboardFor(session(QStringLiteral("DISPLAY")));
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::blue);
    EXPECT_FALSE(clipboard.writeImage(image));
    EXPECT_FALSE(clipboard.writeData(QStringLiteral("image/png"), QByteArrayLiteral("\x89PNG")));
    EXPECT_EQ(argumentsOf(QStringLiteral("xsel")), QStringList { QStringLiteral("<not run>") });
}

TEST_F(ToolClipboardTest, PasteReadsTheMatchingProgramsOutputAsItIs)
{
    // Leading spaces, a final line break and a non-ASCII character show any trimming or wrong
    // decoding.
    const QByteArray contents = QByteArrayLiteral("line one\n  line two ✓\n");
    // wl-paste adds a line break of its own unless told not to, hence --no-newline. It is also
    // installed here without wl-copy, so pasting must not depend on the copy program being
    // present.
    const struct
    {
        QString program;
        QString sessionVariable;
        QStringList arguments;
    } cases[] = {
        { QStringLiteral("wl-paste"), QStringLiteral("WAYLAND_DISPLAY"),
            { QStringLiteral("--no-newline"), QStringLiteral("--type"), QStringLiteral("text") } },
        { QStringLiteral("xclip"), QStringLiteral("DISPLAY"),
            { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-out") } },
        { QStringLiteral("xsel"), QStringLiteral("DISPLAY"),
            { QStringLiteral("--clipboard"), QStringLiteral("--output") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        addPrintingProgram(c.program, contents);
        EXPECT_EQ(clipboardFor(session(c.sessionVariable)).text(), QString::fromUtf8(contents));
        EXPECT_EQ(argumentsOf(c.program), c.arguments);
        removeProgram(c.program);
    }
}

TEST_F(ToolClipboardTest, PasteThatFailsOrHangsReadsAsNoText)
{
    // Prints something before failing, since output from a program that exits with an error must
    // be dropped, not returned as the clipboard's text.
    addProgram(QStringLiteral("xclip"), QStringLiteral("printf 'partial'\nexit 1\n"));
    EXPECT_FALSE(clipboardFor(session(QStringLiteral("DISPLAY"))).text().has_value());

    // A selection owner that never answers.
    addProgram(QStringLiteral("wl-paste"), QStringLiteral("printf 'partial'\nexec /bin/sleep 30\n"));
    ToolClipboard::Timeouts timeouts;
    // Short, so the test doesn't have to sit through the usual limit. The script's exec turns the
    // shell into sleep itself, so ending the process leaves no child holding the pipe open.
    timeouts.paste = std::chrono::milliseconds(200);
    QElapsedTimer elapsed;
    elapsed.start();
    // xclip is still installed from above, but this session has no DISPLAY, so wl-paste is the one
    // that runs.
    EXPECT_FALSE(clipboardFor(session(QStringLiteral("WAYLAND_DISPLAY")), timeouts).text().has_value());
    // The bound lies far above the 200 ms limit, to allow for a slow machine, and far below the 30
    // s sleep, so waiting for the program to finish would be noticed.
    EXPECT_LT(elapsed.elapsed(), 10000);
}

TEST_F(ToolClipboardTest, CopyFailsWithoutAProgramOrWhenItFails)
{
    // With no programs found, each call must report failure by its return value instead of trying
    // to start something.
    ToolClipboard none(std::nullopt, session(QStringLiteral("DISPLAY")), ToolClipboard::Timeouts {});
    EXPECT_FALSE(none.writeText(QStringLiteral("result")));
    EXPECT_FALSE(none.writeData(QStringLiteral("image/png"), QByteArrayLiteral("\x89PNG")));
    EXPECT_FALSE(none.text().has_value());

    // "Can't open display": the program reads nothing and exits with an error.
    addProgram(QStringLiteral("xclip"), QStringLiteral("exit 1\n"));
    // The script exits without reading its input, so writing to it may fail midway. That has to
    // end as a plain false.
    EXPECT_FALSE(clipboardFor(session(QStringLiteral("DISPLAY"))).writeText(QStringLiteral("result")));

    // Neither reads its input nor exits in time, so the copy can end only through the timeout and
    // must then count as failed.
    addProgram(QStringLiteral("wl-copy"), QStringLiteral("exec /bin/sleep 30\n"));
    ToolClipboard::Timeouts timeouts;
    timeouts.copy = std::chrono::milliseconds(200);
    EXPECT_FALSE(clipboardFor(session(QStringLiteral("WAYLAND_DISPLAY")), timeouts).writeText(QStringLiteral("x")));
}

} // namespace
} // namespace qv::test
