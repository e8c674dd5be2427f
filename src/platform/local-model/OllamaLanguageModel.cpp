/*
 * Talks to a local model runtime over plain HTTP on loopback: it turns a host setting into an
 * endpoint, picks a model from the runtime's tags list and sends it one chat request. Both public
 * calls build a request, pass the reply to finish(), which awaits it and turns cancellation or a
 * missing HTTP status into exceptions, and hand the tags body to readTags(). availability() folds
 * runtime failures into a reason value, while respond() throws them. The instance shares one
 * lazily created network manager between calls and remembers no model, so respond() doesn't depend
 * on availability() having run first.
 */
#include "platform/local-model/OllamaLanguageModel.h"

#include "model/JsonRead.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>
#include <nlohmann/json.hpp>

namespace qv {

namespace {

// A tags list is a few kilobytes; anything far larger is not the runtime.
constexpr qint64 tagsBodyLimit = 4 * 1024 * 1024;
// Counted in UTF-16 code units after whitespace has been collapsed, so padding in the runtime's
// text doesn't use up the room.
constexpr qsizetype errorMessageLimit = 400;

// Loopback, or the unspecified address, which a client connecting to it
// reaches only on this machine; the latter is rewritten to loopback.
std::optional<QString> loopbackHost(const QString &host)
{
    // An empty host comes from a setting such as ":8080", which names just the port.
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("127.0.0.1");
    QHostAddress address;
    // setAddress() parses literal addresses and does no name lookup, so a host name other than
    // localhost is turned down here even if it would resolve to this machine.
    if (!address.setAddress(host))
        return std::nullopt;
    if (address == QHostAddress(QHostAddress::AnyIPv4))
        return QStringLiteral("127.0.0.1");
    if (address == QHostAddress(QHostAddress::AnyIPv6))
        return QStringLiteral("::1");
    if (!address.isLoopback())
        return std::nullopt;
    return address.toString();
}

// Go's net.SplitHostPort: "host:port" or "[v6]:port"; a port is required.
bool splitHostPort(const QString &hostPort, QString &host, QString &port)
{
    // For "[::1]:8080" the bracket closes at index 4, so the host is the 3 characters from index 1
    // and the port starts at index 6. "[::1]" alone has nothing after the bracket and fails, which
    // sends the caller to its default port.
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0 || close + 1 >= hostPort.size() || hostPort.at(close + 1) != u':')
            return false;
        host = hostPort.mid(1, close - 1);
        port = hostPort.mid(close + 2);
        return !port.contains(u':');
    }
    const qsizetype colon = hostPort.lastIndexOf(u':');
    if (colon < 0)
        return false;
    host = hostPort.left(colon);
    // An unbracketed IPv6 address can't be told apart from host and port: "::1" would split into
    // ":" and "1". By now host has been overwritten, so a caller must set both outputs itself
    // after false.
    if (host.contains(u':'))
        return false;
    port = hostPort.mid(colon + 1);
    return true;
}

QUrl apiUrl(const LocalModelEndpoint &endpoint, const char *path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(endpoint.host);
    url.setPort(endpoint.port);
    // The prefix is percent-encoded before joining, with "/" left alone, so a "?" or "#" in it
    // stays part of the path. A prefix "/a b" with "/api/tags" gives "/a%20b/api/tags".
    url.setPath(QString::fromLatin1(QUrl::toPercentEncoding(endpoint.basePath, "/") + path), QUrl::TolerantMode);
    return url;
}

struct HttpReply
{
    int status = 0;
    QByteArray body;
};

// Checks the type before get(), which would throw on a number or null; a missing key and a wrong
// type both read as absent.
std::optional<QString> jsonText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

bool isRemoteModel(const Json &model, const QString &name)
{
    for (const char *key : { "remote_host", "remote_model" }) {
        const auto found = model.find(key);
        // Null and the empty string count as not set. Any other value, even one that isn't a
        // string, marks the model as remote, so a doubtful entry is skipped and gets no prompt.
        if (found != model.end() && !found->is_null() && !(found->is_string() && found->get<std::string>().empty()))
            return true;
    }
    // Cloud models are tagged "…:cloud" or "…-cloud"; their prompts go to a remote service.
    const QString tag = name.section(u':', 1);
    // The tag is what follows the first colon: "foo:7b-cloud" gives "7b-cloud" and matches, while
    // "foo-cloud" has no tag and doesn't.
    return tag == QLatin1String("cloud") || tag.endsWith(QLatin1String("-cloud"));
}

