#pragma once

#include "engines/cloud/CloudConventions.h"
#include "engines/cloud/CloudHttp.h"
#include "model/Cancellation.h"
#include "model/Error.h"
#include "model/RunRecords.h"
#include "platform/memory/PageRelease.h"

#include <QDateTime>
#include <memory>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace qv::cloud {

// Shape of the three clients' error types: a case and, for some cases, a
// message shown as it is.
template <class Derived, class CaseType> class ServiceError : public Error
{
public:
    using Case = CaseType;
    Case errorCase() const { return m_case; }
    // The text of the cases that carry one; empty for the others.
    QString message() const { return m_message; }
    // The same error with the key taken out of its message.
    Derived redacted(const QString &key) const
    {
        Derived copy = static_cast<const Derived &>(*this);
        copy.m_message = redactKey(m_message, key);
        return copy;
    }

protected:
    ServiceError(Case errorCase, QString message)
        : m_case(errorCase)
        , m_message(std::move(message))
    {
    }

    Case m_case;
    QString m_message;
};

// What the three clients share: where they send, one network access manager
// (calls may overlap; nothing else is kept between calls) and the exchange of
// one request for one result.
class CloudClient
{
public:
    virtual ~CloudClient();
    CloudClient(const CloudClient &) = delete;
    CloudClient &operator=(const CloudClient &) = delete;

    const CloudEndpoint &endpoint() const { return m_endpoint; }

protected:
    explicit CloudClient(CloudEndpoint endpoint);

    // Builds the body with `build`, posts it to the base URL followed by
    // `encodedPath` and turns the reply into a result with `read`. Large
    // requests and replies are built and read on a worker thread. Errors of
    // type ServiceErrorT, and the debug texts of a result, never show `key`.
    // An endpoint that refuses its base URL fails with BaseURLRefusedError.
    template <class ServiceErrorT, class Build, class Read>
    QCoro::Task<GenerationResult> exchange(QString key, HeaderList headers, QString encodedPath, bool heavy,
        Build build, Read read, CancellationToken cancel)
    {
        if (m_endpoint.refusal)
            throw BaseURLRefusedError(*m_endpoint.refusal);
        QByteArray body = co_await runOffThreadIf(heavy, build);
        cancel.throwIfCancelled();
        const HttpReply reply = co_await send(encodedPath, std::move(headers), body, cancel);
        GenerationResult result = co_await runOffThreadIf(heavy || reply.body.size() > kOffThreadBytes, [&] {
            try {
                GenerationResult result = read(body, reply, QDateTime::currentDateTimeUtc());
                if (result.debugInfo)
                    result.debugInfo = redactKey(std::move(*result.debugInfo), key);
                return result;
            } catch (const ServiceErrorT &error) {
                throw error.redacted(key);
            }
        });
        // A body with an attachment is tens of MB, built on a worker: freed here, it would
        // stall the window while the system takes its pages back.
        releaseInBackground(std::move(body));
        co_return result;
    }

private:
    QCoro::Task<HttpReply> send(
        const QString &encodedPath, HeaderList headers, const QByteArray &body, const CancellationToken &cancel);

    CloudEndpoint m_endpoint;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace qv::cloud
