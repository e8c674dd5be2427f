/*
 * Carries a failed compose attempt as a case plus optional text, and turns it into the sentence to
 * show. The factories are the way in: two keep the caller's text, which errorDescription() returns
 * unchanged, and two leave it empty because their wording is fixed there.
 */
#include "system-actions/compose/CommunicationComposeError.h"

namespace qv {

CommunicationComposeError::CommunicationComposeError(Case errorCase, QString message)
    : m_case(errorCase)
    , m_message(std::move(message))
{
}

CommunicationComposeError CommunicationComposeError::unavailable(QString message)
{
    return { Case::unavailable, std::move(message) };
}

CommunicationComposeError CommunicationComposeError::failed(QString message)
{
    return { Case::failed, std::move(message) };
}

CommunicationComposeError CommunicationComposeError::busy() { return { Case::busy, {} }; }

CommunicationComposeError CommunicationComposeError::noPresenter() { return { Case::noPresenter, {} }; }

QString CommunicationComposeError::errorDescription() const
{
    switch (m_case) {
    case Case::unavailable:
    case Case::failed:
        return m_message;
    case Case::busy:
        return QStringLiteral("Another compose sheet is already open.");
    case Case::noPresenter:
        return QStringLiteral("Unable to present compose UI.");
    }
    // Reached only when m_case holds no listed value; the function still has to return something
    // then.
    return {};
}

} // namespace qv
