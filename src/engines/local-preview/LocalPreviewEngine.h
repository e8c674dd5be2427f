#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

struct AIAction;

// The offline engine: canned, heuristic text chosen by a keyword in the
// action's name. Pure functions: no network, clock or state, and no failure.
namespace LocalPreviewEngine {

// The output for an action (only its name is read) and the input text.
QString respond(const AIAction &action, const QString &input);

// Whether respond gives the echo of the input for this action's name, as no builder's keyword matches it.
bool echoesInput(const AIAction &action);

// The builders that respond chooses from, each over the input text.
QString oneSentenceSummary(const QString &input);
QString brainstormIdeas(const QString &input);
QString mealPlan(const QString &input);
QString keyPointsSummary(const QString &input);
QString mergeRequestDraft(const QString &input);
QString weeklyPlan(const QString &input);
QString joke(const QString &input);
QString invoiceJSON(const QString &input);
QString meetingActionItems(const QString &input);
QString followUpEmail(const QString &input);
QString translationJSON(const QString &input);
QString visualConceptPrompt(const QString &input);

// The pieces of a text between ".", "!" and "?", empty pieces dropped.
QStringList splitSentences(const QString &text);

// The trimmed text of a capture group of the first match, or nothing when the
// pattern does not compile, nothing matches or the group took no part.
std::optional<QString> firstRegexCapture(const QString &pattern, int group, const QString &text);

} // namespace LocalPreviewEngine

} // namespace qv
