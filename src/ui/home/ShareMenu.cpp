/*
 * Turns one ShareItem into a menu whose first entry depends on what the item holds, and carries
 * out the chosen entry. Copying, opening and mailing go through the clipboard and opener
 * references, which must outlive the menu; saving is done here, in a dialog that answers later.
 * Failures of opening, mailing and saving end in showShareError(), while a finished save emits
 * saved() if the menu still exists.
 */
#include "ui/home/ShareMenu.h"

#include "platform/clipboard/Clipboard.h"
#include "platform/url-opener/UrlOpener.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace qv::ui {

namespace {

// Paths and error strings are runtime text: plain, never rich.
void showShareError(QWidget *parent, const QString &title, const QString &text)
{
    // The box starts with an empty text so that the plain format is set before any runtime text
    // goes in. open() returns at once, so the box lives on the heap and deletes itself when
    // closed.
    auto *box = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("shareError"));
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

ShareMenu::ShareMenu(ShareItem item, Clipboard &clipboard, UrlOpener &opener, QWidget *parent)
    : QMenu(parent)
    , m_item(std::move(item))
    , m_clipboard(clipboard)
    , m_opener(opener)
{
    setObjectName(QStringLiteral("shareMenu"));
    const auto add = [this](const QString &text, const char *name, void (ShareMenu::*slot)()) {
        QAction *action = addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
    };
    if (m_item.text())
        add(QStringLiteral("Copy"), "shareCopy", &ShareMenu::copyText);
    else
        add(QStringLiteral("Open"), "shareOpen", &ShareMenu::openFile);
    add(QStringLiteral("Save As…"), "shareSaveAs", &ShareMenu::saveAs);
    add(QStringLiteral("Send by Email…"), "shareEmail", &ShareMenu::sendByEmail);
}

QWidget *ShareMenu::dialogParent() const
{
    // Dialogs belong to the anchor's window rather than to the menu, so they can outlast it;
    // without an anchor they have no parent.
    QWidget *anchor = parentWidget();
    return anchor ? anchor->window() : nullptr;
}

void ShareMenu::copyText()
{
    if (const QString *text = m_item.text())
        m_clipboard.writeText(*text);
}

void ShareMenu::openFile()
{
    const QUrl *file = m_item.file();
    if (file && !m_opener.openFile(*file))
        showFailure(QStringLiteral("Could not open the file."), file->toLocalFile());
}

void ShareMenu::sendByEmail()
{
    // The variant holds one alternative, so one of these pointers is null and an empty value is
    // passed in its place.
    const QString *text = m_item.text();
    const QUrl *file = m_item.file();
    if (!m_opener.startMail(text ? *text : QString(), file ? *file : QUrl()))
        showFailure(QStringLiteral("Could not start the email app."),
            QStringLiteral("Sending by email needs xdg-email and a mail app."));
}

void ShareMenu::saveAs()
{
    const QString folder = saveFolder();
    const QString suggested
        = m_item.file() ? QFileInfo(m_item.file()->toLocalFile()).fileName() : QStringLiteral("Result.txt");
    auto *dialog = new QFileDialog(dialogParent(), QStringLiteral("Save As"), QDir(folder).filePath(suggested));
    dialog->setObjectName(QStringLiteral("shareSaveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The menu may be gone by the time the dialog answers; keep what it saves.
    const ShareItem item = m_item;
    const QPointer<ShareMenu> menu(this);
    // The dialog is the connection's context and the lambda owns a copy of the item, so saving
    // does not depend on the menu.
    connect(dialog, &QFileDialog::fileSelected, dialog, [item, dialog, menu](const QString &path) {
        QByteArray bytes;
        QString failure;
        if (const QString *text = item.text()) {
            bytes = text->toUtf8();
        } else if (const QUrl *file = item.file()) {
            QFile source(file->toLocalFile());
            if (source.open(QIODevice::ReadOnly))
                bytes = source.readAll();
            else
                failure = source.errorString();
        }
        if (failure.isEmpty()) {
            // QSaveFile writes to a temporary file and replaces the target in commit(), so a
            // failed save leaves an existing file as it was.
            QSaveFile target(path);
            if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit())
                failure = target.errorString();
        }
        if (!failure.isEmpty()) {
            // Parented to the dialog's parent, because the dialog is closing and would take the
            // message with it.
            showShareError(dialog->parentWidget(), QStringLiteral("Save As"),
                QStringLiteral("Could not save the file.\n") + failure);
        } else if (menu) {
            Q_EMIT menu->saved(QFileInfo(path).fileName());
        }
    });
    dialog->open();
}

QString ShareMenu::saveFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The platform may report no Documents folder, or name one that does not exist; both cases
    // fall back to home.
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

void ShareMenu::showFailure(const QString &message, const QString &details)
{
    showShareError(
        dialogParent(), QStringLiteral("Share"), details.isEmpty() ? message : message + QLatin1Char('\n') + details);
}

} // namespace qv::ui
