#pragma once

#include "model/ActionEnums.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace qv::ui {

// A grid of selectable provider cards bound to one selected provider. It keeps
// no state of the caller's: setSelection() marks a card, a user's activation
// emits activated(); the caller writes its own model and calls setSelection.
class ProviderCardPicker final : public QWidget
{
    Q_OBJECT
public:
    using StatusText = std::function<QString(AIProvider)>;

    explicit ProviderCardPicker(QWidget *parent = nullptr);

    void setProviders(const QList<AIProvider> &providers);
    QList<AIProvider> providers() const { return m_providers; }
    // A provider not in the list leaves every card unselected.
    void setSelection(AIProvider provider);
    AIProvider selection() const { return m_selection; }
    void setStatusText(StatusText statusText);
    void setIncludeSubtitle(bool includeSubtitle);
    // Asks statusText again for every card.
    void refresh();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user activated a card (also the selected one).
    void activated(qv::AIProvider provider);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void relayout();

    QList<AIProvider> m_providers;
    AIProvider m_selection = AIProvider::useDefault;
    StatusText m_statusText;
    bool m_includeSubtitle = true;
    QList<QWidget *> m_cards;
};

} // namespace qv::ui
