#pragma once

#include "model/ActionEnums.h"
#include "model/JsonRead.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <atomic>
#include <optional>

namespace qv {

// One saved action: a named prompt template with its engine, format and destination.
struct AIAction
{
    // Identity; lists, selection, recents and Shortcuts refer to actions by it.
    QUuid id;
    // Shown in every list; built-in actions are matched by it.
    QString name;
    // Name of the symbol image shown beside the name.
    QString icon;
    // Accent colour, six hex digits without "#".
    QString colorHex;
    // The prompt template with "{User_Input}", "{Current_Date}" and "{Clipboard}".
    QString systemPrompt;
    // The engine, or useDefault for the global default.
    AIProvider provider = AIProvider::useDefault;
    // What a run produces.
    OutputFormat outputFormat = OutputFormat::text;
    // Where the result goes.
    ActionDestination destination;
    // Model used instead of the engine's default; absent means none.
    std::optional<QString> modelOverrideID;
    // Descriptive tags, searched by the action library.
    QList<QString> skills;
    // Pinned actions come first in display order.
    bool isPinned = false;
    // Ascending position key within the pinned and the unpinned group.
    qint64 sortOrder = 0;

    bool operator==(const AIAction &) const = default;
};

size_t qHash(const AIAction &action, size_t seed = 0) noexcept;

// Read only from actions stored by earlier versions; never written.
enum class LegacyActionExecutionKind {
    llm,
    system,
};

QString storedName(LegacyActionExecutionKind kind);
std::optional<LegacyActionExecutionKind> parseLegacyActionExecutionKind(const QString &name);

// The system action of an old stored action: {"kind": <kind name>}.
struct LegacySystemAction
{
    // The system destination it ran.
    SystemDestinationKind kind = SystemDestinationKind::calendarCreateEvent;

    bool operator==(const LegacySystemAction &) const = default;
};

LegacySystemAction legacySystemActionFromJson(const Json &value);

// A system destination keeps only a textual format: switches anything else to
// text. Returns whether it changed the action.
bool applySystemDestinationFormatRule(AIAction &action);

// What the reader gives: the action, and whether it had to make up an id
// (the stored value had none), so the caller knows to save the list.
struct AIActionReadResult
{
    // The action read.
    AIAction action;
    // The stored object had no "id"; `action.id` is new.
    bool madeNewID = false;

    bool operator==(const AIActionReadResult &) const = default;
};

struct AIActionListReadResult
{
    // The actions in stored order.
    QList<AIAction> actions;
    // At least one action had no stored "id" and got a new one.
    bool madeNewIDs = false;

    bool operator==(const AIActionListReadResult &) const = default;
};

Json toJson(const AIAction &action);
// Throws JsonReadError.
AIActionReadResult aiActionFromJson(const Json &value);

Json toJson(const QList<AIAction> &actions);
// A JSON array of actions; one unreadable element fails the whole list.
AIActionListReadResult aiActionListFromJson(const Json &value);

// UTF-8 JSON of the list; no value when it cannot be encoded.
std::optional<QByteArray> encode(const QList<AIAction> &actions);
// No value for broken JSON or any unreadable action, nor once `stop` is set
// (a big list checks it between its chunks).
std::optional<AIActionListReadResult> decodeActions(const QByteArray &bytes, const std::atomic_bool *stop = nullptr);

} // namespace qv