// Goes from the explicit capability list to guesses by name and family. A list with "completion"
// doesn't settle it: the later checks can still rule the model out.
bool isEmbeddingOnly(const Json &model, const QString &name)
{
    const auto capabilities = model.find("capabilities");
    if (capabilities != model.end() && capabilities->is_array()) {
        bool completes = false;
        for (const auto &capability : *capabilities)
            completes = completes || (capability.is_string() && capability.get<std::string>() == "completion");
        // An empty array ends here too; a missing or non-array value falls through to the guesses
        // below.
        if (!completes)
            return true;
    }
    if (name.contains(QLatin1String("embed"), Qt::CaseInsensitive))
        return true;
    const auto details = model.find("details");
    if (details == model.end() || !details->is_object())
        return false;
    // A substring match, so a family such as "nomic-bert" counts as well as plain "bert".
    auto bertFamily = [](const Json &value) {
        return value.is_string()
            && QString::fromStdString(value.get<std::string>()).contains(QLatin1String("bert"), Qt::CaseInsensitive);
    };
    if (const auto family = details->find("family"); family != details->end() && bertFamily(*family))
        return true;
    if (const auto families = details->find("families"); families != details->end() && families->is_array()) {
        for (const auto &family : *families) {
            if (bertFamily(family))
                return true;
        }
    }
    return false;
}

// Gives an empty string when the body isn't a JSON object with a text "error"; errorDescription()
// then leaves the detail out.
QString errorMessageFromBody(const QByteArray &body)
{
    const std::optional<Json> parsed = json::parse(body);
    if (!parsed || !parsed->is_object())
        return {};
    return jsonText(*parsed, "error").value_or(QString()).simplified().left(errorMessageLimit);
}

// Awaits a reply; the token aborts it. A reply without an HTTP status never
// reached the runtime.
QCoro::Task<HttpReply> finish(QNetworkReply *rawReply, CancellationToken token)
{
    // The reply is released on each way out, throws included. deleteLater() is needed because the
    // coroutine can resume from inside the reply's own finished signal, where deleting it at once
    // would pull the object from under its caller.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        rawReply, [](QNetworkReply *r) { r->deleteLater(); });
    {
        // Aborting makes the reply finish, which is what wakes the wait below. The registration
        // lives just as long as the wait, so a later cancel doesn't touch the reply.
        const CancellationRegistration abortOnCancel(token, [rawReply] { rawReply->abort(); });
        if (!reply->isFinished())
            co_await qCoro(reply.get()).waitForFinished();
    }
    // Must come before the status check: an aborted reply can lack a status and would otherwise be
    // reported as an unreachable runtime.
    token.throwIfCancelled();
    // Error statuses and unfollowed redirects are returned like any other answer, so callers have
    // to compare the status with 200 themselves.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw LocalModelError(LocalModelError::Kind::unreachable);
    co_return HttpReply { status.toInt(), reply->readAll() };
}

QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds transferTimeout = {})
{
    QNetworkRequest request(url);
    // A redirect could lead off the machine: never follow one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Zero, the default, turns the transfer timeout off. The timer measures time without progress,
    // not the total length of the transfer.
    request.setTransferTimeout(int(transferTimeout.count()));
    request.setRawHeader("Accept", "application/json");
    return request;
}

} // namespace

LocalModelEndpoint localModelEndpointFromHostSetting(const QByteArray &value)
{
    const LocalModelEndpoint fallback;
    // Like the runtime's own tools: surrounding spaces and quotes are ignored.
    QString text = QString::fromUtf8(value).trimmed();
    while (!text.isEmpty() && (text.front() == u'"' || text.front() == u'\''))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u'"' || text.back() == u'\''))
        text.chop(1);
    if (text.isEmpty())
        return fallback;

    QString defaultPort = QStringLiteral("11434");
    QString hostPort = text;
    if (const qsizetype schemeEnd = text.indexOf(QLatin1String("://")); schemeEnd >= 0) {
        // Only plain http: the probe and the chat speak nothing else.
        if (text.left(schemeEnd) != QLatin1String("http"))
            return fallback;
        defaultPort = QStringLiteral("80");
        hostPort = text.mid(schemeEnd + 3);
    }
    QString path;
    // The path is cut off before the port is looked for, so a colon inside the prefix isn't taken
    // for the port separator.
    if (const qsizetype slash = hostPort.indexOf(u'/'); slash >= 0) {
        path = hostPort.mid(slash);
        hostPort = hostPort.left(slash);
    }

    QString host;
    QString port;
    if (!splitHostPort(hostPort, host, port)) {
        host = hostPort;
        // Reached without a port, as in "[::1]": the brackets go, because the address parser in
        // loopbackHost() expects the bare address.
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        port = defaultPort;
    }
    bool portOK = false;
    const uint portNumber = port.toUInt(&portOK);
    // A port that is empty, not a number, 0 or above 65535 is replaced by the default while the
    // host is kept. The range check also keeps the cast from wrapping: 65537 would become 1.
    const quint16 usedPort
        = static_cast<quint16>(portOK && portNumber > 0 && portNumber <= 65535 ? portNumber : defaultPort.toUInt());

    const auto loopback = loopbackHost(host);
    if (!loopback)
        return fallback;
    // apiUrl() appends a path that starts with a slash, so a trailing one here would double it. A
    // lone "/" becomes the empty prefix.
    while (path.endsWith(u'/'))
        path.chop(1);
    return { *loopback, usedPort, path };
}

