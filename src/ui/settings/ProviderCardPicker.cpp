#include "ui/settings/ProviderCardPicker.h"

#include "ui/common/Text.h"
#include "ui/common/Widgets.h"

#include <QGridLayout>
#include <QPushButton>

namespace qv::ui {

namespace {
constexpr int kMinimumColumnWidth = 150;
constexpr int kCardHeight = 116;
constexpr int kSpacing = 10;
} // namespace

ProviderCardPicker::ProviderCardPicker(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ProviderCardPicker::setProviders(const QList<AIProvider> &providers)
{
    if (providers == m_providers)
        return;
    m_providers = providers;
    rebuild();
}

void ProviderCardPicker::setSelection(AIProvider provider)
{
    if (provider == m_selection)
        return;
    m_selection = provider;
    rebuild();
}

void ProviderCardPicker::setStatusText(StatusText statusText)
{
    m_statusText = std::move(statusText);
    rebuild();
}

void ProviderCardPicker::setIncludeSubtitle(bool includeSubtitle)
{
    m_includeSubtitle = includeSubtitle;
    rebuild();
}

void ProviderCardPicker::refresh()
{
    rebuild();
}

void ProviderCardPicker::rebuild()
{
    qDeleteAll(m_cards);
    m_cards.clear();
    for (AIProvider provider : m_providers) {
        QString text = title(provider);
        if (m_statusText)
            text += QStringLiteral("\n") + m_statusText(provider);
        auto *card = new QPushButton(escapeMnemonic(text), this);
        card->setAutoDefault(false);
        card->setCheckable(true);
        card->setChecked(provider == m_selection);
        card->setObjectName(QStringLiteral("providerCard_") + storedName(provider));
        connect(card, &QPushButton::clicked, this, [this, provider, card] {
            card->setChecked(provider == m_selection);
            Q_EMIT activated(provider);
        });
        card->show();
        m_cards.append(card);
    }
    relayout();
    updateGeometry();
}

int ProviderCardPicker::heightForWidth(int width) const
{
    const int columns = qMax(1, (width + kSpacing) / (kMinimumColumnWidth + kSpacing));
    const int rows = (int(m_cards.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * kCardHeight + (rows - 1) * kSpacing;
}

QSize ProviderCardPicker::sizeHint() const
{
    const int width = 3 * kMinimumColumnWidth + 2 * kSpacing;
    return {width, heightForWidth(width)};
}

QSize ProviderCardPicker::minimumSizeHint() const
{
    return {kMinimumColumnWidth, heightForWidth(kMinimumColumnWidth)};
}

void ProviderCardPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ProviderCardPicker::relayout()
{
    const int columns = qMax(1, (width() + kSpacing) / (kMinimumColumnWidth + kSpacing));
    const int cardWidth = (width() - (columns - 1) * kSpacing) / columns;
    for (int i = 0; i < m_cards.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        m_cards[i]->setGeometry(column * (cardWidth + kSpacing), row * (kCardHeight + kSpacing), cardWidth, kCardHeight);
    }
}

} // namespace qv::ui
