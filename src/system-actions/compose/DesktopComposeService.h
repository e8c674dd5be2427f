#pragma once

#include "system-actions/compose/CommunicationComposeServing.h"

#include <QUrl>
#include <memory>

namespace qv {

class UrlOpener;

// Opens drafts in the desktop's mail and messaging apps through mailto: and sms: URLs.
// Every recipient, the subject and the body are percent-encoded on their own, so the
// text can't add header fields such as bcc= or attach=.
class DesktopComposeService final : public CommunicationComposeServing
{
public:
    explicit DesktopComposeService(std::shared_ptr<UrlOpener> opener);

    QCoro::Task<CommunicationComposeOutcome> composeEmail(ComposeDraft draft) override;
    QCoro::Task<CommunicationComposeOutcome> composeMessage(ComposeDraft draft) override;

    // RFC 6068: mailto:to1,to2?subject=...&body=...
    static QUrl mailtoUrl(const ComposeDraft &draft);
    // RFC 5724: sms:number1,number2?body=...
    static QUrl smsUrl(const ComposeDraft &draft);

private:
    std::shared_ptr<UrlOpener> m_opener;
};

} // namespace qv
