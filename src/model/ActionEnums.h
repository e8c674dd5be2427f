#pragma once

#include "model/JsonRead.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace qv {

// The generation engine that an action names.
enum class AIProvider {
    useDefault,
    onDevice,
    openAI,
    gemini,
    anthropic,
    localFallback,
};

// What a run produces.
enum class OutputFormat {
    text,
    markdown,
    json,
    pdf,
    image,
};

// What happens to a result inside the application.
enum class OutputDestination {
    showInApp,
    copyToClipboard,
    shareImmediately,
};

// A system action that receives a text result.
enum class SystemDestinationKind {
    calendarCreateEvent,
    calendarListUpcomingEvents,
    calendarEditEvent,
    calendarDeleteEvent,
    mailCompose,
    messagesCompose,
    mailListInboxThreads,
    mailSearchMessages,
    messagesSearchConversations,
    messagesEditScheduled,
    messagesUnsendRecent,
};

// How a system destination is carried out; a pure function of the kind.
enum class SystemActionExecutionMode {
    fullyAutomated,
    prefillConfirm,
    hidden,
};

QString storedName(AIProvider provider);
QString storedName(OutputFormat format);
QString storedName(OutputDestination destination);
QString storedName(SystemDestinationKind kind);
QString storedName(SystemActionExecutionMode mode);

// Exact, case-sensitive match of a stored name; anything else gives no value.
std::optional<AIProvider> parseAIProvider(const QString &name);
std::optional<OutputFormat> parseOutputFormat(const QString &name);
std::optional<OutputDestination> parseOutputDestination(const QString &name);
std::optional<SystemDestinationKind> parseSystemDestinationKind(const QString &name);
std::optional<SystemActionExecutionMode> parseSystemActionExecutionMode(const QString &name);

// All cases in declaration order.
QList<AIProvider> allAIProviders();
QList<OutputFormat> allOutputFormats();
QList<OutputDestination> allOutputDestinations();
QList<SystemDestinationKind> allSystemDestinationKinds();

QString title(AIProvider provider);
QString title(OutputFormat format);
QString title(OutputDestination destination);
// OpenAI, Gemini and Anthropic: the providers with a key and a connection record.
bool isCloudProvider(AIProvider provider);
// True for text and Markdown only.
bool isTextual(OutputFormat format);

QString displayName(SystemDestinationKind kind);
SystemActionExecutionMode executionMode(SystemDestinationKind kind);
// "Calendar", "Mail" or "Messages": the word run texts and route summaries use.
QString serviceName(SystemDestinationKind kind);

// Where an action's result goes: an in-app destination or a system action.
struct ActionDestination
{
    // Either alternative with its payload.
    std::variant<OutputDestination, SystemDestinationKind> value = OutputDestination::showInApp;

    static ActionDestination output(OutputDestination destination) { return { destination }; }
    static ActionDestination system(SystemDestinationKind kind) { return { kind }; }

    bool isOutput() const { return std::holds_alternative<OutputDestination>(value); }
    bool isSystem() const { return std::holds_alternative<SystemDestinationKind>(value); }
    std::optional<OutputDestination> outputDestination() const;
    std::optional<SystemDestinationKind> systemKind() const;
    // A system destination whose kind is not offered anywhere.
    bool isHidden() const;

    // "output.<name>" or "system.<name>".
    QString id() const;
    QString title() const;

    bool operator==(const ActionDestination &) const = default;
};

size_t qHash(const ActionDestination &destination, size_t seed = 0) noexcept;

// {"type": ..., "output"|"system": ...}, always the two-member object.
Json toJson(const ActionDestination &destination);
// Also accepts the object without "type" and a bare case name. Throws JsonReadError.
ActionDestination actionDestinationFromJson(const Json &value);

} // namespace qv
