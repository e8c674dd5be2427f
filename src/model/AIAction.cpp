/*
 * Turns saved actions into JSON and back. Writing goes from one action to a list to bytes; reading
 * takes the reverse path and carries along whether an id had to be made up, so a caller can tell
 * that the list differs from what is stored. decodeActions reads a short text in one piece and
 * splits a long one over several threads, which share one DecodeJob and whose results are joined
 * in stored order. If the split reading fails while no stop is requested, the one-piece reading
 * gives the final answer.
 */
#include "model/AIAction.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qv {

// Mixes in every field that the defaulted operator== compares, so equal actions hash alike. A new
// field in AIAction belongs here too, or actions that differ only in it will collide.
size_t qHash(const AIAction &action, size_t seed) noexcept
{
    // has_value() goes in beside the string because value_or turns an absent override into an
    // empty string; without the flag, absent and empty would feed the same input.
    seed = qHashMulti(seed, action.id, action.name, action.icon, action.colorHex, action.systemPrompt,
        static_cast<int>(action.provider), static_cast<int>(action.outputFormat), action.destination,
        action.modelOverrideID.has_value(), action.modelOverrideID.value_or(QString()));
    seed = qHashRange(action.skills.begin(), action.skills.end(), seed);
    return qHashMulti(seed, action.isPinned, action.sortOrder);
}

QString storedName(LegacyActionExecutionKind kind)
{
    return kind == LegacyActionExecutionKind::llm ? QStringLiteral("llm") : QStringLiteral("system");
}

std::optional<LegacyActionExecutionKind> parseLegacyActionExecutionKind(const QString &name)
{
    if (name == QLatin1String("llm"))
        return LegacyActionExecutionKind::llm;
    if (name == QLatin1String("system"))
        return LegacyActionExecutionKind::system;
    return std::nullopt;
}

LegacySystemAction legacySystemActionFromJson(const Json &value)
{
    json::requireObject(value);
    return { json::requiredEnum<SystemDestinationKind>(value, "kind", parseSystemDestinationKind) };
}

bool applySystemDestinationFormatRule(AIAction &action)
{
    // A system destination with pdf becomes text and gives true; one with markdown is left alone,
    // as is an output destination with pdf.
    if (!action.destination.isSystem() || isTextual(action.outputFormat))
        return false;
    action.outputFormat = OutputFormat::text;
    return true;
}

Json toJson(const AIAction &action)
{
    Json object = Json::object();
    object["id"] = json::uuidToJson(action.id);
    object["name"] = json::fromQString(action.name);
    object["icon"] = json::fromQString(action.icon);
    object["colorHex"] = json::fromQString(action.colorHex);
    object["systemPrompt"] = json::fromQString(action.systemPrompt);
    object["provider"] = json::fromQString(storedName(action.provider));
    object["outputFormat"] = json::fromQString(storedName(action.outputFormat));
    object["actionDestination"] = toJson(action.destination);
    // The one optional written as null rather than left out.
    object["modelOverrideID"] = action.modelOverrideID ? json::fromQString(*action.modelOverrideID) : Json();
    Json skills = Json::array();
    for (const QString &skill : action.skills)
        skills.push_back(json::fromQString(skill));
    object["skills"] = std::move(skills);
    object["isPinned"] = action.isPinned;
    object["sortOrder"] = action.sortOrder;
    return object;
}

