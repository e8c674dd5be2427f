/*
 * Checks the libsecret-backed keychain against a live Secret Service: first its raw add, look-up,
 * update and delete calls, then KeychainCredentialStore on top of it, then items exchanged with
 * the secret-tool program. The fixture probes the service once, skips or fails when it can't be
 * reached, gives every test a random service name, and deletes a fixed list of accounts
 * afterwards. A test that adds items has to use accounts from that list, or they stay in the
 * keyring. The last test needs no service: it turns hand-made GError values into statuses.
 */
#include "platform/secrets/SecretServiceKeychain.h"

#include "storage/KeychainCredentialStore.h"
#include "support/SecretAssertions.h"

#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <memory>

namespace qv {
namespace {

using test::holdsBytes;
using test::holdsKey;

// Made-up keys: nothing here is a real credential.
const QString kKey = QStringLiteral("sk-test-secret-service-0001");
const QString kOtherKey = QStringLiteral("sk-test-secret-service-0002");

bool secretServiceReachable()
{
    // Runs on the first call and keeps its answer for the whole process, so a service that starts
    // or stops later goes unnoticed.
    static const bool reachable = [] {
        const KeychainLookup probe
            = SecretServiceKeychain().copyMatching(QStringLiteral("test.quenvara.probe"), QStringLiteral("probe"));
        // The probe item isn't expected to exist: itemNotFound is an answer from a working service
        // and counts as reachable.
        return probe.status == KeychainStatus::success || probe.status == KeychainStatus::itemNotFound;
    }();
    return reachable;
}

// Runs against the session's real Secret Service. The test script provides one
// (a private D-Bus session with an unlocked gnome-keyring) and requires these
// tests to run; elsewhere they skip.
class SecretServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (secretServiceReachable())
            return;
        // With the variable set, a missing service is a failure, so a run meant to cover these
        // tests can't pass by skipping them.
        if (qEnvironmentVariableIsSet("QUENVARA_REQUIRE_SECRET_SERVICE"))
            FAIL() << "No Secret Service on the session bus, but QUENVARA_REQUIRE_SECRET_SERVICE is set";
        GTEST_SKIP() << "No Secret Service on the session bus; run through scripts/test.sh "
                        "(a D-Bus session with an unlocked gnome-keyring) to run these tests";
    }

    void TearDown() override
    {
        // gtest calls TearDown even after SetUp has skipped or failed, so the check is needed here
        // too.
        if (!secretServiceReachable())
            return;
        // Deleting an account the test didn't use just gives itemNotFound, which is ignored, so
        // one list serves the whole fixture. A new test that stores under another account must add
        // it here.
        for (const QString &account : { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("openai_api_key"),
                 QStringLiteral("gemini_api_key"), QStringLiteral("anthropic_api_key") })
            keychain->deleteItem(service, account);
    }

