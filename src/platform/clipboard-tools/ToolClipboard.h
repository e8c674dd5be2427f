#pragma once

#include "platform/clipboard/Clipboard.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace qv {

// The desktop's clipboard programs. A process that exits can't keep clipboard
// data itself: these stay behind (or hand over to the compositor) and serve it.
enum class ClipboardToolFamily {
    // wl-copy and wl-paste (Wayland).
    wlClipboard,
    // xclip (X11), for both directions.
    xclip,
    // xsel (X11), plain text only.
    xsel,
};

// One program run: always fixed arguments, the data travels on stdin or stdout.
struct ClipboardCommand
{
    // Full path of the program.
    QString program;
    // The arguments, none of them from user or model text.
    QStringList arguments;

    bool operator==(const ClipboardCommand &) const = default;
};

// The clipboard programs of the session, found on the PATH.
struct ClipboardTools
{
    // Which family was found.
    ClipboardToolFamily family = ClipboardToolFamily::wlClipboard;
    // Full path of the copy program; empty when only the paste one is there.
    QString copyProgram;
    // Full path of the paste program; empty when only the copy one is there.
    QString pasteProgram;

    // The run that puts `mimeType` data from stdin on the clipboard; absent
    // when the tool is missing or can't store that type.
    std::optional<ClipboardCommand> copyCommand(const QString &mimeType) const;
    // The run that prints the clipboard's text; absent when the tool is missing.
    std::optional<ClipboardCommand> pasteTextCommand() const;

    bool operator==(const ClipboardTools &) const = default;

    // wl-clipboard in a Wayland session (WAYLAND_DISPLAY), else xclip or xsel
    // in an X11 one (DISPLAY); nothing without a session or without the programs.
    static std::optional<ClipboardTools> find(const QProcessEnvironment &environment);
};

// The clipboard of a short-lived process, through the desktop's programs.
// Only text is read ("{Clipboard}" needs nothing else); text, images and data
// are written. A write succeeds when the program took the data and exited
// cleanly; with no program every write fails. clear() does nothing: each
// write replaces the whole contents anyway, and a separate run would only cost time.
class ToolClipboard final : public Clipboard
{
public:
    struct Timeouts
    {
        // How long a paste may take before it counts as empty.
        std::chrono::milliseconds paste { 1000 };
        // How long a copy may take before it counts as failed.
        std::chrono::milliseconds copy { 3000 };
    };

    // `environment` is the one the programs run in.
    ToolClipboard(std::optional<ClipboardTools> tools, QProcessEnvironment environment, Timeouts timeouts);
    // The programs of this process's session.
    static ToolClipboard forThisSession();

    std::optional<QString> text() const override;
    std::optional<QByteArray> data(const QString &mimeType) const override;
    std::optional<QImage> image() const override;
    QList<QUrl> urls() const override;

    void clear() override;
    bool writeText(const QString &text) override;
    bool writeImage(const QImage &image) override;
    bool writeData(const QString &mimeType, const QByteArray &bytes) override;

private:
    bool copy(const QString &mimeType, const QByteArray &bytes) const;

    std::optional<ClipboardTools> m_tools;
    QProcessEnvironment m_environment;
    Timeouts m_timeouts;
};

} // namespace qv
