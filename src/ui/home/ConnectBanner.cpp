/*
 * Asks the user to connect a provider: a wrapping text above a left-aligned button whose click is
 * passed on as connectRequested. Text and button stay blank until setProvider is called, and the
 * colours are taken again at each theme change.
 */
#include "ui/home/ConnectBanner.h"

#include "ui/common/Text.h"
#include "ui/common/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

ConnectBanner::ConnectBanner(QWidget *parent)
    : Card(parent)
{
    setObjectName(QStringLiteral("connectBanner"));
    setRadius(14);
    setLayoutMetrics(contentLayout(), 12, 8);
    m_text = plainLabel(QString(), this, Theme::font(Theme::type().subheadline, QFont::DemiBold));
    m_text->setObjectName(QStringLiteral("connectBannerText"));
    m_text->setWordWrap(true);
    setVariant(m_text, "banner");
    m_button = makeButton(QString(), "banner", this);
    m_button->setObjectName(QStringLiteral("connectBannerButton"));
    contentLayout()->addWidget(m_text);
    contentLayout()->addWidget(m_button, 0, Qt::AlignLeft);

    connect(m_button, &QPushButton::clicked, this, &ConnectBanner::connectRequested);
    connect(&Theme::instance(), &Theme::changed, this, &ConnectBanner::applyTheme);
    applyTheme();
}

void ConnectBanner::setProvider(AIProvider provider)
{
    const QString name = title(provider);
    setLabelText(m_text, QStringLiteral("Connect ") + name + QStringLiteral(" to run this action."));
    const QString button = QStringLiteral("Connect ") + name;
    // Qt reads an ampersand in a button's text as a shortcut marker, so the visible text is
    // escaped; the accessible name takes the plain string.
    m_button->setText(escapeMnemonic(button));
    m_button->setAccessibleName(button);
}

void ConnectBanner::applyTheme()
{
    const ThemeColors &c = Theme::instance().colors();
    setFill(c.bannerFill);
    setStroke(c.bannerStroke, 1);
}

} // namespace qv::ui
