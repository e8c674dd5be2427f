#include "ui/home/HomeInputCard.h"

#include "platform/clipboard/Clipboard.h"
#include "platform/memory/PageRelease.h"
#include "run/AppViewModel.h"
#include "ui/common/FocusRing.h"
#include "ui/common/HexColor.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Theme.h"
#include "ui/common/Widgets.h"
#include "ui/home/CanvasLook.h"
#include "ui/home/HomeRules.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Compares position by position, so the same attachments in another order count as a change. Only
// the id and what a chip shows are compared, not the MIME type or the bytes. The size check comes
// first because the loop indexes b with a's range.
bool sameChips(const QList<InputAttachment> &a, const QList<InputAttachment> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].filename != b[i].filename || a[i].kind != b[i].kind)
            return false;
    }
    return true;
}

constexpr int kAttachmentSymbol = 14;
// The 14 px icon plus the 1 px padding on each side that the button's style sheet sets.
constexpr int kAttachmentRemove = 14 + 2;

// One attachment: its symbol, its file name and a remove button (objectName "attachmentRemove").
class AttachmentChip final : public QWidget
{
public:
    AttachmentChip(const InputAttachment &attachment, QWidget *parent)
        : QWidget(parent)
        , m_symbolName(
              attachment.kind == InputAttachmentKind::pdf ? QStringLiteral("doc.richtext") : QStringLiteral("photo"))
        , m_name(attachment.filename)
    {
        setObjectName(QStringLiteral("attachmentChip"));
        setProperty("attachmentID", attachment.id);
        setProperty("symbol", m_symbolName);
        setAccessibleName(attachment.filename);
        setPlainToolTip(this, attachment.filename);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_remove = new QPushButton(this);
        clickOnReturn(m_remove);
        m_remove->setFlat(true);
        m_remove->setObjectName(QStringLiteral("attachmentRemove"));
        m_remove->setAccessibleName(QStringLiteral("Remove ") + attachment.filename);
        m_remove->setToolTip(QStringLiteral("Remove"));
        m_remove->setCursor(Qt::PointingHandCursor);
        m_remove->setIconSize(QSize(kAttachmentSymbol, kAttachmentSymbol));
        m_remove->setFixedSize(kAttachmentRemove, kAttachmentRemove);
        applyTheme();
        connect(&Theme::instance(), &Theme::changed, this, [this] { applyTheme(); });
    }
    QPushButton *removeButton() const { return m_remove; }

    QSize sizeHint() const override
    {
        const ChipLook chip = look();
        // With trailing at 18 the last argument comes to 10 + 14 + 6 + 220 + 18 + 6 = 274 px, of
        // which 220 is for the file name.
        return chipSizeHint(
            chip, QFontMetrics(chip.font).height() + 10, 10 + kAttachmentSymbol + 6 + 220 + chip.trailing + 6);
    }
    // With the minimum equal to the hint, a layout can't squeeze a chip to fit more of them in.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override { paintChip(this, look()); }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The button is in no layout, so it has to be placed again at each resize. In a chip 200
        // px wide and 30 px high it lands at x = 200 - 6 - 16 = 178 and y = (30 - 16) / 2 = 7.
        m_remove->move(width() - 6 - kAttachmentRemove, (height() - kAttachmentRemove) / 2);
    }

