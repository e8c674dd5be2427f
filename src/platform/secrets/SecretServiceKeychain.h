#pragma once

#include "platform/secrets/Keychain.h"

typedef struct _GError GError;

namespace qv {

// The documented status for a failure the Secret Service reported.
qint32 keychainStatus(const GError *error);

// Items of the desktop's Secret Service (GNOME Keyring, KWallet) in the default
// collection, with the attributes "service" and "account" of one schema.
// Each call is a synchronous round trip on the session bus.
class SecretServiceKeychain final : public Keychain
{
public:
    KeychainLookup copyMatching(const QString &service, const QString &account) override;
    qint32 updateItem(const QString &service, const QString &account, const QByteArray &data) override;
    qint32 addItem(const QString &service, const QString &account, const QByteArray &data) override;
    qint32 deleteItem(const QString &service, const QString &account) override;
};

} // namespace qv
