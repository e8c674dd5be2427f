/*
 * Builds the view of a failed run and keeps its technical section in step with the error it was
 * given. The constructor lays out labels and buttons once; afterwards the setters change texts,
 * visibility and the fold. Two values decide whether the details show, the toggle's checked state
 * and m_hasTechnical, and showTechnicalDetails applies both. Clicks on the action buttons leave as
 * signals, so retrying, connecting and copying are up to the listener.
 */
#include "ui/home/ResultErrorFace.h"

#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/ResultPanelControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

ResultErrorFace::ResultErrorFace(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("errorFace"));
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 8);
    QLabel *title
        = plainLabel(QStringLiteral("Error"), this, Theme::font(Theme::type().headline, QFont::DemiBold), "danger");
    title->setObjectName(QStringLiteral("errorTitle"));
    layout->addWidget(title);
    m_message = wrappingLabel(QString(), this, Theme::font(Theme::type().body));
    m_message->setObjectName(QStringLiteral("errorMessage"));
    makeSelectable(m_message);
    layout->addWidget(m_message);

    m_technicalToggle = new DisclosureButton(QString(), QStringLiteral("Technical details"), this);
    m_technicalToggle->setObjectName(QStringLiteral("technicalDetails"));
    // Connected to clicked, which setChecked does not emit, so code that changes the toggle itself
    // has to call showTechnicalDetails afterwards, as foldTechnicalDetails does.
    connect(m_technicalToggle, &QAbstractButton::clicked, this, &ResultErrorFace::showTechnicalDetails);
    layout->addWidget(m_technicalToggle, 0, Qt::AlignLeft);

    m_technicalContent = new QWidget(this);
    m_technicalContent->setObjectName(QStringLiteral("technicalContent"));
    auto *technical = new QVBoxLayout(m_technicalContent);
    setLayoutMetrics(technical, 14, 0, 0, 0, 6);
    m_technicalText = wrappingLabel(QString(), m_technicalContent, Theme::monospaceFont(Theme::type().footnote));
    m_technicalText->setObjectName(QStringLiteral("technicalText"));
    makeSelectable(m_technicalText);
    technical->addWidget(m_technicalText);
    QPushButton *copyDetails = namedButton(QStringLiteral("Copy Details"), "copyDetails", m_technicalContent);
    connect(copyDetails, &QPushButton::clicked, this, &ResultErrorFace::copyDetailsRequested);
    technical->addWidget(copyDetails, 0, Qt::AlignLeft);
    layout->addWidget(m_technicalContent);

    auto *actions = new QHBoxLayout;
    setLayoutMetrics(actions, 0, 8);
    QPushButton *retry
        = namedButton(QStringLiteral("Retry"), "retry", this, nullptr, QStringLiteral("arrow.clockwise"));
    connect(retry, &QPushButton::clicked, this, &ResultErrorFace::retryRequested);
    actions->addWidget(retry);
    m_connectButton = namedButton(QStringLiteral("Connect"), "connect", this, "primary");
    connect(m_connectButton, &QPushButton::clicked, this, &ResultErrorFace::connectRequested);
    actions->addWidget(m_connectButton);
    QPushButton *restart = namedButton(QStringLiteral("Restart"), "errorRestart", this);
    connect(restart, &QPushButton::clicked, this, &ResultErrorFace::restartRequested);
    actions->addWidget(restart);
    actions->addStretch(1);
    layout->addLayout(actions);
}

void ResultErrorFace::setError(const EngineState::Error &error)
{
    setLabelText(m_message, error.message);
    setLabelText(m_technicalText, error.technical.value_or(QString()));
    // Missing, empty or whitespace-only details count as none: a technical text of two spaces
    // gives false and hides the toggle as well as the content. This has to be set before the fold
    // below, because showTechnicalDetails reads it.
    m_hasTechnical = error.technical && !isBlank(*error.technical);
    foldTechnicalDetails();
}

void ResultErrorFace::foldTechnicalDetails()
{
    m_technicalToggle->setChecked(false);
    showTechnicalDetails();
}

void ResultErrorFace::setSuggestedProvider(const std::optional<AIProvider> &provider)
{
    m_connectButton->setVisible(provider.has_value());
    if (!provider)
        return;
    // Built only when a provider is present; without one the hidden button keeps its former label.
    const QString label = QStringLiteral("Connect ") + title(*provider);
    // The comparison uses the accessible name because it holds the plain label, while the button
    // text has its mnemonic character escaped and could differ from the label even when nothing
    // changed.
    if (m_connectButton->accessibleName() != label) {
        m_connectButton->setText(escapeMnemonic(label));
        m_connectButton->setAccessibleName(label);
    }
}

void ResultErrorFace::showTechnicalDetails()
{
    m_technicalToggle->setVisible(m_hasTechnical);
    m_technicalContent->setVisible(m_hasTechnical && m_technicalToggle->isChecked());
}

} // namespace qv::ui
