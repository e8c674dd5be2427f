#pragma once

#include "platform/secrets/Keychain.h"
#include "platform/secrets/SecretServiceKeychain.h"
#include "storage/CredentialStore.h"

#include <memory>

namespace qv {

// API keys as keychain items: one per provider, under the store's service
// and the provider's account, holding the trimmed key as UTF-8.
class KeychainCredentialStore final : public CredentialStore
{
public:
    // Over the desktop's Secret Service.
    explicit KeychainCredentialStore(QString service);
    // Over the Secret Service, with this policy for a locked keyring.
    KeychainCredentialStore(QString service, SecretServiceKeychain::UnlockPolicy unlock);
    KeychainCredentialStore(QString service, std::shared_ptr<Keychain> keychain);

    std::optional<QString> apiKey(AIProvider provider) const override;
    APIKeyLookup lookupAPIKey(AIProvider provider) const override;
    // The keychain is asked on the thread pool.
    QCoro::Task<APIKeyLookup> lookupAPIKeyAsync(AIProvider provider) const override;
    // On the thread pool too, without an unlock prompt.
    QCoro::Task<APIKeyLookup> checkAPIKeyAsync(AIProvider provider) const override;
    void saveAPIKey(const QString &key, AIProvider provider) override;
    void deleteAPIKey(AIProvider provider) override;

    QString service() const { return m_service; }

private:
    QString m_service;
    std::shared_ptr<Keychain> m_keychain;
};

} // namespace qv
