#pragma once

#include "platform/local-model/LocalLanguageModel.h"

#include <QString>

namespace qv {

// The on-device model's availability as the settings screens show it.
struct AppleIntelligenceStatusSnapshot
{
    // The default on-device model reports itself available.
    bool isAvailable = false;
    // "Available" or "Unavailable".
    QString title;
    // "Ready on this Mac", or why the model cannot be used.
    QString details;

    bool operator==(const AppleIntelligenceStatusSnapshot &) const = default;
};

// The reason as the status snapshot words it.
QString availabilityStatusText(LocalModelUnavailableReason reason);
// The reason as the error of a failed generation words it.
QString unavailableReasonText(LocalModelUnavailableReason reason);

AppleIntelligenceStatusSnapshot makeStatusSnapshot(const LocalModelAvailability &availability);

} // namespace qv
