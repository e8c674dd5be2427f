#include "ui/common/HexColor.h"

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

struct HexCase
{
    const char16_t *text;
    int red, green, blue;
};

TEST(HexColor, ReadsStoredColoursByTheLengthAndScannerRules)
{
    const HexCase cases[] = {
        { u"2563EB", 37, 99, 235 }, { u"#2563EB", 37, 99, 235 }, { u"  2563eb  ", 37, 99, 235 },
        { u"#2563EB#", 37, 99, 235 }, { u"0F9D58", 15, 157, 88 }, { u"0x1234", 0, 18, 52 },
        { u"12G456", 0, 0, 18 }, // only "12" is read
        { u"ZZZZZZ", 0, 0, 0 }, // six letters, no hex digit
        { u"ABC", 37, 99, 235 }, // any length but six falls back
        { u"2563EBFF", 37, 99, 235 }, { u"25 63EB", 37, 99, 235 }, { u"", 37, 99, 235 },
        { u"\n\t059669\r\n", 5, 150, 105 },
        // Trimming keeps letters and digits of any script; counting is by user-perceived character.
        { u"\u00E92563E", 0, 0, 0 }, // a letter of another script is kept, and is no hex digit
        { u"25\U0001F44D\U0001F3FD63E", 0, 0, 37 }, // the emoji with its modifier is one character: six in all
        { u"2563E0\u0301", 37, 99, 224 }, // a combining mark joins the last digit and stops the scan
        { u"\U0001F44D2563EB\U0001F44D", 37, 99, 235 }, // symbols at the ends are trimmed
    };
    for (const HexCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QColor color = colorFromHex(text);
        EXPECT_EQ(color.red(), c.red) << text.toStdString();
        EXPECT_EQ(color.green(), c.green) << text.toStdString();
        EXPECT_EQ(color.blue(), c.blue) << text.toStdString();
        EXPECT_EQ(color.alpha(), 255);
    }
}

} // namespace
} // namespace qv::ui
