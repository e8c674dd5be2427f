#include "model/Graphemes.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(Graphemes, CountsUserPerceivedCharacters)
{
    const struct
    {
        QString text;
        qsizetype count;
    } cases[] = {
        { QString(), 0 },
        { QStringLiteral("abc"), 3 },
        { QStringLiteral(" \t"), 2 },
        // A letter with a combining accent is one character, as is its composed form.
        { QStringLiteral("e\u0301"), 1 },
        { QStringLiteral("\u00E9"), 1 },
        // Surrogate pairs, a skin-tone modifier, a joined family and a flag.
        { QStringLiteral("\U0001F600"), 1 },
        { QStringLiteral("\U0001F44D\U0001F3FD"), 1 },
        { QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1 },
        { QStringLiteral("\U0001F1E9\U0001F1EA"), 1 },
        // CR LF is one break; LF CR is two.
        { QStringLiteral("a\r\nb"), 3 },
        { QStringLiteral("\n\r"), 2 },
        { QStringLiteral("#FF00\U0001F600"), 6 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text.toStdString();
}
