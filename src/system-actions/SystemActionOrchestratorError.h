/*
 * An error value made of a case and an optional destination kind, which callers can test by case
 * or show as text; new ones come from the static factories.
 */
#pragma once

#include "model/ActionEnums.h"
#include "model/Error.h"

#include <QString>
#include <optional>

namespace qv {

class SystemActionOrchestratorError final : public Error
{
public:
    enum class Case {
        unsupportedDestination,
        missingSystemMetadata,
        unavailableComposeService,
    };

    static SystemActionOrchestratorError unsupportedDestination(SystemDestinationKind kind);
    static SystemActionOrchestratorError missingSystemMetadata();
    static SystemActionOrchestratorError unavailableComposeService();

    Case errorCase() const { return m_case; }
    // The refused kind of `unsupportedDestination`.
    std::optional<SystemDestinationKind> kind() const { return m_kind; }
    QString errorDescription() const override;

private:
    // Private so that the factories alone pair a case with its kind, a pairing errorDescription()
    // depends on.
    SystemActionOrchestratorError(Case errorCase, std::optional<SystemDestinationKind> kind);
    Case m_case;
    std::optional<SystemDestinationKind> m_kind;
};

} // namespace qv
