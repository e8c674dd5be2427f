#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

// Statuses of the keychain item operations; CredentialStoreError turns a
// failing one into what happened on this desktop. The numbers follow the
// well-known keychain result codes so a status means the same thing everywhere.
namespace KeychainStatus {
inline constexpr qint32 success = 0;
// The user dismissed the unlock prompt.
inline constexpr qint32 userCanceled = -128;
// No Secret Service on the session bus (or no session bus at all).
inline constexpr qint32 notAvailable = -25291;
// The keyring to store into does not exist.
inline constexpr qint32 noDefaultKeychain = -25307;
// An item with these attributes already exists.
inline constexpr qint32 duplicateItem = -25299;
// No item with these attributes.
inline constexpr qint32 itemNotFound = -25300;
// The keyring is locked and could not be unlocked.
inline constexpr qint32 interactionNotAllowed = -25308;
// The Secret Service answered something we can't use.
inline constexpr qint32 decode = -26275;
// Any other failure of the keyring.
inline constexpr qint32 internalComponent = -2070;
} // namespace KeychainStatus

struct KeychainLookup
{
    // success with data, itemNotFound, or the failure.
    qint32 status = KeychainStatus::itemNotFound;
    // The item's bytes when status is success.
    std::optional<QByteArray> data;

    bool operator==(const KeychainLookup &) const = default;
};

// Generic-password items identified by a service and an account, nothing else.
class Keychain
{
public:
    virtual ~Keychain() = default;

    // The bytes of the one matching item.
    virtual KeychainLookup copyMatching(const QString &service, const QString &account) = 0;
    // The same, never asking the user to unlock: an item in a locked keyring
    // reads as interactionNotAllowed.
    virtual KeychainLookup copyMatchingWithoutPrompt(const QString &service, const QString &account)
    {
        return copyMatching(service, account);
    }
    // Replaces the bytes of an existing item; itemNotFound when there is none.
    virtual qint32 updateItem(const QString &service, const QString &account, const QByteArray &data) = 0;
    // Creates the item, readable by this user on this machine only.
    virtual qint32 addItem(const QString &service, const QString &account, const QByteArray &data) = 0;
    // Removes the item; itemNotFound when there is none.
    virtual qint32 deleteItem(const QString &service, const QString &account) = 0;
};

} // namespace qv
