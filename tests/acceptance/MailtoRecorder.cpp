/*
 * Installs a shell script as the desktop's mailto: handler and reads back the URLs it was started
 * with. The handler runs as a separate process, so the log file is the only way back: the
 * constructor names it in the environment, the script appends to it, and openedUrls() rereads it
 * on each call.
 */
#include "acceptance/MailtoRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace qv::acceptance {

namespace {

void writeFile(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    file.close();
    file.setPermissions(permissions);
}

} // namespace

void MailtoRecorder::registerHandler(const QString &dataHome, const QString &configHome)
{
    // Passing the URL through printf's %s keeps its percent escapes, such as %20, from being read
    // as formats. Without a log variable the script writes nothing and still exits with 0.
    const QString script = QDir(dataHome).filePath(QStringLiteral("quenvara-acceptance/mailto-recorder.sh"));
    // The URL arrives as one argument and is written as data, never run.
    writeFile(script,
        QByteArrayLiteral("#!/bin/sh\n[ -n \"$") + kLogVariable + "\" ] && printf '%s\\n' \"$1\" >> \"$" + kLogVariable
            + "\"\nexit 0\n",
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeFile(QDir(dataHome).filePath(QStringLiteral("applications/") + QLatin1String(kDesktopEntry)),
        QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Acceptance Mail\nNoDisplay=true\n"
                          "MimeType=x-scheme-handler/mailto;\nExec=")
            + QFile::encodeName(script) + " %u\n",
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray defaults
        = QByteArrayLiteral("[Default Applications]\nx-scheme-handler/mailto=") + kDesktopEntry + "\n";
    writeFile(QDir(configHome).filePath(QStringLiteral("mimeapps.list")), defaults,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeFile(QDir(dataHome).filePath(QStringLiteral("applications/mimeapps.list")), defaults,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

MailtoRecorder::MailtoRecorder(QString logPath)
    : m_logPath(std::move(logPath))
{
    // The variable belongs to the whole process, so only one recorder should live at a time: a
    // second one redirects the log, and destroying either unsets it.
    qputenv(kLogVariable, QFile::encodeName(m_logPath));
}

MailtoRecorder::~MailtoRecorder() { qunsetenv(kLogVariable); }

QStringList MailtoRecorder::openedUrls() const
{
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList urls = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The log ends in a newline, so "a\nb\n" splits into "a", "b" and an empty string, which is
    // dropped here. Repeated URLs stay.
    urls.removeAll(QString());
    return urls;
}

bool MailtoRecorder::waitForUrls(int count, std::chrono::milliseconds timeout) const
{
    QElapsedTimer timer;
    timer.start();
    while (openedUrls().size() < count) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() returns at once when nothing is pending, so this pause keeps the loop
        // from spinning and rereading the file constantly.
        QThread::msleep(10);
    }
    return true;
}

} // namespace qv::acceptance
