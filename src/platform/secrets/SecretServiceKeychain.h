#pragma once

#include "platform/secrets/Keychain.h"

#include <atomic>
#include <chrono>

typedef struct _GError GError;
typedef struct _SecretItem SecretItem;

namespace qv {

// The documented status for a failure the Secret Service reported.
qint32 keychainStatus(const GError *error);

// Items of the desktop's Secret Service (GNOME Keyring, KWallet) in the default
// collection, with the attributes "service" and "account" of one schema.
// Each call is a round trip on the session bus that the calling thread waits
// for (an unlock prompt within the policy's limit); calls may come from any
// thread and run one at a time in the process.
class SecretServiceKeychain final : public Keychain
{
public:
    // What a lookup does when the matching item sits in a locked keyring.
    struct UnlockPolicy
    {
        // Show the desktop's unlock prompt; otherwise fail at once with interactionNotAllowed.
        bool prompt = true;
        // How long the prompt may stay open (zero: as long as the user takes);
        // past it the lookup fails with interactionNotAllowed.
        std::chrono::milliseconds limit { 0 };
    };

    SecretServiceKeychain() = default;
    explicit SecretServiceKeychain(UnlockPolicy unlock);

    KeychainLookup copyMatching(const QString &service, const QString &account) override;
    KeychainLookup copyMatchingWithoutPrompt(const QString &service, const QString &account) override;
    qint32 updateItem(const QString &service, const QString &account, const QByteArray &data) override;
    qint32 addItem(const QString &service, const QString &account, const QByteArray &data) override;
    qint32 deleteItem(const QString &service, const QString &account) override;

private:
    KeychainLookup lookup(const QString &service, const QString &account, bool mayPrompt);
    // Unlocks the item's keyring as the policy allows; success or the failure's status.
    qint32 unlock(SecretItem *item);

    UnlockPolicy m_unlock;
    // Once an unlock was cancelled or timed out, later lookups fail the same way
    // instead of prompting again for every provider.
    std::atomic<qint32> m_refusedUnlock { KeychainStatus::success };
};

} // namespace qv
