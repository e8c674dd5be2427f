#pragma once

#include "model/Cancellation.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qv {

// The runtime half of the on-device engine (src/engines/on-device/): what that
// engine asks of a local language model. The real one is a model runtime on the
// loopback address; tests put a fake in its place.

enum class LocalModelUseCase {
    general,
    contentTagging,
};

// Why a model cannot be used; `other` stands for any reason without a row of its own.
enum class LocalModelUnavailableReason {
    deviceNotEligible,
    runtimeNotRunning,
    noChatModel,
    other,
};

struct LocalModelAvailability
{
    // Absent when the model is available.
    std::optional<LocalModelUnavailableReason> unavailableReason;
    // The model that runs, when the runtime names one.
    QString modelName;
    // Where the runtime is looked for ("127.0.0.1:11434"), so the user knows what to start.
    QString address;

    bool isAvailable() const { return !unavailableReason.has_value(); }
    static LocalModelAvailability available(QString modelName = {}, QString address = {})
    {
        return { std::nullopt, std::move(modelName), std::move(address) };
    }
    static LocalModelAvailability unavailable(LocalModelUnavailableReason reason, QString address = {})
    {
        return { reason, {}, std::move(address) };
    }

    bool operator==(const LocalModelAvailability &) const = default;
};

struct LocalGenerationOptions
{
    // Sampling temperature.
    double temperature = 0.2;
    // Most tokens the answer may have.
    int maximumResponseTokens = 2048;

    bool operator==(const LocalGenerationOptions &) const = default;
};

class LocalLanguageModel
{
public:
    virtual ~LocalLanguageModel() = default;

    // Asked without blocking: start-up, the settings refresh and every on-device
    // run await it. Cancelling ends the wait with CancellationError.
    virtual QCoro::Task<LocalModelAvailability> availability(LocalModelUseCase useCase, CancellationToken token) = 0;

    // One answer from a fresh session: no conversation carries over between calls.
    // Absent instructions give a session without any. Cancelling aborts the
    // answer and surfaces as CancellationError; other failures throw a qv::Error.
    virtual QCoro::Task<QString> respond(
        std::optional<QString> instructions, QString prompt, LocalGenerationOptions options, CancellationToken token)
        = 0;
};

} // namespace qv
