#include "ui/home/DesktopLauncher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>

namespace qv::ui {

namespace {

std::shared_ptr<DesktopLauncher> &installedLauncher()
{
    static std::shared_ptr<DesktopLauncher> launcher;
    return launcher;
}

} // namespace

bool DesktopLauncher::openFile(const QUrl &file)
{
    if (!file.isLocalFile())
        return false;
    // By the file's type (xdg-open or the portal), not the file manager for "file:".
    return QDesktopServices::openUrl(file);
}

bool DesktopLauncher::sendByEmail(const QString &body, const QUrl &attachment)
{
    // An argument list, never a shell: the text and the path reach xdg-email as they are.
    QStringList arguments;
    if (attachment.isValid()) {
        if (!attachment.isLocalFile())
            return false;
        arguments << QStringLiteral("--attach") << attachment.toLocalFile();
    } else {
        arguments << QStringLiteral("--body") << body;
    }
    return QProcess::startDetached(QStringLiteral("xdg-email"), arguments);
}

DesktopLauncher &desktopLauncher()
{
    static DesktopLauncher desktop;
    const std::shared_ptr<DesktopLauncher> &installed = installedLauncher();
    return installed ? *installed : desktop;
}

void setDesktopLauncher(std::shared_ptr<DesktopLauncher> launcher) { installedLauncher() = std::move(launcher); }

} // namespace qv::ui
