#include "platform/files/PrivateFiles.h"
#include "run/AppViewModel.h"

namespace qv {

namespace {

// Eight upper-case hex digits of a new UUID, so every export gets a file of its own.
QString exportTag() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8); }

} // namespace

void AppViewModel::refineResult()
{
    if (!m_activeAction)
        return;
    const EngineState::Result *result = m_engineState.asResult();
    if (!result)
        return;
    QString previousOutput;
    if (const auto *text = result->payload.asText())
        previousOutput = text->text;
    else if (const auto *pdf = result->payload.asPDFFile())
        previousOutput = pdf->previewText;
    else
        return;
    if (previousOutput.trimmed().isEmpty())
        return;

    // Only the whole is trimmed: the previous output goes in as it was shown.
    const QString refineInput = (QStringLiteral("Previous output:\n") + previousOutput
        + QStringLiteral("\n\nRefine request:\n") + m_refinePrompt.trimmed())
                                    .trimmed();
    run(*m_activeAction, InputStrategy::explicitInput(PreparedRunInput { refineInput, {} }));
}

void AppViewModel::copyResult()
{
    const EngineState::Result *result = m_engineState.asResult();
    if (!result)
        return;
    if (copyPayloadToPasteboard(result->payload))
        setStatusNote(QStringLiteral("Copied result to clipboard."));
    else
        setStatusNote(QStringLiteral("Nothing to copy for this output."));
}

std::optional<QUrl> AppViewModel::exportResultForSharing()
{
    const EngineState::Result *result = m_engineState.asResult();
    if (!result)
        return std::nullopt;
    if (const auto *pdf = result->payload.asPDFFile())
        return pdf->url;

    // The private folder, not the shared temporary one: the result may hold
    // anything the user ran, and other accounts can read /tmp.
    std::optional<QString> path;
    if (const auto *text = result->payload.asText()) {
        path = files::writeNewPrivateFile(
            QStringLiteral("quenvara-result-") + exportTag() + QStringLiteral(".txt"), text->text.toUtf8());
    } else if (const auto *image = result->payload.asImagePNG()) {
        path = files::savePrivateFile(
            QStringLiteral("quenvara-image-") + exportTag() + QStringLiteral(".png"), image->data);
    }
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

} // namespace qv
