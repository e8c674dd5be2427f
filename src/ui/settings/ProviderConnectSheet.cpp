#include "ui/settings/ProviderConnectSheet.h"

#include "model/PlatformWording.h"
#include "platform/clipboard/Clipboard.h"
#include "run/AppViewModel.h"
#include "ui/common/Sheet.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/settings/SettingsPieces.h"

#include <QCheckBox>
#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace qv::ui {

namespace {

constexpr char kSteps[] = "1. Open the official API key page in your browser.\n"
                          "2. Sign in and create a new API key.\n"
                          "3. Paste it below and verify.\n"
                          "4. Set or change model in Engine Room \u2192 Default Engine.";
constexpr char kVerifyText[] = "Verify & Connect";
constexpr char kConnectingText[] = "Connecting...";
constexpr int kSpinnerSize = 16;
// An error longer than this scrolls inside its box instead of pushing the sheet off screen.
constexpr int kMaximumErrorLines = 16;
// The room a push button leaves between its icon and its text.
constexpr int kIconTextGap = 8;

ProviderConnectSheet::UrlOpener &urlOpener()
{
    static ProviderConnectSheet::UrlOpener opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return opener;
}

// The error as it came: read-only, selectable, wrapped anywhere (service
// replies carry long unbroken tokens) and as tall as its lines.
class ErrorTextView final : public QTextEdit
{
public:
    explicit ErrorTextView(QWidget *parent)
        : QTextEdit(parent)
    {
        setReadOnly(true);
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        const auto paint = [this] {
            setStyleSheet(
                QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0px; color: %1; }")
                    .arg(Theme::instance().colors().danger.name()));
        };
        paint();
        connect(&Theme::instance(), &Theme::changed, this, paint);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return std::min(documentHeight(width), maximumShownHeight()); }
    // The height that shows every line at a width; past the cap the box scrolls.
    int documentHeight(int width) const
    {
        std::unique_ptr<QTextDocument> measure(document()->clone());
        measure->setTextWidth(qMax(1, width));
        return int(std::ceil(measure->size().height())) + 2;
    }
    int maximumShownHeight() const { return fontMetrics().lineSpacing() * kMaximumErrorLines; }
    QSize sizeHint() const override { return { 320, heightForWidth(width() > 1 ? width() : 320) }; }
    QSize minimumSizeHint() const override { return { 40, fontMetrics().lineSpacing() }; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTextEdit::resizeEvent(event);
        updateGeometry();
    }
};

} // namespace

