#pragma once

#include "model/ActionEnums.h"
#include "model/Error.h"

#include <QCoro/QCoroTask>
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
    // The keyring is locked (the unlock was not allowed, timed out or was cancelled).
    bool isLocked() const;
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

// A stored key, or why none could be read.
struct APIKeyLookup
{
    // The trimmed key; nothing when absent, blank or unreadable.
    std::optional<QString> key;
    // Set when a key may be stored but the keyring would not give it (locked,
    // no keyring service): the user must not read "not connected" then.
    std::optional<CredentialStoreError> failure;
};

// Where the user's API keys live. Keys are never logged or shown.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The stored key, trimmed; nothing when absent, blank or unreadable. Never fails.
    virtual std::optional<QString> apiKey(AIProvider provider) const = 0;
    // The key with the reason it could not be read. Never throws.
    virtual APIKeyLookup lookupAPIKey(AIProvider provider) const { return { apiKey(provider), std::nullopt }; }
    // lookupAPIKey for a caller that must not block (the window's runs): a
    // store whose reads wait on another process reads on a worker. Never throws.
    virtual QCoro::Task<APIKeyLookup> lookupAPIKeyAsync(AIProvider provider) const;
    // lookupAPIKeyAsync that never asks the user to unlock the keyring: a key
    // in a locked keyring comes back as a locked failure. For the start-up
    // check, which must neither prompt nor wait. Never throws.
    virtual QCoro::Task<APIKeyLookup> checkAPIKeyAsync(AIProvider provider) const;
    // Stores the trimmed key. Throws CredentialStoreError.
    virtual void saveAPIKey(const QString &key, AIProvider provider) = 0;
    // Removes the key; removing a key that isn't stored succeeds. Throws CredentialStoreError.
    virtual void deleteAPIKey(AIProvider provider) = 0;
};

} // namespace qv
