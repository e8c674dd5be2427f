/*
 * Runs KeychainCredentialStore against an in-memory keychain that logs its calls and can be
 * scripted to fail, so the tests check both what a caller gets back and which keychain operations
 * were made. The fixture shares one keychain between the store and the test body: a test seeds or
 * scripts it, calls the store, then reads the items or the log. Save and delete report failure by
 * throwing, while lookups carry it in their result. A status has to be scripted before the call it
 * is meant for, and clearing the log separates one step from the next.
 */
#include "storage/KeychainCredentialStore.h"

#include "platform/secrets/MemoryKeychain.h"
#include "support/Await.h"
#include "support/FakeCredentialStore.h"
#include "support/SecretAssertions.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace qv {
namespace {

using Operation = MemoryKeychain::Operation;
using test::holdsKey;

const QString kService = QStringLiteral("test.quenvara.store");
// Made-up keys: nothing here is a real credential.
const QString kKey = QStringLiteral("sk-test-0123456789");
const QString kOtherKey = QStringLiteral("sk-test-abcdefghij");

// The keychain is declared before the store because members are initialised in that order and the
// store's initialiser uses it. GoogleTest builds a new fixture for each test, so items, scripts
// and calls do not carry over.
class KeychainCredentialStoreTest : public testing::Test
{
protected:
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    KeychainCredentialStore store { kService, keychain };

