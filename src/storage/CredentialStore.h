#pragma once

#include "model/ActionEnums.h"
#include "model/Error.h"

#include <QString>

#include <optional>

namespace qv {

class CredentialStoreError final : public Error
{
public:
    enum class Kind {
        keychain,
        unsupportedProvider,
        invalidSecret,
    };

    static CredentialStoreError keychain(qint32 status);
    static CredentialStoreError unsupportedProvider();
    static CredentialStoreError invalidSecret();

    Kind kind() const { return m_kind; }
    // The keychain status of `keychain`; 0 otherwise.
    qint32 status() const { return m_status; }
    QString errorDescription() const override;

    bool operator==(const CredentialStoreError &other) const
    {
        return m_kind == other.m_kind && m_status == other.m_status;
    }

private:
    CredentialStoreError(Kind kind, qint32 status);

    Kind m_kind;
    qint32 m_status;
};

// The keychain account of a provider's key; nothing for providers without one.
std::optional<QString> credentialAccount(AIProvider provider);

// Where the user's API keys live. Keys are never logged or shown.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The stored key, trimmed; nothing when absent, blank or unreadable. Never fails.
    virtual std::optional<QString> apiKey(AIProvider provider) const = 0;
    // Stores the trimmed key. Throws CredentialStoreError.
    virtual void saveAPIKey(const QString &key, AIProvider provider) = 0;
    // Removes the key; removing a key that isn't stored succeeds. Throws CredentialStoreError.
    virtual void deleteAPIKey(AIProvider provider) = 0;
};

} // namespace qv
