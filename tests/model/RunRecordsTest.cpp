/*
 * Checks the value types that describe a run: its input and attachments, the engine's state, the
 * result payloads and the finished result. Most checks concern equality and hashing, where two
 * values match only if they hold the same alternative with the same content, and an absent
 * optional differs from an empty one. The rest cover which input counts as content and the exact
 * matching of stored names.
 */
#include "model/RunRecords.h"

#include "ModelTestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Each call makes a new identifier, so two attachments from here differ in that field alone. The
// equality test below relies on this.
InputAttachment svgAttachment()
{
    return { QUuid::createUuid(), InputAttachmentKind::svg, QStringLiteral("drawing.svg"), QStringLiteral("image/png"),
        QByteArray("\x89PNG"), std::nullopt };
}

} // namespace

TEST(PreparedRunInput, ContentIsTrimmedTextOrAnyAttachment)
{
    struct Case
    {
        QString text;
        int attachments;
        bool hasContent;
    };
    // Blank text counts as no content unless an attachment is present. Blank includes Unicode
    // spaces, so trimming only ASCII would fail the ideographic space row.
    const Case cases[] = {
        { QStringLiteral("   \n"), 0, false },
        { QStringLiteral("   \n"), 1, true },
        { QString(), 1, true },
        { QString(), 0, false },
        { QString::fromUtf8("\xe3\x80\x80\xc2\x85\t"), 0, false }, // ideographic space, NEL, tab
        { QStringLiteral(" x "), 0, true },
    };
    for (const Case &c : cases) {
        PreparedRunInput input { c.text, {} };
        for (int i = 0; i < c.attachments; ++i)
            input.attachments.append(svgAttachment());
        EXPECT_EQ(input.hasContent(), c.hasContent) << c.text.toStdString() << " + " << c.attachments;
        // The trimming serves the question only: " x " must stay as typed.
        EXPECT_EQ(input.userText, c.text);
    }
}

TEST(InputAttachment, AttachmentsFromTheSameFileDifferByIdentifier)
{
    const InputAttachment first = svgAttachment();
    InputAttachment second = svgAttachment();
    EXPECT_NE(first, second);
    // Unequal values may share a hash in principle; with random identifiers a clash is too rare to
    // matter here.
    EXPECT_NE(qHash(first), qHash(second));
    second.id = first.id;
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));
    // The first attachment has no extracted text at all; an empty text is a different value.
    second.extractedText = QString();
    EXPECT_NE(first, second);
}

TEST(RunRecords, CaseNamesParseExactly)
{
    for (auto kind : { InputAttachmentKind::image, InputAttachmentKind::pdf, InputAttachmentKind::svg })
        EXPECT_EQ(parseInputAttachmentKind(storedName(kind)), kind);
    for (auto phase : { HomePhase::input, HomePhase::processing, HomePhase::output })
        EXPECT_EQ(parseHomePhase(storedName(phase)), phase);
    for (auto screen : { AppScreen::home, AppScreen::actions, AppScreen::settings })
        EXPECT_EQ(parseAppScreen(storedName(screen)), screen);
    EXPECT_EQ(storedName(InputAttachmentKind::pdf), "pdf");
    EXPECT_EQ(storedName(HomePhase::processing), "processing");
    EXPECT_EQ(storedName(AppScreen::actions), "actions");
    // Matching neither folds case nor trims, so "Output" and "home " are both unknown names.
    EXPECT_EQ(parseHomePhase(QStringLiteral("Output")), std::nullopt);
    EXPECT_EQ(parseAppScreen(QStringLiteral("home ")), std::nullopt);
    EXPECT_EQ(parseInputAttachmentKind(QStringLiteral("png")), std::nullopt);
}

TEST(RunRecords, VariantsCompareByAlternativeAndPayload)
{
    EXPECT_NE(EngineState::error(QStringLiteral("Failed"), QStringLiteral("detail")),
        EngineState::error(QStringLiteral("Failed")));
    // An error with an empty detail is not the same as one without a detail.
    EXPECT_NE(EngineState::error(QStringLiteral("Failed"), QString()), EngineState::error(QStringLiteral("Failed")));
    EXPECT_EQ(EngineState(), EngineState::ready());
    EXPECT_TRUE(EngineState().isReady());
    EXPECT_NE(EngineState::processing(QStringLiteral("Preparing payload")),
        EngineState::processing(QStringLiteral("Selecting provider")));
    EXPECT_NE(EngineState::result(ResultPayload::text(QStringLiteral("a")), QStringLiteral("OpenAI")),
        EngineState::result(ResultPayload::text(QStringLiteral("a")), QStringLiteral("Gemini")));

    // Text and image both hold "x" and differ only in kind; the two PDFs differ only in their
    // path. Equality and hash must take both into account.
    const QList<ResultPayload> payloads {
        ResultPayload::text(QStringLiteral("x")),
        ResultPayload::imagePNG(QByteArray("x")),
        ResultPayload::pdfFile(QUrl::fromLocalFile(QStringLiteral("/tmp/x.pdf")), QStringLiteral("x")),
        ResultPayload::pdfFile(QUrl::fromLocalFile(QStringLiteral("/tmp/y.pdf")), QStringLiteral("x")),
    };
    QSet<size_t> hashes;
    for (qsizetype i = 0; i < payloads.size(); ++i) {
        hashes.insert(qHash(payloads[i]));
        for (qsizetype j = 0; j < payloads.size(); ++j)
            EXPECT_EQ(payloads[i] == payloads[j], i == j) << i << "," << j;
    }
    // Four distinct hashes are expected, so a hash over the content alone, without the kind, could
    // fold the first two together.
    EXPECT_EQ(hashes.size(), payloads.size());
    // The accessors return null when the payload holds another kind, so the result needs a check
    // before use.
    ASSERT_NE(payloads[2].asPDFFile(), nullptr);
    EXPECT_EQ(payloads[2].asPDFFile()->previewText, "x");
    EXPECT_EQ(payloads[0].asImagePNG(), nullptr);
}

TEST(RunRecords, GenerationResultComparesEveryField)
{
    GenerationResult base { ResultPayload::text(QStringLiteral("out")), TokenUsage { 1, 2, 3 }, AIProvider::openAI,
        QStringLiteral("gpt-5"),
        GenerationDebugInfo { QStringLiteral("req"), QStringLiteral("res"),
            { { QStringLiteral("Provider"), QStringLiteral("OpenAI") } } } };
    // Each step changes one field and then starts again from base, so a difference can come only
    // from that field.
    GenerationResult changed = base;
    EXPECT_EQ(changed, base);
    changed.usage.reset();
    EXPECT_NE(changed, base);
    changed = base;
    // The change sits two levels down, in a row of the debug info, so the comparison has to go
    // through the optional and the list.
    changed.debugInfo->infoRows[0].value = QStringLiteral("Gemini");
    EXPECT_NE(changed, base);
    changed = base;
    changed.modelID.reset();
    EXPECT_NE(changed, base);
}
