/*
 * Maps each local-model unavailability reason to user-facing text through one table, read by both
 * the status snapshot and the error wording, so a new reason needs just one new row.
 */
#include "engines/apple-intelligence/AppleIntelligenceStatus.h"

namespace qv {

namespace {

// Rows are filled by position: swapping the two text fields would still compile but exchange the
// settings and error wordings.
struct ReasonWording
{
    LocalModelUnavailableReason reason;
    const char *statusText;
    const char *errorReason;
};

// The two wordings differ on purpose: the settings screen tells the user what
// to do, the error of a run says what went wrong.
constexpr ReasonWording reasonWordings[] = {
    { LocalModelUnavailableReason::deviceNotEligible, "Device is not eligible", "Device is not eligible" },
    { LocalModelUnavailableReason::appleIntelligenceNotEnabled, "Enable Apple Intelligence in system settings",
        "Apple Intelligence is turned off in system settings" },
    { LocalModelUnavailableReason::modelNotReady, "Model assets are still preparing",
        "Model assets are not ready yet" },
};

// Shared fallback for both wordings when a reason has no table row.
constexpr const char *unknownReason = "Unknown reason";

// Linear search; the returned pointer stays valid because the table has static storage, and null
// means no row matched.
const ReasonWording *wordingFor(LocalModelUnavailableReason reason)
{
    for (const auto &wording : reasonWordings) {
        if (wording.reason == reason)
            return &wording;
    }
    return nullptr;
}

} // namespace

QString availabilityStatusText(LocalModelUnavailableReason reason)
{
    const auto *wording = wordingFor(reason);
    return QString::fromUtf8(wording ? wording->statusText : unknownReason);
}

QString unavailableReasonText(LocalModelUnavailableReason reason)
{
    const auto *wording = wordingFor(reason);
    return QString::fromUtf8(wording ? wording->errorReason : unknownReason);
}

AppleIntelligenceStatusSnapshot makeStatusSnapshot(const LocalModelAvailability &availability)
{
    if (availability.isAvailable())
        return { true, QStringLiteral("Available"), QStringLiteral("Ready on this Mac") };
    // Dereferenced unchecked, so unavailableReason must be set whenever isAvailable() is false;
    // modelNotReady, for example, gives details "Model assets are still preparing".
    return { false, QStringLiteral("Unavailable"), availabilityStatusText(*availability.unavailableReason) };
}

} // namespace qv
