/*
 * Turns every image request into an error the user can read, with a blank prompt told apart before
 * the general refusal.
 */
#include "engines/apple-intelligence/AppleImageService.h"

#include "model/PlatformWording.h"

namespace qv {

AppleImageServiceError::AppleImageServiceError(QString message)
    : m_message(std::move(message))
{
}

QString AppleImageServiceError::errorDescription() const { return m_message; }

QCoro::Task<QByteArray> AppleImageService::generateImage(QString prompt, CancellationToken)
{
    if (prompt.trimmed().isEmpty())
        throw AppleImageServiceError(QStringLiteral("Provide a prompt to generate an image."));
    throw AppleImageServiceError(wording::onDeviceImageNotBuiltError());
    // Makes this function a coroutine, so both errors arrive when the task is awaited, not at the
    // call.
    co_return {};
}

} // namespace qv
