#include "model/Graphemes.h"
#include "platform/clipboard/Clipboard.h"
#include "run/AppViewModel.h"
#include "run/io/AttachmentLoader.h"
#include "run/io/PlatformClipboard.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace qv {

namespace {

// A long paste needs this much growth, however long the clipboard text is.
constexpr qsizetype kLongPasteGrowth = 12;
// A one-character clipboard text needs more growth than itself, so typing that
// character after other text is not taken for a paste.
constexpr qsizetype kSingleCharacterPasteGrowth = 2;

qsizetype growthNeededForPaste(qsizetype clipboardCharacters)
{
    if (clipboardCharacters == 1)
        return kSingleCharacterPasteGrowth;
    return std::min(clipboardCharacters, kLongPasteGrowth);
}

std::optional<QString> noticeText(const QStringList &notices)
{
    if (notices.isEmpty())
        return std::nullopt;
    return notices.join(QLatin1Char('\n'));
}

} // namespace

void AppViewModel::clearInput()
{
    setQuickInput(QString());
    setQuickAttachments({});
    setInputAttachmentNotice(std::nullopt);
    m_lastDetectedPasteAutoRunInput.clear();
}

QCoro::Task<void> AppViewModel::pasteFromClipboard()
{
    QPointer<AppViewModel> self(this);
    const std::optional<ClipboardContents> contents = co_await readClipboard(ClipboardRead::everything);
    if (!self)
        co_return;
    if (contents && contents->tooLarge) {
        setStatusNote(PlatformClipboard::tooLargeNote());
        co_return;
    }
    const PlatformClipboard::Payload payload
        = contents ? PlatformClipboard::payloadOf(*contents) : PlatformClipboard::Payload {};
    if (!payload.hasContent()) {
        setStatusNote(QStringLiteral("Clipboard is empty."));
        co_return;
    }

    const AttachmentLoadResult loaded = co_await makeAttachments(payload);
    if (!self)
        co_return;

    setQuickInput(payload.text.trimmed());
    setQuickAttachments(loaded.attachments);
    setInputAttachmentNotice(noticeText(loaded.notices));
    const QString pasted = m_quickInput.trimmed();
    if (pasted.isEmpty() && m_quickAttachments.isEmpty()) {
        setStatusNote(QStringLiteral("Clipboard has no supported content."));
        co_return;
    }
    if (m_homePhase == HomePhase::output)
        returnToInputIfShowingOutput();
    if (m_homeAutomationOptions.autoRunOnPaste) {
        m_lastDetectedPasteAutoRunInput = pasted;
        runSelectedAction();
    }
}

QCoro::Task<AppViewModel::CanvasPaste> AppViewModel::pasteIntoCanvas()
{
    QPointer<AppViewModel> self(this);
    const std::optional<ClipboardContents> contents = co_await readClipboard(ClipboardRead::text);
    if (!self)
        co_return CanvasPaste {};
    if (!contents) {
        setStatusNote(QStringLiteral("Clipboard is empty."));
        co_return CanvasPaste {};
    }
    if (contents->tooLarge) {
        setStatusNote(PlatformClipboard::tooLargeNote());
        co_return CanvasPaste {};
    }
    if (contents->text && !contents->text->isEmpty())
        co_return CanvasPaste { contents->text, {} };

    // No text: what else it holds comes in beside the typed text, never over it.
    const std::optional<ClipboardContents> everything = co_await readClipboard(ClipboardRead::everything);
    if (!self)
        co_return CanvasPaste {};
    if (!everything) {
        setStatusNote(QStringLiteral("Clipboard is empty."));
        co_return CanvasPaste {};
    }
    if (everything->tooLarge) {
        setStatusNote(PlatformClipboard::tooLargeNote());
        co_return CanvasPaste {};
    }
    PlatformClipboard::Payload payload = PlatformClipboard::payloadOf(*everything);
    payload.text.clear();
    if (!payload.hasContent()) {
        setStatusNote(QStringLiteral("Clipboard has no supported content."));
        co_return CanvasPaste {};
    }
    const AttachmentLoadResult loaded = co_await makeAttachments(payload);
    if (!self)
        co_return CanvasPaste {};
    if (!loaded.notices.isEmpty())
        setInputAttachmentNotice(noticeText(loaded.notices));
    if (loaded.attachments.isEmpty()) {
        setStatusNote(QStringLiteral("Clipboard has no supported content."));
        co_return CanvasPaste {};
    }
    setQuickAttachments(m_quickAttachments + loaded.attachments);
    if (m_homePhase == HomePhase::output)
        returnToInputIfShowingOutput();
    if (m_homeAutomationOptions.autoRunOnPaste) {
        // On what the canvas now holds: the typed text and every attachment.
        m_lastDetectedPasteAutoRunInput = m_quickInput.trimmed();
        runSelectedAction();
    }
    co_return CanvasPaste { std::nullopt, loaded.attachments };
}

