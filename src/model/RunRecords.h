#pragma once

#include "model/ActionEnums.h"
#include "model/TokenUsage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <variant>

namespace qv {

// What an attached file was.
enum class InputAttachmentKind {
    image,
    pdf,
    svg,
};

QString storedName(InputAttachmentKind kind);
std::optional<InputAttachmentKind> parseInputAttachmentKind(const QString &name);

// One file attached to a run.
struct InputAttachment
{
    // Made when the attachment is built; never changes.
    QUuid id;
    // image for PNG, pdf for PDF, svg for a drawing.
    InputAttachmentKind kind = InputAttachmentKind::image;
    // The file's last path component, or the clipboard's fixed name.
    QString filename;
    // "image/png" for image and svg, "application/pdf" for pdf.
    QString mimeType;
    // PNG bytes (a drawing rasterized), or the PDF document's bytes.
    QByteArray bytes;
    // The PDF's page text when it has any; absent for images.
    std::optional<QString> extractedText;

    bool operator==(const InputAttachment &) const = default;
};

// The input of one run, kept so the result panel can retry it.
struct PreparedRunInput
{
    // The text as the run received it, untrimmed.
    QString userText;
    // In the order they were added.
    QList<InputAttachment> attachments;

    // Trimmed text not empty, or at least one attachment.
    bool hasContent() const;

    bool operator==(const PreparedRunInput &) const = default;
};

// The output of a run.
struct ResultPayload
{
    // Output of the text, Markdown and JSON formats.
    struct Text
    {
        // The output text.
        QString text;
        bool operator==(const Text &) const = default;
    };
    // Output of the image format.
    struct ImagePNG
    {
        // PNG bytes.
        QByteArray data;
        bool operator==(const ImagePNG &) const = default;
    };
    // A PDF written to the temporary folder.
    struct PDFFile
    {
        // File URL of the PDF.
        QUrl url;
        // The text rendered into it.
        QString previewText;
        bool operator==(const PDFFile &) const = default;
    };

    // The alternative with its payload.
    std::variant<Text, ImagePNG, PDFFile> value;

    static ResultPayload text(QString text) { return { Text { std::move(text) } }; }
    static ResultPayload imagePNG(QByteArray data) { return { ImagePNG { std::move(data) } }; }
    static ResultPayload pdfFile(QUrl url, QString previewText)
    {
        return { PDFFile { std::move(url), std::move(previewText) } };
    }

    const Text *asText() const { return std::get_if<Text>(&value); }
    const ImagePNG *asImagePNG() const { return std::get_if<ImagePNG>(&value); }
    const PDFFile *asPDFFile() const { return std::get_if<PDFFile>(&value); }

    bool operator==(const ResultPayload &) const = default;
};

// One labelled fact of the debug information.
struct DebugInfoRow
{
    // The label, such as "Provider" or "Timestamp".
    QString key;
    // Its text.
    QString value;

    bool operator==(const DebugInfoRow &) const = default;
};

// Technical details of the last run for the debug tabs.
struct GenerationDebugInfo
{
    // The request as the engine or service received it.
    QString requestText;
    // The response as received.
    QString responseText;
    // Labelled facts in display order.
    QList<DebugInfoRow> infoRows;

    bool operator==(const GenerationDebugInfo &) const = default;
};

// What an engine returns for one generation.
struct GenerationResult
{
    // The output.
    ResultPayload payload;
    // Token counts as reported; absent when the engine reports none.
    std::optional<TokenUsage> usage;
    // The engine that produced the output.
    AIProvider provider = AIProvider::useDefault;
    // The model that produced it, when known.
    std::optional<QString> modelID;
    // Request and response behind it, when the engine keeps them.
    std::optional<GenerationDebugInfo> debugInfo;

    bool operator==(const GenerationResult &) const = default;
};

// What the home canvas shows about the engine.
struct EngineState
{
    // A run is under way.
    struct Processing
    {
        // The current step text, such as "Preparing payload".
        QString step;
        bool operator==(const Processing &) const = default;
    };
    // A finished output.
    struct Result
    {
        // The output.
        ResultPayload payload;
        // The label shown with it.
        QString provider;
        bool operator==(const Result &) const = default;
    };
    // A failed run.
    struct Error
    {
        // Short headline.
        QString message;
        // The technical line, when there is one.
        std::optional<QString> technical;
        bool operator==(const Error &) const = default;
    };
    // Nothing running, nothing shown.
    struct Ready
    {
        bool operator==(const Ready &) const = default;
    };

    // The alternative with its payload.
    std::variant<Processing, Result, Error, Ready> value = Ready {};

    static EngineState processing(QString step) { return { Processing { std::move(step) } }; }
    static EngineState result(ResultPayload payload, QString provider)
    {
        return { Result { std::move(payload), std::move(provider) } };
    }
    static EngineState error(QString message, std::optional<QString> technical = std::nullopt)
    {
        return { Error { std::move(message), std::move(technical) } };
    }
    static EngineState ready() { return { Ready {} }; }

    const Processing *asProcessing() const { return std::get_if<Processing>(&value); }
    const Result *asResult() const { return std::get_if<Result>(&value); }
    const Error *asError() const { return std::get_if<Error>(&value); }
    bool isReady() const { return std::holds_alternative<Ready>(value); }

    bool operator==(const EngineState &) const = default;
};

// The phase of the home canvas.
enum class HomePhase {
    input,
    processing,
    output,
};

QString storedName(HomePhase phase);
std::optional<HomePhase> parseHomePhase(const QString &name);

// The screens of the main window.
enum class AppScreen {
    home,
    actions,
    settings,
};

QString storedName(AppScreen screen);
std::optional<AppScreen> parseAppScreen(const QString &name);

size_t qHash(const InputAttachment &attachment, size_t seed = 0) noexcept;
size_t qHash(const ResultPayload &payload, size_t seed = 0) noexcept;

} // namespace qv