// Reads into defaults, so a missing key is not an error. The destination can come from three
// generations of keys, which are all read first and ranked afterwards.
AIActionReadResult aiActionFromJson(const Json &value)
{
    json::requireObject(value);
    AIActionReadResult result;
    AIAction &action = result.action;

    // Every present key is validated, including those a later rule ignores.
    const std::optional<QUuid> id = json::optionalUuid(value, "id");
    action.name = json::optionalString(value, "name").value_or(QStringLiteral("Untitled Action"));
    action.icon = json::optionalString(value, "icon").value_or(QStringLiteral("bolt.fill"));
    action.colorHex = json::optionalString(value, "colorHex").value_or(QStringLiteral("2563EB"));
    action.systemPrompt = json::optionalString(value, "systemPrompt").value_or(QStringLiteral("{User_Input}"));
    action.provider
        = json::optionalEnum<AIProvider>(value, "provider", parseAIProvider).value_or(AIProvider::useDefault);
    action.outputFormat
        = json::optionalEnum<OutputFormat>(value, "outputFormat", parseOutputFormat).value_or(OutputFormat::text);

    std::optional<ActionDestination> actionDestination;
    if (const Json *stored = json::member(value, "actionDestination"))
        actionDestination = actionDestinationFromJson(*stored);
    const auto legacyDestination = json::optionalEnum<OutputDestination>(value, "destination", parseOutputDestination);
    const auto executionKind
        = json::optionalEnum<LegacyActionExecutionKind>(value, "executionKind", parseLegacyActionExecutionKind);
    std::optional<LegacySystemAction> systemAction;
    if (const Json *stored = json::member(value, "systemAction"))
        systemAction = legacySystemActionFromJson(*stored);

    action.modelOverrideID = json::optionalString(value, "modelOverrideID");
    action.skills = json::optionalStringList(value, "skills").value_or(QList<QString>());
    action.isPinned = json::optionalBool(value, "isPinned").value_or(false);
    action.sortOrder = json::optionalInt64(value, "sortOrder").value_or(0);

    if (actionDestination)
        action.destination = *actionDestination;
    else if (legacyDestination)
        action.destination = ActionDestination::output(*legacyDestination);
    else
        action.destination = ActionDestination::output(OutputDestination::showInApp);

    // An old system action overrides even "actionDestination" unless the kind is explicitly llm;
    // an absent kind also compares unequal to llm. With "destination": "copyToClipboard" and a
    // systemAction of mailCompose, the result is system mailCompose, but adding "executionKind":
    // "llm" keeps copyToClipboard.
    if (systemAction && executionKind != LegacyActionExecutionKind::llm)
        action.destination = ActionDestination::system(systemAction->kind);

    // Has to follow the choice of destination: a stored pdf format turns into text only once the
    // destination is known to be a system one.
    applySystemDestinationFormatRule(action);

    if (id) {
        action.id = *id;
    } else {
        // Random, so reading the same text twice gives two different ids until the list is saved
        // with the new one.
        action.id = QUuid::createUuid();
        result.madeNewID = true;
    }
    return result;
}

Json toJson(const QList<AIAction> &actions)
{
    Json array = Json::array();
    for (const AIAction &action : actions)
        array.push_back(toJson(action));
    return array;
}

AIActionListReadResult aiActionListFromJson(const Json &value)
{
    if (!value.is_array())
        throw JsonReadError(QStringLiteral("Expected a list of actions."));
    AIActionListReadResult result;
    result.actions.reserve(static_cast<qsizetype>(value.size()));
    for (const Json &element : value) {
        AIActionReadResult read = aiActionFromJson(element);
        result.madeNewIDs = result.madeNewIDs || read.madeNewID;
        result.actions.append(std::move(read.action));
    }
    return result;
}

std::optional<QByteArray> encode(const QList<AIAction> &actions) { return json::dump(toJson(actions)); }

namespace {

// Below this the threads cost more than they save.
constexpr qsizetype kParallelDecodeBytes = 256 * 1024;
// Small enough that a thread the scheduler starts late leaves its share to the others.
constexpr size_t kElementsPerChunk = 250;
// Counts the calling thread, so at most seven helpers are started.
constexpr unsigned kMaxDecodeThreads = 8;

// The result of one chunk. Only the thread that took the chunk writes it, and the caller reads it
// after the wait, so it needs no lock of its own. When failed is set, actions may hold just the
// elements before the bad one.
struct DecodedPart
{
    std::vector<AIAction> actions;
    bool madeNewIDs = false;
    bool failed = false;
};

// Reads the half-open range from..to and stops at the first element that fails.
void decodePart(
    const QByteArray &bytes, const std::vector<json::ByteRange> &ranges, size_t from, size_t to, DecodedPart &part)
{
    part.actions.reserve(to - from);
    // aiActionFromJson throws on bad values, and an exception that leaves a detached thread's
    // function ends the process. Here it becomes a flag for the caller to find.
    try {
        for (size_t i = from; i < to; ++i) {
            const std::optional<Json> element = json::parseElement(bytes, ranges[i]);
            if (!element) {
                part.failed = true;
                return;
            }
            AIActionReadResult read = aiActionFromJson(*element);
            part.madeNewIDs = part.madeNewIDs || read.madeNewID;
            part.actions.push_back(std::move(read.action));
        }
    } catch (...) {
        part.failed = true;
    }
}

// The chunks of one list, taken in turn by whichever thread is free. The
// caller works too and waits only for chunks already taken, never for a
// helper that was not scheduled yet; a helper that starts late finds nothing
// left and ends, which is why the state is shared rather than on the stack.
struct DecodeJob
{
    QByteArray bytes;
    std::vector<json::ByteRange> ranges;
    std::vector<DecodedPart> chunks;
    std::atomic<size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable finishedOne;
    size_t finished = 0;
    // Borrowed from the caller, or null. It is read only after a chunk has been taken, and the
    // caller waits for every taken chunk, so a late helper never touches it after decodeActions
    // has returned.
    const std::atomic_bool *stop = nullptr;

