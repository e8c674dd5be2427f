#pragma once

#include <QLocale>
#include <QString>

namespace qv {

class Clipboard;
class Clock;

// The prompt sent to an engine: the template's placeholders filled in and the
// input appended when the template doesn't already carry it. Reads the
// clipboard's text on every call.
QString renderPromptTemplate(const QString &promptTemplate, const QString &input, const Clipboard &clipboard,
    const Clock &clock, const QLocale &locale = QLocale::system());
// The same with the clipboard's text as read by the caller.
QString renderPromptTemplateWithClipboardText(const QString &promptTemplate, const QString &input,
    const QString &clipboardText, const Clock &clock, const QLocale &locale = QLocale::system());

} // namespace qv
