/*
 * Gives the action enumerations their stored names, titles and traits from constant tables, and
 * converts an action's destination to and from JSON. Going from a case to its data uses the value
 * as a row number, while going from a name to a case scans the same table, so what storedName()
 * writes is what the matching parse function accepts. ActionDestination holds either an output
 * destination or a system kind, and its id, title and JSON form are built from these lookups. The
 * row order is what ties each table to its enumeration in the header.
 */
#include "model/ActionEnums.h"

#include "model/PlatformWording.h"
#include "model/StoredNames.h"

#include <array>
#include <iterator>

namespace qv {
namespace {

struct ProviderRow
{
    AIProvider provider;
    const char *name;
    // Empty for onDevice, because title() answers that case before it reaches the table. Take
    // titles from that function, not from the row.
    const char *title;
};

// A new case needs its row at the same position as in the enumeration. Swapped rows still compile,
// but with openAI and gemini exchanged, storedName(AIProvider::openAI) would give "gemini".
constexpr std::array kProviders {
    ProviderRow { AIProvider::useDefault, "useDefault", "Use Global Default" },
    ProviderRow { AIProvider::onDevice, stored::onDeviceProvider, "" },
    ProviderRow { AIProvider::openAI, "openAI", "OpenAI" },
    ProviderRow { AIProvider::gemini, "gemini", "Gemini" },
    ProviderRow { AIProvider::anthropic, "anthropic", "Anthropic" },
    ProviderRow { AIProvider::localFallback, "localFallback", "Local Preview Engine" },
};

struct FormatRow
{
    OutputFormat format;
    const char *name;
    const char *title;
    // Narrower than "made of characters": JSON is false here, so a system destination cannot keep
    // it under applySystemDestinationFormatRule().
    bool isTextual;
};

constexpr std::array kFormats {
    FormatRow { OutputFormat::text, "text", "Text", true },
    FormatRow { OutputFormat::markdown, "markdown", "Markdown", true },
    FormatRow { OutputFormat::json, "json", "JSON", false },
    FormatRow { OutputFormat::pdf, "pdf", "PDF", false },
    FormatRow { OutputFormat::image, "image", "Image", false },
};

struct DestinationRow
{
    OutputDestination destination;
    const char *name;
    const char *title;
};

constexpr std::array kDestinations {
    DestinationRow { OutputDestination::showInApp, "showInApp", "Show in App" },
    DestinationRow { OutputDestination::copyToClipboard, "copyToClipboard", "Copy to Clipboard" },
    DestinationRow { OutputDestination::shareImmediately, "shareImmediately", "Share Immediately" },
};

struct KindRow
{
    SystemDestinationKind kind;
    // Written into saved destinations and matched exactly on reading, so changing one makes
    // destinations saved under the old name unreadable. displayName can change freely.
    const char *name;
    const char *displayName;
    // Decides ActionDestination::isHidden(). A hidden kind still needs its row, both to keep the
    // later rows in place and to let saved destinations that name it be read.
    SystemActionExecutionMode mode;
    const char *service;
};

using Mode = SystemActionExecutionMode;
using Kind = SystemDestinationKind;

constexpr std::array kKinds {
    KindRow {
        Kind::calendarCreateEvent, "calendarCreateEvent", "Create Calendar Event", Mode::fullyAutomated, "Calendar" },
    KindRow { Kind::calendarListUpcomingEvents, "calendarListUpcomingEvents", "List Upcoming Events", Mode::hidden,
        "Calendar" },
    KindRow { Kind::calendarEditEvent, "calendarEditEvent", "Edit Calendar Event", Mode::fullyAutomated, "Calendar" },
    KindRow {
        Kind::calendarDeleteEvent, "calendarDeleteEvent", "Delete Calendar Event", Mode::fullyAutomated, "Calendar" },
    KindRow { Kind::mailCompose, "mailCompose", "Compose Email", Mode::prefillConfirm, "Mail" },
    KindRow { Kind::messagesCompose, "messagesCompose", "Compose Message", Mode::prefillConfirm, "Messages" },
    KindRow { Kind::mailListInboxThreads, "mailListInboxThreads", "List Mail Threads", Mode::hidden, "Mail" },
    KindRow { Kind::mailSearchMessages, "mailSearchMessages", "Search Mail", Mode::hidden, "Mail" },
    KindRow {
        Kind::messagesSearchConversations, "messagesSearchConversations", "Search Messages", Mode::hidden, "Messages" },
    KindRow {
        Kind::messagesEditScheduled, "messagesEditScheduled", "Edit Scheduled Message", Mode::hidden, "Messages" },
    KindRow { Kind::messagesUnsendRecent, "messagesUnsendRecent", "Unsend Recent Message", Mode::hidden, "Messages" },
};

struct ModeRow
{
    SystemActionExecutionMode mode;
    const char *name;
};

constexpr std::array kModes {
    ModeRow { Mode::fullyAutomated, "fullyAutomated" },
    ModeRow { Mode::prefillConfirm, "prefillConfirm" },
    ModeRow { Mode::hidden, "hidden" },
};

// Each table lists its enumeration in declaration order, so a case's value is its row.
template <class Table, class E> const auto &row(const Table &table, E value)
{
    // There is no bounds check, so the value must be a declared case. For example, mailCompose is
    // the fifth kind, has the value 4 and gives kKinds[4].
    return table[static_cast<std::size_t>(value)];
}

// E occurs only in the return type, so callers must spell it out. `key` points to the member that
// holds the case, which lets one scan serve tables whose members are called provider, format or
// kind.
template <class E, class Table, class Key> std::optional<E> parseName(const Table &table, Key key, const QString &name)
{
    for (const auto &entry : table) {
        // The comparison is case-sensitive: "Markdown" does not match the stored "markdown" and
        // ends in no value.
        if (name == QLatin1String(entry.name))
            return entry.*key;
    }
    return std::nullopt;
}

template <class E, class Table, class Key> QList<E> cases(const Table &table, Key key)
{
    QList<E> list;
    for (const auto &entry : table)
        list.append(entry.*key);
    return list;
}

} // namespace

QString storedName(AIProvider provider) { return QString::fromLatin1(row(kProviders, provider).name); }

QString storedName(OutputFormat format) { return QString::fromLatin1(row(kFormats, format).name); }

QString storedName(OutputDestination destination) { return QString::fromLatin1(row(kDestinations, destination).name); }

QString storedName(SystemDestinationKind kind) { return QString::fromLatin1(row(kKinds, kind).name); }

QString storedName(SystemActionExecutionMode mode) { return QString::fromLatin1(row(kModes, mode).name); }

std::optional<AIProvider> parseAIProvider(const QString &name)
{
    return parseName<AIProvider>(kProviders, &ProviderRow::provider, name);
}

std::optional<OutputFormat> parseOutputFormat(const QString &name)
{
    return parseName<OutputFormat>(kFormats, &FormatRow::format, name);
}

std::optional<OutputDestination> parseOutputDestination(const QString &name)
{
    return parseName<OutputDestination>(kDestinations, &DestinationRow::destination, name);
}

std::optional<SystemDestinationKind> parseSystemDestinationKind(const QString &name)
{
    return parseName<SystemDestinationKind>(kKinds, &KindRow::kind, name);
}

std::optional<SystemActionExecutionMode> parseSystemActionExecutionMode(const QString &name)
{
    return parseName<SystemActionExecutionMode>(kModes, &ModeRow::mode, name);
}

QList<AIProvider> allAIProviders() { return cases<AIProvider>(kProviders, &ProviderRow::provider); }

QList<OutputFormat> allOutputFormats() { return cases<OutputFormat>(kFormats, &FormatRow::format); }

QList<OutputDestination> allOutputDestinations()
{
    return cases<OutputDestination>(kDestinations, &DestinationRow::destination);
}

// Includes the hidden kinds. A caller that offers these to the user has to leave out those whose
// executionMode() is hidden.
QList<SystemDestinationKind> allSystemDestinationKinds()
{
    return cases<SystemDestinationKind>(kKinds, &KindRow::kind);
}

QString title(AIProvider provider)
{
    // The on-device engine is named by the desktop's wording.
    if (provider == AIProvider::onDevice)
        return wording::onDeviceTitle();
    return QString::fromLatin1(row(kProviders, provider).title);
}

QString title(OutputFormat format) { return QString::fromLatin1(row(kFormats, format).title); }

QString title(OutputDestination destination) { return QString::fromLatin1(row(kDestinations, destination).title); }

// Looks at the case alone: useDefault gives false even if the global default is a cloud engine, so
// resolve the default before asking.
bool isCloudProvider(AIProvider provider)
{
    return provider == AIProvider::openAI || provider == AIProvider::gemini || provider == AIProvider::anthropic;
}

bool isTextual(OutputFormat format) { return row(kFormats, format).isTextual; }

QString displayName(SystemDestinationKind kind) { return QString::fromLatin1(row(kKinds, kind).displayName); }

SystemActionExecutionMode executionMode(SystemDestinationKind kind) { return row(kKinds, kind).mode; }

QString serviceName(SystemDestinationKind kind) { return QString::fromLatin1(row(kKinds, kind).service); }

std::optional<OutputDestination> ActionDestination::outputDestination() const
{
    if (const auto *destination = std::get_if<OutputDestination>(&value))
        return *destination;
    return std::nullopt;
}

std::optional<SystemDestinationKind> ActionDestination::systemKind() const
{
    if (const auto *kind = std::get_if<SystemDestinationKind>(&value))
        return *kind;
    return std::nullopt;
}

bool ActionDestination::isHidden() const
{
    const std::optional<SystemDestinationKind> kind = systemKind();
    // An output destination has no kind and therefore counts as not hidden.
    return kind && executionMode(*kind) == SystemActionExecutionMode::hidden;
}

QString ActionDestination::id() const
{
    if (const std::optional<SystemDestinationKind> kind = systemKind())
        return QStringLiteral("system.") + storedName(*kind);
    // The variant has just two alternatives, so without a system kind the output value is present
    // and can be dereferenced. The prefix keeps the two families of names apart, as in
    // "output.showInApp" and "system.mailCompose".
    return QStringLiteral("output.") + storedName(*outputDestination());
}

QString ActionDestination::title() const
{
    if (const std::optional<SystemDestinationKind> kind = systemKind())
        return displayName(*kind);
    // The qualifier is needed: inside this member, plain `title` would find
    // ActionDestination::title(), which takes no argument.
    return qv::title(*outputDestination());
}

size_t qHash(const ActionDestination &destination, size_t seed) noexcept
{
    const int payload = std::visit([](auto v) { return static_cast<int>(v); }, destination.value);
    // The index has to be hashed too, because both enumerations count from 0: showInApp and
    // calendarCreateEvent have the same payload but are different destinations.
    return qHashMulti(seed, static_cast<int>(destination.value.index()), payload);
}

Json toJson(const ActionDestination &destination)
{
    // The value of "type" is also the name of the second member, for example {"type": "system",
    // "system": "mailCompose"}. The reader's typed branches rely on this pairing.
    Json object = Json::object();
    if (const std::optional<SystemDestinationKind> kind = destination.systemKind()) {
        object["type"] = "system";
        object["system"] = json::fromQString(storedName(*kind));
    } else {
        object["type"] = "output";
        object["output"] = json::fromQString(storedName(*destination.outputDestination()));
    }
    return object;
}

ActionDestination actionDestinationFromJson(const Json &value)
{
    if (value.is_object()) {
        const std::optional<QString> type = json::optionalString(value, "type");
        const auto readOutput
            = [&] { return json::optionalEnum<OutputDestination>(value, "output", parseOutputDestination); };
        // An absent type equals neither literal, so such an object falls through to the untyped
        // form below. With a type given, only the member it names is read, and a stray other
        // member is ignored.
        if (type == u"output") {
            const auto output = readOutput();
            if (!output)
                throw JsonReadError(QStringLiteral("An output destination has no \"output\"."));
            return ActionDestination::output(*output);
        }
        if (type == u"system") {
            const auto kind = json::optionalEnum<SystemDestinationKind>(value, "system", parseSystemDestinationKind);
            if (!kind)
                throw JsonReadError(QStringLiteral("A system destination has no \"system\"."));
            return ActionDestination::system(*kind);
        }
        // A type that is present but unknown fails here instead of being guessed from the other
        // members.
        if (type)
            throw JsonReadError(QStringLiteral("Unknown destination type \"%1\".").arg(*type));
        // Without a type, "output" is tried first and wins if the object holds both members.
        if (const auto output = readOutput())
            return ActionDestination::output(*output);
        const auto kind = json::optionalEnum<SystemDestinationKind>(value, "system", parseSystemDestinationKind);
        if (kind)
            return ActionDestination::system(*kind);
    } else if (value.is_string()) {
        // A bare name carries no family, so both tables are tried. This works while no output
        // destination shares a stored name with a system kind.
        const QString name = json::toQString(value);
        if (const std::optional<OutputDestination> output = parseOutputDestination(name))
            return ActionDestination::output(*output);
        if (const std::optional<SystemDestinationKind> kind = parseSystemDestinationKind(name))
            return ActionDestination::system(*kind);
    }
    // Reached by an object with neither member, a string that matches no case, and JSON of other
    // types such as null, numbers or arrays.
    throw JsonReadError(QStringLiteral("Unsupported destination payload."));
}

} // namespace qv
