#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

namespace qv::acceptance {

// A fake mail app: the desktop's default handler for mailto: during the suite.
// Its Exec is a tiny script that appends the URL it was started with to the
// file QV_ACCEPTANCE_MAILTO_LOG names (one line per launch), so a test sees
// exactly what the app's compose step handed to the desktop.
//
// GLib reads the handler folders once per process: registerHandler() runs in
// main() before anything touches GLib; each test then makes a MailtoRecorder,
// which points the log at its own home.
class MailtoRecorder
{
public:
    static constexpr char kDesktopEntry[] = "quenvara-acceptance-mail.desktop";
    static constexpr char kLogVariable[] = "QV_ACCEPTANCE_MAILTO_LOG";

    // Writes the script, the desktop entry and the mimeapps.list default.
    static void registerHandler(const QString &dataHome, const QString &configHome);

    // Logs to `logPath` (set in the environment the handler inherits).
    explicit MailtoRecorder(QString logPath);
    ~MailtoRecorder();

    // The URLs the handler was started with, in order.
    QStringList openedUrls() const;
    // Pumps the event loop until `count` URLs were recorded or `timeout` passed.
    bool waitForUrls(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    QString m_logPath;
};

} // namespace qv::acceptance
