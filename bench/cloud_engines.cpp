// Cloud engine overheads: how long the window's thread stalls while a request
// with a large PNG is built and sent, and what building and reading a plain
// text run costs on its own.

#include "BenchMain.h"
#include "MainThreadStall.h"
#include "engines/anthropic/AnthropicReplies.h"
#include "engines/anthropic/AnthropicService.h"
#include "engines/cloud/CloudConventions.h"
#include "engines/gemini/GeminiReplies.h"
#include "engines/gemini/GeminiService.h"
#include "engines/openai/OpenAIReplies.h"
#include "engines/openai/OpenAIService.h"

// The test suite's loopback server, built into this program: it answers from
// its own thread, so its work never counts as a stall here.
#include "../tests/support/LoopbackServer.cpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>

using namespace qv;

namespace {

// 20 MiB is 20,971,520 bytes, a multiple of four, which pngAttachment needs to fill the whole
// buffer.
constexpr qsizetype kLargePNG = 20 * 1024 * 1024;
// Gemini refuses bodies above 20 MiB, Base64 included: the largest PNG it takes.
constexpr qsizetype kLargestGeminiPNG = 15 * 1024 * 1024 - 4096;

// Only the kind, file name and MIME type say PNG: the bytes are random noise without a PNG header.
// Size must be a multiple of four, because the buffer is filled in 32-bit words.
InputAttachment pngAttachment(qsizetype size)
{
    // Zeroing is skipped because the generator overwrites the buffer. With a size that is not a
    // multiple of four, the last one to three bytes would stay undefined.
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, so timings can be compared between runs.
    QRandomGenerator generator(42);
    // fillRange counts 32-bit words, not bytes: 20,971,520 bytes are 5,242,880 words.
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    InputAttachment attachment;
    attachment.kind = InputAttachmentKind::image;
    attachment.filename = QStringLiteral("large.png");
    attachment.mimeType = QStringLiteral("image/png");
    attachment.bytes = std::move(bytes);
    return attachment;
}

// The server, the service and the attachment are made once, before reportStall, so filling 20 MiB
// with noise is not part of the request being watched.
void BM_OpenAILargeAttachmentStall(benchmark::State &state)
{
    // Declared before the service, so it is destroyed after it and the endpoint stays up for the
    // service's whole life.
    test::LoopbackServer server;
    // A default reply answers however many requests come in, so the iteration count can change
    // without scripting more replies.
    server.setDefaultReply(test::ScriptedReply::withBody(200, R"({"output_text":"A picture."})"));
    OpenAIService service { cloud::CloudEndpoint { server.url() } };
    const QList<InputAttachment> attachments { pngAttachment(kLargePNG) };
    // The lambda hands back the task that generate returns instead of awaiting it, leaving
    // reportStall to drive it. It captures locals by reference, so the task must be finished
    // before this function returns.
    qv::bench::reportStall(state, [&] { return service.generate("Describe", "", "sk-bench", attachments, 2048); });
}
// Three fixed iterations replace the library's own search for a count, which keeps the number of
// large uploads small.
BENCHMARK(BM_OpenAILargeAttachmentStall)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AnthropicLargeAttachmentStall(benchmark::State &state)
{
    test::LoopbackServer server;
    // The answer sits in a list of content blocks here, where the OpenAI benchmark's reply has a
    // single output_text field.
    server.setDefaultReply(test::ScriptedReply::withBody(200, R"({"content":[{"type":"text","text":"A picture."}]})"));
    AnthropicService service { cloud::CloudEndpoint { server.url() } };
    const QList<InputAttachment> attachments { pngAttachment(kLargePNG) };
    qv::bench::reportStall(state, [&] { return service.generate("Describe", "", "sk-bench", attachments, 2048); });
}
BENCHMARK(BM_AnthropicLargeAttachmentStall)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GeminiLargeAttachmentStall(benchmark::State &state)
{
    test::LoopbackServer server;
    server.setDefaultReply(
        test::ScriptedReply::withBody(200, R"({"candidates":[{"content":{"parts":[{"text":"A picture."}]}}]})"));
    GeminiService service { cloud::CloudEndpoint { server.url() } };
    // The smaller size leaves room for the rest of the body: 15,724,544 bytes become 20,966,060 in
    // Base64, 5,460 below the 20 MiB limit of 20,971,520. With kLargePNG the Base64 text alone
    // would pass that limit.
    const QList<InputAttachment> attachments { pngAttachment(kLargestGeminiPNG) };
    qv::bench::reportStall(
        state, [&] { return service.generate("Describe", "", "sk-bench", attachments, OutputFormat::text); });
}
BENCHMARK(BM_GeminiLargeAttachmentStall)->Unit(benchmark::kMillisecond)->Iterations(3);

// Shared by the three text benchmarks below, so their figures differ by body format and parser and
// not by prompt.
const QString kPrompt = QStringLiteral("Summarize this in one sentence.\n\nInput:\nThe quarterly report shows revenue "
                                       "growth of twelve percent, driven mainly by the new subscription tier.");

// Building the body and reading a typical reply, without the network (target: under 1 ms).
void BM_OpenAITextBuildAndParse(benchmark::State &state)
{
    // The output list opens with a reasoning item, so the answer text is in the second item, not
    // the first. The line breaks inside the raw string fall between JSON tokens, where white space
    // is allowed.
    const QByteArray replyBody = R"({"id":"resp_1","status":"completed","output":[{"type":"reasoning","summary":[]},
        {"type":"message","content":[{"type":"output_text","text":"Revenue grew twelve percent on the new tier."}]}],
        "usage":{"input_tokens":41,"output_tokens":12,"total_tokens":53}})";
    // Built once outside the loop: receiving a reply is not part of the cost, only reading it.
    cloud::HttpReply reply { 200, replyBody, { { "x-request-id", "req_1" } } };
    for (auto _ : state) {
        // The request is made anew in each iteration, so filling it counts along with encoding the
        // body.
        const openai::TextRequest request { kPrompt, "gpt-5", {}, 2048 };
        const QByteArray body = cloud::encodeBody(openai::responsesBody(request));
        // The result is otherwise unused, so DoNotOptimize keeps the compiler from dropping the
        // parse. Reading the clock for the time stamp is part of the figure too.
        benchmark::DoNotOptimize(openai::textResult(request, body, reply, QDateTime::currentDateTimeUtc()));
    }
}
// Shown in microseconds, so the 1 ms target reads as 1000.
BENCHMARK(BM_OpenAITextBuildAndParse)->Unit(benchmark::kMicrosecond);

