/*
 * Keeps API keys in the desktop keyring, one item for each pair of service and provider account.
 * Every operation first maps the provider to an account; without one, lookups come back empty
 * while saving and deleting throw. Lookups, blocking or not, end in keyFrom, which separates a key
 * that isn't there from a keyring that would not answer. The asynchronous ones wait for the
 * keychain on a worker and differ only in whether the user may be prompted.
 */
#include "storage/KeychainCredentialStore.h"

#include "platform/BackgroundWork.h"
#include "platform/secrets/SecretServiceKeychain.h"

#include <QStringDecoder>

namespace qv {

namespace {

// What a keychain answer means as a key.
APIKeyLookup keyFrom(const KeychainLookup &found)
{
    // An absent item is an ordinary answer, so it carries no failure. It has to be tested before
    // the next check, which would report it as a keyring error.
    if (found.status == KeychainStatus::itemNotFound)
        return {};
    if (found.status != KeychainStatus::success || !found.data)
        return { std::nullopt, CredentialStoreError::keychain(found.status) };
    // Bytes that are not valid UTF-8 count as no key, with no failure set, because the keyring
    // itself did answer.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*found.data);
    if (decoder.hasError())
        return {};
    // Stored bytes may come with spaces or a line end: " abc\n" gives "abc", and a value of blanks
    // alone gives no key.
    QString key = text.trimmed();
    if (key.isEmpty())
        return {};
    return { std::move(key), std::nullopt };
}

// The worker holds its own reference to the keychain: the store may be gone
// before the answer comes.
QCoro::Task<KeychainLookup> copyMatchingInBackground(
    std::shared_ptr<Keychain> keychain, QString service, QString account, bool mayPrompt)
{
    return runInBackground(
        [keychain = std::move(keychain), service = std::move(service), account = std::move(account), mayPrompt] {
            // Both calls give the same kind of answer, so keyFrom can read either; without a
            // prompt, a locked keyring has to show in the status.
            return mayPrompt ? keychain->copyMatching(service, account)
                             : keychain->copyMatchingWithoutPrompt(service, account);
        });
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service)
    : KeychainCredentialStore(std::move(service), std::make_shared<SecretServiceKeychain>())
{
}

KeychainCredentialStore::KeychainCredentialStore(QString service, SecretServiceKeychain::UnlockPolicy unlock)
    : KeychainCredentialStore(std::move(service), std::make_shared<SecretServiceKeychain>(unlock))
{
}

// The other constructors end here with a SecretServiceKeychain. The keychain is shared so that a
// background lookup can outlive the store, and it must not be null, since it is used unchecked.
KeychainCredentialStore::KeychainCredentialStore(QString service, std::shared_ptr<Keychain> keychain)
    : m_service(std::move(service))
    , m_keychain(std::move(keychain))
{
}

// Drops the failure, so a locked keyring looks the same as a missing key here; callers that must
// tell them apart use lookupAPIKey.
std::optional<QString> KeychainCredentialStore::apiKey(AIProvider provider) const { return lookupAPIKey(provider).key; }

APIKeyLookup KeychainCredentialStore::lookupAPIKey(AIProvider provider) const
{
    const std::optional<QString> account = credentialAccount(provider);
    if (!account)
        return {};
    return keyFrom(m_keychain->copyMatching(m_service, *account));
}

QCoro::Task<APIKeyLookup> KeychainCredentialStore::lookupAPIKeyAsync(AIProvider provider) const
{
    const std::optional<QString> account = credentialAccount(provider);
    if (!account)
        co_return APIKeyLookup {};
    // Nothing of the store is used once the lookup is under way.
    QCoro::Task<KeychainLookup> lookup = copyMatchingInBackground(m_keychain, m_service, *account, true);
    const KeychainLookup found = co_await std::move(lookup);
    co_return keyFrom(found);
}

QCoro::Task<APIKeyLookup> KeychainCredentialStore::checkAPIKeyAsync(AIProvider provider) const
{
    const std::optional<QString> account = credentialAccount(provider);
    if (!account)
        co_return APIKeyLookup {};
    // The false selects the lookup without a prompt, the one difference from lookupAPIKeyAsync.
    QCoro::Task<KeychainLookup> lookup = copyMatchingInBackground(m_keychain, m_service, *account, false);
    const KeychainLookup found = co_await std::move(lookup);
    co_return keyFrom(found);
}

void KeychainCredentialStore::saveAPIKey(const QString &key, AIProvider provider)
{
    const std::optional<QString> account = credentialAccount(provider);
    if (!account)
        throw CredentialStoreError::unsupportedProvider();
    // The key is checked in full before the keychain is touched, so a rejected one leaves the
    // stored key as it was.
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        throw CredentialStoreError::invalidSecret();
    // A lone surrogate has no UTF-8 form; the encoder would swap in a replacement.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encoder.encode(trimmed);
    if (encoder.hasError())
        throw CredentialStoreError::invalidSecret();

    // Updating comes first so that a stored key is replaced. On a first save the update answers
    // itemNotFound and the key is added below; on the next save the update succeeds and the method
    // returns here.
    const qint32 updated = m_keychain->updateItem(m_service, *account, bytes);
    if (updated == KeychainStatus::success)
        return;
    // Only a missing item leads on to adding. After any other status, such as a cancelled unlock,
    // the save stops with that status.
    if (updated != KeychainStatus::itemNotFound)
        throw CredentialStoreError::keychain(updated);
    const qint32 added = m_keychain->addItem(m_service, *account, bytes);
    if (added != KeychainStatus::success)
        throw CredentialStoreError::keychain(added);
}

void KeychainCredentialStore::deleteAPIKey(AIProvider provider)
{
    const std::optional<QString> account = credentialAccount(provider);
    if (!account)
        throw CredentialStoreError::unsupportedProvider();
    // itemNotFound passes as success because the key is gone either way, so deleting twice is
    // fine.
    const qint32 status = m_keychain->deleteItem(m_service, *account);
    if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound)
        throw CredentialStoreError::keychain(status);
}

} // namespace qv
