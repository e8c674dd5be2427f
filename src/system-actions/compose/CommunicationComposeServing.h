#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace qv {

// Recipients, subject and body read from a generated text.
struct ComposeDraft
{
    // Addresses or phone numbers as written, in order; may be empty.
    QList<QString> recipients;
    // The e-mail subject; always absent for messages; may be empty.
    std::optional<QString> subject;
    // The message text.
    QString body;

    bool operator==(const ComposeDraft &) const = default;
};

enum class CommunicationComposeOutcome {
    sent,
    saved,
    cancelled,
    opened,
};

// Opens mail and message drafts. Throws CommunicationComposeError.
class CommunicationComposeServing
{
public:
    virtual ~CommunicationComposeServing() = default;
    virtual QCoro::Task<CommunicationComposeOutcome> composeEmail(ComposeDraft draft) = 0;
    virtual QCoro::Task<CommunicationComposeOutcome> composeMessage(ComposeDraft draft) = 0;
};

} // namespace qv
