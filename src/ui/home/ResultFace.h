#pragma once

#include "model/RunRecords.h"
#include "ui/home/ResultDebugTabs.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {
class Clipboard;
}

namespace qv::ui {

class Card;
class ClampedLabel;
class ImageView;
class LongTextEdit;
class SymbolView;

// The result panel's result face: the header ("Details", "Expand"), the text,
// image or PDF preview, "Copy", "Share", "Restart", the debug tabs and the
// refine row. A plain widget: the result and the panel's view state in through
// the setters, clicks and edits out through the signals.
class ResultFace final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int textPreviewLines = 6;
    // The expanded text grows up to this many lines, then scrolls.
    static constexpr int expandedTextLines = 24;
    static constexpr int pdfPreviewLines = 5;
    static constexpr int imageMinimumHeight = 180;
    static constexpr int imageMaximumHeight = 360;

    // What the panel shows around the result, set again on every change.
    struct View
    {
        bool expanded = false;
        bool detailsExpanded = false;
        std::optional<GenerationDebugInfo> debugInfo;
        DebugTab debugTab = DebugTab::response;
        bool canShare = false;
        QString refinePrompt;
    };

    // The debug tabs copy through `clipboard`.
    explicit ResultFace(Clipboard &clipboard, QWidget *parent = nullptr);

    // The result's contents, once per shown result.
    void setResult(const EngineState::Result &result);
    // Lets go of the shown result (its text, image and details) once none is shown.
    void clearResult();
    void setView(const View &view);

    // The share menu's anchor.
    QPushButton *shareButton() const { return m_shareButton; }

Q_SIGNALS:
    void detailsToggled();
    void expandToggled();
    void copyRequested();
    void shareRequested();
    void restartRequested();
    void debugTabPicked(qv::ui::DebugTab tab);
    void refinePromptEdited(const QString &text);
    void refineRequested();

private:
    void buildHeader();
    void buildPreviews();
    void buildActions(Clipboard &clipboard);
    void applyColors();

    ResultPayload m_payload;

    QLabel *m_providerLabel = nullptr;
    QPushButton *m_detailsButton = nullptr;
    QPushButton *m_expandButton = nullptr;
    Card *m_textCard = nullptr;
    ClampedLabel *m_textPreview = nullptr;
    LongTextEdit *m_textFull = nullptr;
    Card *m_imageCard = nullptr;
    ImageView *m_image = nullptr;
    Card *m_imageFallback = nullptr;
    Card *m_pdfCard = nullptr;
    SymbolView *m_pdfSymbol = nullptr;
    QLabel *m_pdfName = nullptr;
    ClampedLabel *m_pdfPreview = nullptr;
    QLabel *m_pdfPreviewFull = nullptr;
    QPushButton *m_shareButton = nullptr;
    ResultDebugTabs *m_debugTabs = nullptr;
    QWidget *m_refineRow = nullptr;
    QLineEdit *m_refineField = nullptr;
    QPushButton *m_refineButton = nullptr;
};

} // namespace qv::ui
