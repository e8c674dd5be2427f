/*
 * Table tests for the rules that turn editor text into file URLs and an engine state into a status
 * title and colour. The file rule compares the text before and after a change and answers with an
 * empty list when the text should stay text. It depends on what exists on disk, so its test first
 * creates files and a folder under the home directory, while the status rules need only their
 * arguments.
 */
#include "ui/home/HomeRules.h"

#include "ActionHubFixture.h"
#include "support/Images.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

class HomeRulesTest : public ActionHubFixture
{
protected:
    QString home() const { return QDir::homePath(); }
};

TEST_F(HomeRulesTest, TypedOrPastedLinesBecomeFilesOnlyWhenEveryLineNamesOne)
{
    start();
    // The name lengths matter to the growth cases: adding "\n~/b.png" is 8 characters and adding
    // "\n~/ab.png" is 9. Each thumb with its skin tone is one visible character but four UTF-16
    // code units.
    for (const char *name : { "a.png", "ab.png", "b.png", "b c.png", "sub/x.png",
             "\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD.png", "\U0001F44D\U0001F3FD.png" })
        writeFile(QString::fromUtf8(name), pngBytes());
    QDir::home().mkpath(QStringLiteral("folder"));
    const QString h = home();
    struct Case
    {
        const char *label;
        QString previous;
        QString current;
        QStringList files; // file names converted, in order; empty: stays text
    };
    // A blank previous text lets any change through, while a non-blank one needs growth of at
    // least 9 visible characters. With two thumbs the added line counts 3 + 2 + 4 = 9, though it
    // is 15 code units. Once a change passes, the whole current text is converted, so "~/a.png"
    // from before the change is returned along with the new file.
    const QList<Case> cases {
        { "a tilde path into an empty editor", "", "~/a.png", { "a.png" } },
        { "a path in straight double quotes", "", "\"" + h + "/b c.png\"", { "b c.png" } },
        { "single quotes are kept", "", "'" + h + "/a.png'", {} },
        { "typographic quotes are kept", "", "\u201C" + h + "/a.png\u201D", {} },
        { "a file URL", "", "file://" + h + "/a.png", { "a.png" } },
        { "a file URL with the scheme in capitals is a plain path", "", "FILE://" + h + "/a.png", {} },
        { "a folder", "", h + "/folder", {} },
        { "a missing file", "", h + "/missing.png", {} },
        { "prose with a path in it", "", "Please look at ~/a.png", {} },
        { "a prose line before a path line", "", "Notes:\n~/a.png", {} },
        { "a path line before a missing one", "", "~/a.png\n~/missing.png", {} },
        { "two spellings of one file and blank lines give one file each, in line order", "",
            "  ~/sub/x.png \r\n\r\n~/a.png\n" + h + "/./a.png\n" + h + "/sub/../b.png\n",
            { "x.png", "a.png", "b.png" } },
        { "every line break counts", "", "~/a.png\u2028~/b.png\u0085~/ab.png\x0b~/sub/x.png",
            { "a.png", "b.png", "ab.png", "x.png" } },
        { "an editor of only white space takes any change", "  \n ", "  \n ~/a.png", { "a.png" } },
        { "the same text trimmed is no change", " ~/a.png", "~/a.png ", {} },
        { "growth of 9 in a non-blank editor is looked at", "~/a.png", "~/a.png\n~/ab.png", { "a.png", "ab.png" } },
        { "growth of 8 is not", "~/a.png", "~/a.png\n~/b.png", {} },
        { "growth counts characters as seen: 9 of them in 15 code units", "~/a.png",
            QString::fromUtf8("~/a.png\n~/\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD.png"),
            { "a.png", QString::fromUtf8("\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD.png") } },
        { "8 characters in 11 code units are not enough", "~/a.png",
            QString::fromUtf8("~/a.png\n~/\U0001F44D\U0001F3FD.png"), {} },
        { "a blank new text", "~/a.png", "   ", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QStringList names;
        // No URLs means no iterations, so names stays empty and matches a case that expects the
        // text to be kept. Only the last path component is compared: ~/sub/x.png is listed as
        // x.png.
        for (const QUrl &url : ui::home::fileURLsForChange(c.previous, c.current)) {
            EXPECT_TRUE(url.isLocalFile());
            names.append(QFileInfo(url.toLocalFile()).fileName());
        }
        EXPECT_EQ(names, c.files);
    }
}

TEST(HomeRules, TheStatusTitleAndColourFollowTheStateAndTheLabel)
{
    struct Case
    {
        EngineState state;
        QString label;
        QString title;
        QString colour;
    };
    // Only the exact label "None" drops the suffix; "none", " None " and an empty label all keep
    // it. The result case shows that the title uses the label passed in, "Calendar", and not the
    // name stored inside the result.
    const QList<Case> cases {
        { EngineState::ready(), "None", "Ready", "6366F1" },
        { EngineState::processing("Preparing payload"), "OpenAI", "Running \u2022 OpenAI", "F59E0B" },
        { EngineState::result(ResultPayload::text("done"), "Local Preview Engine"), "Calendar",
            "Result \u2022 Calendar", "10B981" },
        { EngineState::error("Broken", std::nullopt), "None", "Issue", "EF4444" },
        { EngineState::ready(), "none", "Ready \u2022 none", "6366F1" },
        { EngineState::ready(), " None ", "Ready \u2022  None ", "6366F1" },
        { EngineState::ready(), "", "Ready \u2022 ", "6366F1" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(ui::home::statusTitle(c.label, c.state), c.title);
        EXPECT_EQ(ui::home::statusColorHex(c.state), c.colour);
    }
}

} // namespace
} // namespace qv::test
