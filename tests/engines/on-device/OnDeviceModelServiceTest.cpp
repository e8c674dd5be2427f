/*
 * Tests the on-device text service against a scripted model, and the on-device image service by
 * itself. FakeLocalModel notes what it is asked and then answers, throws or reports itself
 * unavailable as the test has set it up; ServiceFixture hands it to the service and waits for the
 * service's coroutines. The tests follow a request from the availability question to the trimmed
 * answer, and check which errors are the service's own and which pass through. The status texts
 * are checked with the same fake.
 */
#include "engines/on-device/OnDeviceModelService.h"

#include "engines/on-device/OnDeviceImageService.h"
#include "support/Await.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <memory>

namespace qv {
namespace {

using Reason = LocalModelUnavailableReason;

// A type the service can't know, so a test can tell an error passed through from one that was
// wrapped.
class ModelError final : public Error
{
public:
    QString errorDescription() const override { return QStringLiteral("model failed"); }
};

// Records what the service asks and answers as scripted.
class FakeLocalModel final : public LocalLanguageModel
{
public:
    // Left at its default by the tests that expect an answer, so the default has to count as
    // available.
    LocalModelAvailability nextAvailability;
    QString answer;
    bool failAnswer = false;

    // Grows by one entry per question, in order, while the fields for respond() below keep just
    // the latest call.
    QList<LocalModelUseCase> availabilityAsked;
    int respondCalls = 0;
    std::optional<QString> instructions;
    QString prompt;
    // The service is expected to send 0.2 and 2048, so -1 here means respond() hasn't run.
    LocalGenerationOptions options { -1, -1 };

    QCoro::Task<LocalModelAvailability> availability(LocalModelUseCase useCase, CancellationToken token) override
    {
        // Noted before the token is checked, so a cancelled question is recorded too.
        availabilityAsked.append(useCase);
        token.throwIfCancelled();
        // Returns a fresh copy so that nextAvailability stays as set for later calls.
        co_return LocalModelAvailability(nextAvailability);
    }

    // Parameters are taken by value because a coroutine keeps its own copies in its frame, whereas
    // a reference could outlive the caller's object. The trailing underscores keep them apart from
    // the fields.
    QCoro::Task<QString> respond(std::optional<QString> instructions_, QString prompt_, LocalGenerationOptions options_,
        CancellationToken token) override
    {
        // Everything is recorded before anything can throw, so a failed call still shows what was
        // sent.
        ++respondCalls;
        instructions = std::move(instructions_);
        prompt = std::move(prompt_);
        options = options_;
        token.throwIfCancelled();
        if (failAnswer)
            throw ModelError();
        co_return QString(answer); // a copy: the promise may move from what it is given
    }
};

struct ServiceFixture : testing::Test
{
    // Must be declared before `service`, which is built from it: members are initialised in the
    // order of declaration.
    std::shared_ptr<FakeLocalModel> model = std::make_shared<FakeLocalModel>();
    OnDeviceModelService service { model };

