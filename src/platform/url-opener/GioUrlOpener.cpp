#include "platform/url-opener/UrlOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <gio/gio.h>

namespace qv {

bool GioUrlOpener::hasHandler(const QString &scheme)
{
    GAppInfo *info = g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData());
    if (!info)
        return false;
    g_object_unref(info);
    return true;
}

bool GioUrlOpener::open(const QUrl &url)
{
    GAppInfo *info = g_app_info_get_default_for_uri_scheme(url.scheme().toUtf8().constData());
    if (!info)
        return false;
    const QByteArray uri = url.toEncoded(QUrl::FullyEncoded);
    GList *uris = g_list_append(nullptr, const_cast<char *>(uri.constData()));
    GError *error = nullptr;
    const gboolean launched = g_app_info_launch_uris(info, uris, nullptr, &error);
    g_list_free(uris);
    if (error)
        g_error_free(error);
    g_object_unref(info);
    return launched;
}

bool GioUrlOpener::openFile(const QUrl &file)
{
    if (!file.isLocalFile())
        return false;
    // By the file's type (xdg-open or the portal), not the file manager for "file:".
    return QDesktopServices::openUrl(file);
}

bool GioUrlOpener::openWebPage(const QUrl &page) { return QDesktopServices::openUrl(page); }

bool GioUrlOpener::startMail(const QString &body, const QUrl &attachment)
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

} // namespace qv
