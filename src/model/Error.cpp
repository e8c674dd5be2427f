/*
 * Converts errorDescription() to UTF-8 for what(), storing the bytes in the object so the returned
 * pointer stays valid.
 */
#include "model/Error.h"

namespace qv {

const char *Error::what() const noexcept
{
    try {
        m_what = errorDescription().toUtf8();
    } catch (...) {
        return "error";
    }
    return m_what.constData();
}

QString CancellationError::errorDescription() const { return QStringLiteral("The operation was cancelled."); }

} // namespace qv