ProviderConnectSheet::ProviderConnectSheet(AppViewModel &viewModel, AIProvider provider, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_provider(provider)
{
    setObjectName(QStringLiteral("providerConnectSheet"));
    const ThemeType &type = Theme::type();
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

    // Header.
    auto *header = new QVBoxLayout;
    setLayoutMetrics(header, 0, 4);
    QLabel *headline = makeWrappedLabel(headerLine(provider), this, Theme::font(type.headline, QFont::DemiBold));
    headline->setObjectName(QStringLiteral("connectHeaderLine"));
    header->addWidget(headline);
    header->addWidget(makeWrappedLabel(QStringLiteral("Sign in to ") + providerTitle
            + QStringLiteral(", create an API key, then paste it here. ") + wording::keysStayInKeyring(),
        this, Theme::font(type.subheadline), "secondary"));
    content->addLayout(header);

    // Guided setup.
    Card *guide = makeQuietCard(this, 12, 12, 10);
    guide->setObjectName(QStringLiteral("guidedSetup"));
    QVBoxLayout *guideLayout = guide->contentLayout();
    guideLayout->addWidget(
        makeWrappedLabel(QStringLiteral("Guided Setup"), guide, Theme::font(type.headline, QFont::DemiBold)));
    QLabel *steps = makeWrappedLabel(QString::fromUtf8(kSteps), guide, Theme::font(type.subheadline), "secondary");
    steps->setObjectName(QStringLiteral("guidedSteps"));
    guideLayout->addWidget(steps);
    auto *links = new QHBoxLayout;
    setLayoutMetrics(links, 0, 8);
    auto *openPage = makeButton(QStringLiteral("Open Key Page"), nullptr, guide);
    openPage->setObjectName(QStringLiteral("openKeyPage"));
    openPage->setToolTip(plainToolTip(keyPageURL(provider).toString()));
    connect(openPage, &QPushButton::clicked, this, &ProviderConnectSheet::openKeyPage);
    auto *copyURL = makeButton(QStringLiteral("Copy URL"), nullptr, guide);
    copyURL->setObjectName(QStringLiteral("copyKeyPageURL"));
    connect(copyURL, &QPushButton::clicked, this, &ProviderConnectSheet::copyKeyPageURL);
    links->addWidget(openPage);
    links->addWidget(copyURL);
    links->addStretch(1);
    guideLayout->addLayout(links);
    m_defaultModelLabel = makeWrappedLabel(QString(), guide, Theme::font(type.caption), "secondary");
    m_defaultModelLabel->setObjectName(QStringLiteral("currentDefaultModel"));
    guideLayout->addWidget(m_defaultModelLabel);
    content->addWidget(guide);

    // The key.
    Card *keyCard = makeQuietCard(this, 12, 12, 10);
    keyCard->setObjectName(QStringLiteral("keyCard"));
    QVBoxLayout *keyLayout = keyCard->contentLayout();
    m_keyField = new QLineEdit(keyCard);
    m_keyField->setObjectName(QStringLiteral("apiKeyField"));
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setPlaceholderText(providerTitle + QStringLiteral(" API Key"));
    m_keyField->setAccessibleName(providerTitle + QStringLiteral(" API Key"));
    m_keyField->setClearButtonEnabled(false);
    m_keyField->setContextMenuPolicy(Qt::NoContextMenu);
    m_keyField->installEventFilter(this);
    keyLayout->addWidget(m_keyField);

    m_useForEverything = new CheckBox(escapeMnemonic(QStringLiteral("Use this provider for everything")), keyCard);
    m_useForEverything->setObjectName(QStringLiteral("useForEverything"));
    m_useForEverything->setChecked(true);
    keyLayout->addWidget(m_useForEverything);

    m_errorBox = new Card(keyCard);
    m_errorBox->setObjectName(QStringLiteral("connectErrorBox"));
    m_errorBox->setRadius(10);
    setLayoutMetrics(m_errorBox->contentLayout(), 10, 6);
    const auto paintErrorBox = [this] {
        const QColor red = Theme::instance().colors().danger;
        m_errorBox->setFill(withAlpha(red, 0.08));
        m_errorBox->setStroke(withAlpha(red, 0.35));
    };
    paintErrorBox();
    connect(&Theme::instance(), &Theme::changed, m_errorBox, paintErrorBox);
    QLabel *errorTitle = makeWrappedLabel(
        QStringLiteral("Connection error"), m_errorBox, Theme::font(type.caption, QFont::DemiBold), "danger");
    m_errorBox->contentLayout()->addWidget(errorTitle);
    m_errorView = new ErrorTextView(m_errorBox);
    m_errorView->setObjectName(QStringLiteral("connectErrorText"));
    m_errorView->setFont(Theme::monospaceFont(type.caption));
    m_errorView->setAccessibleName(QStringLiteral("Connection error"));
    m_errorBox->contentLayout()->addWidget(m_errorView);
    auto *errorRow = new QHBoxLayout;
    setLayoutMetrics(errorRow, 0, 8);
    auto *copyError = makeButton(QStringLiteral("Copy Error"), nullptr, m_errorBox);
    copyError->setObjectName(QStringLiteral("copyError"));
    connect(copyError, &QPushButton::clicked, this, &ProviderConnectSheet::copyError);
    auto *errorOpenPage = makeButton(QStringLiteral("Open Key Page"), nullptr, m_errorBox);
    errorOpenPage->setObjectName(QStringLiteral("errorOpenKeyPage"));
    connect(errorOpenPage, &QPushButton::clicked, this, &ProviderConnectSheet::openKeyPage);
    errorRow->addWidget(copyError);
    errorRow->addWidget(errorOpenPage);
    errorRow->addStretch(1);
    m_errorBox->contentLayout()->addLayout(errorRow);
    m_errorBox->setVisible(false);
    keyLayout->addWidget(m_errorBox);

    m_connectButton = makeButton(QString::fromLatin1(kVerifyText), "primary", keyCard);
    m_connectButton->setObjectName(QStringLiteral("verifyAndConnect"));
    m_connectButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_connectButton->setMinimumHeight(32);
    m_connectButton->installEventFilter(this);
    connect(m_connectButton, &QPushButton::clicked, this, &ProviderConnectSheet::verifyAndConnect);
    m_spinner = new Spinner(m_connectButton);
    m_spinner->setObjectName(QStringLiteral("connectingSpinner"));
    m_spinner->resize(kSpinnerSize, kSpinnerSize);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setVisible(false);
    const auto paintSpinner = [this] { m_spinner->setColor(Theme::instance().colors().accentText); };
    paintSpinner();
    connect(&Theme::instance(), &Theme::changed, m_spinner, paintSpinner);
    keyLayout->addWidget(m_connectButton);
    content->addWidget(keyCard);
    content->addStretch(1);

    setMinimumWidth(500);
    connect(&m_viewModel, &AppViewModel::providerSettingsChanged, this, &ProviderConnectSheet::syncDefaultModel);
    syncDefaultModel();
}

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
    case AIProvider::appleIntelligence:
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
    case AIProvider::appleIntelligence:
    case AIProvider::localFallback:
        break;
    }
    return title(provider);
}

