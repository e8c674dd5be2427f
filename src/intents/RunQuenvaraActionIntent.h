#pragma once

#include "intents/QuenvaraActionEntity.h"
#include "run/AppViewModel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// What a run of the intent answers with.
struct IntentDialog
{
    // The text shown to the caller.
    QString text;
    // The text comes from the run; false for the intent's own answers
    // (empty input, a missing action, a refused compose action).
    bool isRunResult = false;

    bool operator==(const IntentDialog &) const = default;
};

// A run's answer with what a caller outside the app may tell its user besides.
struct IntentRunOutcome
{
    IntentDialog dialog;
    // The action's destination puts the output on the clipboard and could not.
    bool clipboardCopyFailed = false;
    // The file of a PDF result.
    std::optional<QString> pdfFilePath;
};

// Runs a saved action over a text without the main window, on a view model
// of its own that lives for this run only.
struct RunQuenvaraActionIntent
{
    // Builds the run's view model, start-up included.
    using ViewModelFactory = std::function<std::shared_ptr<AppViewModel>()>;

    static constexpr char title[] = "Run Quenvara Action";
    static constexpr char actionParameterTitle[] = "Action";
    static constexpr char inputParameterTitle[] = "Input";

    static constexpr char inputEmptyAnswer[] = "Input is empty.";
    static constexpr char actionMissingAnswer[] = "Action no longer exists.";
    // A compose action's answer comes from the platform wording table: it names the desktop's apps.

    // Unset until the caller gives them.
    std::optional<QuenvaraActionEntity> action;
    std::optional<QString> input;

    // "Input is empty." when the input is blank; decided without reading anything stored.
    std::optional<IntentDialog> blankInputAnswer() const;

    // The blank check, then the view model from `makeViewModel`, the lookup of
    // the action among all stored ones, the compose refusal and the routed run.
    // The run's errors come out unchanged.
    QCoro::Task<IntentDialog> perform(ViewModelFactory makeViewModel) const;
    // perform() with the details of the delivery.
    QCoro::Task<IntentRunOutcome> performWithDetails(ViewModelFactory makeViewModel) const;

    // The dialog for a run's payload.
    static IntentDialog dialogFor(const ResultPayload &payload);
};

} // namespace qv
