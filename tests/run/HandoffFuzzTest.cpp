/*
 * Opens random URLs on a canvas view model while the store holds random share records, and
 * compares the outcome with a small model of the rules. Each round resets the canvas, writes both
 * records, opens one URL and waits for the run it may start. What should happen is worked out from
 * QUrl's parts and from the app's own decoders, so a damaged record that still decodes counts as
 * readable.
 */
#include "run/CanvasFixture.h"
#include "support/Fuzz.h"

namespace qv::test {
namespace {

const QString kPendingKey = QString::fromLatin1(StoreKeys::pendingShareHandoff);
const QString kResultKey = QString::fromLatin1(StoreKeys::latestShareResult);
// A fixed instant, so the encoded records don't depend on the clock.
const QDateTime kCreated = QDateTime::fromSecsSinceEpoch(1773480600, Qt::UTC);

// Two ordinary actions and one hidden one; a record may name any of them.
class HandoffFuzzTest : public CanvasFixture
{
protected:
    AIAction selected = makeAction(QStringLiteral("Summarize"), AIProvider::localFallback, 10);
    AIAction other = makeAction(QStringLiteral("Translate"), AIProvider::localFallback, 20);
    AIAction hidden = hiddenAction(QStringLiteral("Upcoming"));
};

// Any app may open a quenvara:// URL, and the share side's records are read
// from a file other processes write. Random URLs over random records: the
// view model handles each at most once, never runs a hidden action, and
// shows only what a readable record holds.
TEST_F(HandoffFuzzTest, RandomURLsOverRandomRecords)
{
    startWith({ selected, other, hidden }, selected);
    const QStringList schemes { QStringLiteral("quenvara"), QStringLiteral("QUENVARA"), QStringLiteral("Quenvara"),
        QStringLiteral("https"), QStringLiteral("quenvara-app"), QString() };
    // Includes hosts that only look different: QUrl keeps the user name and the port out of
    // host(), so "user@share-result" and "share-result:99" still count as share-result, while
    // "share-handoffs" doesn't.
    const QStringList hosts { QStringLiteral("share-handoff"), QStringLiteral("SHARE-HANDOFF"),
        QStringLiteral("share-result"), QStringLiteral("Share-Result"), QStringLiteral("share%2Dhandoff"),
        QStringLiteral("share-handoffs"), QStringLiteral("user@share-result"), QStringLiteral("share-result:99"),
        QStringLiteral("[::1]"), QString() };
    const QStringList tails { QString(), QStringLiteral("/"), QStringLiteral("/x/../y"), QStringLiteral("?text=run"),
        QStringLiteral("#frag"), QStringLiteral("%00"), QStringLiteral("%ZZ"), QStringLiteral(" ") };
    // The fresh ID belongs to no stored action, which covers a record that names an unknown one.
    const QList<QUuid> ids { selected.id, other.id, hidden.id, QUuid::createUuid() };
    Fuzzer fuzz(801);
    int runs = 0;
    int shown = 0;
    for (int round = 0; round < 600; ++round) {
        // Clears the text and phase left by the previous round, which could otherwise satisfy this
        // round's checks.
        vm->startOver();
        settle();
        // With ":" instead of "://" there is no authority part, so "quenvara:share-handoff" has an
        // empty host and must be ignored.
        const QString text = fuzz.pick(schemes) + (fuzz.oneIn(8) ? QStringLiteral(":") : QStringLiteral("://"))
            + fuzz.pick(hosts) + fuzz.pick(tails) + (fuzz.oneIn(6) ? fuzz.text(3) : QString());
        const QUrl url(text);

        const ShareHandoffRequest request { fuzz.oneIn(4) ? std::nullopt : std::optional(fuzz.pick(ids)),
            fuzz.oneIn(3) ? fuzz.text(4) : QStringLiteral("shared text"), QStringLiteral("Notes"), kCreated };
        const ShareResult result { fuzz.pick(ids), QStringLiteral("Summarize"),
            fuzz.oneIn(3) ? fuzz.text(4) : QStringLiteral("shared output"), kCreated };
        // About half the records stay intact; the rest are altered JSON. Intact ones are needed
        // often enough for the counters at the end.
        const QByteArray pendingBytes = fuzz.oneIn(2) ? *encode(request) : fuzz.jsonCase({ *encode(request) });
        const QByteArray resultBytes = fuzz.oneIn(2) ? *encode(result) : fuzz.jsonCase({ *encode(result) });
        store->defaults().setData(kPendingKey, pendingBytes);
        if (fuzz.oneIn(10))
            store->defaults().setString(kResultKey, QString::fromUtf8(resultBytes));
        else
            store->defaults().setData(kResultKey, resultBytes);
        const std::optional<ShareHandoffRequest> pending = decodeShareHandoffRequest(pendingBytes);
        const std::optional<ShareResult> stored = decodeShareResult(resultBytes);
        // The URL is printed as hex because its random tail may hold characters that don't print.
        SCOPED_TRACE(text.toUtf8().toHex().toStdString() + " / " + Fuzzer::hex(pendingBytes, 80));

        vm->handleIncomingURL(url);
        ASSERT_TRUE(waitFor([&] { return !vm->activeExecutionID(); }));
        settle();

        const bool handoff = url.scheme().toLower() == QLatin1String("quenvara")
            && url.host().toLower() == QLatin1String("share-handoff");
        const bool resultURL = url.scheme().toLower() == QLatin1String("quenvara")
            && url.host().toLower() == QLatin1String("share-result");
        // A readable request is consumed by its URL, and only by it.
        ASSERT_EQ(defaults->contains(kPendingKey), !(handoff && pending));
        ASSERT_NE(vm->selectedActionID(), hidden.id);
        // A request with blank text is still consumed but leaves no input to check. The input is
        // trimmed here, whereas the stored output below must appear exactly as it was saved.
        if (handoff && pending && !pending->inputText.trimmed().isEmpty()) {
            ASSERT_EQ(vm->quickInput(), pending->inputText.trimmed());
            ++runs;
        }
        if (resultURL && stored && !stored->output.trimmed().isEmpty()) {
            // A value stored as text is no record.
            if (defaults->data(kResultKey)) {
                ASSERT_EQ(vm->quickInput(), stored->output);
                ASSERT_EQ(vm->homePhase(), HomePhase::output);
                ++shown;
            }
        }
        // The result stays for the next time its URL opens.
        ASSERT_TRUE(defaults->contains(kResultKey));
    }
    // Keeps the test from passing on rounds that were all ignored: both the handoff and the result
    // checks must have been reached more than 20 times in the 600 rounds.
    EXPECT_GT(runs, 20);
    EXPECT_GT(shown, 20);
}

} // namespace
} // namespace qv::test
