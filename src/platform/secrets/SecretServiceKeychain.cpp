#include "platform/secrets/SecretServiceKeychain.h"

#include "platform/AppIdentity.h"

#include <algorithm>
#include <libsecret/secret.h>
#include <memory>
#include <mutex>

namespace qv {
namespace {

const SecretSchema *schema()
{
    static const QByteArray name = QByteArray(identity::kApplicationID) + ".GenericPassword";
    static const SecretSchema instance = [] {
        SecretSchema s {};
        s.name = name.constData();
        // Items are found by their two attributes alone, so a key stored by another
        // tool (secret-tool, Seahorse) under the same service and account counts.
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return s;
    }();
    return &instance;
}

// libsecret's service proxy is shared by the whole process: one operation on
// it at a time, whichever thread asks (a run's lookup on a worker, a save
// from the window).
std::mutex &busy()
{
    static std::mutex instance;
    return instance;
}

// libsecret's objects are D-Bus proxies that watch their signals from the calling
// thread's main context, and letting go of one queues its clean-up there. A pool
// thread's context is never run, so those piled up (a few per lookup, for good):
// every operation runs in one context of the keychain's own, run dry before it
// returns; the shared service proxy's signals queued meanwhile go with the next
// operation. Operations take turns (busy()), so one thread at a time holds it.
class OperationContext
{
public:
    OperationContext() { g_main_context_push_thread_default(shared()); }
    ~OperationContext()
    {
        while (g_main_context_iteration(shared(), FALSE)) { }
        g_main_context_pop_thread_default(shared());
    }
    OperationContext(const OperationContext &) = delete;
    OperationContext &operator=(const OperationContext &) = delete;

private:
    static GMainContext *shared()
    {
        static GMainContext *const context = g_main_context_new();
        return context;
    }
};

struct HashTableFree
{
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
struct ErrorFree
{
    void operator()(GError *error) const { g_error_free(error); }
};
struct ValueFree
{
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
struct ItemListFree
{
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableFree>;
using ErrorHolder = std::unique_ptr<GError, ErrorFree>;
using ValueHolder = std::unique_ptr<SecretValue, ValueFree>;
using ItemList = std::unique_ptr<GList, ItemListFree>;

Attributes attributes(const QString &service, const QString &account)
{
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return table;
}

// Every failure the Secret Service can report, as one documented status.
struct ErrorMapping
{
    GQuark (*domain)();
    // -1 matches every code of the domain.
    int code;
    qint32 status;
};

GQuark secretDomain() { return SECRET_ERROR; }
GQuark ioDomain() { return G_IO_ERROR; }
GQuark dbusDomain() { return G_DBUS_ERROR; }
GQuark spawnDomain() { return G_SPAWN_ERROR; }

constexpr ErrorMapping kErrorMappings[] = {
    { secretDomain, SECRET_ERROR_IS_LOCKED, KeychainStatus::interactionNotAllowed },
    { secretDomain, SECRET_ERROR_NO_SUCH_OBJECT, KeychainStatus::noDefaultKeychain },
    { secretDomain, SECRET_ERROR_ALREADY_EXISTS, KeychainStatus::duplicateItem },
    { secretDomain, SECRET_ERROR_PROTOCOL, KeychainStatus::decode },
    { ioDomain, G_IO_ERROR_CANCELLED, KeychainStatus::userCanceled },
    { ioDomain, -1, KeychainStatus::notAvailable },
    { dbusDomain, -1, KeychainStatus::notAvailable },
    { spawnDomain, -1, KeychainStatus::notAvailable },
};

// Only the account is named: the message of a Secret Service error never holds the secret,
// but it is not ours to show either.
void warnFailure(const char *operation, const QString &account, qint32 status)
{
    qWarning("Secret Service %s for %s failed with status %d", operation, qPrintable(account), int(status));
}

qint32 store(const QString &service, const QString &account, const QByteArray &data)
{
    const Attributes table = attributes(service, account);
    const ValueHolder value(secret_value_new(data.constData(), data.size(), "text/plain"));
    const QByteArray label
        = (QString::fromLatin1(identity::kDisplayName) + QStringLiteral(" API key (%1)").arg(account)).toUtf8();
    GError *raw = nullptr;
    const gboolean stored = secret_password_storev_binary_sync(
        schema(), table.get(), SECRET_COLLECTION_DEFAULT, label.constData(), value.get(), nullptr, &raw);
    const ErrorHolder error(raw);
    if (error) {
        const qint32 status = keychainStatus(error.get());
        warnFailure("store", account, status);
        return status;
    }
    return stored ? KeychainStatus::success : KeychainStatus::internalComponent;
}

} // namespace

qint32 keychainStatus(const GError *error)
{
    for (const ErrorMapping &mapping : kErrorMappings) {
        if (error->domain == mapping.domain() && (mapping.code == -1 || error->code == mapping.code))
            return mapping.status;
    }
    return KeychainStatus::internalComponent;
}

SecretServiceKeychain::SecretServiceKeychain(UnlockPolicy unlock)
    : m_unlock(unlock)
{
}

KeychainLookup SecretServiceKeychain::copyMatching(const QString &service, const QString &account)
{
    return lookup(service, account, true);
}

KeychainLookup SecretServiceKeychain::copyMatchingWithoutPrompt(const QString &service, const QString &account)
{
    return lookup(service, account, false);
}

KeychainLookup SecretServiceKeychain::lookup(const QString &service, const QString &account, bool mayPrompt)
{
    const std::lock_guard lock(busy());
    const OperationContext context;
    // Searched without libsecret's implicit unlock, so a locked keyring is
    // reported as such (and the prompt follows this keychain's policy) instead
    // of reading as "no key stored".
    const Attributes table = attributes(service, account);
    GError *raw = nullptr;
    const ItemList items(secret_service_search_sync(nullptr, schema(), table.get(), SECRET_SEARCH_ALL, nullptr, &raw));
    ErrorHolder error(raw);
    if (error) {
        const qint32 status = keychainStatus(error.get());
        warnFailure("lookup", account, status);
        return { status, std::nullopt };
    }
    if (!items)
        return { KeychainStatus::itemNotFound, std::nullopt };
    SecretItem *item = SECRET_ITEM(items.get()->data);
    for (GList *entry = items.get(); entry; entry = entry->next) {
        if (!secret_item_get_locked(SECRET_ITEM(entry->data))) {
            item = SECRET_ITEM(entry->data);
            break;
        }
    }
    if (secret_item_get_locked(item)) {
        const qint32 unlocked = mayPrompt ? unlock(item) : KeychainStatus::interactionNotAllowed;
        if (unlocked != KeychainStatus::success) {
            warnFailure("unlock", account, unlocked);
            return { unlocked, std::nullopt };
        }
    }
    raw = nullptr;
    secret_item_load_secret_sync(item, nullptr, &raw);
    error.reset(raw);
    if (error) {
        const qint32 status = keychainStatus(error.get());
        warnFailure("lookup", account, status);
        return { status, std::nullopt };
    }
    const ValueHolder value(secret_item_get_secret(item));
    if (!value)
        return { KeychainStatus::interactionNotAllowed, std::nullopt };
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    return { KeychainStatus::success, QByteArray(bytes, qsizetype(length)) };
}

namespace {

// One asynchronous unlock. Shared with libsecret's callback, which may come
// after the caller gave up (a prompt that outlives the limit): whatever is
// still in flight then finds its state alive and nobody waiting.
struct UnlockCall
{
    bool finished = false;
    qint32 status = KeychainStatus::success;