private:
    // Made afresh from the current theme at each call, so the size hint and the painting agree.
    // Trailing comes to 16 + 6 - 10 + 6 = 18; with the 10 px padding that is 28 px: the button's
    // 16, 6 to the edge and 6 between the name and the button.
    ChipLook look() const
    {
        const ThemeColors &c = Theme::instance().colors();
        ChipLook look;
        look.fill = c.attachmentTile;
        look.foreground = c.text;
        look.symbol = m_symbolName;
        look.symbolSize = kAttachmentSymbol;
        look.text = m_name;
        look.font = Theme::font(Theme::type().caption, QFont::DemiBold);
        look.elide = Qt::ElideMiddle;
        look.padding = 10;
        // The remove button sits at the end, 6 px from the edge.
        look.trailing = kAttachmentRemove + 6 - look.padding + 6;
        return look;
    }

    void applyTheme()
    {
        const ThemeColors &c = Theme::instance().colors();
        m_remove->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), c.secondaryText, kAttachmentSymbol));
        // Its own keyboard ring, round, in a colour that stands out on the chip.
        m_remove->setStyleSheet(QStringLiteral(
            "QPushButton { border: none; background: transparent; padding: 1px; outline: none; }"
            "QPushButton[focusVisible=\"true\"] { border: 2px solid %1; border-radius: %2px; padding: 0px; }")
                                    .arg(rgba(focusRingColor(c.attachmentTile)))
                                    .arg(kAttachmentRemove / 2));
        update();
    }

    QString m_symbolName;
    QString m_name;
    QPushButton *m_remove = nullptr;
};

// A paste of attachments on the editor's undo stack: undo takes them off the canvas, redo
// puts them back. The document owns it and may outlive the view model in a test.
class AttachmentPasteUndo final : public QAbstractUndoItem
{
public:
    AttachmentPasteUndo(AppViewModel &viewModel, QList<InputAttachment> added)
        : m_viewModel(&viewModel)
        , m_added(std::move(added))
    {
    }
    void undo() override
    {
        if (!m_viewModel)
            return;
        for (const InputAttachment &attachment : std::as_const(m_added))
            m_viewModel->removeAttachment(attachment);
    }
    void redo() override
    {
        if (m_viewModel)
            m_viewModel->restoreAttachments(m_added);
    }

private:
    QPointer<AppViewModel> m_viewModel;
    QList<InputAttachment> m_added;
};

} // namespace

// The header's capsule buttons: a symbol and a title on a tinted capsule.
class CapsuleButton final : public QPushButton
{
public:
    CapsuleButton(const QString &symbol, QWidget *parent)
        : QPushButton(parent)
        , m_symbol(symbol)
    {
        clickOnReturn(this);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Own font: the window style sheet sizes every push button's text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }
    void setTitle(const QString &title)
    {
        // sync sets the paste title at each change it hears of, so an unchanged title must not set
        // off a new layout.
        if (title == m_title)
            return;
        m_title = title;
        // Painting uses m_title. QPushButton's own text gets an escaped copy, since Qt would take
        // an ampersand there for a shortcut marker.
        setText(escapeMnemonic(title));
        setAccessibleName(title);
        updateGeometry();
        update();
    }
    QString title() const { return m_title; }
    // The capsule's fill for a scheme (dark, light).
    void setFill(const QColor &dark, const QColor &light)
    {
        m_fillDark = dark;
        m_fillLight = light;
        update();
    }
    QSize sizeHint() const override
    {
        const ChipLook chip = look();
        return chipSizeHint(chip, QFontMetrics(chip.font).height() + 12, QWIDGETSIZE_MAX);
    }

protected:
    void paintEvent(QPaintEvent *) override { paintChip(this, look()); }

private:
    ChipLook look() const
    {
        const Theme &theme = Theme::instance();
        ChipLook look;
        // Both fills are kept and one is picked while painting, so a switch between dark and light
        // needs only a repaint.
        look.fill = theme.pick(m_fillDark, m_fillLight);
        look.foreground = theme.colors().text;
        look.symbol = m_symbol;
        look.symbolSize = 13;
        look.gap = 5;
        look.text = m_title;
        look.font = Theme::font(Theme::type().caption, QFont::DemiBold);
        look.padding = 10;
        return look;
    }

    QString m_symbol;
    QString m_title;
    QColor m_fillDark;
    QColor m_fillLight;
};

// HomeInputCard

HomeInputCard::HomeInputCard(AppViewModel &viewModel, QWidget *parent)
    : Card(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("inputCard"));
    setRadius(20);
    QVBoxLayout *content = contentLayout();
    setLayoutMetrics(content, 16, 12);