    // Each test has a service of its own, so runs never see each other's items.
    const QString service = QStringLiteral("test.quenvara.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Shared with the credential store in some tests, so they can read raw what the store saved.
    std::shared_ptr<SecretServiceKeychain> keychain = std::make_shared<SecretServiceKeychain>();
};

TEST_F(SecretServiceTest, ItemOperationsFollowTheKeychainStatuses)
{
    const QString account = QStringLiteral("a");
    EXPECT_EQ(keychain->copyMatching(service, account).status, KeychainStatus::itemNotFound);
    // Updating a missing item must not create it; the look-up that follows confirms that.
    EXPECT_EQ(keychain->updateItem(service, account, "x"), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain->copyMatching(service, account).status, KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain->deleteItem(service, account), KeychainStatus::itemNotFound);

    ASSERT_EQ(keychain->addItem(service, account, kKey.toUtf8()), KeychainStatus::success);
    KeychainLookup found = keychain->copyMatching(service, account);
    EXPECT_EQ(found.status, KeychainStatus::success);
    EXPECT_TRUE(holdsBytes(found.data, kKey.toUtf8()));

    ASSERT_EQ(keychain->updateItem(service, account, kOtherKey.toUtf8()), KeychainStatus::success);
    EXPECT_TRUE(holdsBytes(keychain->copyMatching(service, account).data, kOtherKey.toUtf8()));

    EXPECT_EQ(keychain->deleteItem(service, account), KeychainStatus::success);
    EXPECT_EQ(keychain->copyMatching(service, account).status, KeychainStatus::itemNotFound);
}

TEST_F(SecretServiceTest, BytesComeBackExactlyAndItemsDoNotLeakAcrossServiceOrAccount)
{
    // The length is given because the data starts with a zero byte: taken as a C string it would
    // be empty. The zero, the non-UTF-8 bytes and the newline show that nothing treats the data as
    // text.
    const QByteArray binary("\x00\xff\xfe key \n\x01", 10);
    ASSERT_EQ(keychain->addItem(service, QStringLiteral("a"), binary), KeychainStatus::success);
    EXPECT_TRUE(holdsBytes(keychain->copyMatching(service, QStringLiteral("a")).data, binary));
    EXPECT_EQ(keychain->copyMatching(service, QStringLiteral("b")).status, KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain->copyMatching(service + QStringLiteral(".other"), QStringLiteral("a")).status,
        KeychainStatus::itemNotFound);
    // A delete under the wrong account must report that nothing matched and leave the item of
    // account "a" in place.
    EXPECT_EQ(keychain->deleteItem(service, QStringLiteral("b")), KeychainStatus::itemNotFound);
    EXPECT_TRUE(keychain->copyMatching(service, QStringLiteral("a")).data);
}

TEST_F(SecretServiceTest, CredentialStoreKeepsTrimmedKeysInTheKeyring)
{
    KeychainCredentialStore store(service, keychain);
    EXPECT_FALSE(store.apiKey(AIProvider::openAI));
    store.saveAPIKey(QStringLiteral("  ") + kKey + QStringLiteral("\n"), AIProvider::openAI);
    EXPECT_TRUE(holdsBytes(keychain->copyMatching(service, QStringLiteral("openai_api_key")).data, kKey.toUtf8()));

    // A second store over the same service (another process, say) sees it.
    KeychainCredentialStore other(service);
    // This store was built without the fixture's keychain object, so the key can only have come
    // through the service.
    EXPECT_TRUE(holdsKey(other.apiKey(AIProvider::openAI), kKey));
    EXPECT_FALSE(other.apiKey(AIProvider::gemini));

    store.saveAPIKey(kOtherKey, AIProvider::openAI);
    // The same store object now gives the new key, so it didn't keep the one it read before.
    EXPECT_TRUE(holdsKey(other.apiKey(AIProvider::openAI), kOtherKey));

    // Only whitespace is left to trim away, so the save throws, and the key saved earlier must
    // survive the refused save.
    EXPECT_THROW(store.saveAPIKey(QStringLiteral(" \n "), AIProvider::openAI), CredentialStoreError);
    EXPECT_TRUE(holdsKey(store.apiKey(AIProvider::openAI), kOtherKey));

    store.deleteAPIKey(AIProvider::openAI);
    EXPECT_FALSE(other.apiKey(AIProvider::openAI));
    EXPECT_NO_THROW(store.deleteAPIKey(AIProvider::openAI));
}

TEST_F(SecretServiceTest, ForeignItemBytesReadAsNoKey)
{
    KeychainCredentialStore store(service, keychain);
    // 0xc3 opens a two-byte UTF-8 sequence, but 0x28 can't continue one, so these bytes aren't
    // valid UTF-8 text.
    ASSERT_EQ(keychain->addItem(service, QStringLiteral("gemini_api_key"), QByteArray("\xc3\x28 bad")),
        KeychainStatus::success);
    EXPECT_FALSE(store.apiKey(AIProvider::gemini));
    // This is valid text, but nothing remains once it is trimmed, so it must read as no key as
    // well.
    ASSERT_EQ(
        keychain->addItem(service, QStringLiteral("anthropic_api_key"), QByteArray(" \t ")), KeychainStatus::success);
    EXPECT_FALSE(store.apiKey(AIProvider::anthropic));
}

// A run looks its key up on a pool thread, whose main context nothing runs: what
// libsecret lets go of must not be left queued there, a few entries per lookup.
TEST_F(SecretServiceTest, LookupsOnAPoolThreadLeaveNothingQueuedInItsMainContext)
{
    ASSERT_EQ(keychain->addItem(service, QStringLiteral("a"), kKey.toUtf8()), KeychainStatus::success);
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    int found = 0;
    // Starts as true, and found as 0, so the checks at the end fail if the task didn't run.
    bool queued = true;
    pool.start([&] {
        // Takes a reference to the context that is the default for this pool thread; it is given
        // back below.
        GMainContext *context = g_main_context_ref_thread_default();
        // What the thread's own start left there.
        for (int turns = 0; turns < 100 && g_main_context_iteration(context, FALSE); ++turns) { }
        for (int i = 0; i < 3; ++i)
            found += int(keychain->copyMatching(service, QStringLiteral("a")).status == KeychainStatus::success);
        // Asks whether anything is ready to run without running it, so entries left by the three
        // look-ups would still be there to see.
        queued = g_main_context_pending(context);
        g_main_context_unref(context);
    });
    // The task writes to locals of this test by reference, so they may be read only after this
    // wait.
    pool.waitForDone();
    EXPECT_EQ(found, 3);
    EXPECT_FALSE(queued);
}

// secret-tool as a user would run it from a terminal; the secret goes in on stdin.
struct SecretToolRun
{
    // Stays -1 when the program didn't start, and is -1 again when it crashed, so neither looks
    // like an exit code of 0.
    int exitCode = -1;
    QByteArray output;
};

SecretToolRun secretTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("secret-tool")), arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // secret-tool reads the secret until its input ends; without closing the channel it would go
    // on waiting for more.
    process.closeWriteChannel();
    process.waitForFinished();
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput() };
}

