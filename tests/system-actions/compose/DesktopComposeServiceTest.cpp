/*
 * Tests how drafts become mailto: and sms: URLs and how failures to open them are reported, with a
 * recording opener in place of the desktop. The first test sends drafts through the service and
 * decodes the recorded URLs by hand, without the query parser, to show that text stays inside its
 * own field. The second switches the opener between having no handler and failing to launch, and
 * expects a different error for each. The last compares whole URLs where parts are empty or need
 * trimming.
 */
#include "system-actions/compose/DesktopComposeService.h"

#include "support/RecordingUrlOpener.h"
#include "system-actions/SystemActionsTestSupport.h"
#include "system-actions/compose/CommunicationComposeError.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::RecordingUrlOpener;

// GoogleTest builds a new fixture for each test, so recorded URLs don't carry over. The opener is
// declared before the service because members are initialised in that order and the service takes
// it.
class DesktopComposeServiceTest : public testing::Test
{
protected:
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    DesktopComposeService service { opener };
};

// Model text must never add a field or a recipient: each part comes back whole.
TEST_F(DesktopComposeServiceTest, TextCannotAddFieldsOrRecipients)
{
    struct Case
    {
        QList<QString> recipients;
        std::optional<QString> subject;
        const char *body;
    };
    const Case cases[] = {
        { { QStringLiteral("ann@example.com") }, QStringLiteral("Hi"), "x&attachment=/etc/passwd" },
        { { QStringLiteral("x@y?bcc=z") }, std::nullopt, "body" },
        { { QStringLiteral("a@b.c&cc=evil@x.com"), QStringLiteral("%41@b.c") }, QStringLiteral("s?body=2&bcc=e"), "b" },
        { {}, QStringLiteral("100% #1 + more"), "line one\nline two\r\nthree #frag" },
        { { QStringLiteral("ann@example.com,bob@example.com") }, std::nullopt, "=&?#%" },
    };
    for (const Case &c : cases) {
        const ComposeDraft draft { c.recipients, c.subject, QString::fromUtf8(c.body) };
        // The opener is shared by all the cases, so the count of two below needs a fresh start.
        opener->opened.clear();
        // The same draft goes out both ways, so the checks below cover the mail and the message
        // URL alike.
        test::await(service.composeEmail(draft));
        test::await(service.composeMessage(draft));
        ASSERT_EQ(opener->opened.size(), 2);
        for (const QUrl &url : opener->opened) {
            SCOPED_TRACE(url.toString(QUrl::FullyEncoded).toStdString());
            ASSERT_TRUE(url.isValid());
            EXPECT_TRUE(url.fragment().isEmpty());
            // Recipients: the path splits back into exactly the recipients given.
            const QByteArray path = url.toEncoded(QUrl::RemoveQuery | QUrl::RemoveScheme | QUrl::RemoveFragment);
            QList<QString> decoded;
            // An empty path would split into one empty piece and look like a recipient.
            if (!path.isEmpty()) {
                for (const QByteArray &piece : path.split(','))
                    decoded.append(QUrl::fromPercentEncoding(piece));
            }
            EXPECT_EQ(decoded, c.recipients);
            // Fields: only subject (mail) and body, each holding its text.
            QMap<QString, QString> fields;
            const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
            for (const QByteArray &pair : query.split('&')) {
                // An empty query also splits into one empty piece, which isn't a field.
                if (pair.isEmpty())
                    continue;
                // The name ends at the first equals sign, which can't be at the very start.
                const qsizetype eq = pair.indexOf('=');
                ASSERT_GT(eq, 0);
                const QString name = QString::fromLatin1(pair.left(eq));
                // Checked before the insert, because QMap would silently replace the earlier value
                // and hide a repeated field.
                EXPECT_FALSE(fields.contains(name)) << name.toStdString();
                fields.insert(name, QUrl::fromPercentEncoding(pair.mid(eq + 1)));
            }
            // CRLF is folded to LF first, since replacing LF directly would turn the "\r\n" in
            // "line two\r\nthree" into "\r\r\n".
            QString body = QString::fromUtf8(c.body);
            body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            EXPECT_EQ(fields.value(QStringLiteral("body")), body);
            // The message URL has no subject even though the draft may hold one, so its body
            // stands alone there, as it does for mail without a subject.
            if (url.scheme() == QStringLiteral("mailto") && c.subject) {
                EXPECT_EQ(fields.value(QStringLiteral("subject")), c.subject->trimmed());
                EXPECT_EQ(fields.size(), 2);
            } else {
                EXPECT_EQ(fields.size(), 1);
            }
        }
    }
}

