/*
 * Shows a finished result: a header, a preview that fits the kind of payload, action buttons, the
 * debug section and a refine row. setResult() stores the payload and fills the matching widgets,
 * and setView() then decides from that payload and the view flags what is visible, so a new result
 * needs a setView() after it. The buttons only emit signals; whether details or the expanded form
 * are open is not stored here but arrives with each setView(). clearResult() lets go of the
 * payload and the large contents.
 */
#include "ui/home/ResultFace.h"

#include "ui/common/LongTextEdit.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/ResultPanelControls.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv::ui {

ResultFace::ResultFace(Clipboard &clipboard, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("resultFace"));
    auto *layout = new QVBoxLayout(this);
    setLayoutMetrics(layout, 0, 10);
    // Each step appends to the same vertical layout, so the call order is the order on screen.
    // applyColors() has to come after buildPreviews(), which creates the widgets it colours.
    buildHeader();
    buildPreviews();
    buildActions(clipboard);
    connect(&Theme::instance(), &Theme::changed, this, &ResultFace::applyColors);
    applyColors();
}

void ResultFace::buildHeader()
{
    auto *header = new QHBoxLayout;
    setLayoutMetrics(header, 0, 8);
    header->addWidget(plainLabel(QStringLiteral("Result"), this, Theme::font(Theme::type().headline, QFont::DemiBold)));
    m_providerLabel = plainLabel(QString(), this, Theme::font(Theme::type().caption), "secondary");
    m_providerLabel->setObjectName(QStringLiteral("resultProvider"));
    header->addWidget(m_providerLabel);
    header->addStretch(1);
    const QFont toggleFont = Theme::font(Theme::type().caption, QFont::DemiBold);
    m_detailsButton = namedButton(QStringLiteral("Details"), "details", this);
    m_detailsButton->setFont(toggleFont);
    // The signal goes first so that a directly connected owner can call setView() before it
    // returns. The section then fades in only if that call opened it. isVisibleTo() asks about
    // visibility within this widget, so a hidden parent window does not matter.
    connect(m_detailsButton, &QPushButton::clicked, this, [this] {
        Q_EMIT detailsToggled();
        if (m_debugTabs->isVisibleTo(this))
            fadeIn(m_debugTabs);
    });
    header->addWidget(m_detailsButton);
    m_expandButton = namedButton(QStringLiteral("Expand"), "expand", this);
    m_expandButton->setFont(toggleFont);
    connect(m_expandButton, &QPushButton::clicked, this, [this] {
        Q_EMIT expandToggled();
        if (m_refineRow->isVisibleTo(this))
            fadeIn(m_refineRow);
    });
    header->addWidget(m_expandButton);
    // The cast relies on the constructor having installed a QVBoxLayout; the other build methods
    // rely on the same.
    static_cast<QVBoxLayout *>(layout())->addLayout(header);
}

