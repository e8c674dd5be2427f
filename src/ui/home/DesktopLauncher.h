#pragma once

#include <QString>
#include <QUrl>
#include <memory>

namespace qv::ui {

// Hands files and mail drafts to the desktop. Tests install a recording
// launcher so nothing is started.
class DesktopLauncher
{
public:
    virtual ~DesktopLauncher() = default;
    // Opens a file in the desktop's default app; false when nothing took it.
    virtual bool openFile(const QUrl &file);
    // Starts the mail composer with a body text or an attached file (xdg-email);
    // false when it could not be started.
    virtual bool sendByEmail(const QString &body, const QUrl &attachment);
};

// The launcher the screens use; the desktop's unless one was installed.
DesktopLauncher &desktopLauncher();
// Replaces the launcher (nullptr restores the desktop's).
void setDesktopLauncher(std::shared_ptr<DesktopLauncher> launcher);

} // namespace qv::ui
