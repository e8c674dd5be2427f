#pragma once

#include <QString>
#include <exception>

namespace qv {

// Base of every error type the services raise. Each service has one subclass
// holding its cases; the place that shows an error asks for errorDescription().
class Error : public std::exception
{
public:
    virtual QString errorDescription() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// The run was cancelled (user cancel, or a newer run took over). Never shown
// as a provider failure.
class CancellationError final : public Error
{
public:
    QString errorDescription() const override;
};

} // namespace qv
