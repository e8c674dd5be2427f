#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace qv::test {

// Words that name the other desktop platform: no text the app shows may hold
// one. Whole words only ("Machine", "tape" are fine); "tap" in any case.
inline QStringList foreignPlatformWords(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\b(Apple|Mac|Keychain|SF Symbols?|[Tt]ap(ped|ping|s)?)\b)"));
    QStringList found;
    for (auto match = pattern.globalMatch(text); match.hasNext();)
        found.append(match.next().captured(0));
    return found;
}

} // namespace qv::test
