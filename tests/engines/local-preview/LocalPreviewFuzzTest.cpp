/*
 * Feeds the local preview engine random, awkward and very large texts and checks rules that hold
 * for whatever goes in, not fixed outputs. randomText joins pieces of a shared table into an
 * input; checkOutputs runs the builders on it and then looks closer at the translation, the
 * invoice, the summary and the answer to an unknown action name. One test works differently: on
 * short inputs it compares invoice fields with plain reference patterns. The generators have fixed
 * seeds, so a failing round comes back when the same build runs again.
 */
#include "engines/local-preview/LocalPreviewEngine.h"
#include "model/AIAction.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

namespace qv {
namespace {

using namespace LocalPreviewEngine;

// The engine is what a user without any key or local model gets: it must give
// a sound text for every input. These checks hold for any input at all.

const char16_t *const fragments[] = {
    u" ",
    u"  ",
    u"\n",
    u"\r\n",
    u"\t",
    u".",
    u"!",
    u"?",
    u"...",
    u"\"",
    u"\\",
    u"\\\"",
    u":",
    u"#",
    u"$",
    u",",
    u"-",
    u"_",
    u"/",
    u"0",
    u"7",
    u"12.50",
    u"1,000",
    u"invoice",
    u"INVOICE",
    u"inv",
    u"Invoice #",
    u"number",
    u"total",
    u"Subtotal",
    u"amount due",
    u"date",
    u"Due Date",
    u"diff --git",
    u"a/b.cpp",
    u"word",
    u"Hello",
    u"\u00A0",
    u"\u2003",
    u"\u2028",
    u"\u0085",
    u"\u0301",
    u"\u00E9",
    u"\u0663",
    u"\U0001F600",
    u"\U0001F1E9",
    u"\u200D",
    u"\uFFFD",
    u"\u000B",
    u"\u000C",
    u"\u0001",
    u"\u001F",
    u"\u007F",
    u"{",
    u"}",
    u"[",
    u"]",
};

// Joins 0 to maxPieces pieces, so an empty text is a possible result too. The generator is taken
// by reference and moves on with each draw: one more or one fewer draw anywhere changes the inputs
// that follow.
QString randomText(std::mt19937 &random, int maxPieces)
{
    std::uniform_int_distribution<int> pieceCount(0, maxPieces);
    std::uniform_int_distribution<size_t> pick(0, std::size(fragments) - 1);
    // Both bounds are inclusive, which makes 41 outcomes: about one piece in 41 is a NUL and one
    // in 41 a lone surrogate.
    std::uniform_int_distribution<int> oneIn(0, 40);
    QString text;
    for (int n = pieceCount(random); n > 0; --n) {
        // These two kinds cannot come from the table: fromUtf16 without a length stops at the
        // first zero unit, so NUL is added as a QChar. Adding 0 to 0x7FF to 0xD800 reaches high
        // and low surrogates up to 0xDFFF.
        const int roll = oneIn(random);
        if (roll == 0)
            text += QChar(u'\0');
        else if (roll == 1)
            text += QChar(char16_t(0xD800 + random() % 0x800)); // a lone surrogate
        else
            text += QString::fromUtf16(fragments[pick(random)]);
    }
    return text;
}

// Independent model of the lines the translation must contain. It splits at \n only; the \r of a
// \r\n goes with trimmed(), while a U+2028 between two words stays inside its line. "a\r\n \n b"
// gives "a" and "b".
QStringList nonBlankTrimmedLines(const QString &input)
{
    QStringList lines;
    for (const QString &line : input.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

// A plain (sorted) object: an ordered one checks every key against all
// before it, which is quadratic on a translation of half a million lines.
nlohmann::json parseUtf8(const QString &text)
{
    // The named array keeps the bytes alive while parse reads through the two pointers. With
    // exceptions off, malformed text gives a discarded value, for which is_object() is false.
    const QByteArray bytes = text.toUtf8();
    return nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
}

// What every output must satisfy, whatever the input.
void checkOutputs(const QString &input)
{
    // The trace holds the first 200 UTF-16 units in hex, so control characters stay visible. A
    // longer input is cut, and then the seed is needed to get all of it back.
    const QString described = input.left(200);
    SCOPED_TRACE(described.toUtf8().toHex().toStdString());

    using Builder = QString (*)(const QString &);
    // Plain function pointers, called directly and not through respond(). A new builder is covered
    // here only once it is added to this list.
    const Builder builders[] = { oneSentenceSummary, brainstormIdeas, mealPlan, keyPointsSummary, mergeRequestDraft,
        weeklyPlan, joke, invoiceJSON, meetingActionItems, followUpEmail, translationJSON, visualConceptPrompt };
    for (const Builder builder : builders) {
        const QString output = builder(input);
        ASSERT_FALSE(output.isEmpty());
        ASSERT_FALSE(output.endsWith(u'\n'));
        ASSERT_EQ(output, builder(input)); // no hidden state
    }

    const auto translation = parseUtf8(translationJSON(input));
    ASSERT_TRUE(translation.is_object());
    const QStringList lines = nonBlankTrimmedLines(input);
    if (lines.isEmpty()) {
        // Blank input still gives a member, empty_input with an empty text, and not an empty
        // object.
        ASSERT_EQ(translation, nlohmann::json({ { "empty_input", "" } }));
    } else {
        // The count comes first: with n members and text_1 to text_n all present, there is no room
        // for an unexpected key. A missing number makes at() throw, which also fails the test.
        ASSERT_EQ(translation.size(), size_t(lines.size()));
        // Lone surrogates cannot survive UTF-8 either way; compare the encoded forms.
        for (qsizetype i = 0; i < lines.size(); ++i)
            ASSERT_EQ(translation.at("text_" + std::to_string(i + 1)), lines.at(i).toStdString());
    }

    const auto invoice = parseUtf8(invoiceJSON(input));
    ASSERT_TRUE(invoice.is_object());
    // Five members are checked in the loop below, then currency and line_items; the eighth is
    // tax_amount.
    ASSERT_EQ(invoice.size(), 8u);
    for (const char *key : { "vendor_name", "invoice_number", "invoice_date", "due_date", "total_amount" })
        ASSERT_TRUE(
            invoice.at(key).is_null() || (invoice.at(key).is_string() && !invoice.at(key).get<std::string>().empty()));
    ASSERT_EQ(invoice.at("currency"), "USD");
    ASSERT_EQ(invoice.at("line_items"), nlohmann::json::array());

    const QString summary = oneSentenceSummary(input);
    ASSERT_TRUE(summary.endsWith(u'.'));
    // Together with the check above, the one mark allowed is the final period. Marks from the
    // input, as in "12.50" or "...", must therefore not reach the summary.
    ASSERT_EQ(summary.count(u'.') + summary.count(u'!') + summary.count(u'?'), 1);
    // 23 spaces separate at most 24 words.
    ASSERT_LE(summary.count(u' '), 23);

    AIAction unnamed;
    unnamed.name = QStringLiteral("Weekend Plan Builder");
    const QString trimmed = input.trimmed();
    // An action name the engine has no builder for gets an answer that ends with the input. The
    // comparison uses the trimmed input, since an output may not end in a line break.
    ASSERT_TRUE(respond(unnamed, input).endsWith(trimmed.isEmpty() ? QStringLiteral("No input provided.") : trimmed));
}

TEST(LocalPreviewEngineFuzz, RandomInputsGiveSoundOutputs)
{
    std::mt19937 random(20261218);
    for (int round = 0; round < 3000; ++round) {
        // One round in ten, 300 in all, may have up to 400 pieces; the others stay at 30 or fewer
        // to keep the run short.
        checkOutputs(randomText(random, round % 10 == 0 ? 400 : 30));
        // ASSERT in checkOutputs leaves only that function. Without this test the loop would carry
        // on and report further rounds after the first failure.
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(LocalPreviewEngineFuzz, RandomActionNamesNeverFail)
{
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        AIAction action;
        // Every third name ends in "Invoice", so a known word also turns up behind random text.
        // The others may be empty, as randomText can return nothing.
        action.name = randomText(random, 6) + (round % 3 == 0 ? QStringLiteral("Invoice") : QString());
        const QString output = respond(action, QStringLiteral("input"));
        ASSERT_FALSE(output.isEmpty());
        ASSERT_FALSE(output.endsWith(u'\n'));
    }
}

// The engine's invoice patterns are rewritten so that they cannot backtrack
// for long; on short inputs, where the plain patterns are quick, both must
// find the same values.
TEST(LocalPreviewEngineFuzz, InvoiceFieldsMatchThePlainPatterns)
{
    const struct
    {
        const char *key;
        QString pattern;
    } plain[] = {
        { "invoice_number",
            QStringLiteral(R"((?i)(invoice[\s_-]*number|invoice[\s_-]*#|inv[\s_-]*#?)\s*[:#]?\s*([A-Z0-9-]+))") },
        { "total_amount", QStringLiteral(R"((?i)(total|amount due)\s*[:$]?\s*([$]?\d[\d,]*(\.\d{2})?))") },
        { "due_date", QStringLiteral(R"((?i)(due date)\s*[:\-]?\s*([A-Za-z0-9,\-/ ]+))") },
        { "invoice_date", QStringLiteral(R"((?i)(invoice date|date)\s*[:\-]?\s*([A-Za-z0-9,\-/ ]+))") },
    };
    // Labels, separators and value characters, so that short random texts often form something
    // close to an invoice field. Entries listed twice, such as "#" and ":", are drawn twice as
    // often.
    const char16_t *const pieces[] = {
        u"inv",
        u"invoice",
        u"Invoice",
        u"INV",
        u"number",
        u"date",
        u"Due Date",
        u"due date",
        u"total",
        u"amount due",
        u" ",
        u" ",
        u"  ",
        u"\t",
        u"\n",
        u"\u00A0",
        u"-",
        u"-",
        u"_",
        u"#",
        u"#",
        u":",
        u":",
        u"$",
        u",",
        u".",
        u"5",
        u"12",
        u"00",
        u"A",
        u"x",
        u"/",
        u";",
        u"\u0663",
    };
    std::mt19937 random(42);
    std::uniform_int_distribution<int> count(1, 9);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    for (int round = 0; round < 6000; ++round) {
        QString input;
        for (int n = count(random); n > 0; --n)
            input += QString::fromUtf16(pieces[pick(random)]);
        const auto invoice = parseUtf8(invoiceJSON(input));
        ASSERT_TRUE(invoice.is_object());
        for (const auto &field : plain) {
            // Group 2 is the value in all four patterns. It needs at least one character, so an
            // empty result means that only blanks were captured, and the engine must write null
            // for that as it does for no match.
            const auto found = firstRegexCapture(field.pattern, 2, input);
            const nlohmann::json expected
                = (!found || found->isEmpty()) ? nlohmann::json(nullptr) : nlohmann::json(found->toStdString());
            ASSERT_EQ(invoice.at(field.key), expected) << field.key << " for \"" << input.toStdString() << "\" ("
                                                       << input.toUtf8().toHex().toStdString() << ")";
        }
    }
}

// Large inputs that push the patterns and the splitting to their worst: each
// must come back (no hang) with sound JSON. Timing belongs to the benchmark.
TEST(LocalPreviewEngineFuzz, MegabyteInputsComplete)
{
    constexpr qsizetype megabyte = 1 << 20;
    std::mt19937 random(99);
    QString fuzz;
    // The size counts UTF-16 units, not bytes. Whole texts are appended, so the result can run
    // slightly past the limit.
    while (fuzz.size() < megabyte)
        fuzz += randomText(random, 50);

    // The first three put a long run of blanks between a label and a character that cannot start a
    // value, where a backtracking pattern would try split after split. "a\n" makes 524,288
    // translation members, the quotes all need escaping, and the "e" with its combining marks is
    // one enormous user-visible character.
    const QString inputs[] = {
        QStringLiteral("inv") + QString(megabyte, u' ') + u'!',
        QStringLiteral("Total") + QString(megabyte, u' ') + u'!',
        QStringLiteral("Due Date") + QString(megabyte, u' ') + u';',
        QStringLiteral("Invoice #: A-1\n") + QString(megabyte, u'9'),
        QStringLiteral("a\n").repeated(megabyte / 2),
        QStringLiteral(". ").repeated(megabyte / 2),
        QStringLiteral("word ").repeated(megabyte / 5),
        QStringLiteral("e") + QString(megabyte, QChar(0x0301)),
        QString(megabyte, u'"'),
        fuzz,
    };
    for (const QString &input : inputs) {
        checkOutputs(input);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace qv
