/*
 * Builds the form where a user pastes a provider's API key and runs the connection attempt behind
 * it. The guide card and the key card report clicks by signal, and the handlers here do the work
 * through the view model, which supplies the default model, the clipboard and the URL opener.
 * verifyAndConnect checks the input, awaits connectProvider, then either shows the failure through
 * setError or clears the view model's sheet provider. m_isConnecting blocks a second attempt while
 * one runs; m_dismissed, once set, blocks new attempts and makes a late result be ignored.
 */
#include "ui/settings/ProviderConnectSheet.h"

#include "model/PlatformWording.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/url-opener/UrlOpener.h"
#include "run/AppViewModel.h"
#include "ui/common/Sheet.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/settings/ConnectSheetSections.h"
#include "ui/settings/QuietCard.h"

#include <QCoro/QCoroTask>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace qv::ui {

ProviderConnectSheet::ProviderConnectSheet(AppViewModel &viewModel, AIProvider provider, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_provider(provider)
{
    setObjectName(QStringLiteral("providerConnectSheet"));
    const QString providerTitle = title(provider);

    auto *root = new QVBoxLayout(this);
    setLayoutMetrics(root, 0, 0);

    auto *bar = new QVBoxLayout;
    setLayoutMetrics(bar, 16, 12, 16, 0, 0);
    root->addLayout(bar);
    QPushButton *closeButton = addSheetBar(
        bar, QStringLiteral("Close"), QStringLiteral("connectClose"), QStringLiteral("Connect ") + providerTitle);
    connect(closeButton, &QPushButton::clicked, this, &ProviderConnectSheet::closeSheet);

    auto *content = new QVBoxLayout;
    setLayoutMetrics(content, 16, 12);
    root->addLayout(content, 1);
    addHeader(content);

    m_guide = new ConnectGuideCard(keyPageURL(provider), this);
    connect(m_guide, &ConnectGuideCard::openKeyPageClicked, this, &ProviderConnectSheet::openKeyPage);
    connect(m_guide, &ConnectGuideCard::copyKeyPageClicked, this, &ProviderConnectSheet::copyKeyPageURL);
    content->addWidget(m_guide);

    m_keyCard = new ConnectKeyCard(providerTitle, this);
    connect(m_keyCard, &ConnectKeyCard::connectClicked, this, &ProviderConnectSheet::verifyAndConnect);
    connect(m_keyCard->errorBox(), &ConnectErrorBox::copyClicked, this, &ProviderConnectSheet::copyError);
    connect(m_keyCard->errorBox(), &ConnectErrorBox::openKeyPageClicked, this, &ProviderConnectSheet::openKeyPage);
    content->addWidget(m_keyCard);
    content->addStretch(1);

    setMinimumWidth(500);
    // The signal only covers later changes to the settings, so the guide card gets its first value
    // from the direct call that follows.
    connect(&m_viewModel, &AppViewModel::providerSettingsChanged, this, &ProviderConnectSheet::syncDefaultModel);
    syncDefaultModel();
}

void ProviderConnectSheet::addHeader(QVBoxLayout *content)
{
    const ThemeType &type = Theme::type();
    auto *header = new QVBoxLayout;
    setLayoutMetrics(header, 0, 4);
    QLabel *headline = makeWrappedLabel(headerLine(m_provider), this, Theme::font(type.headline, QFont::DemiBold));
    headline->setObjectName(QStringLiteral("connectHeaderLine"));
    header->addWidget(headline);
    header->addWidget(makeWrappedLabel(QStringLiteral("Sign in to ") + title(m_provider)
            + QStringLiteral(", create an API key, then paste it here. ") + wording::keysStayInKeyring(),
        this, Theme::font(type.subheadline), "secondary"));
    content->addLayout(header);
}

// The key card is a child widget, which ~QWidget deletes after this body, so its key can still be
// cleared here.
ProviderConnectSheet::~ProviderConnectSheet() { dismissed(); }

QUrl ProviderConnectSheet::keyPageURL(AIProvider provider)
{
    switch (provider) {
    case AIProvider::openAI:
        return QUrl(QStringLiteral("https://platform.openai.com/api-keys"));
    case AIProvider::gemini:
        return QUrl(QStringLiteral("https://aistudio.google.com/app/apikey"));
    case AIProvider::anthropic:
        return QUrl(QStringLiteral("https://console.anthropic.com/settings/keys"));
    case AIProvider::useDefault:
    case AIProvider::onDevice:
    case AIProvider::localFallback:
        break;
    }
    return QUrl(QStringLiteral("https://platform.openai.com/docs"));
}

QString ProviderConnectSheet::headerLine(AIProvider provider)
{
    switch (provider) {
    case AIProvider::openAI:
        return QStringLiteral("OpenAI \u2022 ChatGPT and Codex");
    case AIProvider::gemini:
        return QStringLiteral("Gemini \u2022 Google AI Studio API");
    case AIProvider::anthropic:
        return QStringLiteral("Anthropic \u2022 Claude and Claude Agent");
    case AIProvider::useDefault:
    case AIProvider::onDevice:
    case AIProvider::localFallback:
        break;
    }
    return title(provider);
}

void ProviderConnectSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A sheet restored from minimised is shown again. The flag keeps that second show from
    // overwriting the user's choice on the key card or moving the focus.
    if (!m_defaultsApplied) {
        m_defaultsApplied = true;
        applyProviderDefaults();
        m_keyCard->focusKey();
    }
}

void ProviderConnectSheet::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window hides spontaneously; only a real close ends the sheet.
    if (!event->spontaneous())
        dismissed();
}

void ProviderConnectSheet::applyProviderDefaults()
{
    if (m_provider == AIProvider::gemini)
        m_keyCard->setUseForEverything(false);
}

