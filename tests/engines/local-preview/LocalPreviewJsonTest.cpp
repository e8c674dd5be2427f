/*
 * Pins down the exact text and values of the engine's two JSON outputs, the translation and the
 * invoice, for handwritten inputs. Some cases compare the whole string, which also fixes
 * indentation, escaping and member order. Others parse the output again and compare single values,
 * so they don't depend on the layout.
 */
#include "engines/local-preview/LocalPreviewEngine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qv {
namespace {

using namespace LocalPreviewEngine;
using Json = nlohmann::ordered_json;

// Uses the ordered JSON type, so members keep the order they have in the text. Malformed text
// gives a discarded value and no exception; callers check for that before they use at().
Json parsed(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
}

// Builds an expected value by the same UTF-8 route as the engine's output. toStdString() keeps
// embedded NULs, which a plain C string would cut off.
Json jsonText(const QString &text) { return Json(text.toStdString()); }

TEST(LocalPreviewEngineTranslation, EachNonBlankLineBecomesANumberedMember)
{
    // Blank lines use up no number: "World" is on the third line but becomes text_2.
    EXPECT_EQ(translationJSON(QStringLiteral("Hello\n\n  World  \n")),
        QStringLiteral("{\n  \"text_1\": \"Hello\",\n  \"text_2\": \"World\"\n}"));
    // Backslashes are doubled before quotes are escaped.
    EXPECT_EQ(translationJSON(QStringLiteral("say \"hi\" \\o/ \\\"")),
        QStringLiteral("{\n  \"text_1\": \"say \\\"hi\\\" \\\\o/ \\\\\\\"\"\n}"));

    QStringList many;
    for (int i = 0; i < 12; ++i)
        many.append(QStringLiteral("line %1").arg(i));
    const Json twelve = parsed(translationJSON(many.join(u'\n')));
    ASSERT_TRUE(twelve.is_object());
    ASSERT_EQ(twelve.size(), 12u);
    EXPECT_EQ(twelve.at("text_12"), "line 11");
}

// Control characters are escaped too, so the output stays JSON; the values
// read back exactly as the lines were.
TEST(LocalPreviewEngineTranslation, ControlCharactersStillGiveValidJson)
{
    // No entry contains \n, so each becomes exactly one member. The length 14 is passed because
    // the literal holds a NUL, where fromUtf16 would otherwise stop: 3 letters, the NUL, 3
    // letters, 3 control characters and 4 for " end".
    const QString lines[] = {
        QStringLiteral("tab\there"),
        QStringLiteral("carriage\rreturn"),
        QString::fromUtf16(u"nul\u0000and\u0001\u001F\u007F end", 14),
        QStringLiteral("bell\u0007 form\u000C back\u0008"),
        QStringLiteral("unicode \u2028 \U0001F600 caf\u00E9"),
    };
    const Json json = parsed(translationJSON(QStringList(std::begin(lines), std::end(lines)).join(u'\n')));
    ASSERT_FALSE(json.is_discarded());
    ASSERT_EQ(json.size(), std::size(lines));
    for (size_t i = 0; i < std::size(lines); ++i)
        EXPECT_EQ(json.at("text_" + std::to_string(i + 1)), jsonText(lines[i].trimmed())) << i;
    EXPECT_TRUE(translationJSON(QStringLiteral("a\tb")).contains(QStringLiteral("\"a\\tb\"")));
    EXPECT_TRUE(translationJSON(QString::fromUtf16(u"a\u0001b", 3)).contains(QStringLiteral("\"a\\u0001b\"")));
}

TEST(LocalPreviewEngineInvoice, WholeObjectForATypicalInvoice)
{
    // Amount and dates are copied as written: "$1,234.50" keeps its sign and comma, and the two
    // dates keep their different styles. The text has no tax line, and tax_amount is null.
    const QString input = QStringLiteral("Acme Supplies Ltd\nInvoice #: A-17\nInvoice Date: 2025-03-01\n"
                                         "Due Date: March 31, 2025\nTotal: $1,234.50\n");
    EXPECT_EQ(invoiceJSON(input),
        QStringLiteral("{\n  \"vendor_name\": \"Acme Supplies Ltd\",\n  \"invoice_number\": \"A-17\",\n  "
                       "\"invoice_date\": \"2025-03-01\",\n  \"due_date\": \"March 31, 2025\",\n  "
                       "\"currency\": \"USD\",\n  \"total_amount\": \"$1,234.50\",\n  \"tax_amount\": null,\n  "
                       "\"line_items\": []\n}"));
}

TEST(LocalPreviewEngineInvoice, PatternsTakeTheFirstMatchAnywhere)
{
    // The patterns have no word boundaries, so "total" also matches inside "Subtotal", and "date"
    // inside "Due Date". In the INVOICE heading, neither "number" nor "#" follows the word, so the
    // shorter label "inv" matches its first three letters and the rest, "OICE", is taken as the
    // number. An expected nullptr means JSON null.
    const struct
    {
        const char *what;
        QString input;
        const char *key;
        Json expected;
    } cases[] = {
        { "subtotal above total", QStringLiteral("Shop\nSubtotal: $90.00\nTotal: $100.00"), "total_amount", "$90.00" },
        { "amount due", QStringLiteral("Shop\nAmount due 42"), "total_amount", "42" },
        { "no digits after total", QStringLiteral("Shop\nTotal: soon"), "total_amount", nullptr },
        { "due date fills invoice_date", QStringLiteral("Shop\nDue Date: May 5\nDate: April 1"), "invoice_date",
            "May 5" },
        { "due date itself", QStringLiteral("Shop\nDue Date: May 5\nDate: April 1"), "due_date", "May 5" },
        { "heading INVOICE", QStringLiteral("INVOICE\nInvoice Number: 991"), "invoice_number", "OICE" },
        { "plain number line", QStringLiteral("Invoice #: A-17"), "invoice_number", "A-17" },
        { "lower-case letters via (?i)", QStringLiteral("inv# abc-9"), "invoice_number", "abc-9" },
        { "invoice_number spelled out", QStringLiteral("Shop\ninvoice_number: X9"), "invoice_number", "X9" },
        // Unicode \s and \d: a no-break space and Arabic-Indic digits.
        { "no-break space", QStringLiteral("Shop\nTotal:\u00A0$7"), "total_amount", "$7" },
        { "other digits", QStringLiteral("Shop\nTotal: \u0663\u0664"), "total_amount", "\u0663\u0664" },
        { "vendor is the first non-blank line", QStringLiteral("\n  \n  Vendor Co  \nTotal 5"), "vendor_name",
            "Vendor Co" },
        { "blank date capture is null", QStringLiteral("Shop\nDate: ;"), "invoice_date", nullptr },
    };
    for (const auto &c : cases) {
        const QString output = invoiceJSON(c.input);
        const Json json = parsed(output);
        // A failure prints the raw output, because a discarded value has nothing useful to show.
        ASSERT_TRUE(json.is_object()) << c.what << "\n" << output.toStdString();
        EXPECT_EQ(json.at(c.key), c.expected) << c.what;
    }
}

TEST(LocalPreviewEngineInvoice, VendorWithQuotesAndTabsStaysValidJson)
{
    // U+0002 is not white space, so trimming leaves it at the end of the vendor line, right after
    // a backslash. Quotes, tab, backslashes and the control character must all come back
    // unchanged.
    const Json json = parsed(invoiceJSON(QStringLiteral("\"Best\"\tC:\\Shop\\\u0002\nTotal: 3")));
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json.at("vendor_name"), jsonText(QStringLiteral("\"Best\"\tC:\\Shop\\\u0002")));
    EXPECT_EQ(json.at("total_amount"), "3");
    // The order of the members is fixed.
    std::vector<std::string> keys;
    // This works only with the ordered type: the default nlohmann object sorts its keys and would
    // hide the order in the text.
    for (const auto &[key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
        (std::vector<std::string> { "vendor_name", "invoice_number", "invoice_date", "due_date", "currency",
            "total_amount", "tax_amount", "line_items" }));
}

} // namespace
} // namespace qv
