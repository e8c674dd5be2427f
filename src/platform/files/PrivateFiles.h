#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Files the app writes for the user (exported results, generated PDFs) live in a
// folder only this user can enter; /tmp is shared with every account.
namespace qv::files {

// $XDG_RUNTIME_DIR/quenvara when the runtime folder is usable, else the app's
// cache location. Created on first use with mode 0700; an existing folder that
// is a symlink or belongs to someone else is refused. Absent when no folder can
// be made safe.
std::optional<QString> privateFolder();

// Turns user text into the stem of a file name: "/", ":" and control
// characters become "-", bidi controls are dropped, and the stem is cut (at a character boundary) to at
// most maxBytes of UTF-8, so a long title leaves room for a suffix under the
// 255-byte limit of file names.
inline constexpr qsizetype kDefaultStemBytes = 200;
QString safeFileNameStem(const QString &text, qsizetype maxBytes = kDefaultStemBytes);

// Creates `fileName` inside the private folder, failing if it already exists
// (exclusive create, mode 0600), and writes all bytes. Gives the full path.
std::optional<QString> writeNewPrivateFile(const QString &fileName, const QByteArray &bytes);

// Writes `fileName` inside the private folder atomically (QSaveFile, mode 0600):
// readers see either nothing or the whole file. Gives the full path.
std::optional<QString> savePrivateFile(const QString &fileName, const QByteArray &bytes);

} // namespace qv::files
