#pragma once

#include "model/AIAction.h"

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace qv::ui {

class Card;
class ClampedLabel;
class SymbolView;

// The run experience's action header: "Action", "All Actions" and the row of
// the selected action (its symbol, name and route, or "Select an action").
// A plain widget: the selection in through the setter, clicks out through the signal.
class SelectedActionHeader final : public QWidget
{
    Q_OBJECT
public:
    explicit SelectedActionHeader(QWidget *parent = nullptr);

    // The selected action, if any, and the route it would run on.
    void setSelection(const std::optional<AIAction> &action, const QString &routeSummary);

Q_SIGNALS:
    // "All Actions" or the row: the user wants to choose another action.
    void chooseActionRequested();

private:
    void applySelection();

    Card *m_row = nullptr;
    SymbolView *m_icon = nullptr;
    ClampedLabel *m_name = nullptr;
    ClampedLabel *m_summary = nullptr;
    QLabel *m_prompt = nullptr;
    std::optional<AIAction> m_action;
    QString m_routeSummary;
};

} // namespace qv::ui