void BM_AnthropicTextBuildAndParse(benchmark::State &state)
{
    const QByteArray replyBody = R"({"id":"msg_1","model":"claude","stop_reason":"end_turn","stop_sequence":null,
        "content":[{"type":"text","text":"Revenue grew twelve percent on the new tier."}],
        "usage":{"input_tokens":41,"output_tokens":12}})";
    // The header is request-id here, without the x- prefix of the OpenAI reply.
    cloud::HttpReply reply { 200, replyBody, { { "request-id", "req_1" } } };
    for (auto _ : state) {
        const anthropic::MessagesRequest request { kPrompt, "claude-opus-4-1-20250805", {}, 2048 };
        const QByteArray body = cloud::encodeBody(anthropic::messagesBody(request));
        benchmark::DoNotOptimize(anthropic::messagesResult(request, body, reply, QDateTime::currentDateTimeUtc()));
    }
}
BENCHMARK(BM_AnthropicTextBuildAndParse)->Unit(benchmark::kMicrosecond);

void BM_GeminiTextBuildAndParse(benchmark::State &state)
{
    const QByteArray replyBody = R"({"candidates":[{"content":{"parts":[{"text":"Revenue grew twelve percent."}]},
        "finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":41,"candidatesTokenCount":7,"totalTokenCount":48}})";
    cloud::HttpReply reply { 200, replyBody, {} };
    for (auto _ : state) {
        // generateContentResult does not take the body, unlike the two readers above, so the
        // encoded body needs a DoNotOptimize of its own to count as used.
        benchmark::DoNotOptimize(cloud::encodeBody(gemini::generateContentBody(kPrompt, {}, OutputFormat::text)));
        benchmark::DoNotOptimize(gemini::generateContentResult("gemini-2.5-flash", reply));
    }
}
BENCHMARK(BM_GeminiTextBuildAndParse)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return qv::bench::runBenchmarks(argc, argv); }