    auto *header = new QHBoxLayout;
    setLayoutMetrics(header, 0, 8);
    header->addWidget(plainLabel(QStringLiteral("Input"), this, Theme::font(15, QFont::DemiBold)));
    header->addStretch(1);
    m_clear = new CapsuleButton(QStringLiteral("xmark"), this);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setTitle(QStringLiteral("Clear"));
    m_clear->setToolTip(QStringLiteral("Clear the input and its attachments"));
    m_paste = new CapsuleButton(QStringLiteral("doc.on.doc"), this);
    m_paste->setObjectName(QStringLiteral("pasteButton"));
    const QColor accent = Theme::instance().colors().accent;
    m_paste->setFill(withAlpha(accent, 0.2), withAlpha(accent, 0.12));
    header->addWidget(m_clear);
    header->addWidget(m_paste);
    content->addLayout(header);

    auto *hint = plainLabel(
        QStringLiteral("Type, paste, or drop a file \u2014 then hit Run"), this, Theme::font(12), "tertiary");
    hint->setObjectName(QStringLiteral("inputHint"));
    content->addWidget(hint);

    m_editor = new QuickInputEditor(this);
    m_editor->setObjectName(QStringLiteral("quickInputEditor"));
    m_editor->setClipboard(&m_viewModel.clipboard());
    m_editor->setAccessibleName(QStringLiteral("Input"));
    m_editor->setMinimumHeight(210 + 20);
    m_editor->setFont(Theme::font(Theme::type().body));
    content->addWidget(m_editor);

    m_attachments = new QWidget(this);
    m_attachments->setObjectName(QStringLiteral("attachmentsRow"));
    auto *attachmentsLayout = new QVBoxLayout(m_attachments);
    setLayoutMetrics(attachmentsLayout, 0, 8);
    attachmentsLayout->addWidget(plainLabel(QStringLiteral("Attachments"), m_attachments,
        Theme::font(Theme::type().caption, QFont::DemiBold), "secondary"));
    m_chipRow = new HScrollRow(m_attachments);
    setLayoutMetrics(m_chipRow->rowLayout(), 0, 8);
    attachmentsLayout->addWidget(m_chipRow);
    content->addWidget(m_attachments);

    m_notice = plainLabel(QString(), this, Theme::font(Theme::type().caption));
    m_notice->setObjectName(QStringLiteral("attachmentNotice"));
    m_notice->setWordWrap(true);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content->addWidget(m_notice);

    connectControls();
    connect(&m_viewModel, &AppViewModel::quickInputChanged, this, &HomeInputCard::quickInputChanged);
    connect(&m_viewModel, &AppViewModel::quickAttachmentsChanged, this, &HomeInputCard::syncAttachments);
    connect(&m_viewModel, &AppViewModel::inputAttachmentNoticeChanged, this, &HomeInputCard::sync);
    connect(&m_viewModel, &AppViewModel::homeAutomationOptionsChanged, this, &HomeInputCard::sync);
    connect(&Theme::instance(), &Theme::changed, this, &HomeInputCard::applyTheme);

    m_lastInput = m_viewModel.quickInput();
    applyTheme();
    sync();
    syncAttachments();
}

void HomeInputCard::connectControls()
{
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_viewModel.clearInput(); });
    connect(m_paste, &QAbstractButton::clicked, this, [this] {
        // The view model's paste job runs on by itself; the card doesn't wait for it.
        m_viewModel.pasteFromClipboard();
    });
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->text();
        // textChanged can also fire when only the formatting changed, so equal text is not written
        // back. Text set by sync doesn't get here, as the editor's signals are blocked then.
        if (text != m_viewModel.quickInput())
            m_viewModel.setQuickInput(text);
    });
    connect(m_editor, &QuickInputEditor::runRequested, this, &HomeInputCard::runRequested);
    connect(m_editor, &QuickInputEditor::pasteRequested, this, &HomeInputCard::pasteAtCaret);
    connect(m_editor, &QuickInputEditor::dropHoverChanged, this, &HomeInputCard::setDropTargeted);
    connect(m_editor, &QuickInputEditor::filesDropped, this,
        [this](const QList<QUrl> &urls) { m_viewModel.importDroppedFiles(urls); });
}