void ResultFace::buildPreviews()
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // Text preview: clamped while collapsed, the whole selectable text when expanded.
    m_textCard = previewCard(this, "resultTextCard");
    m_textPreview = new ClampedLabel(m_textCard);
    m_textPreview->setObjectName(QStringLiteral("resultText"));
    m_textPreview->setMaximumLines(textPreviewLines);
    // Selectable while collapsed too, as any label's text.
    m_textPreview->setSelectable(true);
    m_textPreview->setFont(Theme::font(Theme::type().body));
    // Megabytes of text scroll inside the card instead of growing the panel without end.
    m_textFull = new LongTextEdit(m_textCard);
    m_textFull->setObjectName(QStringLiteral("resultTextExpanded"));
    m_textFull->setFont(Theme::font(Theme::type().body));
    m_textFull->makeReadOnlyView(expandedTextLines);
    m_textCard->contentLayout()->addWidget(m_textPreview);
    m_textCard->contentLayout()->addWidget(m_textFull);
    layout->addWidget(m_textCard);

    m_imageCard = previewCard(this, "resultImageCard");
    // The image card has no inner margin, unlike the text cards, so the picture can reach the
    // card's edges.
    setLayoutMetrics(m_imageCard->contentLayout(), 0, 0);
    m_image = new ImageView(m_imageCard);
    m_image->setObjectName(QStringLiteral("resultImage"));
    m_image->setMinimumHeight(imageMinimumHeight);
    m_image->setMaximumHeight(imageMaximumHeight);
    m_image->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_imageCard->contentLayout()->addWidget(m_image);
    layout->addWidget(m_imageCard);

    // Takes the place of the image card when the payload is an image but the view could not make a
    // picture from its data.
    m_imageFallback = previewCard(this, "resultImageFallback");
    m_imageFallback->contentLayout()->addWidget(
        wrappingLabel(QStringLiteral("Image generated, but preview could not be rendered."), m_imageFallback,
            Theme::font(Theme::type().body), "secondary"));
    layout->addWidget(m_imageFallback);

    m_pdfCard = previewCard(this, "resultPdfCard");
    auto *pdfRow = new QHBoxLayout;
    setLayoutMetrics(pdfRow, 0, 8);
    m_pdfSymbol = new SymbolView(QStringLiteral("doc.richtext"), 18, m_pdfCard);
    pdfRow->addWidget(m_pdfSymbol);
    m_pdfName = plainLabel(QString(), m_pdfCard, Theme::font(Theme::type().subheadline, QFont::DemiBold));
    m_pdfName->setObjectName(QStringLiteral("resultPdfName"));
    // A plain label normally asks for the full width of its text. The explicit minimum of 1 lets
    // it shrink, so a long file name cannot force the panel wider.
    m_pdfName->setMinimumWidth(1);
    pdfRow->addWidget(m_pdfName, 1);
    m_pdfCard->contentLayout()->addLayout(pdfRow);
    // As in the text card, there is a clamped label for the collapsed form and a full one for the
    // expanded form, and setView() shows at most one of them.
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
}

void ResultFace::buildActions(Clipboard &clipboard)
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    auto *actions = new QHBoxLayout;
    setLayoutMetrics(actions, 0, 8);
    QPushButton *copy = namedButton(QStringLiteral("Copy"), "copy", this, nullptr, QStringLiteral("doc.on.doc"));
    connect(copy, &QPushButton::clicked, this, &ResultFace::copyRequested);
    actions->addWidget(copy);
    m_shareButton = namedButton(QStringLiteral("Share"), "share", this, nullptr, QStringLiteral("square.and.arrow.up"));
    connect(m_shareButton, &QPushButton::clicked, this, &ResultFace::shareRequested);
    actions->addWidget(m_shareButton);
    actions->addStretch(1);
    QPushButton *restart = namedButton(QStringLiteral("Restart"), "restart", this);
    connect(restart, &QPushButton::clicked, this, &ResultFace::restartRequested);
    actions->addWidget(restart);
    layout->addLayout(actions);

    m_debugTabs = new ResultDebugTabs(clipboard, this);
    // The debug section has already switched its tab when this is passed on. The owner has to hand
    // the picked tab back in the next view, or setView() returns to the old one.
    connect(m_debugTabs, &ResultDebugTabs::tabPicked, this, &ResultFace::debugTabPicked);
    layout->addWidget(m_debugTabs);

    m_refineRow = new QWidget(this);
    m_refineRow->setObjectName(QStringLiteral("refineRow"));
    auto *refine = new QHBoxLayout(m_refineRow);
    setLayoutMetrics(refine, 0, 8);
    m_refineField = new QLineEdit(m_refineRow);
    m_refineField->setObjectName(QStringLiteral("refineField"));
    m_refineField->setPlaceholderText(QStringLiteral("Refine this output..."));
    m_refineField->setAccessibleName(QStringLiteral("Refine this output..."));
    // textEdited fires for the user's edits but not for setText(), so a prompt set by setView() is
    // not reported back as typing.
    connect(m_refineField, &QLineEdit::textEdited, this, &ResultFace::refinePromptEdited);
    refine->addWidget(m_refineField, 1);
    m_refineButton = namedButton(QStringLiteral("Refine"), "refine", m_refineRow, "primary");
    connect(m_refineButton, &QPushButton::clicked, this, &ResultFace::refineRequested);
    refine->addWidget(m_refineButton);
    layout->addWidget(m_refineRow);
}

// These two colours are set on the widgets by hand, so they have to be set again after each theme
// change.
void ResultFace::applyColors()
{
    const ThemeColors &c = Theme::instance().colors();
    m_pdfSymbol->setColor(c.systemBlue);
    m_pdfPreview->setColor(c.secondaryText);
}