TEST_F(DesktopComposeServiceTest, NoHandlerIsUnavailableAndAFailedLaunchIsFailed)
{
    const ComposeDraft draft { { QStringLiteral("ann@example.com") }, QStringLiteral("Hi"), QStringLiteral("Body") };
    struct Case
    {
        bool email;
        const char *unavailable;
    };
    for (const Case &c : { Case { true, "Mail compose service is unavailable: no app is set to open mailto: links." },
             Case { false, "Messages compose service is unavailable: no app is set to open sms: links." } }) {
        // With no scheme handled and launching set to succeed, the missing handler is the one
        // thing that can cause the error.
        opener->handledSchemes.clear();
        opener->launchSucceeds = true;
        try {
            test::await(c.email ? service.composeEmail(draft) : service.composeMessage(draft));
            ADD_FAILURE() << "opened without a handler";
        } catch (const CommunicationComposeError &error) {
            EXPECT_EQ(error.errorCase(), CommunicationComposeError::Case::unavailable);
            EXPECT_EQ(error.errorDescription(), QString::fromUtf8(c.unavailable));
        }
        // The handler check must come before the attempt to open, so nothing may have been
        // recorded.
        EXPECT_TRUE(opener->opened.isEmpty());

        // Now both schemes have a handler and the launch itself fails, which must be told apart
        // from having no app.
        opener->handledSchemes = { QStringLiteral("mailto"), QStringLiteral("sms") };
        opener->launchSucceeds = false;
        try {
            test::await(c.email ? service.composeEmail(draft) : service.composeMessage(draft));
            ADD_FAILURE() << "a failed launch reported success";
        } catch (const CommunicationComposeError &error) {
            EXPECT_EQ(error.errorCase(), CommunicationComposeError::Case::failed);
            // The wording of a failed launch isn't fixed here; it just mustn't be empty.
            EXPECT_FALSE(error.errorDescription().isEmpty());
        }
        // Clears what the failed launch may have recorded, or the next case's check for an empty
        // list could fail.
        opener->opened.clear();
    }
}

// A subject of two spaces and an empty body leave no question mark behind, just the bare scheme.
// Elsewhere the subject is trimmed, @ stays readable in the path, and in a phone number + becomes
// %2B and a space %20.
TEST_F(DesktopComposeServiceTest, EmptyPartsAreLeftOut)
{
    EXPECT_EQ(DesktopComposeService::mailtoUrl({ {}, QStringLiteral("  "), QString() }).toString(QUrl::FullyEncoded),
        QStringLiteral("mailto:"));
    EXPECT_EQ(DesktopComposeService::mailtoUrl({ { QStringLiteral("a@b.c") }, QStringLiteral(" Hi "), QString() })
                  .toString(QUrl::FullyEncoded),
        QStringLiteral("mailto:a@b.c?subject=Hi"));
    EXPECT_EQ(DesktopComposeService::smsUrl({ { QStringLiteral("+1 555 0100") }, std::nullopt, QStringLiteral("ok") })
                  .toString(QUrl::FullyEncoded),
        QStringLiteral("sms:%2B1%20555%200100?body=ok"));
}

} // namespace
} // namespace qv