QString localModelAddressText(const LocalModelEndpoint &endpoint)
{
    // A colon in the host marks IPv6, whose brackets keep the port separable; the text has the
    // shape localModelEndpointFromHostSetting() parses.
    const QString host = endpoint.host.contains(u':') ? u'[' + endpoint.host + u']' : endpoint.host;
    return host + u':' + QString::number(endpoint.port) + endpoint.basePath;
}

LocalModelEndpoint localModelEndpointFromEnvironment()
{
    // An unset variable reads as empty and gives the default endpoint. As a default constructor
    // argument this runs once per model object, so later changes to the environment don't reach an
    // existing one.
    return localModelEndpointFromHostSetting(qgetenv("OLLAMA_HOST"));
}

LocalModelError::LocalModelError(Kind kind, int status, QString message)
    : m_kind(kind)
    , m_status(status)
    , m_message(std::move(message))
{
}

QString LocalModelError::errorDescription() const
{
    switch (m_kind) {
    case Kind::unreachable:
        return QStringLiteral("The local model runtime could not be reached.");
    case Kind::noModel:
        return QStringLiteral("The local model runtime has no chat model installed.");
    case Kind::requestFailed:
        // arg() is applied before the message is joined on, so a "%1" in the runtime's text stays
        // as it is. Status 404 with "no such model" reads "... failed with status 404: no such
        // model".
        return QStringLiteral("Local model request failed with status %1").arg(m_status)
            + (m_message.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + m_message);
    case Kind::invalidResponse:
        return QStringLiteral("The local model runtime returned an unreadable response.");
    }
    return {};
}

TagsReading readTags(const QByteArray &body)
{
    const std::optional<Json> parsed = json::parse(body);
    if (!parsed || !parsed->is_object())
        return {};
    const auto models = parsed->find("models");
    // A null list counts as an empty one and ends as noUsableModel; a missing key or another type
    // means the body isn't a tags list and stays unreadable.
    if (models == parsed->end() || !(models->is_array() || models->is_null()))
        return {};
    if (models->is_array()) {
        for (const auto &model : *models) {
            if (!model.is_object())
                continue;
            QString name = jsonText(model, "name").value_or(QString()).trimmed();
            if (name.isEmpty())
                name = jsonText(model, "model").value_or(QString()).trimmed();
            // List order decides: the first entry that passes is used, and one that fails is
            // passed over without making the body unreadable.
            if (name.isEmpty() || isRemoteModel(model, name) || isEmbeddingOnly(model, name))
                continue;
            return { TagsReading::Outcome::model, name };
        }
    }
    return { TagsReading::Outcome::noUsableModel, {} };
}

OllamaLanguageModel::OllamaLanguageModel(LocalModelEndpoint endpoint, std::chrono::milliseconds statusTimeout)
    : m_endpoint(std::move(endpoint))
    , m_statusTimeout(statusTimeout)
{
}

// Defined here, where QNetworkAccessManager is a complete type; the header just forward-declares
// it, and unique_ptr needs the full type to delete it.
OllamaLanguageModel::~OllamaLanguageModel() = default;

// Created on first use, in the thread that makes the first request. The manager belongs to that
// thread, so later requests must come from it too.
QNetworkAccessManager &OllamaLanguageModel::network()
{
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        // No proxy from the environment may carry a prompt off the machine.
        m_network->setProxy(QNetworkProxy::NoProxy);
    }
    return *m_network;
}

