/*
 * Supplies the fixed and assembled English texts about the on-device model, the local runtime,
 * mail drafts and key storage. Each function builds its string from literals and its arguments
 * alone, with no shared state, so calls may come in any order. Arguments are joined by
 * concatenation, so the caller's text appears unchanged except where a function trims it. The
 * texts are not translated here.
 */
#include "model/PlatformWording.h"

namespace qv::wording {

namespace {

// The reason as a sentence of its own, ending with a full stop.
QString asSentence(QString text)
{
    text = text.trimmed();
    // Blank text stays empty instead of becoming a lone ".", which lets onDeviceFallbackNote leave
    // the reason out. "no model" becomes "no model.", while "no model." gets no second stop.
    if (!text.isEmpty() && !text.endsWith(u'.'))
        text += u'.';
    return text;
}

} // namespace

QString onDeviceTitle() { return QStringLiteral("On-Device Model"); }
// Article and lower case fit the middle of a sentence. The messages below spell the phrase out
// themselves, so a change of wording here does not reach them.
QString onDeviceInSentence() { return QStringLiteral("the on-device model"); }
QString onDeviceShortLabel() { return QStringLiteral("On-Device"); }

QString runtimeUnreachableStatus(const QString &address)
{
    return QStringLiteral("Start a local model runtime (Ollama) on ") + address;
}
QString runtimeUnreachableError() { return QStringLiteral("No local model runtime is running"); }
QString runtimeWithoutModelStatus()
{
    return QStringLiteral("Pull a model into the local runtime (ollama pull llama3.2:3b)");
}
QString runtimeWithoutModelError() { return QStringLiteral("The local model runtime has no model yet"); }
QString runtimeCheckingStatus() { return QStringLiteral("Looking for a local model runtime\u2026"); }

QString readyOnThisComputer(const QString &modelName)
{
    const QString ready = QStringLiteral("Ready on this computer");
    // A blank name drops the separator too, so no dot is left dangling. " llama3.2:3b " gives
    // "Ready on this computer · llama3.2:3b".
    return modelName.trimmed().isEmpty() ? ready : ready + QStringLiteral(" \u00b7 ") + modelName.trimmed();
}

QString onDeviceUnavailableError(const QString &reason)
{
    // The reason goes in as it stands, without the trimming and full stop that
    // onDeviceFallbackNote gives it.
    return QStringLiteral("On-device model is unavailable: ") + reason;
}
QString onDeviceEmptyResponseError() { return QStringLiteral("The on-device model returned an empty response."); }

QString generatingOnDevice() { return QStringLiteral("Generating with the on-device model"); }
QString generatingImageOnDevice() { return QStringLiteral("Generating image with the on-device model"); }
QString onDeviceTryingOpenAI() { return QStringLiteral("On-device model unavailable, trying OpenAI"); }
QString onDeviceImageTryingOpenAI()
{
    return QStringLiteral("On-device model unavailable, trying OpenAI image generation");
}

QString onDeviceFallbackNote(const QString &usedInstead, const QString &reason)
{
    // `usedInstead` opens a sentence, so it needs a capital. "OpenAI" with the reason "No model
    // yet" gives "On-device model unavailable. OpenAI was used instead. No model yet."
    QString note = QStringLiteral("On-device model unavailable. ") + usedInstead + QStringLiteral(" was used instead.");
    const QString why = asSentence(reason);
    if (!why.isEmpty())
        note += u' ' + why;
    return note;
}
QString onDeviceImageFallbackNote(const QString &usedInstead)
{
    return QStringLiteral("On-device image generation unavailable. ") + usedInstead
        + QStringLiteral(" was used instead.");
}
QString onDeviceDisabledNote()
{
    return QStringLiteral("The on-device model is disabled in settings. Local preview engine was used.");
}
QString onDeviceDisabledImageError()
{
    return QStringLiteral("The on-device model is disabled. Connect OpenAI to generate images.");
}
QString onDeviceImageUnavailableError()
{
    return QStringLiteral("On-device image generation is unavailable. Connect OpenAI to generate images.");
}
QString onDeviceImageNotBuiltError()
{
    return QStringLiteral("On-device image generation is not available on this computer.");
}

QString composeNeedsWindow()
{
    return QStringLiteral("This action opens a draft in your mail app: run it from the Quenvara window.");
}

QString composeServiceUnavailable(const QString &service, const QString &scheme)
{
    // `scheme` comes without its colon, which the literal after it adds: "mailto" ends the text
    // with "to open mailto: links."
    return service + QStringLiteral(" compose service is unavailable: no app is set to open ") + scheme
        + QStringLiteral(": links.");
}

QString enableOnDeviceToggle() { return QStringLiteral("Enable the on-device model in this app"); }
QString globalDefaultOnDevice()
{
    return QStringLiteral("Global default is the on-device model for private generation.");
}
QString keysStayInKeyring() { return QStringLiteral("Keys stay on this computer in the keyring."); }
QString keyMigrationFailedNote() { return QStringLiteral("Could not migrate existing OpenAI key to the keyring."); }
QString chooseActionAndRun() { return QStringLiteral("Choose an action and click Run."); }
QString symbolFieldPlaceholder() { return QStringLiteral("Icon name"); }

} // namespace qv::wording
