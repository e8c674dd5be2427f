#pragma once

#include <QString>

// Every text that names a part of the desktop the app runs on (the on-device
// engine, the keyring, the pointer) lives here, so each is one edit. Stored
// names and keys never come from this table: only what the user reads.

namespace qv::wording {

// The on-device provider as every list, badge and message names it.
QString onDeviceTitle(); // "On-Device Model"
// The same in the middle of a sentence.
QString onDeviceInSentence(); // "the on-device model"
// The short label of library rows.
QString onDeviceShortLabel();

// Availability of the local model runtime. The status side tells the user what
// to do; the error side says what went wrong.
QString runtimeUnreachableStatus(const QString &address);
QString runtimeUnreachableError();
QString runtimeWithoutModelStatus();
QString runtimeWithoutModelError();
// While the runtime has not answered yet.
QString runtimeCheckingStatus();
// "Ready on this computer", with " · <model>" when the model is known.
QString readyOnThisComputer(const QString &modelName);
// The error of an on-device run that could not start.
QString onDeviceUnavailableError(const QString &reason);
QString onDeviceEmptyResponseError();

// Run steps and notes.
QString generatingOnDevice();
QString generatingImageOnDevice();
QString onDeviceTryingOpenAI();
QString onDeviceImageTryingOpenAI();
// "On-device model unavailable. <engine> was used instead.", then the reason when known.
QString onDeviceFallbackNote(const QString &usedInstead, const QString &reason = {});
QString onDeviceImageFallbackNote(const QString &usedInstead);
QString onDeviceDisabledNote();
QString onDeviceDisabledImageError();
QString onDeviceImageUnavailableError();
QString onDeviceImageNotBuiltError();

// Why the command line does not run a compose action.
QString composeNeedsWindow();

// "<Service> compose service is unavailable: no app is set to open <scheme>: links."
QString composeServiceUnavailable(const QString &service, const QString &scheme);

// Screens.
QString enableOnDeviceToggle();
QString globalDefaultOnDevice();
QString keysStayInKeyring();
QString keyMigrationFailedNote();
QString chooseActionAndRun();
QString symbolFieldPlaceholder();

} // namespace qv::wording
