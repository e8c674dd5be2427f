/*
 * Holds what credential stores share whatever their backend: the error type, the account name for
 * each provider and the base versions of the asynchronous lookups. A store asks credentialAccount
 * where a provider's key lives and reports trouble as a CredentialStoreError. The kind and status
 * in that error decide both the message for the user and whether isLocked holds.
 */
#include "storage/CredentialStore.h"

#include "platform/secrets/Keychain.h"

namespace qv {

CredentialStoreError::CredentialStoreError(Kind kind, qint32 status)
    : m_kind(kind)
    , m_status(status)
{
}

// Suits a store that answers at once: the lookup runs on the calling thread and nothing is
// awaited. A store whose reads can block has to override this.
QCoro::Task<APIKeyLookup> CredentialStore::lookupAPIKeyAsync(AIProvider provider) const
{
    co_return lookupAPIKey(provider);
}

// lookupAPIKey has no way to be told not to prompt, so a store that may ask for an unlock must
// override this as well.
QCoro::Task<APIKeyLookup> CredentialStore::checkAPIKeyAsync(AIProvider provider) const
{
    co_return lookupAPIKey(provider);
}

CredentialStoreError CredentialStoreError::keychain(qint32 status) { return { Kind::keychain, status }; }
CredentialStoreError CredentialStoreError::unsupportedProvider() { return { Kind::unsupportedProvider, 0 }; }
CredentialStoreError CredentialStoreError::invalidSecret() { return { Kind::invalidSecret, 0 }; }

QString CredentialStoreError::errorDescription() const
{
    switch (m_kind) {
    case Kind::keychain:
        // What happened on this desktop, not a status number.
        switch (m_status) {
        case KeychainStatus::notAvailable:
            return QStringLiteral("No keyring service is running (Secret Service): install or start one, e.g. "
                                  "GNOME Keyring or KWallet.");
        case KeychainStatus::userCanceled:
            return QStringLiteral("The keyring is locked: the unlock was cancelled.");
        case KeychainStatus::interactionNotAllowed:
            return QStringLiteral("The keyring is locked: unlock it (or run this from the desktop) and try again.");
        case KeychainStatus::noDefaultKeychain:
            return QStringLiteral("The keyring has no default collection to store the key in.");
        // Statuses without a text of their own show their number, so the failure can still be told
        // apart.
        default:
            return QStringLiteral("The keyring failed (error %1).").arg(m_status);
        }
    case Kind::unsupportedProvider:
        return QStringLiteral("This provider does not require a stored credential.");
    case Kind::invalidSecret:
        return QStringLiteral("Credential is invalid.");
    }
    return {};
}

// A missing keyring service or default collection is a keychain failure too, but doesn't count as
// locked, since unlocking would not help.
bool CredentialStoreError::isLocked() const
{
    return m_kind == Kind::keychain
        && (m_status == KeychainStatus::userCanceled || m_status == KeychainStatus::interactionNotAllowed);
}

// KeychainCredentialStore saves and finds keys under these names, so changing one would leave keys
// already stored under the old name out of reach.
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
    case AIProvider::onDevice:
    case AIProvider::localFallback:
        break;
    }
    return std::nullopt;
}

} // namespace qv
