/*
 * Turns a local model's availability into the title and details of a status snapshot, and its
 * unavailable reason into the text of a run's error. Two parallel switches cover the same reasons,
 * so a new reason needs a case in both. Nothing is kept between calls.
 */
#include "engines/on-device/OnDeviceModelStatus.h"

#include "model/PlatformWording.h"

namespace qv {

namespace {

// The runtime's default address, for a reason read without one.
constexpr auto defaultRuntimeAddress = "127.0.0.1:11434";

const QString unknownReason = QStringLiteral("Unknown reason");

} // namespace

// The two wordings differ on purpose: the settings screen tells the user what
// to do, the error of a run says what went wrong.
QString availabilityStatusText(LocalModelUnavailableReason reason, const QString &address)
{
    switch (reason) {
    case LocalModelUnavailableReason::deviceNotEligible:
        return QStringLiteral("Device is not eligible");
    case LocalModelUnavailableReason::runtimeNotRunning:
        return wording::runtimeUnreachableStatus(
            address.isEmpty() ? QString::fromLatin1(defaultRuntimeAddress) : address);
    case LocalModelUnavailableReason::noChatModel:
        return wording::runtimeWithoutModelStatus();
    case LocalModelUnavailableReason::other:
        break;
    }
    // The break of `other` and any value outside the enum both end here.
    return unknownReason;
}

QString unavailableReasonText(LocalModelUnavailableReason reason)
{
    switch (reason) {
    case LocalModelUnavailableReason::deviceNotEligible:
        return QStringLiteral("Device is not eligible");
    case LocalModelUnavailableReason::runtimeNotRunning:
        return wording::runtimeUnreachableError();
    case LocalModelUnavailableReason::noChatModel:
        return wording::runtimeWithoutModelError();
    case LocalModelUnavailableReason::other:
        break;
    }
    return unknownReason;
}

OnDeviceModelStatusSnapshot makeStatusSnapshot(const LocalModelAvailability &availability)
{
    // The model name is read only when available, the reason and address only otherwise.
    if (availability.isAvailable())
        return { true, QStringLiteral("Available"), wording::readyOnThisComputer(availability.modelName) };
    return { false, QStringLiteral("Unavailable"),
        availabilityStatusText(*availability.unavailableReason, availability.address) };
}

OnDeviceModelStatusSnapshot checkingStatusSnapshot()
{
    // Availability stays false while the answer is pending, so only the texts tell this state from
    // a real "Unavailable".
    return { false, QStringLiteral("Checking\u2026"), wording::runtimeCheckingStatus() };
}

} // namespace qv
