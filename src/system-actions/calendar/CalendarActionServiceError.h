#pragma once

#include "model/Error.h"

#include <QString>

namespace qv {

// Everything a calendar operation can refuse or fail with. `storeFailed` covers a
// calendar file that can't be read, parsed or written; it is shown like the others.
class CalendarActionServiceError final : public Error
{
public:
    enum class Case {
        invalidInput,
        accessDenied,
        noWritableCalendar,
        eventNotFound,
        missingEventIdentifierOrTitle,
        storeFailed,
    };

    static CalendarActionServiceError invalidInput(QString message);
    static CalendarActionServiceError accessDenied();
    static CalendarActionServiceError noWritableCalendar();
    static CalendarActionServiceError eventNotFound();
    static CalendarActionServiceError missingEventIdentifierOrTitle();
    static CalendarActionServiceError storeFailed(QString message);

    Case errorCase() const { return m_case; }
    // The carried text of `invalidInput` and `storeFailed`; empty otherwise.
    QString message() const { return m_message; }
    QString errorDescription() const override;

private:
    CalendarActionServiceError(Case errorCase, QString message);
    Case m_case;
    QString m_message;
};

} // namespace qv
