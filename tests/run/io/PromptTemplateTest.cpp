/*
 * Checks how a prompt template and the user's input become the final prompt. Each test sets the
 * fake clipboard or clock and calls render, which passes both to renderPromptTemplate with a fixed
 * locale. The expected strings pin down which placeholders are filled, in whose text, and when the
 * input is appended under "Input:".
 */
#include "run/io/PromptTemplate.h"

#include "platform/clock/Clock.h"
#include "support/FakeClipboard.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

using qv::renderPromptTemplate;

using FixedClock = qv::test::FakeClock;

class PromptTemplateTest : public testing::Test
{
protected:
    QString render(const QString &promptTemplate, const QString &input)
    {
        // The fixed US English locale keeps month names and date order the same on every machine.
        return renderPromptTemplate(
            promptTemplate, input, clipboard, clock, QLocale(QLocale::English, QLocale::UnitedStates));
    }

    qv::test::FakeClipboard clipboard;
    FixedClock clock;
};

TEST_F(PromptTemplateTest, AppendsTheInputOnlyWhenTheBodyLacksIt)
{
    clipboard.plainText = "CLIP";
    struct Case
    {
        const char *promptTemplate;
        const char *input;
        const char *prompt;
    };
    // What decides is whether the filled body contains the input, not whether the template has a
    // placeholder: "Fix: the text please" already holds "the text", so nothing is added. An empty
    // input is appended even after a placeholder was filled. Placeholder names are case-sensitive.
    const Case cases[] = {
        { "Summarize.", "the text", "Summarize.\n\nInput:\nthe text" },
        { "Fix: the text please", "the text", "Fix: the text please" },
        { "{User_Input}", "the text", "the text" },
        { "", "the text", "\n\nInput:\nthe text" },
        { "Summarize {User_Input}.", "", "Summarize .\n\nInput:\n" },
        { "", "", "\n\nInput:\n" },
        { "A {User_Input} B {User_Input}", "x", "A x B x" },
        { "Clip: {Clipboard}", "in", "Clip: CLIP\n\nInput:\nin" },
        // An input holding a later placeholder is changed in the body, so the untouched input is appended.
        { "Use {User_Input}", "see {Clipboard}", "Use see CLIP\n\nInput:\nsee {Clipboard}" },
        // "{User_Input}" brought in by the input is not replaced again.
        { "<{User_Input}>", "{User_Input}", "<{User_Input}>" },
        { "{user_input}", "x", "{user_input}\n\nInput:\nx" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(render(c.promptTemplate, c.input), QString(c.prompt)) << c.promptTemplate << " / " << c.input;
}

// Placeholders inside clipboard text stay as they are, unlike those that come in with the input.
TEST_F(PromptTemplateTest, ClipboardTextIsInsertedLiterally)
{
    clipboard.plainText = "{User_Input} and {Current_Date}";
    EXPECT_EQ(render("{User_Input}: {Clipboard}", "in"), "in: {User_Input} and {Current_Date}");
}

TEST_F(PromptTemplateTest, NoClipboardTextLeavesTheSlotEmpty)
{
    // An image alone is no clipboard text, so the slot becomes empty instead of keeping its
    // placeholder.
    clipboard.formats.insert("image/png", "png");
    EXPECT_EQ(render("[{Clipboard}] {User_Input}", "in"), "[] in");
}

TEST_F(PromptTemplateTest, ClipboardIsReadAtEveryRender)
{
    clipboard.plainText = "first";
    EXPECT_EQ(render("{Clipboard} {User_Input}", "x"), "first x");
    clipboard.plainText = "second";
    EXPECT_EQ(render("{Clipboard} {User_Input}", "x"), "second x");
}

TEST_F(PromptTemplateTest, DateIsTheLongDateAndShortTimeInTheUsersZone)
{
    // 23:30 UTC on March 14 is 1:30 on March 15 at two hours ahead, so a date taken in UTC would
    // fail here.
    clock.setNow(QDateTime(QDate(2026, 3, 14), QTime(23, 30), Qt::UTC));
    clock.setTimeZone(QTimeZone(2 * 3600));
    const QString prompt = render("Today: {Current_Date}. {User_Input}", "x");
    EXPECT_TRUE(prompt.contains("March 15, 2026")) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains("1:30")) << prompt.toStdString();
    EXPECT_FALSE(prompt.contains("{Current_Date}"));

    // A date placeholder inside the input is filled as well.
    const QString fromInput = render("{User_Input}", "when: {Current_Date}");
    EXPECT_TRUE(fromInput.startsWith("when: ") && fromInput.contains("March 15, 2026")) << fromInput.toStdString();
    // Filling the date changed the input's copy in the body, so the body no longer contains the
    // input and the original is appended.
    EXPECT_TRUE(fromInput.endsWith("\n\nInput:\nwhen: {Current_Date}"));
}

} // namespace