QCoro::Task<void> HomeInputCard::pasteAtCaret()
{
    // Text goes in where the caret is; an image, a PDF or files join the chips beside the
    // text, and Ctrl+Z takes them away again as one step of the editor's undo.
    QPointer<HomeInputCard> self(this);
    const AppViewModel::CanvasPaste paste = co_await m_viewModel.pasteIntoCanvas();
    if (!self)
        co_return;
    if (paste.text)
        m_editor->pasteText(*paste.text);
    else if (!paste.added.isEmpty())
        m_editor->document()->appendUndoItem(new AttachmentPasteUndo(m_viewModel, paste.added));
}

void HomeInputCard::sync()
{
    const QString &text = m_viewModel.quickInput();
    // While the user types, both texts are already equal and the editor is left alone, which keeps
    // the caret and the undo history. Only a change from elsewhere, such as Clear, replaces the
    // text and moves the caret to the end.
    if (m_editor->text() != text) {
        // Otherwise setText would raise textChanged and run the handler in connectControls while
        // the view model is still announcing its own change.
        const QSignalBlocker blocker(m_editor);
        m_editor->setText(text);
        m_editor->moveCaretToEnd();
    }
    m_paste->setTitle(
        m_viewModel.homeAutomationOptions().autoRunOnPaste ? QStringLiteral("Paste + Run") : QStringLiteral("Paste"));
    const std::optional<QString> &notice = m_viewModel.inputAttachmentNotice();
    // A notice of nothing but spaces counts as none, and the label is hidden so that it takes no
    // room in the card.
    const bool showNotice = notice && !notice->trimmed().isEmpty();
    // Shown as the view model wrote it, leading spaces and all.
    setLabelText(m_notice, showNotice ? *notice : QString());
    m_notice->setVisible(showNotice);
}

void HomeInputCard::syncAttachments()
{
    const QList<InputAttachment> &attachments = m_viewModel.quickAttachments();
    if (!sameChips(attachments, m_shownAttachments) || !m_chipRow->widget()->findChild<AttachmentChip *>()) {
        // The files that went had their bytes freed with the view model's list: the heap gives them back.
        if (!m_shownAttachments.isEmpty())
            QTimer::singleShot(0, this, [] { returnFreeMemory(); });
        replaceChips(attachments);
    }
    // Shown once its chips are in: showing the row lays out the card and the page around it at
    // once, and a row still without chips would give the card a frame too short for them.
    m_attachments->setVisible(!attachments.isEmpty());
}

void HomeInputCard::replaceChips(const QList<InputAttachment> &attachments)
{
    m_shownAttachments.clear();
    for (const InputAttachment &attachment : attachments) {
        // What a chip shows, without the file's bytes: a chip holding tens of MB would
        // free them on the window's thread when it goes.
        InputAttachment shown;
        shown.id = attachment.id;
        shown.kind = attachment.kind;
        shown.filename = attachment.filename;
        shown.mimeType = attachment.mimeType;
        m_shownAttachments.append(shown);
    }
    // Hundreds of files (a folder's worth pasted) get their chips a batch a turn; the
    // first batch sets the row's height, so the card still paints once at its full height.
    ++m_chipGeneration;
    const QList<QWidget *> chips = makeChips(0);
    m_chipRow->replaceChips(chips);
    orderChips(chips, true);
    if (m_shownAttachments.size() > kChipBatch)
        addChipsFrom(kChipBatch);
}

QList<QWidget *> HomeInputCard::makeChips(qsizetype from)
{
    QList<QWidget *> chips;
    const qsizetype to = qMin(from + kChipBatch, m_shownAttachments.size());
    for (qsizetype i = from; i < to; ++i) {
        const InputAttachment &shown = m_shownAttachments.at(i);
        auto *chip = new AttachmentChip(shown, m_chipRow->widget());
        connect(chip->removeButton(), &QPushButton::clicked, this, [this, shown] {
            // The chip goes away with the focus on its button: hand it to the editor first.
            m_editor->setFocus(Qt::OtherFocusReason);
            m_viewModel.removeAttachment(shown);
        });
        chips.append(chip);
    }
    return chips;
}

