/*
 * Generates draft requests, parses them as mail or as a message, builds the matching URL and takes
 * that URL apart again. The parts must equal the draft: the same recipients in the same order, and
 * just the subject and body that have something in them. Because the expected values come from the
 * parsed draft and not from the generated text, parsing and URL building are checked one after the
 * other in each round.
 */
#include "support/Fuzz.h"
#include "system-actions/SystemActionOrchestrator.h"
#include "system-actions/compose/DesktopComposeService.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::Fuzzer;

// What survives UTF-8: a lone surrogate cannot travel in a URL.
QString throughUtf8(const QString &text) { return QString::fromUtf8(text.toUtf8()); }

// Brings every kind of line break to CRLF, the form expected in the URL. CRLF pairs are folded
// first; otherwise the lone CR step would turn a pair into two breaks. "a\r\nb\rc" becomes
// "a\nb\nc" and then "a\r\nb\r\nc".
QString crlf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

// A generated draft request: header lines in any case and order, a body, noise.
QString composeText(Fuzzer &fuzz)
{
    const QStringList heads { QStringLiteral("To:"), QStringLiteral("to :"), QStringLiteral("TO:"),
        QStringLiteral("Subject:"), QStringLiteral("subject:"), QStringLiteral("Body:"), QStringLiteral("BODY:"),
        QStringLiteral("Cc:"), QString() };
    // Values full of characters that have a meaning in a URL or a recipient list, including one
    // that is percent-encoded already and one made of separators alone.
    const QStringList values { QStringLiteral("a@example.com, b@example.com"), QStringLiteral("+1 555 0100; x"),
        QStringLiteral("a&subject=x@evil"), QStringLiteral("?body=override"), QStringLiteral("%0D%0ABcc: x"),
        QStringLiteral("#frag"), QStringLiteral(",,;;"), QString() };
    QString text;
    for (std::size_t n = fuzz.below(8); n > 0; --n) {
        text += fuzz.pick(heads) + (fuzz.oneIn(2) ? fuzz.pick(values) : fuzz.text(5));
        // A third of the lines end in random text instead of a line break, so a header can land in
        // the middle of another value.
        text += fuzz.oneIn(3) ? fuzz.text(1) : QStringLiteral("\n");
    }
    return text;
}

// The draft read from any text is sound, and its URL carries exactly the
// draft: nothing in a recipient or the text can add or change a field.
TEST(ComposeFuzz, DraftsAndTheirUrls)
{
    Fuzzer fuzz(601);
    for (int round = 0; round < 4000; ++round) {
        const QString text = composeText(fuzz);
        const bool isEmail = fuzz.oneIn(2);
        SCOPED_TRACE(text.toUtf8().toHex().toStdString());
        const ComposeDraft draft = SystemActionOrchestrator::parseComposeInput(text, isEmail);
        // A message has no subject, even when the text contains a subject line.
        if (!isEmail) {
            ASSERT_FALSE(draft.subject);
        }
        for (const QString &recipient : draft.recipients) {
            // Splitting at commas and semicolons must drop the empty pieces, so ",,;;" adds no
            // recipient.
            ASSERT_FALSE(recipient.isEmpty());
            ASSERT_EQ(recipient, recipient.trimmed());
            ASSERT_FALSE(recipient.contains(u',') || recipient.contains(u';'));
        }

        const QUrl url = isEmail ? DesktopComposeService::mailtoUrl(draft) : DesktopComposeService::smsUrl(draft);
        ASSERT_TRUE(url.isValid()) << url.errorString().toStdString();
        ASSERT_EQ(url.scheme(), isEmail ? QStringLiteral("mailto") : QStringLiteral("sms"));
        ASSERT_TRUE(url.host().isEmpty());
        // A # left unencoded would start a fragment and cut off the rest of the draft.
        ASSERT_FALSE(url.hasFragment());

        QStringList recipients;
        for (const QString &recipient : draft.recipients)
            recipients.append(throughUtf8(recipient));
        const QString path = url.path(QUrl::FullyEncoded);
        QStringList decoded;
        // Splitting an empty path would give one empty piece, which wouldn't match a draft without
        // recipients.
        if (!path.isEmpty()) {
            // The path is split while still encoded and decoded piece by piece, so that just the
            // literal commas act as separators.
            for (const QString &piece : path.split(u','))
                decoded.append(QUrl::fromPercentEncoding(piece.toLatin1()));
        }
        ASSERT_EQ(decoded, recipients);

        const QUrlQuery query(url);
        QStringList expectedKeys;
        // A subject of spaces counts as empty, but a body of spaces is kept, since the body isn't
        // trimmed.
        if (isEmail && draft.subject && !draft.subject->trimmed().isEmpty())
            expectedKeys.append(QStringLiteral("subject"));
        if (!draft.body.isEmpty())
            expectedKeys.append(QStringLiteral("body"));
        QStringList keys;
        for (const auto &[key, value] : query.queryItems(QUrl::FullyEncoded))
            keys.append(key);
        // Comparing lists catches an extra field, a repeated one and a changed order, with subject
        // before body.
        ASSERT_EQ(keys, expectedKeys);
        // Takes the encoded value and decodes it once. fromPercentEncoding leaves a plus sign as
        // it is, so a space has to arrive as %20.
        const auto queryValue = [&](const QString &key) {
            return QUrl::fromPercentEncoding(query.queryItemValue(key, QUrl::FullyEncoded).toLatin1());
        };
        if (expectedKeys.contains(QStringLiteral("subject"))) {
            ASSERT_EQ(queryValue(QStringLiteral("subject")), crlf(throughUtf8(draft.subject->trimmed())));
        }
        if (!draft.body.isEmpty()) {
            ASSERT_EQ(queryValue(QStringLiteral("body")), crlf(throughUtf8(draft.body)));
        }
    }
}

} // namespace
} // namespace qv
