#pragma once

// The home screen's rules, free of widgets so they can be checked on their
// own: which typed or pasted text names files, and what the top bar's status
// says.

#include "model/RunRecords.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace qv::ui::home {

// The file-lines rule: the files a typed or pasted change names, or empty
// when the change stays text (too small a change, or a line that names no file).
QList<QUrl> fileURLsForChange(const QString &previous, const QString &current);
// Every non-blank line names an existing file (not a folder); else empty.
QList<QUrl> fileURLsFromPastedText(const QString &text);
std::optional<QUrl> fileURLFromLine(const QString &line);

// "Ready", "Running", "Result" or "Issue", then " • " and the label unless it is exactly "None".
QString statusTitle(const QString &providerLabel, const EngineState &state);
// The status dot's colour as hex digits.
QString statusColorHex(const EngineState &state);

} // namespace qv::ui::home