    // Waits for the coroutine to finish and lets its exception reach the test as a plain C++ one.
    QString generate(QString prompt, std::optional<QString> instructions = std::nullopt,
        QString useCase = QStringLiteral("general"), CancellationToken token = {})
    {
        return test::await(service.generate(std::move(prompt), std::move(instructions), std::move(useCase), token));
    }
};

TEST(OnDeviceUseCase, OnlyTheExactContentTaggingTextSelectsContentTagging)
{
    // The text is compared whole, with no trimming or case folding: a leading space or a final
    // line break already gives the general use case.
    EXPECT_EQ(makeLanguageModel(QStringLiteral("contentTagging")), LocalModelUseCase::contentTagging);
    for (const char *other :
        { "general", "", "ContentTagging", "contenttagging", " contentTagging", "contentTagging\n" })
        EXPECT_EQ(makeLanguageModel(QString::fromUtf8(other)), LocalModelUseCase::general) << other;
}

TEST_F(ServiceFixture, AsksTheModelForTheUseCaseAndSendsThePromptUnchanged)
{
    // Answer and instructions lose their outer white space while the prompt keeps it, so all three
    // are padded here.
    model->answer = QStringLiteral("  \n Answer text \n\t");
    EXPECT_EQ(generate(QStringLiteral("  prompt with spaces \n"), QStringLiteral("  Be brief.\n"),
                  QStringLiteral("contentTagging")),
        QStringLiteral("Answer text"));
    EXPECT_EQ(model->availabilityAsked, QList<LocalModelUseCase> { LocalModelUseCase::contentTagging });
    EXPECT_EQ(model->prompt, QStringLiteral("  prompt with spaces \n"));
    EXPECT_EQ(model->instructions, QStringLiteral("Be brief."));
    EXPECT_EQ(model->options, (LocalGenerationOptions { 0.2, 2048 }));
}

TEST_F(ServiceFixture, BlankOrAbsentInstructionsGiveASessionWithoutInstructions)
{
    model->answer = QStringLiteral("ok");
    // Absent, null and blank, the last with an em space (U+2003) so that trimming has to know more
    // than ASCII white space.
    for (const std::optional<QString> &instructions :
        { std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(" \n\t\u2003") }) {
        // A marker that respond() must overwrite; otherwise a value left from the previous round
        // could pass for the right one.
        model->instructions = QStringLiteral("stale");
        generate(QStringLiteral("p"), instructions);
        EXPECT_EQ(model->instructions, std::nullopt);
    }
}

TEST_F(ServiceFixture, WhitespaceAnswerFailsWithEmptyResponse)
{
    model->answer = QStringLiteral(" \n\t ");
    // Caught by hand rather than with EXPECT_THROW, because the kind and the wording are checked
    // as well.
    try {
        generate(QStringLiteral("p"));
        FAIL() << "no error";
    } catch (const OnDeviceModelServiceError &error) {
        EXPECT_EQ(error.kind(), OnDeviceModelServiceError::Kind::emptyResponse);
        EXPECT_EQ(error.errorDescription(), QStringLiteral("The on-device model returned an empty response."));
    }
}

TEST_F(ServiceFixture, UnavailableModelFailsWithTheErrorWordingBeforeAnySession)
{
    const struct
    {
        Reason reason;
        const char *description;
    } cases[] = {
        { Reason::deviceNotEligible, "On-device model is unavailable: Device is not eligible" },
        { Reason::runtimeNotRunning, "On-device model is unavailable: No local model runtime is running" },
        { Reason::noChatModel, "On-device model is unavailable: The local model runtime has no model yet" },
        { Reason::other, "On-device model is unavailable: Unknown reason" },
    };
    for (const auto &c : cases) {
        model->nextAvailability = LocalModelAvailability::unavailable(c.reason);
        try {
            generate(QStringLiteral("p"));
            // ADD_FAILURE doesn't return, so the remaining reasons are still tried.
            ADD_FAILURE() << "no error for " << c.description;
        } catch (const OnDeviceModelServiceError &error) {
            EXPECT_EQ(error.kind(), OnDeviceModelServiceError::Kind::unavailable);
            EXPECT_EQ(error.errorDescription(), QString::fromUtf8(c.description));
        }
    }
    // Checked once after the loop: none of the four reasons may get as far as respond().
    EXPECT_EQ(model->respondCalls, 0);
}

TEST_F(ServiceFixture, ModelErrorsAndCancellationPassThroughUnchanged)
{
    model->failAnswer = true;
    EXPECT_THROW(generate(QStringLiteral("p")), ModelError);

    model->failAnswer = false;
    CancellationSource source;
    // Cancelled before the call starts, so the error has to come out of the first token check that
    // is reached.
    source.cancel();
    EXPECT_THROW(
        generate(QStringLiteral("p"), std::nullopt, QStringLiteral("general"), source.token()), CancellationError);
}

TEST_F(ServiceFixture, StatusSnapshotDescribesTheDefaultModelWithTheSettingsWording)
{
    const struct
    {
        LocalModelAvailability availability;
        OnDeviceModelStatusSnapshot snapshot;
    } cases[] = {
        { LocalModelAvailability::available(), { true, "Available", "Ready on this computer" } },
        { LocalModelAvailability::available(QStringLiteral("llama3.2:3b"), QStringLiteral("127.0.0.1:11434")),
            { true, "Available", "Ready on this computer \u00b7 llama3.2:3b" } },
        { LocalModelAvailability::unavailable(Reason::deviceNotEligible),
            { false, "Unavailable", "Device is not eligible" } },
        // The address is the one the runtime is looked for at.
        { LocalModelAvailability::unavailable(Reason::runtimeNotRunning, QStringLiteral("[::1]:8080")),
            { false, "Unavailable", "Start a local model runtime (Ollama) on [::1]:8080" } },
        { LocalModelAvailability::unavailable(Reason::runtimeNotRunning),
            { false, "Unavailable", "Start a local model runtime (Ollama) on 127.0.0.1:11434" } },
        { LocalModelAvailability::unavailable(Reason::noChatModel, QStringLiteral("127.0.0.1:11434")),
            { false, "Unavailable", "Pull a model into the local runtime (ollama pull llama3.2:3b)" } },
        { LocalModelAvailability::unavailable(Reason::other), { false, "Unavailable", "Unknown reason" } },
    };
    for (const auto &c : cases) {
        model->nextAvailability = c.availability;
        EXPECT_EQ(test::await(service.statusSnapshot()), c.snapshot) << c.snapshot.details.toStdString();
    }
    // One question per snapshot, each for the general use case: seven cases, seven entries. A
    // second question in one snapshot would fail here.
    EXPECT_EQ(model->availabilityAsked, QList<LocalModelUseCase>(std::size(cases), LocalModelUseCase::general));
}

TEST(OnDeviceImageServiceTest, EveryCallFailsWithOneOfTwoMessages)
{
    OnDeviceImageService service;
    const struct
    {
        const char *prompt;
        const char *message;
    } cases[] = {
        { "", "Provide a prompt to generate an image." },
        { " \n\t", "Provide a prompt to generate an image." },
        { "a red fox", "On-device image generation is not available on this computer." },
    };
    // The kind is the same for a blank prompt and a usable one, so the message alone tells them
    // apart.
    for (const auto &c : cases) {
        try {
            test::await(service.generateImage(QString::fromUtf8(c.prompt), {}));
            ADD_FAILURE() << "no error for \"" << c.prompt << "\"";
        } catch (const OnDeviceImageServiceError &error) {
            EXPECT_EQ(error.kind(), OnDeviceImageServiceError::Kind::unavailable);
            EXPECT_EQ(error.errorDescription(), QString::fromUtf8(c.message));
        }
    }
}

} // namespace
} // namespace qv
