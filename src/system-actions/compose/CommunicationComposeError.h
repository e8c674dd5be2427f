/*
 * An error value for composing drafts: a case for callers to branch on and a description for
 * people to read.
 */
#pragma once

#include "model/Error.h"

#include <QString>

namespace qv {

class CommunicationComposeError final : public Error
{
public:
    enum class Case {
        unavailable,
        failed,
        busy,
        noPresenter,
    };

    static CommunicationComposeError unavailable(QString message);
    static CommunicationComposeError failed(QString message);
    static CommunicationComposeError busy();
    static CommunicationComposeError noPresenter();

    Case errorCase() const { return m_case; }
    // The carried text of `unavailable` and `failed`; empty otherwise.
    QString message() const { return m_message; }
    QString errorDescription() const override;

private:
    // Private, so the factories alone decide which cases carry text; busy and noPresenter take no
    // argument and keep it empty.
    CommunicationComposeError(Case errorCase, QString message);
    Case m_case;
    QString m_message;
};

} // namespace qv
