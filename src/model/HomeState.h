#pragma once

#include "model/JsonRead.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace qv {

// The section of the Engine Room that is shown.
enum class EngineRoomSection {
    connections,
    defaultEngine,
    advanced,
};

QString storedName(EngineRoomSection section);
std::optional<EngineRoomSection> parseEngineRoomSection(const QString &name);
// "Connections", "Default Engine", "Advanced".
QString title(EngineRoomSection section);

// Which one-time hints of the home canvas the user has seen.
struct HomeHintState
{
    // The hint about running on the clipboard.
    bool hasSeenRunClipboardHint = false;
    // The hint about the More menu.
    bool hasSeenMoreMenuHint = false;
    // The hint about changing the selected action.
    bool hasSeenChangeActionHint = false;

    bool operator==(const HomeHintState &) const = default;
};

// What the home screen remembers, stored together. Default-constructed = the default layout.
struct HomeLayoutState
{
    // The selected action, restored at start-up.
    std::optional<QUuid> selectedActionID;
    // The hints seen.
    HomeHintState hintState;
    // Shown when the Engine Room opens.
    EngineRoomSection lastEngineRoomSection = EngineRoomSection::connections;
    // Recently selected actions, most recent first.
    QList<QUuid> recentActionIDs;

    static HomeLayoutState defaults() { return {}; }

    bool operator==(const HomeLayoutState &) const = default;
};

// The two automation switches of the home canvas.
struct HomeAutomationOptions
{
    // A paste on the canvas runs the selected action.
    bool autoRunOnPaste = true;
    // A finished result is also copied to the clipboard.
    bool autoCopyResult = false;

    bool operator==(const HomeAutomationOptions &) const = default;
};

// A request from the share extension to run an action over shared text.
struct ShareHandoffRequest
{
    // The action picked in the share extension.
    std::optional<QUuid> actionID;
    // The shared text, the run's input.
    QString inputText;
    // The application the text came from, as reported.
    std::optional<QString> sourceApp;
    // When the share extension wrote the request.
    QDateTime createdAt;

    bool operator==(const ShareHandoffRequest &) const = default;
};

// A finished result the share extension hands over.
struct ShareResult
{
    // The action that produced it.
    std::optional<QUuid> actionID;
    // That action's name as the share extension shows it.
    QString actionName;
    // The finished output.
    QString output;
    // When the share extension wrote it.
    QDateTime createdAt;

    bool operator==(const ShareResult &) const = default;
};

Json toJson(EngineRoomSection section);
Json toJson(const HomeHintState &hints);
Json toJson(const HomeLayoutState &layout);
Json toJson(const HomeAutomationOptions &options);
Json toJson(const ShareHandoffRequest &request);
Json toJson(const ShareResult &result);
// Throw JsonReadError.
EngineRoomSection engineRoomSectionFromJson(const Json &value);
HomeHintState homeHintStateFromJson(const Json &value);
HomeLayoutState homeLayoutStateFromJson(const Json &value);
HomeAutomationOptions homeAutomationOptionsFromJson(const Json &value);
ShareHandoffRequest shareHandoffRequestFromJson(const Json &value);
ShareResult shareResultFromJson(const Json &value);

std::optional<QByteArray> encode(const HomeLayoutState &layout);
std::optional<QByteArray> encode(const HomeAutomationOptions &options);
std::optional<QByteArray> encode(const ShareHandoffRequest &request);
std::optional<QByteArray> encode(const ShareResult &result);
std::optional<HomeLayoutState> decodeHomeLayoutState(const QByteArray &bytes);
std::optional<HomeAutomationOptions> decodeHomeAutomationOptions(const QByteArray &bytes);
std::optional<ShareHandoffRequest> decodeShareHandoffRequest(const QByteArray &bytes);
std::optional<ShareResult> decodeShareResult(const QByteArray &bytes);

} // namespace qv
