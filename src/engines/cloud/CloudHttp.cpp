#include "engines/cloud/CloudHttp.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <coroutine>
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

// Resumes the awaiting coroutine from the event loop of its thread. A reply
// signals the end of its transfer from inside its own (and its manager's)
// calls, a transfer timeout included; carrying on right there would let the
// caller destroy the manager, and the reply with it, under those calls.
struct NextEventLoopTurn
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        QTimer::singleShot(0, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept { }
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

CloudEndpoint endpointFromEnvironment(const char *variable, const QUrl &official, const QString &versionSegment)
{
    const QString value = qEnvironmentVariable(variable).trimmed();
    if (value.isEmpty())
        return CloudEndpoint { official };
    QUrl url(value, QUrl::StrictMode);
    if (!isAcceptableBaseURL(url)) {
        // The value itself stays out of the text: it may carry a password.
        CloudEndpoint refused { official };
        refused.refusal = QStringLiteral("%1 is not a base URL Quenvara accepts: use an https:// URL, or http:// on "
                                         "a loopback address (localhost, 127.0.0.1 or ::1), without a user name, "
                                         "password, query or fragment.")
                              .arg(QString::fromLatin1(variable));
        return refused;
    }
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    if (!versionSegment.isEmpty() && path.endsWith(versionSegment)) {
        path.chop(versionSegment.size());
        while (path.endsWith(u'/'))
            path.chop(1);
    }
    url.setPath(path, QUrl::StrictMode);
    CloudEndpoint endpoint { url };
    // Lets the whole-process tests see a transfer time out without waiting a
    // minute. Honoured only for a loopback host (a test's fake server) and
    // only to shorten the wait, so it can never cut a real request short.
    if (isLoopbackHost(url.host())) {
        bool valid = false;
        const int milliseconds = qEnvironmentVariableIntValue("QUENVARA_TEST_TRANSFER_TIMEOUT_MS", &valid);
        if (valid && milliseconds > 0 && milliseconds < kRequestTimeout.count())
            endpoint.timeout = std::chrono::milliseconds(milliseconds);
    }
    return endpoint;
}

BaseURLRefusedError::BaseURLRefusedError(QString description)
    : m_description(std::move(description))
{
}

QString BaseURLRefusedError::errorDescription() const { return m_description; }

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
    co_await NextEventLoopTurn {};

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
