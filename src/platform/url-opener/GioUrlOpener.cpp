#include "platform/url-opener/UrlOpener.h"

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

} // namespace qv
