#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace qv::test {

// The ways a settings file gets damaged from outside while a process holds it.
enum class Damage { truncatedToHalf, emptied, deleted, randomBytes };

// Each damage, and whether the damaged file is still there to be kept as a copy.
struct DamageCase
{
    Damage how;
    bool keepsACopy;
};
inline constexpr DamageCase kDamageCases[] = {
    { Damage::truncatedToHalf, true },
    { Damage::emptied, false },
    { Damage::deleted, false },
    { Damage::randomBytes, true },
};

inline void damage(const QString &path, Damage how)
{
    QFile file(path);
    switch (how) {
    case Damage::truncatedToHalf:
        ASSERT_TRUE(file.resize(file.size() / 2));
        break;
    case Damage::emptied:
        ASSERT_TRUE(file.resize(0));
        break;
    case Damage::deleted:
        ASSERT_TRUE(file.remove());
        break;
    case Damage::randomBytes: {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray noise(8192, '\0');
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 31) % 253);
        file.write(noise);
        break;
    }
    }
}

} // namespace qv::test
