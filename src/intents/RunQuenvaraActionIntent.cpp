/*
 * Runs one stored action over a text and reduces the outcome to a dialog plus delivery details.
 * Blank input is answered before the view model is built, and a missing or compose action before
 * the run starts. These refusals are ordinary outcomes with isRunResult false, while an error
 * thrown by the run passes through to the caller.
 */
#include "intents/RunQuenvaraActionIntent.h"

#include "model/PlatformWording.h"

namespace qv {

namespace {

IntentDialog answer(const char *text) { return { QString::fromLatin1(text), false }; }

IntentRunOutcome outcomeOf(IntentDialog dialog)
{
    IntentRunOutcome outcome;
    outcome.dialog = std::move(dialog);
    return outcome;
}

// Compose windows need the app in front of the user.
bool needsComposeWindow(const ActionDestination &destination)
{
    const std::optional<SystemDestinationKind> kind = destination.systemKind();
    return kind == SystemDestinationKind::mailCompose || kind == SystemDestinationKind::messagesCompose;
}

bool copiesToClipboard(const ActionDestination &destination)
{
    const std::optional<OutputDestination> output = destination.outputDestination();
    return output == OutputDestination::copyToClipboard || output == OutputDestination::shareImmediately;
}

} // namespace

std::optional<IntentDialog> RunQuenvaraActionIntent::blankInputAnswer() const
{
    // Unset, empty and whitespace-only input are all blank. No answer therefore also means that
    // input is set, which performWithDetails() relies on when it dereferences it.
    if (input.value_or(QString()).trimmed().isEmpty())
        return answer(inputEmptyAnswer);
    return std::nullopt;
}

QCoro::Task<IntentDialog> RunQuenvaraActionIntent::perform(ViewModelFactory makeViewModel) const
{
    const IntentRunOutcome outcome = co_await performWithDetails(std::move(makeViewModel));
    co_return outcome.dialog;
}

QCoro::Task<IntentRunOutcome> RunQuenvaraActionIntent::performWithDetails(ViewModelFactory makeViewModel) const
{
    if (std::optional<IntentDialog> blank = blankInputAnswer())
        co_return outcomeOf(*blank);
    const QString trimmedInput = input->trimmed();
    const std::optional<QUuid> actionID = action ? std::optional<QUuid>(action->id) : std::nullopt;

    // Kept in the coroutine frame, so the view model stays alive while the run is suspended.
    const std::shared_ptr<AppViewModel> viewModel = makeViewModel();
    // Every stored action counts, hidden ones too: their destination refuses them later.
    const QList<AIAction> &actions = viewModel->actions();
    const auto found = std::find_if(
        actions.cbegin(), actions.cend(), [&](const AIAction &candidate) { return candidate.id == actionID; });
    if (!actionID || found == actions.cend())
        co_return outcomeOf(answer(actionMissingAnswer));
    // A copy, so that nothing after the suspension depends on an iterator into the view model's
    // list.
    const AIAction chosen = *found;
    if (needsComposeWindow(chosen.destination))
        co_return outcomeOf(IntentDialog { wording::composeNeedsWindow(), false });

    const AppViewModel::RoutedExecutionResult result = co_await viewModel->executeRoutedAction(chosen, trimmedInput);
    IntentRunOutcome outcome = outcomeOf(dialogFor(result.payload));
    // For other destinations a false copiedByDestination is no failure, hence the first condition.
    outcome.clipboardCopyFailed = copiesToClipboard(chosen.destination) && !result.copiedByDestination;
    if (const auto *pdf = result.payload.asPDFFile())
        outcome.pdfFilePath = pdf->url.toLocalFile();
    co_return outcome;
}

IntentDialog RunQuenvaraActionIntent::dialogFor(const ResultPayload &payload)
{
    if (const auto *text = payload.asText()) {
        // Trimming only decides whether there is anything to show: "  hi" is returned with its
        // spaces, while a blank result becomes a fixed sentence that still counts as the run's.
        if (text->text.trimmed().isEmpty())
            return { QStringLiteral("Action completed."), true };
        return { text->text, true };
    }
    if (payload.asImagePNG())
        return { QStringLiteral("Image generated."), true };
    // Reached by any payload that is neither text nor PNG; a new kind needs its own branch above.
    return { QStringLiteral("PDF generated."), true };
}

} // namespace qv