    // Reduces the call log to the kinds of operation in call order, so a test can compare a whole
    // sequence at once. It covers what happened since the last clearCalls().
    QList<Operation> operations() const
    {
        QList<Operation> result;
        for (const MemoryKeychain::Call &call : keychain->calls())
            result.append(call.operation);
        return result;
    }
};

// Gives a copy of the thrown store error, or nothing when the operation returns normally. An
// exception of another type is not caught here and fails the test.
template <class F> std::optional<CredentialStoreError> errorOf(F &&operation)
{
    try {
        operation();
    } catch (const CredentialStoreError &error) {
        return error;
    }
    return std::nullopt;
}

// The account names are where saved keys are found again, so a changed name would leave earlier
// keys unreachable.
TEST_F(KeychainCredentialStoreTest, CloudProvidersUseTheirFixedAccounts)
{
    const struct
    {
        AIProvider provider;
        const char *account;
    } cases[] = {
        { AIProvider::openAI, "openai_api_key" },
        { AIProvider::gemini, "gemini_api_key" },
        { AIProvider::anthropic, "anthropic_api_key" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.account);
        store.saveAPIKey(kKey, c.provider);
        // Reads the item straight from the keychain: a save and a lookup that shared the same
        // wrong account would still agree with each other.
        EXPECT_TRUE(test::holdsBytes(keychain->item(kService, QString::fromLatin1(c.account)), kKey.toUtf8()));
        EXPECT_TRUE(holdsKey(store.apiKey(c.provider), kKey));
        store.deleteAPIKey(c.provider);
        EXPECT_FALSE(keychain->item(kService, QString::fromLatin1(c.account)));
    }
    // The log is not cleared in this test, so this covers the calls made for all three providers.
    for (const MemoryKeychain::Call &call : keychain->calls())
        EXPECT_EQ(call.service, kService);
}

// For these providers a lookup quietly gives no key, whereas saving and deleting throw.
TEST_F(KeychainCredentialStoreTest, ProvidersWithoutAKeyTouchNoItem)
{
    for (AIProvider provider : { AIProvider::useDefault, AIProvider::onDevice, AIProvider::localFallback }) {
        SCOPED_TRACE(storedName(provider).toStdString());
        EXPECT_FALSE(store.apiKey(provider));
        // The key is blank on purpose. It would be invalid for a cloud provider, so getting
        // unsupportedProvider here shows that the provider is checked before the key.
        const auto saveError = errorOf([&] { store.saveAPIKey(QStringLiteral("   "), provider); });
        // Stops the test here, since the next lines dereference the optional.
        ASSERT_TRUE(saveError);
        EXPECT_EQ(*saveError, CredentialStoreError::unsupportedProvider());
        EXPECT_EQ(saveError->errorDescription(), QStringLiteral("This provider does not require a stored credential."));
        const auto deleteError = errorOf([&] { store.deleteAPIKey(provider); });
        ASSERT_TRUE(deleteError);
        EXPECT_EQ(*deleteError, CredentialStoreError::unsupportedProvider());
    }
    // Checked after the loop, so it covers the lookup, save and delete of each provider.
    EXPECT_TRUE(keychain->calls().isEmpty());
}

TEST_F(KeychainCredentialStoreTest, SavedKeysAreTrimmedOfSpacesAndLineBreaks)
{
    // The tail ends in an em space (U+2003), so trimming only ASCII blanks would leave three extra
    // UTF-8 bytes on the stored key.
    store.saveAPIKey(QStringLiteral(" \t\n") + kKey + QStringLiteral("\r\n \u2003"), AIProvider::openAI);
    EXPECT_TRUE(test::holdsBytes(keychain->item(kService, QStringLiteral("openai_api_key")), kKey.toUtf8()));
    EXPECT_TRUE(holdsKey(store.apiKey(AIProvider::openAI), kKey));
}

TEST_F(KeychainCredentialStoreTest, BlankOrUnencodableKeysAreInvalidAndKeepTheEarlierKey)
{
    // Stores a good key first, so that a rejected save that overwrote or removed it would show at
    // the end. Clearing the log then drops this save's own calls.
    store.saveAPIKey(kKey, AIProvider::gemini);
    keychain->clearCalls();
    // A null string, ASCII blanks, line breaks, then less common white space such as the no-break
    // space and vertical tab. The last is a lone high surrogate, which has no valid UTF-8
    // encoding.
    const QString invalid[] = {
        QString(),
        QStringLiteral("   "),
        QStringLiteral("\n\t\r\n"),
        QStringLiteral("\u00a0\u2003\u0085\u000b"),
        QString(QChar(0xd800)),
    };
    for (const QString &key : invalid) {
        const auto error = errorOf([&] { store.saveAPIKey(key, AIProvider::gemini); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, CredentialStoreError::invalidSecret());
        EXPECT_EQ(error->errorDescription(), QStringLiteral("Credential is invalid."));
    }
    // Rejection happens before the keychain is asked for anything. This has to precede the lookup
    // below, which would add a call to the log.
    EXPECT_TRUE(keychain->calls().isEmpty());
    EXPECT_TRUE(holdsKey(store.apiKey(AIProvider::gemini), kKey));
}

// Saving tries an update first and adds only when no item was found. The final count of one shows
// that the second key replaced the first instead of joining it.
TEST_F(KeychainCredentialStoreTest, FirstSaveAddsAfterTheUpdateFindsNothingAndLaterSavesOnlyUpdate)
{
    store.saveAPIKey(kKey, AIProvider::anthropic);
    EXPECT_EQ(operations(), (QList<Operation> { Operation::updateItem, Operation::addItem }));
    keychain->clearCalls();
    store.saveAPIKey(kOtherKey, AIProvider::anthropic);
    EXPECT_EQ(operations(), (QList<Operation> { Operation::updateItem }));
    EXPECT_TRUE(holdsKey(store.apiKey(AIProvider::anthropic), kOtherKey));
    EXPECT_EQ(keychain->itemCount(), 1);
}

TEST_F(KeychainCredentialStoreTest, FailingStatusesOfSaveAndDeleteAreReported)
{
    // A failing update is reported as is and no add is tried.
    keychain->scriptStatus(Operation::updateItem, KeychainStatus::interactionNotAllowed);
    // The script is used up by this save. The next save's update is unscripted and finds nothing
    // in the still empty keychain, which is what leads it on to the add.
    auto error = errorOf([&] { store.saveAPIKey(kKey, AIProvider::openAI); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, CredentialStoreError::keychain(KeychainStatus::interactionNotAllowed));
    EXPECT_EQ(operations(), (QList<Operation> { Operation::updateItem }));

    // After "no such item", the add's own status is reported.
    keychain->clearCalls();
    keychain->scriptStatus(Operation::addItem, KeychainStatus::notAvailable);
    error = errorOf([&] { store.saveAPIKey(kKey, AIProvider::openAI); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, CredentialStoreError::keychain(KeychainStatus::notAvailable));
    EXPECT_EQ(operations(), (QList<Operation> { Operation::updateItem, Operation::addItem }));
    // A failed add must leave no item behind.
    EXPECT_EQ(keychain->itemCount(), 0);

    // Unlike "no such item", this status is an error for a delete, and it reaches the caller as
    // the same number.
    keychain->scriptStatus(Operation::deleteItem, 42);
    error = errorOf([&] { store.deleteAPIKey(AIProvider::openAI); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, CredentialStoreError::keychain(42));
}

TEST_F(KeychainCredentialStoreTest, DeletingSucceedsWhetherOrNotAKeyIsStored)
{
    // Nothing is stored yet, so the keychain has no item to delete, and the store must treat that
    // as success.
    EXPECT_FALSE(errorOf([&] { store.deleteAPIKey(AIProvider::gemini); }));
    store.saveAPIKey(kKey, AIProvider::gemini);
    EXPECT_FALSE(errorOf([&] { store.deleteAPIKey(AIProvider::gemini); }));
    EXPECT_FALSE(store.apiKey(AIProvider::gemini));
}

TEST_F(KeychainCredentialStoreTest, UnusableItemsReadAsNoKey)
{
    const QString account = QStringLiteral("openai_api_key");
    // The third value holds bytes that never occur in UTF-8; the fourth ends after two bytes of a
    // three-byte sequence. Neither may be turned into a key with replacement characters.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } unusable[] = {
        { "empty", QByteArray() },
        { "blank", QByteArray(" \n\t ") },
        { "not UTF-8", QByteArray("sk-\xff\xfe-test") },
        { "truncated UTF-8", QByteArray("sk-test-\xe2\x82") },
    };
    for (const auto &c : unusable) {
        SCOPED_TRACE(c.name);
        keychain->setItem(kService, account, c.bytes);
        EXPECT_FALSE(store.apiKey(AIProvider::openAI));
    }

    // A keyring that would not give the key is a failure, not "no key".
    keychain->setItem(kService, account, kKey.toUtf8());
    for (const qint32 status :
        { KeychainStatus::interactionNotAllowed, KeychainStatus::userCanceled, KeychainStatus::notAvailable }) {
        // A good key is stored, so only the scripted status can make the lookup fail. One script
        // serves one lookup, hence the second one before lookupAPIKey().
        keychain->scriptStatus(Operation::copyMatching, status);
        EXPECT_FALSE(store.apiKey(AIProvider::openAI));
        keychain->scriptStatus(Operation::copyMatching, status);
        // apiKey() gives only the missing key; this call also says why it is missing.
        const APIKeyLookup lookup = store.lookupAPIKey(AIProvider::openAI);
        EXPECT_FALSE(lookup.key);
        EXPECT_EQ(lookup.failure, CredentialStoreError::keychain(status));
    }
    // The keychain answered here, so a blank item is "no key" without a failure.
    keychain->setItem(kService, account, " ");
    EXPECT_EQ(store.lookupAPIKey(AIProvider::openAI).failure, std::nullopt);

    // Trimming also happens on reading, so an item stored with surrounding white space still gives
    // the bare key.
    keychain->setItem(kService, account, "\n " + kKey.toUtf8() + " \n");
    EXPECT_TRUE(holdsKey(store.apiKey(AIProvider::openAI), kKey));
}

// The memory keychain, noting the thread of each lookup.
class ThreadNotingKeychain final : public Keychain
{
public:
    explicit ThreadNotingKeychain(std::shared_ptr<MemoryKeychain> inner)
        : m_inner(std::move(inner))
    {
    }
    KeychainLookup copyMatching(const QString &service, const QString &account) override
    {
        // Set on whichever thread makes the lookup and read by the test's thread, which is why the
        // field is atomic.
        lookupThread = QThread::currentThread();
        return m_inner->copyMatching(service, account);
    }
    qint32 updateItem(const QString &service, const QString &account, const QByteArray &data) override
    {
        return m_inner->updateItem(service, account, data);
    }
    qint32 addItem(const QString &service, const QString &account, const QByteArray &data) override
    {
        return m_inner->addItem(service, account, data);
    }
    qint32 deleteItem(const QString &service, const QString &account) override
    {
        return m_inner->deleteItem(service, account);
    }
    // Null until a lookup arrives; the other operations leave it alone.
    std::atomic<QThread *> lookupThread = nullptr;

private:
    // Shared with the fixture, so items and scripts set there act on this keychain too.
    std::shared_ptr<MemoryKeychain> m_inner;
};

TEST_F(KeychainCredentialStoreTest, TheAsyncLookupAsksOnAWorkerAndAnswersAsTheBlockingOne)
{
    const auto noting = std::make_shared<ThreadNotingKeychain>(keychain);
    // Held by pointer so the store can be destroyed while a lookup is pending, at the end of the
    // test.
    auto async = std::make_unique<KeychainCredentialStore>(kService, noting);
    const QString account = QStringLiteral("openai_api_key");
    const struct
    {
        const char *name;
        std::optional<QByteArray> bytes;
        std::optional<qint32> status;
    } cases[] = {
        { "no item", std::nullopt, std::nullopt },
        { "a key", QByteArray(" sk-test-0123456789\n"), std::nullopt },
        { "not UTF-8", QByteArray("sk-\xff"), std::nullopt },
        { "locked", QByteArray("sk-test-0123456789"), KeychainStatus::interactionNotAllowed },
        { "no keyring service", QByteArray("sk-test-0123456789"), KeychainStatus::notAvailable },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the item of the previous case, since a case without bytes sets none.
        keychain->deleteItem(kService, account);
        if (c.bytes)
            keychain->setItem(kService, account, *c.bytes);
        if (c.status)
            keychain->scriptStatus(Operation::copyMatching, *c.status);
        // The fixture's store asks the memory keychain directly, so this blocking lookup does not
        // touch lookupThread. It does use up the scripted status, which is therefore set again for
        // the async lookup.
        const APIKeyLookup blocking = store.lookupAPIKey(AIProvider::openAI);
        if (c.status)
            keychain->scriptStatus(Operation::copyMatching, *c.status);
        // Without this reset, the thread noted in the previous case could satisfy the checks
        // below.
        noting->lookupThread = nullptr;
        const APIKeyLookup answered = test::await(async->lookupAPIKeyAsync(AIProvider::openAI));
        EXPECT_EQ(answered.key, blocking.key);
        EXPECT_EQ(answered.failure, blocking.failure);
        // Not null shows that the keychain was asked; the next line shows that it was not asked on
        // the test's own thread.
        EXPECT_NE(noting->lookupThread.load(), nullptr);
        EXPECT_NE(noting->lookupThread.load(), QThread::currentThread());
    }

    // A provider without a key asks nothing; a store gone before the answer still answers.
    keychain->clearCalls();
    EXPECT_EQ(test::await(async->lookupAPIKeyAsync(AIProvider::localFallback)).key, std::nullopt);
    EXPECT_TRUE(keychain->calls().isEmpty());
    keychain->setItem(kService, account, kKey.toUtf8());
    QCoro::Task<APIKeyLookup> pending = async->lookupAPIKeyAsync(AIProvider::openAI);
    // The pending task must get by without the store. The keychain itself lives on through the
    // pointer held in noting.
    async.reset();
    EXPECT_TRUE(holdsKey(test::await(std::move(pending)).key, kKey));
}

TEST(CredentialStoreErrorTest, DescriptionsSayWhatHappenedToTheKeyring)
{
    // The smallest 32-bit value is written as -2147483647 - 1 because the literal 2147483648 does
    // not fit an int before the minus applies. It checks that the sign and all digits survive.
    const struct
    {
        CredentialStoreError error;
        const char *description;
    } cases[] = {
        { CredentialStoreError::keychain(KeychainStatus::notAvailable),
            "No keyring service is running (Secret Service): install or start one, e.g. GNOME Keyring or KWallet." },
        { CredentialStoreError::keychain(KeychainStatus::userCanceled),
            "The keyring is locked: the unlock was cancelled." },
        { CredentialStoreError::keychain(KeychainStatus::interactionNotAllowed),
            "The keyring is locked: unlock it (or run this from the desktop) and try again." },
        // Anything else keeps its status in decimal for a bug report.
        { CredentialStoreError::keychain(-2147483647 - 1), "The keyring failed (error -2147483648)." },
        { CredentialStoreError::keychain(7), "The keyring failed (error 7)." },
        { CredentialStoreError::unsupportedProvider(), "This provider does not require a stored credential." },
        { CredentialStoreError::invalidSecret(), "Credential is invalid." },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.error.errorDescription(), QString::fromLatin1(c.description));
}

// A scripted failure is consumed by the next save or delete, and the calls after it work normally.
TEST(FakeCredentialStoreTest, ScriptedFailuresComeOnceAndChangeNothing)
{
    test::FakeCredentialStore store;
    store.setKey(AIProvider::openAI, kKey);
    store.failNextSave(CredentialStoreError::keychain(-25308));
    store.failNextDelete(CredentialStoreError::keychain(-25291));

    EXPECT_EQ(
        errorOf([&] { store.saveAPIKey(kOtherKey, AIProvider::openAI); }), CredentialStoreError::keychain(-25308));
    EXPECT_EQ(errorOf([&] { store.deleteAPIKey(AIProvider::openAI); }), CredentialStoreError::keychain(-25291));
    // Still the first key: the failed save did not replace it and the failed delete did not remove
    // it.
    EXPECT_TRUE(holdsKey(store.apiKey(AIProvider::openAI), kKey));

    store.saveAPIKey(kOtherKey, AIProvider::openAI);
    EXPECT_TRUE(holdsKey(store.apiKey(AIProvider::openAI), kOtherKey));
    store.deleteAPIKey(AIProvider::openAI);
    EXPECT_FALSE(store.apiKey(AIProvider::openAI));
    // Failed attempts count too: one failed and one successful save make 2, and likewise for
    // deletes. The key placed with setKey() is not counted.
    EXPECT_EQ(store.saveCount(), 2);
    EXPECT_EQ(store.deleteCount(), 2);
}

} // namespace
} // namespace qv
