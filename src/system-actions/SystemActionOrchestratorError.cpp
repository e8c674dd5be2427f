/*
 * Builds the errors through named factories and turns each into one sentence for the user; a
 * destination kind is attached only to the unsupported destination case.
 */
#include "system-actions/SystemActionOrchestratorError.h"

namespace qv {

SystemActionOrchestratorError::SystemActionOrchestratorError(Case errorCase, std::optional<SystemDestinationKind> kind)
    : m_case(errorCase)
    , m_kind(kind)
{
}

SystemActionOrchestratorError SystemActionOrchestratorError::unsupportedDestination(SystemDestinationKind kind)
{
    return { Case::unsupportedDestination, kind };
}

SystemActionOrchestratorError SystemActionOrchestratorError::missingSystemMetadata()
{
    return { Case::missingSystemMetadata, std::nullopt };
}

SystemActionOrchestratorError SystemActionOrchestratorError::unavailableComposeService()
{
    return { Case::unavailableComposeService, std::nullopt };
}

QString SystemActionOrchestratorError::errorDescription() const
{
    switch (m_case) {
    case Case::unsupportedDestination:
        // The dereference relies on the factories: the one that sets this case is also the one
        // that passes a kind, so m_kind is filled here.
        return displayName(*m_kind) + QStringLiteral(" is not supported on this platform.");
    case Case::missingSystemMetadata:
        return QStringLiteral("This action is missing system action metadata.");
    case Case::unavailableComposeService:
        return QStringLiteral("Compose service is unavailable on this platform.");
    }
    // Reached only for a value outside the enumerators, since each case above returns.
    return {};
}

} // namespace qv
