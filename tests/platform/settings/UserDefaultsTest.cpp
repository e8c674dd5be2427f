/*
 * Runs one set of typed tests against an in-memory and an SQLite-backed settings store, reaching
 * both through the UserDefaults interface. The fixture builds a new store object for each test,
 * using the makeDefaults specialization for the type under test. The tests cover typed reads,
 * absent keys, and grouped changes that must survive a reload. A separate table test calls
 * booleanReading directly, with no store involved.
 */
#include "platform/settings/MemoryDefaults.h"
#include "platform/settings/SqliteDefaults.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>

namespace qv {
namespace {

// The in-memory defaults stand in for the settings file in other tests, so
// both must keep the same contract.
template <class T> std::unique_ptr<UserDefaults> makeDefaults();

// The primary template has no body, so a type added to Implementations also needs its own
// specialization or the build fails.
template <> std::unique_ptr<UserDefaults> makeDefaults<MemoryDefaults>() { return std::make_unique<MemoryDefaults>(); }

template <> std::unique_ptr<UserDefaults> makeDefaults<SqliteDefaults>()
{
    // The path is the same for every test, so a test that expects a key to be absent at the start
    // needs a key that no other test leaves behind.
    return std::make_unique<SqliteDefaults>(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/t/defaults.db"));
}

template <class T> class UserDefaultsContractTest : public testing::Test
{
protected:
    std::unique_ptr<UserDefaults> defaults = makeDefaults<T>();
};

using Implementations = testing::Types<MemoryDefaults, SqliteDefaults>;
TYPED_TEST_SUITE(UserDefaultsContractTest, Implementations);

TYPED_TEST(UserDefaultsContractTest, EachKeyHoldsOneTypedValue)
{
    // The fixture is a template base class, so its member is found only through this->.
    UserDefaults &d = *this->defaults;
    // The explicit length keeps the leading zero byte, which would otherwise end the data at once:
    // 2 raw bytes, 10 of JSON and a newline make 13.
    const QByteArray bytes("\x00\xff{\"json\":1}\n", 13);
    d.setData(QStringLiteral("data"), bytes);
    // Starts with "true" on purpose: the boolean read below must still be false, because the whole
    // string has to match.
    d.setString(QStringLiteral("text"), QStringLiteral("true \u00e9\U0001f600"));
    d.setBool(QStringLiteral("flag"), true);

    EXPECT_EQ(d.data(QStringLiteral("data")), bytes);
    EXPECT_EQ(d.string(QStringLiteral("text")), QStringLiteral("true \u00e9\U0001f600"));
    EXPECT_TRUE(d.boolValue(QStringLiteral("flag")));

    // Another type under the key reads as nothing, though the key is present.
    EXPECT_FALSE(d.string(QStringLiteral("data")));
    EXPECT_FALSE(d.data(QStringLiteral("text")));
    EXPECT_FALSE(d.data(QStringLiteral("flag")));
    EXPECT_FALSE(d.string(QStringLiteral("flag")));
    EXPECT_FALSE(d.boolValue(QStringLiteral("data")));
    EXPECT_FALSE(d.boolValue(QStringLiteral("text")));
    d.setString(QStringLiteral("word"), QStringLiteral("YES"));
    EXPECT_TRUE(d.boolValue(QStringLiteral("word")));

    // A new value replaces the old one, type and all.
    d.setString(QStringLiteral("data"), QStringLiteral("now text"));
    EXPECT_FALSE(d.data(QStringLiteral("data")));
    EXPECT_EQ(d.string(QStringLiteral("data")), QStringLiteral("now text"));

    // Empty bytes are a stored value, not a removal.
    d.setData(QStringLiteral("empty"), QByteArray());
    EXPECT_EQ(d.data(QStringLiteral("empty")), QByteArray());
    EXPECT_TRUE(d.contains(QStringLiteral("empty")));
}

TYPED_TEST(UserDefaultsContractTest, RemovedAndMissingKeysAreAbsent)
{
    UserDefaults &d = *this->defaults;
    EXPECT_FALSE(d.contains(QStringLiteral("k")));
    EXPECT_FALSE(d.data(QStringLiteral("k")));
    EXPECT_FALSE(d.boolValue(QStringLiteral("k")));
    d.setBool(QStringLiteral("k"), false);
    EXPECT_TRUE(d.contains(QStringLiteral("k")));
    // False is also the answer for a missing key, so only contains tells a stored false from no
    // value.
    EXPECT_FALSE(d.boolValue(QStringLiteral("k")));
    d.remove(QStringLiteral("k"));
    // Removing a key that was never set must do nothing, and must not create it.
    d.remove(QStringLiteral("never"));
    d.reload();
    EXPECT_FALSE(d.contains(QStringLiteral("k")));
    EXPECT_FALSE(d.contains(QStringLiteral("never")));
}

TYPED_TEST(UserDefaultsContractTest, CombinedChangesLandWholeAndReadBackAfterAReload)
{
    UserDefaults &d = *this->defaults;
    d.setString(QStringLiteral("gone"), QStringLiteral("soon"));
    d.atomically([&] {
        // Inside: the change reads what it wrote, and a nested step joins it.
        d.setData(QStringLiteral("data"), QByteArray("\x01\x02", 2));
        EXPECT_EQ(d.data(QStringLiteral("data")), QByteArray("\x01\x02", 2));
        d.together([&] { d.setBool(QStringLiteral("flag"), true); });
        d.remove(QStringLiteral("gone"));
        // Must return even while the combined change is still open.
        d.waitForWrites();
    });
    d.together([&] {
        d.setString(QStringLiteral("text"), QStringLiteral("é"));
        d.setBool(QStringLiteral("flag"), false);
    });
    // Pending writes have to finish first, so that the reload reads the final values: flag went
    // from true to false, and gone was removed.
    d.waitForWrites();
    d.reload();
    EXPECT_EQ(d.data(QStringLiteral("data")), QByteArray("\x01\x02", 2));
    EXPECT_TRUE(d.contains(QStringLiteral("flag")));
    EXPECT_FALSE(d.boolValue(QStringLiteral("flag")));
    EXPECT_EQ(d.string(QStringLiteral("text")), QStringLiteral("é"));
    EXPECT_FALSE(d.contains(QStringLiteral("gone")));
}

// Words match whole and in any case, and numeric strings are true unless zero. "0.5" is true, so
// the number is not cut to an integer first, while "truthy" is false. Bytes are never true, even
// when they spell "true".
TEST(BooleanReadingTest, StringsAndNumbersReadAsTheDefaultsDo)
{
    const struct
    {
        DefaultsValue value;
        bool reading;
    } cases[] = {
        { true, true },
        { false, false },
        { QStringLiteral("true"), true },
        { QStringLiteral("TRUE"), true },
        { QStringLiteral("Yes"), true },
        { QStringLiteral("1"), true },
        { QStringLiteral("2"), true },
        { QStringLiteral("-1"), true },
        { QStringLiteral("0.5"), true },
        { QStringLiteral("0"), false },
        { QStringLiteral("0.0"), false },
        { QStringLiteral("false"), false },
        { QStringLiteral("no"), false },
        { QStringLiteral(""), false },
        { QStringLiteral("truthy"), false },
        { QByteArray("true"), false },
        { QByteArray("1"), false },
    };
    // The loop variable must stay a reference, since its address minus the array start gives the
    // row index in the failure message, such as 8 for "0.5".
    for (const auto &c : cases)
        EXPECT_EQ(booleanReading(c.value), c.reading) << "case " << (&c - cases);
}

} // namespace
} // namespace qv
