#pragma once

#include "platform/local-model/LocalLanguageModel.h"

#include <QString>

namespace qv {

// The on-device model's availability as the settings screens show it.
struct OnDeviceModelStatusSnapshot
{
    // The default on-device model reports itself available.
    bool isAvailable = false;
    // "Available" or "Unavailable".
    QString title;
    // "Ready on this computer · <model>", or what to do to use the model.
    QString details;

    bool operator==(const OnDeviceModelStatusSnapshot &) const = default;
};

// The reason as the status snapshot words it; `address` is where the runtime is looked for.
QString availabilityStatusText(LocalModelUnavailableReason reason, const QString &address = {});
// The reason as the error of a failed generation words it.
QString unavailableReasonText(LocalModelUnavailableReason reason);

OnDeviceModelStatusSnapshot makeStatusSnapshot(const LocalModelAvailability &availability);
// Shown from start-up until the runtime has answered.
OnDeviceModelStatusSnapshot checkingStatusSnapshot();

} // namespace qv