void ResultFace::setResult(const EngineState::Result &result)
{
    m_payload = result.payload;
    m_providerLabel->setText(QStringLiteral("\u2022 ") + result.provider);
    // Only the widgets for this kind of payload are filled. The others may still hold an earlier
    // result, which setView() keeps hidden and clearResult() releases.
    if (const auto *text = m_payload.asText()) {
        // The collapsed and the expanded form are both filled now, so expanding later only
        // switches visibility.
        m_textPreview->setText(text->text);
        // Megabytes go in over a few turns of the event loop while the preview shows.
        m_textFull->setTextInSlices(text->text);
    } else if (const auto *image = m_payload.asImagePNG()) {
        m_image->setImageData(image->data);
    } else if (const auto *pdf = m_payload.asPDFFile()) {
        // Only the last part of the path is shown: "/tmp/report.pdf" becomes "report.pdf".
        setLabelText(m_pdfName, QFileInfo(pdf->url.path()).fileName());
        m_pdfPreview->setText(pdf->previewText);
        setLabelText(m_pdfPreviewFull, pdf->previewText);
    }
}

void ResultFace::clearResult()
{
    // Visibility is not touched here, so the cards stay as they are until the next setView().
    m_payload = ResultPayload();
    m_textPreview->setText(QString());
    m_textFull->setText(QString());
    m_image->setImageData(QByteArray());
    m_pdfPreview->setText(QString());
    m_pdfPreviewFull->clear();
    m_debugTabs->clear();
}

void ResultFace::setView(const View &view)
{
    const bool isText = m_payload.asText() != nullptr;
    m_detailsButton->setVisible(view.debugInfo.has_value());
    const QString detailsText = view.detailsExpanded ? QStringLiteral("Hide Details") : QStringLiteral("Details");
    // Caption and accessible name change together, so comparing the caption is enough to skip both
    // when nothing changed.
    if (m_detailsButton->text() != detailsText) {
        m_detailsButton->setText(detailsText);
        m_detailsButton->setAccessibleName(detailsText);
    }
    m_expandButton->setVisible(isText);
    const QString expandText = view.expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand");
    if (m_expandButton->text() != expandText) {
        m_expandButton->setText(expandText);
        m_expandButton->setAccessibleName(expandText);
    }

    m_textCard->setVisible(isText);
    // The clamped and the full text are never shown together, and a payload that is not text shows
    // neither.
    m_textPreview->setVisible(isText && !view.expanded);
    m_textFull->setVisible(isText && view.expanded);

    const bool isImage = m_payload.asImagePNG() != nullptr;
    // Of the image card and the fallback, exactly one is visible for an image payload and neither
    // for another kind.
    m_imageCard->setVisible(isImage && m_image->hasImage());
    m_imageFallback->setVisible(isImage && !m_image->hasImage());

    const auto *pdf = m_payload.asPDFFile();
    // The null test comes first, so the preview text is read only for a PDF. With a blank preview
    // the card still shows the symbol and file name.
    const bool hasPreview = pdf && !isBlank(pdf->previewText);
    m_pdfCard->setVisible(pdf != nullptr);
    m_pdfPreview->setVisible(hasPreview && !view.expanded);
    m_pdfPreviewFull->setVisible(hasPreview && view.expanded);

    m_shareButton->setVisible(view.canShare);

    // The details flag alone is not enough: without debug info the section stays closed and its
    // button is hidden.
    const bool showDebug = view.detailsExpanded && view.debugInfo.has_value();
    if (showDebug) {
        // The info goes in before the tab. After a clear(), switching the tab first would show the
        // emptied data until setInfo() caught up.
        m_debugTabs->setInfo(*view.debugInfo);
        m_debugTabs->setTab(view.debugTab);
        m_debugTabs->setExpanded(view.expanded);
    } else {
        // A hidden panel keeps no copy of a request's megabytes.
        m_debugTabs->clear();
    }
    m_debugTabs->setVisible(showDebug);

    m_refineRow->setVisible(isText && view.expanded);
    // The user's typing can come back through the view. Setting equal text again would move the
    // cursor to the end in the middle of an edit.
    if (m_refineField->text() != view.refinePrompt) {
        const QSignalBlocker blocker(m_refineField);
        m_refineField->setText(view.refinePrompt);
    }
    // A prompt of only white space counts as blank, so Refine stays disabled for it.
    m_refineButton->setEnabled(!isBlank(view.refinePrompt));
}

} // namespace qv::ui
