#include "ui/settings/ProviderCardPicker.h"

#include "ui/support/GuiFixture.h"

#include <QTest>

namespace qv::test {
namespace {

const QList<AIProvider> kFive { AIProvider::onDevice, AIProvider::openAI, AIProvider::gemini, AIProvider::anthropic,
    AIProvider::localFallback };

// The number of cards laid out on the grid's first row.
int cardsOnFirstRow(const ui::ProviderCardPicker &picker)
{
    int count = 0;
    for (AIProvider provider : picker.providers())
        count += picker.card(provider)->y() == 0 ? 1 : 0;
    return count;
}

TEST(ProviderCardPicker, ColumnsFollowTheWidthAndCardsShareIt)
{
    ui::ProviderCardPicker picker;
    picker.setProviders(kFive);
    picker.show();
    const struct
    {
        int width;
        int columns;
    } cases[] = { { 120, 1 }, { 349, 1 }, { 370, 2 }, { 529, 2 }, { 530, 3 }, { 720, 4 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(picker.columnCountForWidth(c.width), c.columns);
        picker.resize(c.width, picker.heightForWidth(c.width));
        pump();
        EXPECT_EQ(cardsOnFirstRow(picker), c.columns);
        // Every card sits inside the picker, and the picker is as tall as its rows.
        int bottom = 0;
        for (AIProvider provider : kFive) {
            const QRect geometry = picker.card(provider)->geometry();
            EXPECT_LE(geometry.right(), c.width - 1);
            bottom = qMax(bottom, geometry.bottom() + 1);
        }
        EXPECT_EQ(bottom, picker.heightForWidth(c.width));
    }
    // Cards keep the caller's order, left to right, then down.
    picker.resize(530, picker.heightForWidth(530));
    EXPECT_LT(picker.card(AIProvider::onDevice)->x(), picker.card(AIProvider::openAI)->x());
    EXPECT_GT(picker.card(AIProvider::anthropic)->y(), 0);
    EXPECT_EQ(picker.card(AIProvider::anthropic)->x(), 0);
}

TEST(ProviderCardPicker, AnEmptyListDrawsNothing)
{
    ui::ProviderCardPicker picker;
    picker.setProviders({});
    EXPECT_EQ(picker.heightForWidth(400), 0);
    EXPECT_TRUE(picker.findChildren<ui::ProviderCard *>().isEmpty());
}

TEST(ProviderCardPicker, SelectionMarksOneCardAndActivationNeverClearsIt)
{
    ui::ProviderCardPicker picker;
    picker.setProviders(kFive);
    picker.setSelection(AIProvider::openAI);
    picker.resize(530, picker.heightForWidth(530));
    picker.show();
    for (AIProvider provider : kFive) {
        SCOPED_TRACE(storedName(provider).toStdString());
        EXPECT_EQ(picker.card(provider)->isSelected(), provider == AIProvider::openAI);
        EXPECT_EQ(picker.card(provider)->isChecked(), provider == AIProvider::openAI);
    }

    QList<AIProvider> activated;
    QObject::connect(&picker, &ui::ProviderCardPicker::activated, [&](AIProvider p) { activated.append(p); });
    // The selected card again: reported, and it stays selected.
    QTest::mouseClick(picker.card(AIProvider::openAI), Qt::LeftButton);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0), AIProvider::openAI);
    EXPECT_TRUE(picker.card(AIProvider::openAI)->isChecked());

    // Another card: reported, but the caller's selection decides what is marked.
    QTest::mouseClick(picker.card(AIProvider::gemini), Qt::LeftButton);
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.at(1), AIProvider::gemini);
    EXPECT_FALSE(picker.card(AIProvider::gemini)->isChecked());
    EXPECT_EQ(picker.selection(), AIProvider::openAI);

    // The keyboard activates the focused card too.
    picker.card(AIProvider::anthropic)->setFocus();
    QTest::keyClick(picker.card(AIProvider::anthropic), Qt::Key_Space);
    EXPECT_EQ(activated.count(), 3);

    // A selection outside the list leaves every card unselected.
    picker.setSelection(AIProvider::useDefault);
    for (AIProvider provider : kFive)
        EXPECT_FALSE(picker.card(provider)->isSelected());
}

TEST(ProviderCardPicker, StatusLinesComeFromTheCallerAtEachRefresh)
{
    ui::ProviderCardPicker picker;
    picker.setProviders(kFive);
    int asked = 0;
    QString suffix = QStringLiteral("one");
    picker.setStatusText([&](AIProvider provider) {
        ++asked;
        return title(provider) + QStringLiteral(" ") + suffix;
    });
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(picker.card(AIProvider::gemini)->statusText(), QStringLiteral("Gemini one"));
    suffix = QStringLiteral("two");
    picker.refresh();
    EXPECT_EQ(asked, 10);
    EXPECT_EQ(picker.card(AIProvider::gemini)->statusText(), QStringLiteral("Gemini two"));
    // Assistive technology hears the description and the status.
    EXPECT_EQ(picker.card(AIProvider::gemini)->accessibleName(), QStringLiteral("Gemini"));
    EXPECT_EQ(
        picker.card(AIProvider::gemini)->accessibleDescription(), QStringLiteral("Google Gemini API. Gemini two"));
    // A new selection keeps the cards (and the focus on them).
    ui::ProviderCard *card = picker.card(AIProvider::gemini);
    picker.setSelection(AIProvider::gemini);
    EXPECT_EQ(picker.card(AIProvider::gemini), card);
}

TEST(ProviderCardPicker, CardsKeepTheirMinimumHeightAndCutLongLines)
{
    ui::ProviderCardPicker picker;
    picker.setProviders(kFive);
    picker.setIncludeSubtitle(false);
    ui::ProviderCard *card = picker.card(AIProvider::openAI);
    EXPECT_FALSE(card->includesSubtitle());
    EXPECT_EQ(card->heightForWidth(180), ui::ProviderCard::kMinimumHeight);
    // Three rows of two at 370, each at the minimum height, 10 apart.
    EXPECT_EQ(picker.heightForWidth(370), 3 * 116 + 2 * 10);

    picker.setIncludeSubtitle(true);
    EXPECT_GE(card->heightForWidth(180), ui::ProviderCard::kMinimumHeight);
    // A status line stops growing the card after two lines.
    QString status = QStringLiteral("word ");
    picker.setStatusText([&](AIProvider) { return status; });
    const int oneLine = card->heightForWidth(180);
    status = QStringLiteral("a fairly long status line ").repeated(2);
    picker.refresh();
    const int twoLines = card->heightForWidth(180);
    status = QStringLiteral("a fairly long status line ").repeated(20);
    picker.refresh();
    EXPECT_EQ(card->heightForWidth(180), twoLines);
    EXPECT_GE(twoLines, oneLine);
}

} // namespace
} // namespace qv::test
