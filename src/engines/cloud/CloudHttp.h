#pragma once

#include "model/Cancellation.h"
#include "model/Error.h"
#include "platform/BackgroundWork.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace qv::cloud {

inline constexpr std::chrono::milliseconds kRequestTimeout { 60000 };

// Where a client sends its requests and how long it waits for a reply.
struct CloudEndpoint
{
    // Scheme, host, port and an optional path prefix; the client's fixed path is appended.
    QUrl baseURL;
    // Whole-transfer inactivity limit.
    std::chrono::milliseconds timeout = kRequestTimeout;
    // Set when the environment named a base URL that isn't accepted: every
    // request then fails with this text before anything is sent.
    std::optional<QString> refusal = std::nullopt;
    bool operator==(const CloudEndpoint &) const = default;
};

// Accepts https:// anywhere and http:// only on a loopback address, so a key
// never travels in clear over the network.
bool isAcceptableBaseURL(const QUrl &url);
// The endpoint named by `variable`: `official` when it is unset or blank, the
// named URL when acceptable, and otherwise an endpoint that refuses every
// request: quietly sending to the official host instead would take the user's
// key and prompts somewhere they did not ask for. A named URL that already ends
// in the API's `versionSegment` ("/v1", "/v1beta"; the vendors' tools name the
// versioned root) loses it, since the client's paths start with it.
CloudEndpoint endpointFromEnvironment(const char *variable, const QUrl &official, const QString &versionSegment = {});

// The environment named a base URL that isn't accepted.
class BaseURLRefusedError final : public Error
{
public:
    explicit BaseURLRefusedError(QString description);
    QString errorDescription() const override;

private:
    QString m_description;
};
// `base` followed by `encodedPath` (already percent-encoded).
QUrl joinURL(const QUrl &base, const QString &encodedPath);

// The transfer failed before a complete reply arrived (no connection, TLS,
// time-out, a body cut off). Carries the network layer's own text.
class TransportError final : public Error
{
public:
    TransportError(QNetworkReply::NetworkError code, QString description);
    QNetworkReply::NetworkError code() const { return m_code; }
    bool isTimeout() const { return m_code == QNetworkReply::TimeoutError; }
    QString errorDescription() const override;

private:
    QNetworkReply::NetworkError m_code;
    QString m_description;
};

// A complete HTTP reply, whatever its status.
struct HttpReply
{
    // The status code.
    int status = 0;
    // The whole body.
    QByteArray body;
    // Header names and values as received.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The value of the named header (letter case ignored), or nothing.
    std::optional<QString> header(const QByteArray &name) const;
    bool isSuccess() const { return status >= 200 && status <= 299; }
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Sends one POST with "Content-Type: application/json" and `headers`, never
// follows a redirect, and gives back the reply. Throws TransportError when no
// complete reply arrives and CancellationError when `cancel` fires first
// (the transfer is aborted).
QCoro::Task<HttpReply> postJson(QNetworkAccessManager &network, QUrl url, HeaderList headers, QByteArray body,
    std::chrono::milliseconds timeout, CancellationToken cancel);

// Runs `work` on a worker thread when `offThread` (base64 and JSON of large
// attachments would otherwise stall the window), else right here. Exceptions
// of `work` reach the caller unchanged.
template <class F> auto runOffThreadIf(bool offThread, F work) -> QCoro::Task<std::invoke_result_t<F &>>
{
    if (!offThread)
        co_return work();
    co_return co_await runInBackground(std::move(work));
}

} // namespace qv::cloud
