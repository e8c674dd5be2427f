#pragma once

#include "model/Cancellation.h"
#include "model/Error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace qv {

class OnDeviceImageServiceError final : public Error
{
public:
    enum class Kind {
        unavailable,
    };

    explicit OnDeviceImageServiceError(QString message);

    Kind kind() const { return Kind::unavailable; }
    QString message() const { return m_message; }
    QString errorDescription() const override;

private:
    QString m_message;
};

// Stands for on-device image generation, which this build does not have:
// every call fails, and the run pipeline falls back or ends the run.
class OnDeviceImageService
{
public:
    OnDeviceImageService() = default;
    virtual ~OnDeviceImageService() = default;

    OnDeviceImageService(const OnDeviceImageService &) = delete;
    OnDeviceImageService &operator=(const OnDeviceImageService &) = delete;

    // PNG bytes, never reached: always throws OnDeviceImageServiceError.
    virtual QCoro::Task<QByteArray> generateImage(QString prompt, CancellationToken token);
};

} // namespace qv
