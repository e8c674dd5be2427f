/*
 * Holds the endpoint and the network manager of a client, and posts to the base URL joined with a
 * path under the endpoint's timeout.
 */
#include "engines/cloud/CloudClient.h"

#include <QNetworkAccessManager>

namespace qv::cloud {

CloudClient::CloudClient(CloudEndpoint endpoint)
    : m_endpoint(std::move(endpoint))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here because unique_ptr needs the complete QNetworkAccessManager to delete it, and the
// header only declares that class.
CloudClient::~CloudClient() = default;

QCoro::Task<HttpReply> CloudClient::send(
    const QString &encodedPath, HeaderList headers, const QByteArray &body, const CancellationToken &cancel)
{
    return postJson(
        *m_network, joinURL(m_endpoint.baseURL, encodedPath), std::move(headers), body, m_endpoint.timeout, cancel);
}

} // namespace qv::cloud