    static void completed(GObject *source, GAsyncResult *result, gpointer data)
    {
        const std::unique_ptr<std::shared_ptr<UnlockCall>> self(static_cast<std::shared_ptr<UnlockCall> *>(data));
        GList *unlockedRaw = nullptr;
        GError *raw = nullptr;
        secret_service_unlock_finish(SECRET_SERVICE(source), result, &unlockedRaw, &raw);
        const ItemList unlocked(unlockedRaw);
        const ErrorHolder error(raw);
        UnlockCall &call = **self;
        call.finished = true;
        if (error)
            call.status = keychainStatus(error.get());
        else if (!unlocked)
            // Dismissed: the prompt ends without an error and nothing unlocked.
            call.status = KeychainStatus::userCanceled;
    }
};

// libsecret's service proxy, made on first use; its own connection set-up is
// bounded by the bus's timeouts, not by a prompt.
SecretService *serviceProxy(GError **error) { return secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, error); }

} // namespace

qint32 SecretServiceKeychain::unlock(SecretItem *item)
{
    if (!m_unlock.prompt)
        return KeychainStatus::interactionNotAllowed;
    if (const qint32 refused = m_refusedUnlock.load(); refused != KeychainStatus::success)
        return refused;

    GError *raw = nullptr;
    const std::unique_ptr<SecretService, void (*)(gpointer)> service(serviceProxy(&raw), g_object_unref);
    const ErrorHolder serviceError(raw);
    if (!service)
        return serviceError ? keychainStatus(serviceError.get()) : KeychainStatus::notAvailable;

    // Asked without a blocking call: this thread runs the operation's context
    // until the answer comes or the limit passes (a script must not hang on
    // the prompt). Past the limit the prompt is left to the keyring, which
    // closes it when this process goes; cancelling it would make libsecret
    // finish the call without an error.
    auto call = std::make_shared<UnlockCall>();
    GList objects { item, nullptr, nullptr };
    secret_service_unlock(
        service.get(), &objects, nullptr, &UnlockCall::completed, new std::shared_ptr<UnlockCall>(call));
    GMainContext *context = g_main_context_get_thread_default();
    const bool bounded = m_unlock.limit.count() > 0;
    const gint64 deadline = g_get_monotonic_time() + gint64(m_unlock.limit.count()) * 1000;
    while (!call->finished) {
        if (!bounded) {
            g_main_context_iteration(context, TRUE);
            continue;
        }
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0)
            break;
        // Woken by the answer or by this wake-up at the deadline, whichever comes first.
        GSource *wake = g_timeout_source_new(guint(std::min<gint64>(left / 1000 + 1, G_MAXUINT)));
        g_source_set_callback(
            wake, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(wake, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(wake);
        g_source_unref(wake);
    }
    const qint32 status = call->finished ? call->status : KeychainStatus::interactionNotAllowed;
    if (status == KeychainStatus::userCanceled || status == KeychainStatus::interactionNotAllowed)
        m_refusedUnlock = status;
    return status;
}

qint32 SecretServiceKeychain::updateItem(const QString &service, const QString &account, const QByteArray &data)
{
    const std::lock_guard lock(busy());
    const OperationContext context;
    // The secret of every matching item is replaced in place: a store would add a
    // second item next to one another tool made, and lookups could keep finding the old key.
    const Attributes table = attributes(service, account);
    GError *raw = nullptr;
    const ItemList items(secret_service_search_sync(
        nullptr, schema(), table.get(), SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &raw));
    ErrorHolder error(raw);
    if (error) {
        const qint32 status = keychainStatus(error.get());
        warnFailure("search", account, status);
        return status;
    }
    if (!items)
        return KeychainStatus::itemNotFound;
    const ValueHolder value(secret_value_new(data.constData(), data.size(), "text/plain"));
    for (GList *entry = items.get(); entry; entry = entry->next) {
        raw = nullptr;
        secret_item_set_secret_sync(SECRET_ITEM(entry->data), value.get(), nullptr, &raw);
        error.reset(raw);
        if (error) {
            const qint32 status = keychainStatus(error.get());
            warnFailure("update", account, status);
            return status;
        }
    }
    return KeychainStatus::success;
}

qint32 SecretServiceKeychain::addItem(const QString &service, const QString &account, const QByteArray &data)
{
    const std::lock_guard lock(busy());
    const OperationContext context;
    return store(service, account, data);
}

qint32 SecretServiceKeychain::deleteItem(const QString &service, const QString &account)
{
    const std::lock_guard lock(busy());
    const OperationContext context;
    const Attributes table = attributes(service, account);
    GError *raw = nullptr;
    const gboolean removed = secret_password_clearv_sync(schema(), table.get(), nullptr, &raw);
    const ErrorHolder error(raw);
    if (error) {
        const qint32 status = keychainStatus(error.get());
        warnFailure("clear", account, status);
        return status;
    }
    return removed ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

} // namespace qv