void ProviderConnectSheet::syncDefaultModel() { m_guide->setDefaultModel(m_viewModel.defaultModel(m_provider)); }

void ProviderConnectSheet::dismissed()
{
    // Nothing sets this back to false, so a dismissed sheet cannot connect again. The close
    // button, a hide by the program and the destructor can each arrive here for the same sheet,
    // and repeating the call is harmless.
    m_dismissed = true;
    if (m_keyCard)
        m_keyCard->clearKey();
}

void ProviderConnectSheet::setConnecting(bool connecting)
{
    m_isConnecting = connecting;
    m_keyCard->setConnecting(connecting);
}

void ProviderConnectSheet::setError(const std::optional<QString> &text)
{
    std::optional<QString> shown = text;
    if (shown) {
        // A service that echoes the key must not put it on screen.
        const QString typed = m_keyCard->key();
        // Both forms are masked because the request sends the trimmed key while the field may hold
        // spaces around it. With " abc " typed, an error that quotes "abc" is only caught by the
        // second pass. An empty string must be skipped, since QString::replace would match it at
        // every position and fill the message with masks.
        for (const QString &secret : { typed, typed.trimmed() }) {
            if (!secret.isEmpty())
                shown->replace(secret, QStringLiteral("[redacted]"));
        }
    }
    // The masked text is what gets stored, so copyError and the refocus after a failure never
    // handle the typed key.
    m_errorText = shown;
    const bool visible = shown && !shown->trimmed().isEmpty();
    m_keyCard->errorBox()->setErrorText(visible ? *shown : QString());
    fitWindow();
}

void ProviderConnectSheet::fitWindow()
{
    // The sheet follows its content: taller for an error, back again once the box hides.
    fitSheetHeight(this);
    // A box hidden under the pointer's click is still measured until the click is over.
    QTimer::singleShot(0, this, [this] { fitSheetHeight(this); });
}

void ProviderConnectSheet::verifyAndConnect()
{
    // The check and setConnecting(true) below run without a suspension between them, so a second
    // click finds the flag set and returns.
    if (m_isConnecting || m_dismissed)
        return;
    const QString key = m_keyCard->key().trimmed();
    if (key.isEmpty()) {
        setError(QStringLiteral("Paste your API key first."));
        return;
    }
    // The model is read at the click, not when the sheet was built, so a change made in the
    // settings meanwhile counts.
    const QString model = m_viewModel.defaultModel(m_provider).trimmed();
    if (model.isEmpty()) {
        setError(QStringLiteral("Set a default model for ") + title(m_provider) + QStringLiteral(" in Engine Room."));
        return;
    }
    // The old error goes before the new attempt starts, so a message on screen never belongs to an
    // earlier key.
    setError(std::nullopt);
    m_keyCard->clearFailure();
    setConnecting(true);
    const bool makeDefault = m_keyCard->useForEverything();

    // Not tied to the sheet: closing it lets the view model finish the
    // connection, and a closed sheet is never touched again.
    [](QPointer<ProviderConnectSheet> sheet, std::shared_ptr<AppViewModel> hold, AppViewModel *viewModel,
        AIProvider provider, QString key, QString model, bool makeDefault) -> QCoro::Task<void> {
        // The lambda captures nothing and takes all it needs as parameters. Those are copied into
        // the coroutine frame, whereas captures would die with the temporary lambda at the first
        // suspension.
        std::optional<QString> failure;
        try {
            failure = co_await viewModel->connectProvider(provider, key, model, makeDefault);
        } catch (const std::exception &error) {
            // An exception becomes an ordinary failure text, so it takes the same path below and
            // the sheet leaves its connecting state.
            failure = QString::fromUtf8(error.what());
        }
        // The parameter is there for its lifetime: a shared pointer held in the frame keeps the
        // view model alive across the await, while the raw pointer alone would not.
        Q_UNUSED(hold);
        // Two cases end here: the sheet was deleted, which empties the QPointer, or it was
        // dismissed but still exists.
        if (!sheet || sheet->m_dismissed)
            co_return;
        sheet->setConnecting(false);
        if (failure) {
            sheet->setError(*failure);
            // Must follow setError, which has just put the masked message into m_errorText.
            sheet->m_keyCard->focusKeyAfterFailure(sheet->m_errorText.value_or(QString()));
            co_return;
        }
        // By now the view model may name another provider's sheet. Clearing it only on a match
        // leaves that one open.
        if (viewModel->providerConnectSheetProvider() == provider)
            viewModel->setProviderConnectSheetProvider(std::nullopt);
    }(QPointer<ProviderConnectSheet>(this), m_viewModel.weak_from_this().lock(), &m_viewModel, m_provider, key, model,
                                                                               makeDefault);
}

void ProviderConnectSheet::closeSheet()
{
    // Comes first so that whatever reacts to the view model's change finds the key already
    // cleared.
    dismissed();
    m_viewModel.setProviderConnectSheetProvider(std::nullopt);
}

void ProviderConnectSheet::copyKeyPageURL()
{
    Clipboard &clipboard = m_viewModel.clipboard();
    clipboard.clear();
    clipboard.writeText(keyPageURL(m_provider).toString());
}

void ProviderConnectSheet::openKeyPage() { m_viewModel.urlOpener().openWebPage(keyPageURL(m_provider)); }

void ProviderConnectSheet::copyError()
{
    if (!m_errorText)
        return;
    Clipboard &clipboard = m_viewModel.clipboard();
    clipboard.clear();
    clipboard.writeText(*m_errorText);
    m_viewModel.showClipboardToast(QStringLiteral("Copied"));
}

} // namespace qv::ui
