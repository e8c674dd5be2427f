#pragma once

#include "model/RunRecords.h"

#include <QString>
#include <optional>

namespace qv {

// What a system action reports back to the run.
struct SystemActionExecutionResult
{
    // Always text: what the system action did, shown as the run's output.
    ResultPayload payload;
    // "Calendar", "Mail", "Messages" or "System".
    QString providerLabel;
    // The text handed over, the result text and the info rows.
    std::optional<GenerationDebugInfo> debugInfo;

    bool operator==(const SystemActionExecutionResult &) const = default;
};

} // namespace qv
