#pragma once

#include "platform/secrets/MemoryKeychain.h"
#include "storage/KeychainCredentialStore.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <deque>
#include <memory>

namespace qv::test {

// The real credential rules (accounts, trimming, errors) over an in-memory
// keychain, with failures a test can script and counts of each operation.
class FakeCredentialStore final : public CredentialStore
{
public:
    static constexpr char kService[] = "test.quenvara.credentials";

    FakeCredentialStore()
        : m_keychain(std::make_shared<MemoryKeychain>())
        , m_store(QString::fromLatin1(kService), m_keychain)
    {
    }

    std::optional<QString> apiKey(AIProvider provider) const override
    {
        ++m_readCount;
        return m_store.apiKey(provider);
    }

    APIKeyLookup lookupAPIKey(AIProvider provider) const override
    {
        ++m_readCount;
        return m_store.lookupAPIKey(provider);
    }

    // Waits at the gate while lookups are held, then reads as lookupAPIKey does.
    QCoro::Task<APIKeyLookup> lookupAPIKeyAsync(AIProvider provider) const override
    {
        ++m_readCount;
        if (const std::shared_ptr<QPromise<void>> gate = m_lookupGate) {
            ++m_heldLookups;
            const QFuture<void> opened = gate->future();
            co_await opened;
            --m_heldLookups;
        }
        co_return m_store.lookupAPIKey(provider);
    }

    // Reads as lookupAPIKey does, then holds the answer at its own gate while
    // start-up checks are held: an answer that arrives after things changed.
    QCoro::Task<APIKeyLookup> checkAPIKeyAsync(AIProvider provider) const override
    {
        ++m_readCount;
        APIKeyLookup found = m_store.lookupAPIKey(provider);
        if (const std::shared_ptr<QPromise<void>> gate = m_checkGate) {
            const QFuture<void> opened = gate->future();
            co_await opened;
        }
        co_return found;
    }

    void saveAPIKey(const QString &key, AIProvider provider) override
    {
        ++m_saveCount;
        throwScripted(m_saveFailures);
        m_store.saveAPIKey(key, provider);
    }

    void deleteAPIKey(AIProvider provider) override
    {
        ++m_deleteCount;
        throwScripted(m_deleteFailures);
        m_store.deleteAPIKey(provider);
    }

    // Puts a key in place without counting a save (stored as given, untrimmed).
    void setKey(AIProvider provider, const QString &key)
    {
        if (const auto account = credentialAccount(provider))
            m_keychain->setItem(QString::fromLatin1(kService), *account, key.toUtf8());
    }
    // The next save or delete throws `error` and changes nothing.
    void failNextSave(CredentialStoreError error) { m_saveFailures.push_back(std::move(error)); }
    void failNextDelete(CredentialStoreError error) { m_deleteFailures.push_back(std::move(error)); }

    // Runs' lookups wait until releaseLookups(); they then read the keys as stored at that time.
    void holdLookups()
    {
        m_lookupGate = std::make_shared<QPromise<void>>();
        m_lookupGate->start();
    }
    void releaseLookups()
    {
        if (const std::shared_ptr<QPromise<void>> gate = std::exchange(m_lookupGate, nullptr))
            gate->finish();
    }
    int heldLookups() const { return m_heldLookups; }
    // The same for the view model's start-up check of the keys.
    void holdChecks()
    {
        m_checkGate = std::make_shared<QPromise<void>>();
        m_checkGate->start();
    }
    void releaseChecks()
    {
        if (const std::shared_ptr<QPromise<void>> gate = std::exchange(m_checkGate, nullptr))
            gate->finish();
    }

    int readCount() const { return m_readCount; }
    int saveCount() const { return m_saveCount; }
    int deleteCount() const { return m_deleteCount; }
    MemoryKeychain &keychain() { return *m_keychain; }

private:
    static void throwScripted(std::deque<CredentialStoreError> &failures)
    {
        if (failures.empty())
            return;
        const CredentialStoreError error = failures.front();
        failures.pop_front();
        throw error;
    }

    std::shared_ptr<MemoryKeychain> m_keychain;
    KeychainCredentialStore m_store;
    std::deque<CredentialStoreError> m_saveFailures;
    std::deque<CredentialStoreError> m_deleteFailures;
    std::shared_ptr<QPromise<void>> m_lookupGate;
    std::shared_ptr<QPromise<void>> m_checkGate;
    mutable int m_heldLookups = 0;
    mutable int m_readCount = 0;
    int m_saveCount = 0;
    int m_deleteCount = 0;
};

} // namespace qv::test