QCoro::Task<std::optional<QString>> AppViewModel::clipboardTextForCanvas()
{
    const CanvasPaste paste = co_await pasteIntoCanvas();
    co_return paste.text;
}

void AppViewModel::restoreAttachments(const QList<InputAttachment> &attachments)
{
    QList<InputAttachment> next = m_quickAttachments;
    for (const InputAttachment &attachment : attachments) {
        const bool shown = std::any_of(next.cbegin(), next.cend(),
            [&attachment](const InputAttachment &held) { return held.id == attachment.id; });
        if (!shown)
            next.append(attachment);
    }
    setQuickAttachments(next);
}

void AppViewModel::quickInputDidChange(const QString &previous, const QString &current)
{
    // Qt reports a change from inside the write, before the writer has finished
    // (the paste button sets its marker after filling the canvas); the detection
    // must see the state after the change, so it runs on the next loop turn.
    QTimer::singleShot(0, this, [this, previous, current] { detectPasteAutoRun(previous, current); });
}

QCoro::Task<void> AppViewModel::detectPasteAutoRun(QString previous, QString current)
{
    if (!m_homeAutomationOptions.autoRunOnPaste)
        co_return;
    const QString now = current.trimmed();
    if (now.isEmpty() || now == previous.trimmed())
        co_return;
    // Only the text is compared, and only when its owner answers: every edit
    // of the canvas comes here.
    QPointer<AppViewModel> self(this);
    const std::optional<ClipboardContents> contents = co_await readClipboard(ClipboardRead::text);
    if (!self || !contents)
        co_return;
    const QString clipboardText = contents->text.value_or(QString()).trimmed();
    if (clipboardText.isEmpty())
        co_return;

    bool pasted = now == clipboardText;
    if (!pasted) {
        const qsizetype growth = graphemeCount(current) - graphemeCount(previous);
        pasted = growth >= growthNeededForPaste(graphemeCount(clipboardText))
            && now.contains(clipboardText, Qt::CaseSensitive);
    }
    // One paste reported twice (or after the paste button ran it) runs once.
    if (!pasted || now == m_lastDetectedPasteAutoRunInput)
        co_return;
    m_lastDetectedPasteAutoRunInput = now;
    runSelectedAction();
}

void AppViewModel::removeAttachment(const InputAttachment &attachment)
{
    QList<InputAttachment> remaining = m_quickAttachments;
    remaining.removeIf([&attachment](const InputAttachment &shown) { return shown.id == attachment.id; });
    setQuickAttachments(remaining);
    if (m_quickAttachments.isEmpty())
        setInputAttachmentNotice(std::nullopt);
}

void AppViewModel::importDroppedFiles(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    // `this` as the context: a drop whose view model is gone before it starts does nothing.
    QTimer::singleShot(0, this, [this, urls] { handleDroppedFiles(urls); });
}

QCoro::Task<void> AppViewModel::handleDroppedFiles(QList<QUrl> urls)
{
    // Every URL goes to the loader: it reads local regular files only and gives
    // anything else its notice, so a dropped web address is never fetched.
    QPointer<AppViewModel> self(this);
    const AttachmentLoadResult loaded = co_await loadAttachments(std::move(urls));
    if (!self)
        co_return;

    setQuickInput(QString());
    setQuickAttachments(loaded.attachments);
    m_lastDetectedPasteAutoRunInput.clear();
    setInputAttachmentNotice(noticeText(loaded.notices));

    if (loaded.attachments.isEmpty()) {
        if (m_homePhase == HomePhase::output)
            returnToInputIfShowingOutput();
        setStatusNote(QStringLiteral("Dropped files have no supported content."));
        co_return;
    }
    // A drop always runs, whatever the automation options say.
    if (const std::optional<AIAction> action = selectedAction()) {
        run(*action, InputStrategy::explicitInput(PreparedRunInput { QString(), loaded.attachments }));
        co_return;
    }
    if (m_homePhase == HomePhase::output)
        returnToInputIfShowingOutput();
    setStatusNote(QStringLiteral("Create or select an action first."));
}

void AppViewModel::submitInputModal()
{
    if (!m_pendingActionForInput) {
        setInputModalPresented(false);
        return;
    }
    const QString text = m_inputModalText.trimmed();
    if (text.isEmpty())
        return;
    const AIAction action = *std::exchange(m_pendingActionForInput, std::nullopt);
    setQuickInput(text);
    setInputModalPresented(false);
    run(action, InputStrategy::explicitInput(PreparedRunInput { text, {} }));
}

} // namespace qv
