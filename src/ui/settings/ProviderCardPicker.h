#pragma once

#include "model/ActionEnums.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>

namespace qv::ui {

class ClampedLabel;

// One painted provider card: icon tile, title, optional description and the
// caller's status line; the selected card is tinted, outlined and checked.
class ProviderCard final : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 116;

    ProviderCard(AIProvider provider, QWidget *parent = nullptr);

    AIProvider provider() const { return m_provider; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setStatusText(const QString &text);
    QString statusText() const { return m_status; }
    void setIncludeSubtitle(bool include);
    bool includesSubtitle() const { return m_includeSubtitle; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateAccessibility();
    QList<ClampedLabel *> shownLines() const;
    void placeLines();

    AIProvider m_provider;
    bool m_selected = false;
    bool m_includeSubtitle = true;
    bool m_keyboardFocus = false;
    QString m_status;
    ClampedLabel *m_titleLabel = nullptr;
    ClampedLabel *m_subtitleLabel = nullptr;
    ClampedLabel *m_statusLabel = nullptr;
};

// A grid of selectable provider cards bound to one selected provider. It keeps
// no state of the caller's: setSelection() marks a card, a user's activation
// emits activated(); the caller writes its own model and calls setSelection.
class ProviderCardPicker final : public QWidget
{
    Q_OBJECT
public:
    using StatusText = std::function<QString(AIProvider)>;

    // Adaptive columns: as many as fit at the minimum width, sharing the width.
    struct Columns
    {
        int minimumWidth = 170;
        int spacing = 10;
    };
    static constexpr int kRowSpacing = 10;

    explicit ProviderCardPicker(QWidget *parent = nullptr);

    void setProviders(const QList<AIProvider> &providers);
    QList<AIProvider> providers() const { return m_providers; }
    // A provider not in the list leaves every card unselected.
    void setSelection(AIProvider provider);
    AIProvider selection() const { return m_selection; }
    void setStatusText(StatusText statusText);
    void setIncludeSubtitle(bool includeSubtitle);
    void setColumns(const Columns &columns);
    // Asks statusText again for every card.
    void refresh();

    // The card of a provider in the list, else nullptr.
    ProviderCard *card(AIProvider provider) const;
    // Columns at a width.
    int columnCountForWidth(int width) const;
    int columnCount() const { return columnCountForWidth(width()); }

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
    int cardWidthFor(int width, int columns) const;

    QList<AIProvider> m_providers;
    AIProvider m_selection = AIProvider::useDefault;
    StatusText m_statusText;
    bool m_includeSubtitle = true;
    Columns m_columns;
    QList<ProviderCard *> m_cards;
};

} // namespace qv::ui
