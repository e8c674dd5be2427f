/*
 * Handles the app's own URL scheme, through which the share extension passes work to the host app.
 * Only the scheme and host of the URL are read; the data itself comes from the store, whose
 * defaults are reloaded before each read. A pending request is removed and then turned into a run,
 * while a finished result goes straight to the output view without a run.
 */
#include "engines/cloud/CloudConventions.h"
#include "run/AppViewModel.h"
#include "storage/LocalStore.h"

namespace qv {

namespace {

const QString kShareExtensionLabel = QStringLiteral("Share Extension");

} // namespace

void AppViewModel::handleIncomingURL(const QUrl &url)
{
    if (url.scheme().toLower() != QLatin1String("quenvara"))
        return;
    const QString host = url.host().toLower();
    if (host == QLatin1String("share-handoff"))
        continueShareHandoff();
    else if (host == QLatin1String("share-result"))
        showSharedResult();
}

void AppViewModel::continueShareHandoff()
{
    // The share extension wrote the request from its own process just now.
    m_store->defaults().reload();
    const std::optional<ShareHandoffRequest> request = m_store->loadPendingShareHandoff();
    if (!request)
        return;
    // Consumed before its text is looked at, so each request is handled at most once.
    m_store->defaults().remove(QString::fromLatin1(StoreKeys::pendingShareHandoff));

    const QString text = request->inputText.trimmed();
    // The request is already removed at this point, so opening the same URL again does not repeat
    // this note.
    if (text.isEmpty()) {
        setStatusNote(QStringLiteral("Share handoff had no input."));
        return;
    }
    setQuickInput(text);
    setHomePhase(HomePhase::input);
    const InputStrategy input = InputStrategy::explicitInput(PreparedRunInput { text, {} });

    if (request->actionID) {
        // Kept in a local so that both iterators and the match below refer to one list.
        const QList<AIAction> visible = visibleActions();
        const auto requested = std::find_if(
            visible.cbegin(), visible.cend(), [&](const AIAction &action) { return action.id == *request->actionID; });
        // An id that is not among the visible actions is no error: it falls through to the
        // selected action.
        if (requested != visible.cend()) {
            const AIAction action = *requested;
            selectAction(action);
            run(action, input);
            // Set after run(), so it replaces any note that run() left before returning.
            setStatusNote(QStringLiteral("Continued action in host app."));
            return;
        }
    }
    if (const std::optional<AIAction> selected = selectedAction()) {
        run(*selected, input);
        setStatusNote(QStringLiteral("Ran selected action in host app."));
        return;
    }
    // The request is gone by now, but its text stays in the quick input for a run by hand.
    setStatusNote(QStringLiteral("Select an action to continue this share handoff."));
}

void AppViewModel::showSharedResult()
{
    m_store->defaults().reload();
    const std::optional<ShareResult> shared = m_store->loadLatestShareResult();
    // Output of nothing but whitespace counts as no result and leaves the current view untouched.
    if (!shared || shared->output.trimmed().isEmpty())
        return;

    // Shown as stored, untrimmed; the record stays for the next time the URL opens.
    setQuickInput(shared->output);
    setEngineState(EngineState::result(ResultPayload::text(shared->output), kShareExtensionLabel));
    setLatestRunDebugInfo(GenerationDebugInfo {
        QStringLiteral("Shared from extension."),
        shared->output,
        {
            { QStringLiteral("Provider"), kShareExtensionLabel },
            { QStringLiteral("Action"), shared->actionName },
            { QStringLiteral("Timestamp"), cloud::isoTimestamp(shared->createdAt) },
        },
    });
    setHomePhase(HomePhase::output);
    setStatusNote(QStringLiteral("Loaded result from Share Sheet."));
}

} // namespace qv
