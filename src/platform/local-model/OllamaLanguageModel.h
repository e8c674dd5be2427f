#pragma once

#include "model/Error.h"
#include "platform/local-model/LocalLanguageModel.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace qv {

// Where the local model runtime listens. Only loopback addresses are ever used.
struct LocalModelEndpoint
{
    // A loopback IP address in text form ("127.0.0.1", "::1").
    QString host = QStringLiteral("127.0.0.1");
    // TCP port.
    quint16 port = 11434;
    // Path prefix before "/api/...", without a trailing slash; usually empty.
    QString basePath;

    bool operator==(const LocalModelEndpoint &) const = default;
};

// Reads an OLLAMA_HOST value the way that runtime's own tools do ("host",
// "host:port", "http://host:port/prefix"). Anything that is not a plain-http
// loopback address gives the default endpoint, so prompts never leave the machine.
LocalModelEndpoint localModelEndpointFromHostSetting(const QByteArray &value);
LocalModelEndpoint localModelEndpointFromEnvironment();
// The endpoint as the user would type it: "127.0.0.1:11434", "[::1]:8080/prefix".
QString localModelAddressText(const LocalModelEndpoint &endpoint);

// Failures of the runtime itself, passed on to the caller unchanged.
class LocalModelError final : public Error
{
public:
    enum class Kind {
        // Nothing answered, or the connection broke.
        unreachable,
        // The runtime lists no chat model it could run here.
        noModel,
        // The runtime answered with an error status.
        requestFailed,
        // The answer could not be read.
        invalidResponse,
    };

    LocalModelError(Kind kind, int status = 0, QString message = {});

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString message() const { return m_message; }
    QString errorDescription() const override;

private:
    Kind m_kind;
    int m_status;
    QString m_message;
};

// Picks the model to chat with from a GET /api/tags body: the first listed
// local chat model. Embedding-only models and models that run remotely (their
// prompts would go off the machine) are skipped. Throws nothing.
struct TagsReading
{
    enum class Outcome {
        model,
        noUsableModel,
        unreadable,
    };
    // What the body held.
    Outcome outcome = Outcome::unreadable;
    // The model's name when outcome is model.
    QString modelName;

    bool operator==(const TagsReading &) const = default;
};
TagsReading readTags(const QByteArray &body);

// A local model runtime that speaks the Ollama HTTP API on the loopback address.
class OllamaLanguageModel final : public LocalLanguageModel
{
public:
    // How long the status request may go without a byte before it counts as no runtime.
    static constexpr std::chrono::milliseconds defaultStatusTimeout { 3000 };

    explicit OllamaLanguageModel(LocalModelEndpoint endpoint = localModelEndpointFromEnvironment(),
        std::chrono::milliseconds statusTimeout = defaultStatusTimeout);
    ~OllamaLanguageModel() override;

    // GET /api/tags, abandoned after statusTimeout without progress: nothing
    // answering gives runtimeNotRunning, no usable chat model
    // noChatModel, anything unreadable `other`. The use case does not change
    // which model is used.
    QCoro::Task<LocalModelAvailability> availability(LocalModelUseCase useCase, CancellationToken token) override;

    // POST /api/chat with "stream": false. No time limit: local generation is slow.
    QCoro::Task<QString> respond(std::optional<QString> instructions, QString prompt, LocalGenerationOptions options,
        CancellationToken token) override;

    const LocalModelEndpoint &endpoint() const { return m_endpoint; }

private:
    QNetworkAccessManager &network();

    LocalModelEndpoint m_endpoint;
    std::chrono::milliseconds m_statusTimeout;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace qv
