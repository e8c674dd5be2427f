/*
 * Checks that stored JSON naming the on-device engine decodes to the expected values and encodes
 * back to the same bytes. Each test loads one fixture, decodes it, checks the fields that carry
 * stored names, then compares the encoded result with the bytes it started from. The comparison is
 * by byte, so a renamed key, another key order or different spacing from the encoder fails it just
 * as a changed value does.
 */
#include "ModelTestSupport.h"
#include "model/AIAction.h"
#include "model/ProviderSettings.h"
#include "model/TokenUsage.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Records as an earlier version wrote them: the on-device engine's stored
// names must read back and write out unchanged whatever the code calls them.
QByteArray fixture(const char *name)
{
    // The macro must expand to a string literal, since it is joined to the path at compile time.
    QFile file(QStringLiteral(QV_TESTS_DIR "/model/fixtures/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace

TEST(StoredNames, OnDeviceActionReadsAndWritesTheSameBytes)
{
    const QByteArray bytes = fixture("stored-on-device-actions.json");
    ASSERT_FALSE(bytes.isEmpty());
    const std::optional<AIActionListReadResult> read = decodeActions(bytes);
    ASSERT_TRUE(read);
    // Asserted rather than expected, because front() on an empty list is undefined.
    ASSERT_EQ(read->actions.size(), 1);
    const AIAction &action = read->actions.front();
    EXPECT_EQ(action.provider, AIProvider::onDevice);
    EXPECT_EQ(action.icon, "apple.logo");
    EXPECT_EQ(action.outputFormat, OutputFormat::image);
    EXPECT_FALSE(read->madeNewIDs);
    EXPECT_EQ(encode(read->actions), bytes);
}

TEST(StoredNames, OnDeviceProviderSettingsReadAndWriteTheSameBytes)
{
    const QByteArray bytes = fixture("stored-on-device-provider-settings.json");
    ASSERT_FALSE(bytes.isEmpty());
    const std::optional<ProviderSettings> settings = decodeProviderSettings(bytes);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->defaultProvider, AIProvider::onDevice);
    EXPECT_FALSE(settings->enableOnDevice);
    EXPECT_EQ(settings->onDeviceUseCase, "contentTagging");
    EXPECT_EQ(encode(*settings), bytes);

    // Settings made in code write the same keys and raw value.
    ProviderSettings made;
    // Just these two fields are set, so a default-constructed ProviderSettings must already encode
    // everything else in the fixture, the provider included.
    made.enableOnDevice = false;
    made.onDeviceUseCase = QStringLiteral("contentTagging");
    EXPECT_EQ(encode(made), bytes);
}

TEST(StoredNames, OnDeviceUsageEntryReadsAndWritesTheSameBytes)
{
    const QByteArray bytes = fixture("stored-on-device-usage.json");
    ASSERT_FALSE(bytes.isEmpty());
    const std::optional<DailyUsageLedger> ledger = decodeDailyUsageLedger(bytes);
    ASSERT_TRUE(ledger);
    ASSERT_EQ(ledger->entries.size(), 1);
    EXPECT_EQ(ledger->entries.front().provider, AIProvider::onDevice);
    EXPECT_EQ(ledger->entries.front().modelID, "apple-image-playground");
    EXPECT_EQ(encode(*ledger), bytes);
}