void HomeInputCard::orderChips(const QList<QWidget *> &chips, bool first)
{
    // Tab visits the chips where they sit: after the editor (or the batch before), before what
    // follows it. Set once the row holds them: taking a widget in puts it last in the chain.
    QWidget *previous = !first && m_lastChipStop ? m_lastChipStop.data() : m_editor;
    for (QWidget *chip : chips) {
        QWidget *remove = static_cast<AttachmentChip *>(chip)->removeButton();
        QWidget::setTabOrder(previous, remove);
        previous = remove;
    }
    m_lastChipStop = previous;
}

void HomeInputCard::addChipsFrom(qsizetype from)
{
    QTimer::singleShot(0, this, [this, from, generation = m_chipGeneration] {
        // A newer list of attachments has chips of its own.
        if (generation != m_chipGeneration)
            return;
        const QList<QWidget *> chips = makeChips(from);
        m_chipRow->appendChips(chips);
        orderChips(chips, false);
        if (from + kChipBatch < m_shownAttachments.size())
            addChipsFrom(from + kChipBatch);
    });
}

void HomeInputCard::quickInputChanged()
{
    // Copied before m_lastInput is overwritten, and m_lastInput is updated before anything else is
    // called, so that a change raised from within this one still sees the right pair of texts.
    const QString previous = m_lastInput;
    const QString current = m_viewModel.quickInput();
    m_lastInput = current;
    sync();
    // When the change brought in file URLs, they become attachments instead of text, and
    // quickInputDidChange is not called for this change.
    const QList<QUrl> files = home::fileURLsForChange(previous, current);
    if (files.isEmpty()) {
        m_viewModel.quickInputDidChange(previous, current);
        return;
    }
    // Inside the view model's change signal: the writes go to the next turn.
    QMetaObject::invokeMethod(
        this,
        [this, files] {
            // The list was captured by value, as the local one is gone by now. If the card is
            // deleted before this turn comes, Qt drops the call.
            m_viewModel.setQuickInput(QString());
            m_viewModel.importDroppedFiles(files);
        },
        Qt::QueuedConnection);
}

void HomeInputCard::setDropTargeted(bool targeted)
{
    // Drag events can repeat the same state, and applyTheme sets the editor's whole style sheet
    // again, so only a real change goes on.
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    setProperty("dropTargeted", targeted);
    applyTheme();
}

// Serves both theme changes and the start and end of a drag, so it sets stroke and glow in both
// branches; a value left out of one would linger from the other state.
void HomeInputCard::applyTheme()
{
    const Theme &theme = Theme::instance();
    const ThemeColors &c = theme.colors();
    const QColor accent = c.accent;
    setFill(canvasCardFill());
    if (m_dropTargeted) {
        setStroke(accent, 1.8);
        setGlow(withAlpha(accent, theme.isDark() ? 0.35 : 0.2));
    } else {
        setStroke(c.faintStroke, 0.5);
        setGlow(QColor());
    }
    m_clear->setFill(withAlpha(c.secondaryText, 0.12), withAlpha(c.secondaryText, 0.12));
    const QColor editorFill = c.editorFill;
    const QColor editorStroke = c.faintStroke;
    // The accent, %4, colours both the selection and the focus border. That border stays 1 px
    // wide, so the text doesn't shift when the editor gains focus.
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                           " border-radius: 12px; padding: 10px; selection-background-color: %4; }"
                                           "QPlainTextEdit:focus { border: 1px solid %4; }")
                                .arg(rgba(editorFill), rgba(c.text), rgba(editorStroke), rgba(c.accent)));
    QPalette notice = m_notice->palette();
    notice.setColor(QPalette::WindowText, c.systemOrange);
    m_notice->setPalette(notice);
    update();
}

void HomeInputCard::mousePressEvent(QMouseEvent *event)
{
    // Presses on the header, the hint or the padding reach the card because no child takes them,
    // so a click on those parts starts typing too.
    m_editor->setFocus(Qt::MouseFocusReason);
    Card::mousePressEvent(event);
}

} // namespace qv::ui
