/*
 * Converts the home screen's saved state and the share extension's messages to JSON and back.
 * encode() builds an object with toJson and dumps it to bytes; the decode functions pass the bytes
 * and the matching reader to json::decodeWith. Readers first require an object and then pull out
 * fields by key, so each key must be spelled the same in toJson and in its reader. Nested values
 * go through their own pair of functions, and an error in one of them ends the reading of the
 * whole layout.
 */
#include "model/HomeState.h"

#include <array>

namespace qv {
namespace {

// The row index is the enum value: defaultEngine is 1 and finds the second row. A section added to
// or moved in the enum needs the same change in the table, or the lookups below return the wrong
// row or read past the end.
struct SectionRow
{
    // Written to storage, so changing it makes values saved earlier unreadable; the title can
    // change freely.
    const char *name;
    const char *title;
};

// In declaration order.
constexpr std::array kSections {
    SectionRow { "connections", "Connections" },
    SectionRow { "defaultEngine", "Default Engine" },
    SectionRow { "advanced", "Advanced" },
};

Json uuidListToJson(const QList<QUuid> &ids)
{
    Json array = Json::array();
    for (const QUuid &id : ids)
        array.push_back(json::uuidToJson(id));
    return array;
}

} // namespace

QString storedName(EngineRoomSection section)
{
    return QString::fromLatin1(kSections[static_cast<std::size_t>(section)].name);
}

std::optional<EngineRoomSection> parseEngineRoomSection(const QString &name)
{
    // The match is exact and case-sensitive: "advanced" gives index 2, "Advanced" gives nullopt.
    for (std::size_t i = 0; i < kSections.size(); ++i) {
        if (name == QLatin1String(kSections[i].name))
            return static_cast<EngineRoomSection>(i);
    }
    return std::nullopt;
}

QString title(EngineRoomSection section)
{
    return QString::fromLatin1(kSections[static_cast<std::size_t>(section)].title);
}

Json toJson(EngineRoomSection section) { return json::fromQString(storedName(section)); }

EngineRoomSection engineRoomSectionFromJson(const Json &value)
{
    // A value that is not a string takes the same path as an unknown name and ends in the throw
    // below.
    if (value.is_string()) {
        const QString name = json::toQString(value);
        if (const std::optional<EngineRoomSection> section = parseEngineRoomSection(name))
            return *section;
    }
    throw JsonReadError(QStringLiteral("Unknown Engine Room section."));
}

Json toJson(const HomeHintState &hints)
{
    Json object = Json::object();
    object["hasSeenRunClipboardHint"] = hints.hasSeenRunClipboardHint;
    object["hasSeenMoreMenuHint"] = hints.hasSeenMoreMenuHint;
    object["hasSeenChangeActionHint"] = hints.hasSeenChangeActionHint;
    return object;
}

HomeHintState homeHintStateFromJson(const Json &value)
{
    json::requireObject(value);
    // The braces fill the members by position, so keep these calls in declaration order. Each flag
    // is required: a hint added later would make saved states without it fail unless it is read as
    // optional.
    return { json::requiredBool(value, "hasSeenRunClipboardHint"), json::requiredBool(value, "hasSeenMoreMenuHint"),
        json::requiredBool(value, "hasSeenChangeActionHint") };
}

Json toJson(const HomeLayoutState &layout)
{
    Json object = Json::object();
    // An unset id leaves the key out instead of writing null, and the reader turns the missing key
    // back into an unset id.
    if (layout.selectedActionID)
        object["selectedActionID"] = json::uuidToJson(*layout.selectedActionID);
    object["hintState"] = toJson(layout.hintState);
    object["lastEngineRoomSection"] = toJson(layout.lastEngineRoomSection);
    object["recentActionIDs"] = uuidListToJson(layout.recentActionIDs);
    return object;
}

HomeLayoutState homeLayoutStateFromJson(const Json &value)
{
    json::requireObject(value);
    HomeLayoutState layout;
    layout.selectedActionID = json::optionalUuid(value, "selectedActionID");
    // When the key is missing the default from HomeLayoutState stays, so a layout without hints or
    // section still loads. A key that is present must be valid.
    if (const Json *hints = json::member(value, "hintState"))
        layout.hintState = homeHintStateFromJson(*hints);
    if (const Json *section = json::member(value, "lastEngineRoomSection"))
        layout.lastEngineRoomSection = engineRoomSectionFromJson(*section);
    // A missing list becomes an empty one; the stored order is kept, since it means most recent
    // first.
    layout.recentActionIDs = json::optionalUuidList(value, "recentActionIDs").value_or(QList<QUuid>());
    return layout;
}

Json toJson(const HomeAutomationOptions &options)
{
    Json object = Json::object();
    object["autoRunOnPaste"] = options.autoRunOnPaste;
    object["autoCopyResult"] = options.autoCopyResult;
    return object;
}

HomeAutomationOptions homeAutomationOptionsFromJson(const Json &value)
{
    json::requireObject(value);
    // These fallbacks repeat the defaults in HomeAutomationOptions and must change with them. An
    // empty object gives run on paste on and copy result off.
    return { json::optionalBool(value, "autoRunOnPaste").value_or(true),
        json::optionalBool(value, "autoCopyResult").value_or(false) };
}

Json toJson(const ShareHandoffRequest &request)
{
    Json object = Json::object();
    if (request.actionID)
        object["actionID"] = json::uuidToJson(*request.actionID);
    object["inputText"] = json::fromQString(request.inputText);
    if (request.sourceApp)
        object["sourceApp"] = json::fromQString(*request.sourceApp);
    object["createdAt"] = json::dateToJson(request.createdAt);
    return object;
}

ShareHandoffRequest shareHandoffRequestFromJson(const Json &value)
{
    json::requireObject(value);
    // The action and the source application may be missing; text and time may not.
    return { json::optionalUuid(value, "actionID"), json::requiredString(value, "inputText"),
        json::optionalString(value, "sourceApp"), json::requiredDate(value, "createdAt") };
}

Json toJson(const ShareResult &result)
{
    Json object = Json::object();
    if (result.actionID)
        object["actionID"] = json::uuidToJson(*result.actionID);
    object["actionName"] = json::fromQString(result.actionName);
    object["output"] = json::fromQString(result.output);
    object["createdAt"] = json::dateToJson(result.createdAt);
    return object;
}

ShareResult shareResultFromJson(const Json &value)
{
    json::requireObject(value);
    return { json::optionalUuid(value, "actionID"), json::requiredString(value, "actionName"),
        json::requiredString(value, "output"), json::requiredDate(value, "createdAt") };
}

// The encoders can share one name because their arguments differ. The decoders all take bytes, and
// C++ cannot overload on the return type, so each carries its type in its name.
std::optional<QByteArray> encode(const HomeLayoutState &layout) { return json::dump(toJson(layout)); }

std::optional<QByteArray> encode(const HomeAutomationOptions &options) { return json::dump(toJson(options)); }

std::optional<QByteArray> encode(const ShareHandoffRequest &request) { return json::dump(toJson(request)); }

std::optional<QByteArray> encode(const ShareResult &result) { return json::dump(toJson(result)); }

std::optional<HomeLayoutState> decodeHomeLayoutState(const QByteArray &bytes)
{
    return json::decodeWith(bytes, homeLayoutStateFromJson);
}

std::optional<HomeAutomationOptions> decodeHomeAutomationOptions(const QByteArray &bytes)
{
    return json::decodeWith(bytes, homeAutomationOptionsFromJson);
}

std::optional<ShareHandoffRequest> decodeShareHandoffRequest(const QByteArray &bytes)
{
    return json::decodeWith(bytes, shareHandoffRequestFromJson);
}

std::optional<ShareResult> decodeShareResult(const QByteArray &bytes)
{
    return json::decodeWith(bytes, shareResultFromJson);
}

} // namespace qv
