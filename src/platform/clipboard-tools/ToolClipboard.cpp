#include "platform/clipboard-tools/ToolClipboard.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

namespace qv {

namespace {

// What writeText stores; the programs offer the usual text aliases with it.
const QString kTextMime = QStringLiteral("text/plain;charset=utf-8");

// Only absolute PATH entries: a relative one would run whatever the working
// folder holds under that name.
QString findProgram(const QString &name, const QProcessEnvironment &environment)
{
    QStringList folders;
    for (const QString &folder : environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    }
    if (folders.isEmpty())
        return {};
    return QStandardPaths::findExecutable(name, folders);
}

std::optional<ClipboardTools> toolsOf(ClipboardToolFamily family, QString copyProgram, QString pasteProgram)
{
    if (copyProgram.isEmpty() && pasteProgram.isEmpty())
        return std::nullopt;
    return ClipboardTools { family, std::move(copyProgram), std::move(pasteProgram) };
}

// Runs `command` to its end within `timeout`. A copy gives `input` on stdin
// and discards the output: the programs fork a server that outlives us and
// must not hold our pipes. A paste reads nothing and gives back its output.
// Nothing when it can't start, fails or takes too long (it is killed then).
std::optional<QByteArray> runToEnd(const ClipboardCommand &command, const QProcessEnvironment &environment,
    std::chrono::milliseconds timeout, const std::optional<QByteArray> &input)
{
    const QDeadlineTimer deadline(timeout);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    if (input)
        process.setStandardOutputFile(QProcess::nullDevice());
    else
        process.setStandardInputFile(QProcess::nullDevice());
    process.start(command.program, command.arguments, input ? QIODevice::WriteOnly : QIODevice::ReadOnly);
    if (!process.waitForStarted(int(deadline.remainingTime())))
        return std::nullopt;
    if (input) {
        process.write(*input);
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(int(deadline.remainingTime()))) {
        process.kill();
        process.waitForFinished(-1);
        return std::nullopt;
    }
    // An empty clipboard is a failed run for every one of these programs.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return input ? QByteArray() : process.readAllStandardOutput();
}

} // namespace

std::optional<ClipboardCommand> ClipboardTools::copyCommand(const QString &mimeType) const
{
    if (copyProgram.isEmpty())
        return std::nullopt;
    const bool isText = mimeType == kTextMime;
    switch (family) {
    case ClipboardToolFamily::wlClipboard:
        return ClipboardCommand { copyProgram, { QStringLiteral("--type"), mimeType } };
    case ClipboardToolFamily::xclip:
        // Without a target xclip offers text under all the usual X11 names.
        if (isText)
            return ClipboardCommand { copyProgram,
                { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-in") } };
        return ClipboardCommand { copyProgram,
            { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-target"), mimeType,
                QStringLiteral("-in") } };
    case ClipboardToolFamily::xsel:
        if (!isText)
            return std::nullopt;
        return ClipboardCommand { copyProgram, { QStringLiteral("--clipboard"), QStringLiteral("--input") } };
    }
    return std::nullopt;
}

std::optional<ClipboardCommand> ClipboardTools::pasteTextCommand() const
{
    if (pasteProgram.isEmpty())
        return std::nullopt;
    switch (family) {
    case ClipboardToolFamily::wlClipboard:
        // "text" lets wl-paste pick whichever text type the owner offers.
        return ClipboardCommand { pasteProgram,
            { QStringLiteral("--no-newline"), QStringLiteral("--type"), QStringLiteral("text") } };
    case ClipboardToolFamily::xclip:
        return ClipboardCommand { pasteProgram,
            { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-out") } };
    case ClipboardToolFamily::xsel:
        return ClipboardCommand { pasteProgram, { QStringLiteral("--clipboard"), QStringLiteral("--output") } };
    }
    return std::nullopt;
}

std::optional<ClipboardTools> ClipboardTools::find(const QProcessEnvironment &environment)
{
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        if (auto tools = toolsOf(ClipboardToolFamily::wlClipboard, findProgram(QStringLiteral("wl-copy"), environment),
                findProgram(QStringLiteral("wl-paste"), environment)))
            return tools;
    }
    // Also the fallback of a Wayland session without wl-clipboard: XWayland sets DISPLAY.
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty()) {
        const QString xclip = findProgram(QStringLiteral("xclip"), environment);
        if (!xclip.isEmpty())
            return ClipboardTools { ClipboardToolFamily::xclip, xclip, xclip };
        const QString xsel = findProgram(QStringLiteral("xsel"), environment);
        if (!xsel.isEmpty())
            return ClipboardTools { ClipboardToolFamily::xsel, xsel, xsel };
    }
    return std::nullopt;
}

ToolClipboard::ToolClipboard(std::optional<ClipboardTools> tools, QProcessEnvironment environment, Timeouts timeouts)
    : m_tools(std::move(tools))
    , m_environment(std::move(environment))
    , m_timeouts(timeouts)
{
}

ToolClipboard ToolClipboard::forThisSession()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return ToolClipboard(ClipboardTools::find(environment), environment, Timeouts {});
}

std::optional<QString> ToolClipboard::text() const
{
    const std::optional<ClipboardCommand> command = m_tools ? m_tools->pasteTextCommand() : std::nullopt;
    if (!command)
        return std::nullopt;
    // The timeout keeps a selection owner that never answers from holding up the run.
    const std::optional<QByteArray> output = runToEnd(*command, m_environment, m_timeouts.paste, std::nullopt);
    if (!output)
        return std::nullopt;
    return QString::fromUtf8(*output);
}

std::optional<QByteArray> ToolClipboard::data(const QString &) const { return std::nullopt; }

std::optional<QImage> ToolClipboard::image() const { return std::nullopt; }

QList<QUrl> ToolClipboard::urls() const { return {}; }

void ToolClipboard::clear() { }

bool ToolClipboard::writeText(const QString &text) { return copy(kTextMime, text.toUtf8()); }

bool ToolClipboard::writeImage(const QImage &image)
{
    if (image.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    return copy(QStringLiteral("image/png"), png);
}

bool ToolClipboard::writeData(const QString &mimeType, const QByteArray &bytes) { return copy(mimeType, bytes); }

bool ToolClipboard::copy(const QString &mimeType, const QByteArray &bytes) const
{
    const std::optional<ClipboardCommand> command = m_tools ? m_tools->copyCommand(mimeType) : std::nullopt;
    return command && runToEnd(*command, m_environment, m_timeouts.copy, bytes).has_value();
}

} // namespace qv
