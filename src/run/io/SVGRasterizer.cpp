/*
 * Turns SVG bytes into PNG bytes by running a separate program for each drawing, with the SVG on
 * its standard input and the PNG on its standard output. render() checks the input, copies the
 * settings, starts the child, waits within a time budget and maps the way the child ended to an
 * SVGRasterizerError. rasterize() does the same in the background. The program path and the limits
 * are shared by the whole process under one mutex, so a change affects later drawings and not one
 * already running.
 */
#include "run/io/SVGRasterizer.h"

#include "platform/BackgroundWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <sys/resource.h>

namespace qv {

QString SVGRasterizerError::errorDescription() const
{
    switch (m_case) {
    case SVGRasterizerErrorCase::renderFailed:
        return QStringLiteral("Failed to render SVG: ") + m_message;
    case SVGRasterizerErrorCase::invalidSVGData:
        return QStringLiteral("The SVG data is invalid.");
    case SVGRasterizerErrorCase::encodingFailed:
        return QStringLiteral("Failed to encode SVG preview as PNG.");
    }
    return {};
}

namespace SVGRasterizer {

namespace {

// Beyond this a single drawing would need gigabytes of pixels.
constexpr double kMaxSide = 16384;

const QString kProgramName = QStringLiteral("quenvara-svg-render");

// The renderer's exit statuses (see src/svg-render/main.cpp).
constexpr int kEncodingFailedStatus = 3;

struct Settings
{
    QMutex mutex;
    QString program;
    Limits limits;
};

Settings &settings()
{
    static Settings instance;
    return instance;
}

// The child's first message line, for the error's detail; never shown to the user.
QString firstLine(const QByteArray &bytes)
{
    // Only the first 512 bytes are decoded, however much the child wrote; trimming first keeps a
    // leading blank line from becoming the result.
    const QString text = QString::fromUtf8(bytes.left(512)).trimmed();
    return text.section(QLatin1Char('\n'), 0, 0);
}

} // namespace

void setRendererProgram(const QString &path)
{
    QMutexLocker lock(&settings().mutex);
    settings().program = path;
}

QString rendererProgram()
{
    {
        QMutexLocker lock(&settings().mutex);
        if (!settings().program.isEmpty())
            return settings().program;
    }
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + kProgramName;
}

void setLimits(Limits limits)
{
    QMutexLocker lock(&settings().mutex);
    settings().limits = limits;
}

Limits limits()
{
    QMutexLocker lock(&settings().mutex);
    return settings().limits;
}

QByteArray render(const QByteArray &svg, QSizeF size)
{
    if (svg.isEmpty())
        throw SVGRasterizerError::invalidSVGData();
    const double width = std::round(size.width());
    const double height = std::round(size.height());
    // Written as a negated "in range" test so that NaN, for which every comparison is false, is
    // refused too. Rounding comes first: a side of 0.4 becomes 0 and fails, 0.5 becomes 1 and
    // passes.
    if (!(width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide))
        throw SVGRasterizerError::renderFailed(QStringLiteral("Invalid output size."));

    // Local copies, so the mutex is not held while the child runs.
    const QString program = rendererProgram();
    const Limits limit = limits();
    const rlim_t memory = rlim_t(std::max<qint64>(limit.memoryBytes, 1));
    // Processor limits count whole seconds, so the time is rounded up: 1500 ms gives 2499 / 1000 =
    // 2, and 0 ms is raised to 1.
    const rlim_t seconds = rlim_t(std::max<qint64>((limit.time.count() + 999) / 1000, 1));

    // Our own program with fixed arguments; no shell. The limits are set in the
    // child between fork and exec, so they bind the renderer only.
    QProcess process;
    process.setProgram(program);
    process.setArguments({ QString::number(int(width)), QString::number(int(height)) });
    // Captures plain numbers only: code between fork and exec must not allocate or take a lock
    // that another thread may have held at the fork.
    process.setChildProcessModifier([memory, seconds] {
        const rlimit addressSpace { memory, memory };
        // The soft limit raises SIGXCPU; the hard one, a second later, kills a child that survives
        // that signal.
        const rlimit processorTime { seconds, seconds + 1 };
        const rlimit noCoreFile { 0, 0 };
        ::setrlimit(RLIMIT_AS, &addressSpace);
        ::setrlimit(RLIMIT_CPU, &processorTime);
        ::setrlimit(RLIMIT_CORE, &noCoreFile);
    });
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted())
        throw SVGRasterizerError::renderFailed(
            kProgramName + QStringLiteral(" could not be started: ") + process.errorString());
    process.write(svg);
    // The child sees the end of its input only once this channel closes, after the pending bytes
    // are written.
    process.closeWriteChannel();

    QElapsedTimer clock;
    clock.start();
    const qint64 budget = qint64(limit.time.count());
    // The waits also move data through the pipes, as no event loop runs here. Each lasts at most
    // 100 ms, then the remaining budget is worked out again.
    while (process.state() != QProcess::NotRunning) {
        const qint64 left = budget - clock.elapsed();
        if (left <= 0) {
            process.kill();
            // Waits until the killed child is really gone before the error leaves this function.
            process.waitForFinished(-1);
            throw SVGRasterizerError::renderFailed(QStringLiteral("The drawing took too long."));
        }
        process.waitForFinished(int(std::min<qint64>(left, 100)));
    }

    const QByteArray png = process.readAllStandardOutput();
    // Checked before the exit code, which means nothing after a crash or a kill.
    if (process.exitStatus() != QProcess::NormalExit)
        throw SVGRasterizerError::renderFailed(QStringLiteral("The renderer stopped (over its memory or time limit)."));
    if (process.exitCode() == kEncodingFailedStatus)
        throw SVGRasterizerError::encodingFailed();
    if (process.exitCode() != 0)
        throw SVGRasterizerError::renderFailed(firstLine(process.readAllStandardError()));
    // Exit status 0 alone is not enough: the output must also start with the PNG signature, so
    // empty output ends here.
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        throw SVGRasterizerError::encodingFailed();
    return png;
}

QCoro::Task<QByteArray> rasterize(QByteArray svg, QSizeF size)
{
    return runInBackground([svg = std::move(svg), size] { return render(svg, size); });
}

} // namespace SVGRasterizer

} // namespace qv