TEST_F(SecretServiceTest, KeyStoredBySecretToolIsFoundUpdatedInPlaceAndDeleted)
{
    if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
        GTEST_SKIP() << "secret-tool is not installed";
    const QString account = QStringLiteral("openai_api_key");
    // Attribute names and values alternate. They must match what the keychain looks up by, or the
    // store won't find the item.
    const QStringList attributes { QStringLiteral("service"), service, QStringLiteral("account"), account };
    ASSERT_EQ(secretTool(QStringList { QStringLiteral("store"), QStringLiteral("--label=OpenAI key") } + attributes,
                  kKey.toUtf8())
                  .exitCode,
        0);

    KeychainCredentialStore store(service, keychain);
    EXPECT_TRUE(holdsKey(store.apiKey(AIProvider::openAI), kKey));

    // Saving again changes that item rather than adding a second one beside it.
    store.saveAPIKey(kOtherKey, AIProvider::openAI);
    EXPECT_TRUE(holdsKey(store.apiKey(AIProvider::openAI), kOtherKey));
    const SecretToolRun lookup = secretTool(QStringList { QStringLiteral("lookup") } + attributes);
    EXPECT_EQ(lookup.exitCode, 0);
    EXPECT_TRUE(holdsBytes(lookup.output, kOtherKey.toUtf8()));
    const SecretToolRun search
        = secretTool(QStringList { QStringLiteral("search"), QStringLiteral("--all") } + attributes);
    // The search prints a label line for each match, so a count of 1 shows that the save replaced
    // the item's secret and added no second item.
    EXPECT_EQ(search.output.count("\nlabel = "), 1);

    store.deleteAPIKey(AIProvider::openAI);
    EXPECT_FALSE(store.apiKey(AIProvider::openAI));
    EXPECT_NE(secretTool(QStringList { QStringLiteral("lookup") } + attributes).exitCode, 0);
}

TEST(SecretServiceStatusTest, ErrorsMapToDocumentedStatuses)
{
    const struct
    {
        // Codes are numbered separately within each domain, so domain and code together choose the
        // status.
        GQuark domain;
        int code;
        qint32 status;
    } cases[] = {
        { SECRET_ERROR, SECRET_ERROR_IS_LOCKED, KeychainStatus::interactionNotAllowed },
        { SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT, KeychainStatus::noDefaultKeychain },
        { SECRET_ERROR, SECRET_ERROR_ALREADY_EXISTS, KeychainStatus::duplicateItem },
        { SECRET_ERROR, SECRET_ERROR_PROTOCOL, KeychainStatus::decode },
        { G_IO_ERROR, G_IO_ERROR_CANCELLED, KeychainStatus::userCanceled },
        { G_IO_ERROR, G_IO_ERROR_NOT_FOUND, KeychainStatus::notAvailable },
        { G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, KeychainStatus::notAvailable },
        { G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, KeychainStatus::notAvailable },
        { G_FILE_ERROR, G_FILE_ERROR_FAILED, KeychainStatus::internalComponent },
    };
    for (const auto &c : cases) {
        GError *error = g_error_new_literal(c.domain, c.code, "test");
        EXPECT_EQ(keychainStatus(error), c.status) << g_quark_to_string(c.domain) << " " << c.code;
        // The test still owns the error after the call, so keychainStatus must only read it.
        g_error_free(error);
    }
}

} // namespace
} // namespace qv
