/*
 * Fails every image request: a blank prompt is told to provide one, any other gets the not-built
 * wording.
 */
#include "engines/on-device/OnDeviceImageService.h"

#include "model/PlatformWording.h"

namespace qv {

OnDeviceImageServiceError::OnDeviceImageServiceError(QString message)
    : m_message(std::move(message))
{
}

QString OnDeviceImageServiceError::errorDescription() const { return m_message; }

QCoro::Task<QByteArray> OnDeviceImageService::generateImage(QString prompt, CancellationToken)
{
    if (prompt.trimmed().isEmpty())
        throw OnDeviceImageServiceError(QStringLiteral("Provide a prompt to generate an image."));
    throw OnDeviceImageServiceError(wording::onDeviceImageNotBuiltError());
    // Unreachable, but it makes this a coroutine, so the errors surface when awaited.
    co_return {};
}

} // namespace qv
