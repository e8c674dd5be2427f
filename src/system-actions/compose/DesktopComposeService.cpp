/*
 * Turns a draft into a mailto: or sms: URL and passes it to the desktop's URL opener. Both compose
 * methods ask for a handler of the scheme first and open second, with a different error for each
 * step, so a missing app and a failed launch stay distinguishable. Success is reported as opened,
 * since nothing here learns whether the draft is later sent.
 */
#include "system-actions/compose/DesktopComposeService.h"

#include "model/PlatformWording.h"
#include "platform/url-opener/UrlOpener.h"
#include "system-actions/compose/CommunicationComposeError.h"

namespace qv {

namespace {

// Everything but unreserved characters (and "@" in addresses) is encoded.
QByteArray encodeRecipients(const QList<QString> &recipients)
{
    QByteArrayList encoded;
    // A comma inside a recipient becomes %2C, so the commas added by the join are the only
    // separators: "a,b@x" and "c@y" give "a%2Cb@x,c@y".
    for (const QString &recipient : recipients)
        encoded.append(QUrl::toPercentEncoding(recipient, "@"));
    return encoded.join(',');
}

// Line breaks travel as CRLF, as both URL forms ask.
QByteArray encodeText(QString text)
{
    // The order matters: all breaks shrink to LF before any grows to CRLF. "a\r\nb\rc" becomes
    // "a\nb\nc", then "a%0D%0Ab%0D%0Ac"; without the first step a CRLF would count as two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return QUrl::toPercentEncoding(text);
}

// Field names are written as they are, so they must be plain literals; only the values are
// encoded.
QUrl buildUrl(
    const char *scheme, const QList<QString> &recipients, const QList<std::pair<const char *, QString>> &fields)
{
    QByteArray encoded = QByteArray(scheme) + ':' + encodeRecipients(recipients);
    QByteArrayList query;
    for (const auto &[name, value] : fields)
        query.append(QByteArray(name) + '=' + encodeText(value));
    if (!query.isEmpty())
        encoded += '?' + query.join('&');
    // The bytes are already encoded and are parsed as such, so a %26 from the body stays text and
    // doesn't start a new field.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

} // namespace

DesktopComposeService::DesktopComposeService(std::shared_ptr<UrlOpener> opener)
    : m_opener(std::move(opener))
{
}

QUrl DesktopComposeService::mailtoUrl(const ComposeDraft &draft)
{
    QList<std::pair<const char *, QString>> fields;
    // A subject of blanks only is left out, while the body is dropped only when empty and
    // otherwise keeps its outer spaces.
    if (draft.subject && !draft.subject->trimmed().isEmpty())
        fields.append({ "subject", draft.subject->trimmed() });
    if (!draft.body.isEmpty())
        fields.append({ "body", draft.body });
    return buildUrl("mailto", draft.recipients, fields);
}

// Ignores the subject even if the draft has one.
QUrl DesktopComposeService::smsUrl(const ComposeDraft &draft)
{
    QList<std::pair<const char *, QString>> fields;
    if (!draft.body.isEmpty())
        fields.append({ "body", draft.body });
    return buildUrl("sms", draft.recipients, fields);
}

QCoro::Task<CommunicationComposeOutcome> DesktopComposeService::composeEmail(ComposeDraft draft)
{
    // In a coroutine a throw is held by the task and reaches the caller when it awaits the result.
    if (!m_opener->hasHandler(QStringLiteral("mailto")))
        throw CommunicationComposeError::unavailable(
            wording::composeServiceUnavailable(QStringLiteral("Mail"), QStringLiteral("mailto")));
    if (!m_opener->open(mailtoUrl(draft)))
        throw CommunicationComposeError::failed(QStringLiteral("The mail app could not be opened."));
    co_return CommunicationComposeOutcome::opened;
}

QCoro::Task<CommunicationComposeOutcome> DesktopComposeService::composeMessage(ComposeDraft draft)
{
    if (!m_opener->hasHandler(QStringLiteral("sms")))
        throw CommunicationComposeError::unavailable(
            wording::composeServiceUnavailable(QStringLiteral("Messages"), QStringLiteral("sms")));
    if (!m_opener->open(smsUrl(draft)))
        throw CommunicationComposeError::failed(QStringLiteral("The messages app could not be opened."));
    co_return CommunicationComposeOutcome::opened;
}

} // namespace qv
