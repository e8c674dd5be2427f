#include "engines/cloud/CloudHttp.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <qcoro/qcoronetworkreply.h>

namespace qv::cloud {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Errors below 200 are about the connection itself; above are protocol and
// status errors that still come with a complete reply.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

bool isAcceptableBaseURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QUrl baseURLFromEnvironment(const char *variable, const QUrl &official, bool dropVersionSuffix)
{
    const QString value = qEnvironmentVariable(variable).trimmed();
    if (value.isEmpty())
        return official;
    QUrl url(value, QUrl::StrictMode);
    if (!isAcceptableBaseURL(url))
        return official;
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    if (dropVersionSuffix && path.endsWith(QLatin1String("/v1")))
        path.chop(3);
    url.setPath(path, QUrl::StrictMode);
    return url;
}

QUrl joinURL(const QUrl &base, const QString &encodedPath)
{
    QString root = base.toString(QUrl::FullyEncoded);
    while (root.endsWith(u'/'))
        root.chop(1);
    return QUrl(root + encodedPath, QUrl::StrictMode);
}

TransportError::TransportError(QNetworkReply::NetworkError code, QString description)
    : m_code(code)
    , m_description(std::move(description))
{
}

QString TransportError::errorDescription() const { return m_description; }

std::optional<QString> HttpReply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(value);
    }
    return std::nullopt;
}

QCoro::Task<HttpReply> postJson(QNetworkAccessManager &network, QUrl url, HeaderList headers, QByteArray body,
    std::chrono::milliseconds timeout, CancellationToken cancel)
{
    cancel.throwIfCancelled();

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(int(timeout.count()));
    // Following a redirect would re-send the key headers to wherever it points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(network.post(request, body));
    QPointer<QNetworkReply> guard(reply.get());
    // Aborting from the event loop keeps the caller's cancel() from resuming
    // this coroutine in the middle of its own call.
    CancellationRegistration registration(cancel, [guard] {
        if (guard)
            QMetaObject::invokeMethod(guard.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    });

    co_await reply.get();

    if (cancel.isCancelled())
        throw CancellationError();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (!status.isValid() || isTransportFailure(error)) {
        // Our own abort is the user's cancel (handled above); an unasked
        // OperationCanceledError is the transfer timeout.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
        throw TransportError(error, reply->errorString());
    }

    HttpReply result;
    result.status = status.toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    co_return result;
}

} // namespace qv::cloud
