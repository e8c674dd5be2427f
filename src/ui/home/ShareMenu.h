#pragma once

#include <QMenu>
#include <QString>
#include <QUrl>
#include <variant>

namespace qv {
class Clipboard;
class UrlOpener;
}

namespace qv::ui {

// The one thing a result hands over for sharing: its text or a file.
struct ShareItem
{
    std::variant<QString, QUrl> value;

    const QString *text() const { return std::get_if<QString>(&value); }
    const QUrl *file() const { return std::get_if<QUrl>(&value); }
    bool operator==(const ShareItem &) const = default;
};

// What the desktop offers instead of a share sheet: a text gets "Copy",
// "Save As…" and "Send by Email…"; a file gets "Open", "Save As…" and
// "Send by Email…". Dialogs open with open(); files and mail go to the desktop
// through the opener.
class ShareMenu final : public QMenu
{
    Q_OBJECT
public:
    ShareMenu(ShareItem item, Clipboard &clipboard, UrlOpener &opener, QWidget *parent);

    const ShareItem &item() const { return m_item; }
    // The folder the save dialog starts in: Documents when it exists, else home.
    static QString saveFolder();

Q_SIGNALS:
    // After "Save As…" wrote the item, with the saved file's name.
    void saved(const QString &fileName);

private:
    void copyText();
    void openFile();
    void saveAs();
    void sendByEmail();
    void showFailure(const QString &message, const QString &details = {});
    QWidget *dialogParent() const;

    ShareItem m_item;
    Clipboard &m_clipboard;
    UrlOpener &m_opener;
};

} // namespace qv::ui
