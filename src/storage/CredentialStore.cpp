#include "storage/CredentialStore.h"

namespace qv {

CredentialStoreError::CredentialStoreError(Kind kind, qint32 status)
    : m_kind(kind)
    , m_status(status)
{
}

CredentialStoreError CredentialStoreError::keychain(qint32 status) { return {Kind::keychain, status}; }
CredentialStoreError CredentialStoreError::unsupportedProvider() { return {Kind::unsupportedProvider, 0}; }
CredentialStoreError CredentialStoreError::invalidSecret() { return {Kind::invalidSecret, 0}; }

QString CredentialStoreError::errorDescription() const
{
    switch (m_kind) {
    case Kind::keychain:
        return QStringLiteral("Keychain error (%1).").arg(m_status);
    case Kind::unsupportedProvider:
        return QStringLiteral("This provider does not require a stored credential.");
    case Kind::invalidSecret:
        return QStringLiteral("Credential is invalid.");
    }
    return {};
}

std::optional<QString> credentialAccount(AIProvider provider)
{
    switch (provider) {
    case AIProvider::openAI:
        return QStringLiteral("openai_api_key");
    case AIProvider::gemini:
        return QStringLiteral("gemini_api_key");
    case AIProvider::anthropic:
        return QStringLiteral("anthropic_api_key");
    case AIProvider::useDefault:
    case AIProvider::appleIntelligence:
    case AIProvider::localFallback:
        break;
    }
    return std::nullopt;
}

} // namespace qv