void ProviderConnectSheet::setUrlOpener(UrlOpener opener)
{
    urlOpener() = opener ? std::move(opener) : [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

void ProviderConnectSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_defaultsApplied) {
        m_defaultsApplied = true;
        applyProviderDefaults();
        m_keyField->setFocus(Qt::OtherFocusReason);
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
        m_useForEverything->setChecked(false);
}

void ProviderConnectSheet::syncDefaultModel()
{
    setLabelText(m_defaultModelLabel, QStringLiteral("Current default model: ") + m_viewModel.defaultModel(m_provider));
}

void ProviderConnectSheet::dismissed()
{
    m_dismissed = true;
    if (m_keyField)
        m_keyField->clear();
}

bool ProviderConnectSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_keyField && event->type() == QEvent::KeyPress) {
        // Return in the key field does nothing: connecting is the button's job.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    if (watched == m_connectButton && (event->type() == QEvent::Resize || event->type() == QEvent::Polish))
        placeSpinner();
    return QWidget::eventFilter(watched, event);
}

void ProviderConnectSheet::placeSpinner()
{
    // The button keeps a blank icon while connecting; the spinner sits on it.
    const int textWidth = m_connectButton->fontMetrics().horizontalAdvance(m_connectButton->text());
    const int total = kSpinnerSize + kIconTextGap + textWidth;
    m_spinner->move(qMax(0, (m_connectButton->width() - total) / 2), (m_connectButton->height() - kSpinnerSize) / 2);
}

void ProviderConnectSheet::setConnecting(bool connecting)
{
    m_isConnecting = connecting;
    m_connectButton->setEnabled(!connecting);
    // Busy, not unavailable: the label stays as legible as the enabled button's.
    m_connectButton->setProperty("busy", connecting);
    repolish(m_connectButton);
    const QString text = QString::fromLatin1(connecting ? kConnectingText : kVerifyText);
    m_connectButton->setText(escapeMnemonic(text));
    m_connectButton->setAccessibleName(text);
    if (connecting) {
        QPixmap blank(kSpinnerSize, kSpinnerSize);
        blank.fill(Qt::transparent);
        m_connectButton->setIcon(QIcon(blank));
        m_connectButton->setIconSize(QSize(kSpinnerSize, kSpinnerSize));
    } else {
        m_connectButton->setIcon(QIcon());
    }
    placeSpinner();
    m_spinner->setVisible(connecting);
}

void ProviderConnectSheet::setError(const std::optional<QString> &text)
{
    std::optional<QString> shown = text;
    if (shown) {
        // A service that echoes the key must not put it on screen.
        const QString typed = m_keyField->text();
        for (const QString &secret : { typed, typed.trimmed() }) {
            if (!secret.isEmpty())
                shown->replace(secret, QStringLiteral("[redacted]"));
        }
    }
    m_errorText = shown;
    const bool visible = shown && !shown->trimmed().isEmpty();
    const QString boxText = visible ? *shown : QString();
    if (m_errorView->toPlainText() != boxText)
        m_errorView->setPlainText(boxText);
    m_errorBox->setVisible(visible);
    fitWindow();
}

void ProviderConnectSheet::fitWindow()
{
    // The sheet follows its content: taller for an error, back again once the box hides.
    fitSheetHeight(this);
}

void ProviderConnectSheet::verifyAndConnect()
{
    if (m_isConnecting || m_dismissed)
        return;
    const QString key = m_keyField->text().trimmed();
    if (key.isEmpty()) {
        setError(QStringLiteral("Paste your API key first."));
        return;
    }
    const QString model = m_viewModel.defaultModel(m_provider).trimmed();
    if (model.isEmpty()) {
        setError(QStringLiteral("Set a default model for ") + title(m_provider) + QStringLiteral(" in Engine Room."));
        return;
    }
    setError(std::nullopt);
    setConnecting(true);
    const bool makeDefault = m_useForEverything->isChecked();

    // Not tied to the sheet: closing it lets the view model finish the
    // connection, and a closed sheet is never touched again.
    [](QPointer<ProviderConnectSheet> sheet, std::shared_ptr<AppViewModel> hold, AppViewModel *viewModel,
        AIProvider provider, QString key, QString model, bool makeDefault) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            failure = co_await viewModel->connectProvider(provider, key, model, makeDefault);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        Q_UNUSED(hold);
        if (!sheet || sheet->m_dismissed)
            co_return;
        sheet->setConnecting(false);
        if (failure) {
            sheet->setError(*failure);
            co_return;
        }
        if (viewModel->providerConnectSheetProvider() == provider)
            viewModel->setProviderConnectSheetProvider(std::nullopt);
    }(QPointer<ProviderConnectSheet>(this), m_viewModel.weak_from_this().lock(), &m_viewModel, m_provider, key, model,
                                                                               makeDefault);
}

void ProviderConnectSheet::closeSheet()
{
    dismissed();
    m_viewModel.setProviderConnectSheetProvider(std::nullopt);
}

void ProviderConnectSheet::copyKeyPageURL()
{
    Clipboard &clipboard = m_viewModel.clipboard();
    clipboard.clear();
    clipboard.writeText(keyPageURL(m_provider).toString());
}

void ProviderConnectSheet::openKeyPage() { urlOpener()(keyPageURL(m_provider)); }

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
