#pragma once

#include "model/Cancellation.h"
#include "model/Error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace qv {

class AppleImageServiceError final : public Error
{
public:
    enum class Kind {
        unavailable,
    };

    explicit AppleImageServiceError(QString message);

    Kind kind() const { return Kind::unavailable; }
    QString message() const { return m_message; }
    QString errorDescription() const override;

private:
    QString m_message;
};

// Stands for on-device image generation, which this build does not have:
// every call fails, and the run pipeline falls back or ends the run.
class AppleImageService
{
public:
    AppleImageService() = default;
    virtual ~AppleImageService() = default;

    AppleImageService(const AppleImageService &) = delete;
    AppleImageService &operator=(const AppleImageService &) = delete;

    // PNG bytes, never reached: always throws AppleImageServiceError.
    virtual QCoro::Task<QByteArray> generateImage(QString prompt, CancellationToken token);
};

} // namespace qv