    void work()
    {
        // fetch_add hands each index to one thread. The counter runs past the end as threads find
        // nothing left, which does no harm.
        for (size_t chunk; (chunk = next.fetch_add(1)) < chunks.size();) {
            const size_t from = chunk * kElementsPerChunk;
            if (stop && stop->load(std::memory_order_relaxed))
                chunks[chunk].failed = true;
            else
                decodePart(bytes, ranges, from, std::min(ranges.size(), from + kElementsPerChunk), chunks[chunk]);
            // The lock makes the chunk's results visible to the caller and keeps the wait from
            // missing the last count. A chunk skipped by a stop is counted as well, or the caller
            // would wait forever.
            const std::lock_guard lock(mutex);
            ++finished;
            finishedOne.notify_all();
        }
    }
};

// A big list is parsed and read element by element on several threads. Any
// element that fails sends the whole text through the one-piece decoder, which
// then decides (and words) exactly what it always did.
std::optional<AIActionListReadResult> decodeActionsInParts(const QByteArray &bytes, const std::atomic_bool *stop)
{
    std::optional<std::vector<json::ByteRange>> ranges = json::arrayElementRanges(bytes);
    if (!ranges)
        return std::nullopt;
    // Without this return there would be no chunks, and the helper count below would wrap from 0 -
    // 1 to a huge unsigned number.
    if (ranges->empty())
        return AIActionListReadResult {};
    auto job = std::make_shared<DecodeJob>();
    // QByteArray shares its data, so this takes a reference rather than copying the text.
    job->bytes = bytes;
    job->stop = stop;
    job->ranges = std::move(*ranges);
    // Rounds up: 600 elements give (600 + 249) / 250 = 3 chunks, the last one holding 100.
    job->chunks.resize((job->ranges.size() + kElementsPerChunk - 1) / kElementsPerChunk);
    // hardware_concurrency() may return 0 when the number is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // One is taken off for the calling thread: 3 chunks on 16 cores start 2 helpers.
    const size_t helpers = std::min<size_t>({ job->chunks.size(), cores, kMaxDecodeThreads }) - 1;
    for (size_t i = 0; i < helpers; ++i) {
        try {
            std::thread([job] { job->work(); }).detach();
        } catch (const std::system_error &) {
            break; // no thread to be had: the chunks are read here
        }
    }
    // When this returns every chunk has been taken, so the wait below is just for those that
    // helpers are still reading.
    job->work();
    {
        std::unique_lock lock(job->mutex);
        job->finishedOne.wait(lock, [&] { return job->finished == job->chunks.size(); });
    }

    AIActionListReadResult result;
    result.actions.reserve(qsizetype(job->ranges.size()));
    // Goes by chunk index, not by who finished first, which restores the stored order.
    for (DecodedPart &part : job->chunks) {
        if (part.failed)
            return std::nullopt;
        result.madeNewIDs = result.madeNewIDs || part.madeNewIDs;
        for (AIAction &action : part.actions)
            result.actions.append(std::move(action));
    }
    return result;
}

} // namespace

std::optional<AIActionListReadResult> decodeActions(const QByteArray &bytes, const std::atomic_bool *stop)
{
    if (bytes.size() >= kParallelDecodeBytes) {
        if (std::optional<AIActionListReadResult> decoded = decodeActionsInParts(bytes, stop))
            return decoded;
        // Tells a stop from a real failure: after a stop, the slow one-piece reading would be
        // wasted. A text below the size limit is read without looking at the flag.
        if (stop && stop->load())
            return std::nullopt;
    }
    return json::decodeWith(bytes, aiActionListFromJson);
}

} // namespace qv
