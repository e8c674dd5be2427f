#include "ui/home/ResultPanelView.h"

#include "model/ActionEnums.h"
#include "model/PlatformWording.h"
#include "platform/clipboard/Clipboard.h"
#include "run/AppViewModel.h"
#include "ui/common/LongTextEdit.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/ShareMenu.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

Card *previewCard(QWidget *parent, qreal opacity, const char *name)
{
    auto *card = new Card(parent);
    card->setObjectName(QString::fromLatin1(name));
    card->setRadius(10);
    card->setFill(withAlpha(Qt::black, opacity));
    card->setStroke(Qt::transparent, 0);
    setLayoutMetrics(card->contentLayout(), 10, 8);
    return card;
}

// Wrapping runtime text that never widens the panel, whatever its longest word.
QLabel *wrappingLabel(const QString &text, QWidget *parent, const QFont &font, const char *variant = nullptr)
{
    QLabel *label = plainLabel(text, parent, font, variant);
    label->setWordWrap(true);
    label->setMinimumWidth(1);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

void makeSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QPushButton *namedButton(
    const QString &text, const char *name, QWidget *parent, const char *variant = nullptr, const QString &symbol = {})
{
    QPushButton *button = makeButton(text, variant, parent, symbol);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

bool isBlank(const QString &text) { return text.trimmed().isEmpty(); }

// A section that a toggle brings in fades in (0.18 s, ease-in-out); the effect
// is dropped when done, so it costs nothing afterwards.
void fadeIn(QWidget *widget)
{
    if (!Theme::animationsEnabled())
        return;
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(180);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(
        animation, &QPropertyAnimation::finished, widget, [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start();
}

} // namespace

ResultPanelView::ResultPanelView(AppViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_shownState(viewModel.engineState())
{
    setObjectName(QStringLiteral("resultPanel"));
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 14, 10);

    buildReadyFace();
    buildProcessingFace();
    buildResultFace();
    buildErrorFace();
    layout->addWidget(m_readyFace);
    layout->addWidget(m_processingFace);
    layout->addWidget(m_resultFace);
    layout->addWidget(m_errorFace);

    m_note = wrappingLabel(QString(), this, Theme::font(Theme::type().caption), "secondary");
    m_note->setObjectName(QStringLiteral("statusNote"));
    layout->addWidget(m_note);
    layout->addStretch(1);

    connect(&m_viewModel, &AppViewModel::engineStateChanged, this, &ResultPanelView::engineStateDidChange);
    connect(&m_viewModel, &AppViewModel::statusNoteChanged, this, &ResultPanelView::sync);
    connect(&m_viewModel, &AppViewModel::latestRunDebugInfoChanged, this, &ResultPanelView::sync);
    connect(&m_viewModel, &AppViewModel::refinePromptChanged, this, &ResultPanelView::sync);
    connect(&m_viewModel, &AppViewModel::suggestedConnectionProviderChanged, this, &ResultPanelView::sync);
    connect(&Theme::instance(), &Theme::changed, this, &ResultPanelView::applyColors);
    applyColors();
    showState();
}

void ResultPanelView::applyColors()
{
    const Theme &theme = Theme::instance();
    m_pdfSymbol->setColor(theme.colors().systemBlue);
    m_processingStep->setColor(theme.colors().secondaryText);
    m_pdfPreview->setColor(theme.colors().secondaryText);
    update();
}

void ResultPanelView::buildReadyFace()
{
    m_readyFace = new QWidget(this);
    m_readyFace->setObjectName(QStringLiteral("readyFace"));
    auto *layout = new QVBoxLayout(m_readyFace);
    setLayoutMetrics(layout, 0, 6);
    layout->addWidget(
        plainLabel(QStringLiteral("Result"), m_readyFace, Theme::font(Theme::type().headline, QFont::DemiBold)));
    layout->addWidget(
        wrappingLabel(wording::chooseActionAndRun(), m_readyFace, Theme::font(Theme::type().body), "secondary"));
}

void ResultPanelView::buildProcessingFace()
{
    m_processingFace = new QWidget(this);
    m_processingFace->setObjectName(QStringLiteral("processingFace"));
    auto *row = new QHBoxLayout(m_processingFace);
    setLayoutMetrics(row, 0, 10);
    row->addWidget(new Spinner(m_processingFace), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    setLayoutMetrics(column, 0, 4);
    column->addWidget(plainLabel(
        QStringLiteral("Processing"), m_processingFace, Theme::font(Theme::type().headline, QFont::DemiBold)));
    m_processingStep = new ClampedLabel(m_processingFace);
    m_processingStep->setObjectName(QStringLiteral("processingStep"));
    m_processingStep->setMaximumLines(2);
    m_processingStep->setFont(Theme::font(Theme::type().body));
    column->addWidget(m_processingStep);
    row->addLayout(column, 1);
}

void ResultPanelView::buildResultFace()
{
    m_resultFace = new QWidget(this);
    m_resultFace->setObjectName(QStringLiteral("resultFace"));
    auto *layout = new QVBoxLayout(m_resultFace);
    setLayoutMetrics(layout, 0, 10);

    auto *header = new QHBoxLayout;
    setLayoutMetrics(header, 0, 8);
    header->addWidget(
        plainLabel(QStringLiteral("Result"), m_resultFace, Theme::font(Theme::type().headline, QFont::DemiBold)));
    m_providerLabel = plainLabel(QString(), m_resultFace, Theme::font(Theme::type().caption), "secondary");
    m_providerLabel->setObjectName(QStringLiteral("resultProvider"));
    header->addWidget(m_providerLabel);
    header->addStretch(1);
    const QFont toggleFont = Theme::font(Theme::type().caption, QFont::DemiBold);
    m_detailsButton = namedButton(QStringLiteral("Details"), "details", m_resultFace);
    m_detailsButton->setFont(toggleFont);
    connect(m_detailsButton, &QPushButton::clicked, this, [this] {
        m_isDetailsExpanded = !m_isDetailsExpanded;
        sync();
        if (m_debugTabs->isVisibleTo(this))
            fadeIn(m_debugTabs);
    });
    header->addWidget(m_detailsButton);
    m_expandButton = namedButton(QStringLiteral("Expand"), "expand", m_resultFace);
    m_expandButton->setFont(toggleFont);
    connect(m_expandButton, &QPushButton::clicked, this, [this] {
        m_isExpanded = !m_isExpanded;
        sync();
        if (m_refineRow->isVisibleTo(this))
            fadeIn(m_refineRow);
    });
    header->addWidget(m_expandButton);
    layout->addLayout(header);

    // Text preview: clamped while collapsed, the whole selectable text when expanded.
    m_textCard = previewCard(m_resultFace, 0.07, "resultTextCard");
    m_textPreview = new ClampedLabel(m_textCard);
    m_textPreview->setObjectName(QStringLiteral("resultText"));
    m_textPreview->setMaximumLines(textPreviewLines);
    m_textPreview->setFont(Theme::font(Theme::type().body));
    // Megabytes of text scroll inside the card instead of growing the panel without end.
    m_textFull = new LongTextEdit(m_textCard);
    m_textFull->setObjectName(QStringLiteral("resultTextExpanded"));
    m_textFull->setFont(Theme::font(Theme::type().body));
    m_textFull->makeReadOnlyView(expandedTextLines);
    m_textCard->contentLayout()->addWidget(m_textPreview);
    m_textCard->contentLayout()->addWidget(m_textFull);
    layout->addWidget(m_textCard);

    m_imageCard = previewCard(m_resultFace, 0.06, "resultImageCard");
    setLayoutMetrics(m_imageCard->contentLayout(), 0, 0);
    m_image = new ImageView(m_imageCard);
    m_image->setObjectName(QStringLiteral("resultImage"));
    m_image->setMinimumHeight(imageMinimumHeight);
    m_image->setMaximumHeight(imageMaximumHeight);
    m_image->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_imageCard->contentLayout()->addWidget(m_image);
    layout->addWidget(m_imageCard);

    m_imageFallback = previewCard(m_resultFace, 0.07, "resultImageFallback");
    m_imageFallback->contentLayout()->addWidget(
        wrappingLabel(QStringLiteral("Image generated, but preview could not be rendered."), m_imageFallback,
            Theme::font(Theme::type().body), "secondary"));
    layout->addWidget(m_imageFallback);

    m_pdfCard = previewCard(m_resultFace, 0.07, "resultPdfCard");
    auto *pdfRow = new QHBoxLayout;
    setLayoutMetrics(pdfRow, 0, 8);
    m_pdfSymbol = new SymbolView(QStringLiteral("doc.richtext"), 18, m_pdfCard);
    pdfRow->addWidget(m_pdfSymbol);
    m_pdfName = plainLabel(QString(), m_pdfCard, Theme::font(Theme::type().subheadline, QFont::DemiBold));
    m_pdfName->setObjectName(QStringLiteral("resultPdfName"));
    m_pdfName->setMinimumWidth(1);
    pdfRow->addWidget(m_pdfName, 1);
    m_pdfCard->contentLayout()->addLayout(pdfRow);
    m_pdfPreview = new ClampedLabel(m_pdfCard);
    m_pdfPreview->setObjectName(QStringLiteral("resultPdfPreview"));
    m_pdfPreview->setMaximumLines(pdfPreviewLines);
    m_pdfPreview->setFont(Theme::font(Theme::type().footnote));
    m_pdfPreviewFull = wrappingLabel(QString(), m_pdfCard, Theme::font(Theme::type().footnote), "secondary");
    m_pdfPreviewFull->setObjectName(QStringLiteral("resultPdfPreviewExpanded"));
    makeSelectable(m_pdfPreviewFull);
    m_pdfCard->contentLayout()->addWidget(m_pdfPreview);
    m_pdfCard->contentLayout()->addWidget(m_pdfPreviewFull);
    layout->addWidget(m_pdfCard);

    auto *actions = new QHBoxLayout;
    setLayoutMetrics(actions, 0, 8);
    m_copyButton = namedButton(QStringLiteral("Copy"), "copy", m_resultFace, nullptr, QStringLiteral("doc.on.doc"));
    connect(m_copyButton, &QPushButton::clicked, this, [this] { m_viewModel.copyResult(); });
    actions->addWidget(m_copyButton);
    m_shareButton
        = namedButton(QStringLiteral("Share"), "share", m_resultFace, nullptr, QStringLiteral("square.and.arrow.up"));
    connect(m_shareButton, &QPushButton::clicked, this, &ResultPanelView::openShareMenu);
    actions->addWidget(m_shareButton);
    actions->addStretch(1);
    m_restartButton = namedButton(QStringLiteral("Restart"), "restart", m_resultFace);
    connect(m_restartButton, &QPushButton::clicked, this, [this] { m_viewModel.startOver(); });
    actions->addWidget(m_restartButton);
    layout->addLayout(actions);

    m_debugTabs = new ResultDebugTabs(m_viewModel.clipboard(), m_resultFace);
    connect(m_debugTabs, &ResultDebugTabs::tabPicked, this, [this](DebugTab tab) { m_debugTab = tab; });
    layout->addWidget(m_debugTabs);

    m_refineRow = new QWidget(m_resultFace);
    m_refineRow->setObjectName(QStringLiteral("refineRow"));
    auto *refine = new QHBoxLayout(m_refineRow);
    setLayoutMetrics(refine, 0, 8);
    m_refineField = new QLineEdit(m_refineRow);
    m_refineField->setObjectName(QStringLiteral("refineField"));
    m_refineField->setPlaceholderText(QStringLiteral("Refine this output..."));
    m_refineField->setAccessibleName(QStringLiteral("Refine this output..."));
    connect(m_refineField, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_viewModel.setRefinePrompt(text); });
    refine->addWidget(m_refineField, 1);
    m_refineButton = namedButton(QStringLiteral("Refine"), "refine", m_refineRow, "primary");
    connect(m_refineButton, &QPushButton::clicked, this, [this] { m_viewModel.refineResult(); });
    refine->addWidget(m_refineButton);
    layout->addWidget(m_refineRow);
}

void ResultPanelView::buildErrorFace()
{
    m_errorFace = new QWidget(this);
    m_errorFace->setObjectName(QStringLiteral("errorFace"));
    auto *layout = new QVBoxLayout(m_errorFace);
    setLayoutMetrics(layout, 0, 8);
    QLabel *title = plainLabel(
        QStringLiteral("Error"), m_errorFace, Theme::font(Theme::type().headline, QFont::DemiBold), "danger");
    title->setObjectName(QStringLiteral("errorTitle"));
    layout->addWidget(title);
    m_errorMessage = wrappingLabel(QString(), m_errorFace, Theme::font(Theme::type().body));
    m_errorMessage->setObjectName(QStringLiteral("errorMessage"));
    makeSelectable(m_errorMessage);
    layout->addWidget(m_errorMessage);

    m_technicalToggle = new DisclosureButton(QString(), QStringLiteral("Technical details"), m_errorFace);
    m_technicalToggle->setObjectName(QStringLiteral("technicalDetails"));
    connect(m_technicalToggle, &QAbstractButton::clicked, this, &ResultPanelView::sync);
    layout->addWidget(m_technicalToggle, 0, Qt::AlignLeft);

    m_technicalContent = new QWidget(m_errorFace);
    m_technicalContent->setObjectName(QStringLiteral("technicalContent"));
    auto *technical = new QVBoxLayout(m_technicalContent);
    setLayoutMetrics(technical, 14, 0, 0, 0, 6);
    m_technicalText = wrappingLabel(QString(), m_technicalContent, Theme::monospaceFont(Theme::type().footnote));
    m_technicalText->setObjectName(QStringLiteral("technicalText"));
    makeSelectable(m_technicalText);
    technical->addWidget(m_technicalText);
    m_copyDetailsButton = namedButton(QStringLiteral("Copy Details"), "copyDetails", m_technicalContent);
    connect(m_copyDetailsButton, &QPushButton::clicked, this, &ResultPanelView::copyTechnicalDetails);
    technical->addWidget(m_copyDetailsButton, 0, Qt::AlignLeft);
    layout->addWidget(m_technicalContent);

    auto *actions = new QHBoxLayout;
    setLayoutMetrics(actions, 0, 8);
    m_retryButton
        = namedButton(QStringLiteral("Retry"), "retry", m_errorFace, nullptr, QStringLiteral("arrow.clockwise"));
    connect(m_retryButton, &QPushButton::clicked, this, &ResultPanelView::retryLastRun);
    actions->addWidget(m_retryButton);
    m_connectButton = namedButton(QStringLiteral("Connect"), "connect", m_errorFace, "primary");
    connect(m_connectButton, &QPushButton::clicked, this, &ResultPanelView::connectSuggestedProvider);
    actions->addWidget(m_connectButton);
    m_errorRestartButton = namedButton(QStringLiteral("Restart"), "errorRestart", m_errorFace);
    connect(m_errorRestartButton, &QPushButton::clicked, this, [this] { m_viewModel.startOver(); });
    actions->addWidget(m_errorRestartButton);
    actions->addStretch(1);
    layout->addLayout(actions);
}

void ResultPanelView::startOver()
{
    m_isExpanded = false;
    m_isDetailsExpanded = false;
    m_debugTab = DebugTab::response;
    m_technicalToggle->setChecked(false);
    // The state usually arrived while the panel was hidden: shown once, not again.
    const EngineState &state = m_viewModel.engineState();
    if (state == m_shownState) {
        sync();
        return;
    }
    m_shownState = state;
    showState();
}

void ResultPanelView::engineStateDidChange()
{
    const EngineState &state = m_viewModel.engineState();
    if (state == m_shownState)
        return;
    if (state.asResult()) {
        m_isDetailsExpanded = false;
    } else {
        m_isExpanded = false;
        m_isDetailsExpanded = false;
    }
    m_shownState = state;
    showState();
}

void ResultPanelView::showState()
{
    if (const auto *result = m_shownState.asResult())
        showResult(*result);
    else if (const auto *error = m_shownState.asError())
        showError(*error);
    else if (const auto *processing = m_shownState.asProcessing())
        m_processingStep->setText(processing->step);
    sync();
}

void ResultPanelView::showResult(const EngineState::Result &result)
{
    m_providerLabel->setText(QStringLiteral("\u2022 ") + result.provider);

    const ResultPayload &payload = result.payload;
    if (const auto *text = payload.asText()) {
        m_textPreview->setText(text->text);
        m_textFull->setText(text->text);
    } else if (const auto *image = payload.asImagePNG()) {
        m_image->setImageData(image->data);
    } else if (const auto *pdf = payload.asPDFFile()) {
        setLabelText(m_pdfName, QFileInfo(pdf->url.path()).fileName());
        m_pdfPreview->setText(pdf->previewText);
        setLabelText(m_pdfPreviewFull, pdf->previewText);
    }

    // One share item per shown result: files are exported here, not on every repaint.
    if (m_shareMenu)
        m_shareMenu->deleteLater();
    m_shareMenu = nullptr;
    std::optional<ShareItem> item;
    if (const auto *text = payload.asText())
        item = ShareItem { text->text };
    else if (const std::optional<QUrl> file = m_viewModel.exportResultForSharing())
        item = ShareItem { *file };
    if (item) {
        m_shareMenu = new ShareMenu(*item, m_viewModel.clipboard(), m_viewModel.urlOpener(), m_shareButton);
        connect(m_shareMenu, &ShareMenu::saved, this,
            [this](const QString &fileName) { m_viewModel.showClipboardToast(QStringLiteral("Saved ") + fileName); });
    }
}

void ResultPanelView::showError(const EngineState::Error &error)
{
    setLabelText(m_errorMessage, error.message);
    setLabelText(m_technicalText, error.technical.value_or(QString()));
    // Each error starts with its details folded.
    m_technicalToggle->setChecked(false);
}

void ResultPanelView::sync()
{
    const EngineState &state = m_shownState;
    const EngineState::Result *result = state.asResult();
    const EngineState::Error *error = state.asError();
    m_readyFace->setVisible(std::holds_alternative<EngineState::Ready>(state.value));
    m_processingFace->setVisible(state.asProcessing() != nullptr);
    m_resultFace->setVisible(result != nullptr);
    m_errorFace->setVisible(error != nullptr);

    if (result) {
        const ResultPayload &payload = result->payload;
        const bool isText = payload.asText() != nullptr;
        const std::optional<GenerationDebugInfo> &debugInfo = m_viewModel.latestRunDebugInfo();

        m_detailsButton->setVisible(debugInfo.has_value());
        const QString detailsText = m_isDetailsExpanded ? QStringLiteral("Hide Details") : QStringLiteral("Details");
        if (m_detailsButton->text() != detailsText) {
            m_detailsButton->setText(detailsText);
            m_detailsButton->setAccessibleName(detailsText);
        }
        m_expandButton->setVisible(isText);
        const QString expandText = m_isExpanded ? QStringLiteral("Collapse") : QStringLiteral("Expand");
        if (m_expandButton->text() != expandText) {
            m_expandButton->setText(expandText);
            m_expandButton->setAccessibleName(expandText);
        }

        m_textCard->setVisible(isText);
        m_textPreview->setVisible(isText && !m_isExpanded);
        m_textFull->setVisible(isText && m_isExpanded);

        const bool isImage = payload.asImagePNG() != nullptr;
        m_imageCard->setVisible(isImage && m_image->hasImage());
        m_imageFallback->setVisible(isImage && !m_image->hasImage());

        const auto *pdf = payload.asPDFFile();
        const bool hasPreview = pdf && !isBlank(pdf->previewText);
        m_pdfCard->setVisible(pdf != nullptr);
        m_pdfPreview->setVisible(hasPreview && !m_isExpanded);
        m_pdfPreviewFull->setVisible(hasPreview && m_isExpanded);

        m_shareButton->setVisible(m_shareMenu != nullptr);

        const bool showDebug = m_isDetailsExpanded && debugInfo.has_value();
        if (showDebug) {
            m_debugTabs->setInfo(*debugInfo);
            m_debugTabs->setTab(m_debugTab);
            m_debugTabs->setExpanded(m_isExpanded);
        }
        m_debugTabs->setVisible(showDebug);

        m_refineRow->setVisible(isText && m_isExpanded);
        const QString &prompt = m_viewModel.refinePrompt();
        if (m_refineField->text() != prompt) {
            const QSignalBlocker blocker(m_refineField);
            m_refineField->setText(prompt);
        }
        m_refineButton->setEnabled(!isBlank(prompt));
    }

    if (error) {
        const bool hasTechnical = error->technical && !isBlank(*error->technical);
        m_technicalToggle->setVisible(hasTechnical);
        m_technicalContent->setVisible(hasTechnical && m_technicalToggle->isChecked());

        const std::optional<AIProvider> &suggested = m_viewModel.suggestedConnectionProvider();
        m_connectButton->setVisible(suggested.has_value());
        if (suggested) {
            const QString label = QStringLiteral("Connect ") + title(*suggested);
            if (m_connectButton->accessibleName() != label) {
                m_connectButton->setText(escapeMnemonic(label));
                m_connectButton->setAccessibleName(label);
            }
        }
    }

    const std::optional<QString> &note = m_viewModel.statusNote();
    const bool showNote = note && !isBlank(*note);
    if (showNote)
        setLabelText(m_note, *note);
    m_note->setVisible(showNote);
}

void ResultPanelView::retryLastRun()
{
    const std::optional<AIAction> &action = m_viewModel.activeAction();
    if (!action)
        return;
    const std::optional<PreparedRunInput> &input = m_viewModel.lastPreparedInput();
    if (!input || !input->hasContent())
        return;
    // Copies: the run replaces the very state they are read from.
    const AIAction actionCopy = *action;
    const PreparedRunInput inputCopy = *input;
    m_viewModel.run(actionCopy, inputCopy.userText, inputCopy.attachments);
}

void ResultPanelView::connectSuggestedProvider()
{
    if (const std::optional<AIProvider> provider = m_viewModel.suggestedConnectionProvider())
        m_viewModel.presentConnectSheet(*provider);
}

void ResultPanelView::copyTechnicalDetails()
{
    const EngineState::Error *error = m_shownState.asError();
    if (!error || !error->technical)
        return;
    Clipboard &clipboard = m_viewModel.clipboard();
    clipboard.clear();
    clipboard.writeText(*error->technical);
    m_viewModel.showClipboardToast(QStringLiteral("Copied"));
}

void ResultPanelView::openShareMenu()
{
    if (m_shareMenu)
        m_shareMenu->popup(m_shareButton->mapToGlobal(QPoint(0, m_shareButton->height())));
}

void ResultPanelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    QColor fill = Theme::instance().colors().secondaryText;
    fill.setAlphaF(0.08);
    painter.fillPath(path, fill);
}

} // namespace qv::ui