QCoro::Task<LocalModelAvailability> OllamaLanguageModel::availability(LocalModelUseCase, CancellationToken token)
{
    using Reason = LocalModelUnavailableReason;
    token.throwIfCancelled();
    const QString address = localModelAddressText(m_endpoint);
    // A runtime still loading, or a stuck one, holds the connection open: the
    // transfer timeout ends the wait, and nothing waits on it but this task.
    QNetworkReply *reply = network().get(makeRequest(apiUrl(m_endpoint, "/api/tags"), m_statusTimeout));
    // A body far larger than any tags list is not the runtime: stop reading it
    // (one that never ends would otherwise keep the transfer timeout from firing).
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > tagsBodyLimit)
            reply->abort();
    });
    HttpReply tags;
    try {
        // Only LocalModelError is caught, so a cancellation raised in finish() passes through to
        // the caller instead of looking like a stopped runtime.
        tags = co_await finish(reply, token);
    } catch (const LocalModelError &) {
        co_return LocalModelAvailability::unavailable(Reason::runtimeNotRunning, address);
    }
    // Something did answer here, so the reason is `other` and not runtimeNotRunning.
    if (tags.status != 200 || tags.body.size() > tagsBodyLimit)
        co_return LocalModelAvailability::unavailable(Reason::other, address);
    const TagsReading reading = readTags(tags.body);
    switch (reading.outcome) {
    case TagsReading::Outcome::model:
        co_return LocalModelAvailability::available(reading.modelName, address);
    case TagsReading::Outcome::noUsableModel:
        co_return LocalModelAvailability::unavailable(Reason::noChatModel, address);
    case TagsReading::Outcome::unreadable:
        break;
    }
    co_return LocalModelAvailability::unavailable(Reason::other, address);
}

// Two requests in a row, tags and then chat, and the token can end either. The object must outlive
// the task, which goes back to its endpoint and network manager after the first wait.
QCoro::Task<QString> OllamaLanguageModel::respond(
    std::optional<QString> instructions, QString prompt, LocalGenerationOptions options, CancellationToken token)
{
    token.throwIfCancelled();

    // The model is looked up again for every answer: the services keep no state.
    const HttpReply tags = co_await finish(network().get(makeRequest(apiUrl(m_endpoint, "/api/tags"))), token);
    if (tags.status != 200)
        throw LocalModelError(LocalModelError::Kind::requestFailed, tags.status, errorMessageFromBody(tags.body));
    const TagsReading reading = readTags(tags.body);
    if (reading.outcome == TagsReading::Outcome::unreadable)
        throw LocalModelError(LocalModelError::Kind::invalidResponse);
    if (reading.outcome == TagsReading::Outcome::noUsableModel)
        throw LocalModelError(LocalModelError::Kind::noModel);

    Json messages = Json::array();
    if (instructions)
        messages.push_back({ { "role", "system" }, { "content", instructions->toStdString() } });
    messages.push_back({ { "role", "user" }, { "content", prompt.toStdString() } });
    // With streaming off the answer arrives as one JSON object, which is why a single parse of the
    // body is enough below.
    const Json body = {
        { "model", reading.modelName.toStdString() },
        { "messages", std::move(messages) },
        { "stream", false },
        { "options", { { "temperature", options.temperature }, { "num_predict", options.maximumResponseTokens } } },
    };
    // toStdString() gives valid UTF-8; replace guards the dump all the same.
    const std::string encoded = body.dump(-1, ' ', false, Json::error_handler_t::replace);

    QNetworkRequest request = makeRequest(apiUrl(m_endpoint, "/api/chat"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const HttpReply chat = co_await finish(network().post(request, QByteArray::fromStdString(encoded)), token);
    if (chat.status != 200)
        throw LocalModelError(LocalModelError::Kind::requestFailed, chat.status, errorMessageFromBody(chat.body));

    const std::optional<Json> parsed = json::parse(chat.body);
    if (!parsed || !parsed->is_object())
        throw LocalModelError(LocalModelError::Kind::invalidResponse);
    const Json &answer = *parsed;
    // An error text can come with status 200. It is checked before the message so that its wording
    // reaches the user instead of a plain invalidResponse.
    if (const auto error = jsonText(answer, "error"))
        throw LocalModelError(
            LocalModelError::Kind::requestFailed, chat.status, error->simplified().left(errorMessageLimit));
    const auto message = answer.find("message");
    if (message == answer.end() || !message->is_object())
        throw LocalModelError(LocalModelError::Kind::invalidResponse);
    const auto content = message->find("content");
    // A message without content, or with null, is an empty answer and not a failure; content of
    // another type is refused below.
    if (content == message->end() || content->is_null())
        co_return QString();
    if (!content->is_string())
        throw LocalModelError(LocalModelError::Kind::invalidResponse);
    co_return QString::fromStdString(content->get<std::string>());
}

} // namespace qv
