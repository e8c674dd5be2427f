/*
 * Decides whether text names files and how an engine state reads on screen, with free functions
 * that keep no state. A text change passes a size gate, is split into lines, and each non-blank
 * line is then checked against the file system. One failing line empties the whole result, so
 * callers get files for all the lines or none. The two status functions test the same variant, one
 * for a word and one for a colour, so a new state needs a branch in both.
 */
#include "ui/home/HomeRules.h"

#include "model/Graphemes.h"
#include "run/io/PlatformClipboard.h"

#include <QDir>
#include <QFileInfo>

namespace qv::ui::home {

namespace {

bool isLineBreak(QChar ch)
{
    switch (ch.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return (CR LF gives an empty piece, dropped)
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

// "~/a.txt" becomes the home path plus "/a.txt", since mid(1) keeps the slash. A form such as
// "~other/a.txt" is returned unchanged.
QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

QList<QUrl> fileURLsForChange(const QString &previous, const QString &current)
{
    const QString trimmedNew = current.trimmed();
    const QString trimmedOld = previous.trimmed();
    // Both sides are compared trimmed, so adding a space or newline at either end counts as no
    // change.
    if (trimmedNew.isEmpty() || trimmedNew == trimmedOld)
        return {};
    // A blank editor takes any change; otherwise only a change of 9 characters or more is looked at.
    if (!trimmedOld.isEmpty() && graphemeCount(current) - graphemeCount(previous) < 9)
        return {};
    // The whole text is tested, not just the added part: prose already in the editor keeps a
    // pasted path as text.
    return fileURLsFromPastedText(current);
}

QList<QUrl> fileURLsFromPastedText(const QString &text)
{
    QList<QUrl> urls;
    qsizetype start = 0;
    const qsizetype length = text.size();
    // The "<=" lets the piece after the last break be read too. For "a\r\nb" the pieces are "a",
    // "" and "b", and then start is 5, past the length of 4.
    while (start <= length) {
        qsizetype end = start;
        while (end < length && !isLineBreak(text.at(end)))
            ++end;
        const QString line = text.mid(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty())
            continue;
        // The first line that names no file keeps the whole text as text, unread further.
        const std::optional<QUrl> url = fileURLFromLine(line);
        if (!url)
            return {};
        urls.append(*url);
    }
    return PlatformClipboard::uniqueFileURLs(urls);
}

std::optional<QUrl> fileURLFromLine(const QString &line)
{
    QString text = line.trimmed();
    // The size test stops a lone quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    QString path;
    if (text.startsWith(QLatin1String("file://"))) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            path = url.toLocalFile();
    }
    if (path.isEmpty()) {
        if (text.isEmpty())
            return std::nullopt;
        path = expandTilde(text);
    }
    // Relative paths resolve against the process's current directory, so the same line can name
    // different files in different runs.
    path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QFileInfo info(path);
    // Regular files only: folders, devices and pipes keep the text as text.
    if (!info.isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

QString statusTitle(const QString &providerLabel, const EngineState &state)
{
    QString word;
    if (std::holds_alternative<EngineState::Processing>(state.value))
        word = QStringLiteral("Running");
    else if (std::holds_alternative<EngineState::Result>(state.value))
        word = QStringLiteral("Result");
    else if (std::holds_alternative<EngineState::Error>(state.value))
        word = QStringLiteral("Issue");
    else
        word = QStringLiteral("Ready");
    if (providerLabel == QLatin1String("None"))
        return word;
    return word + QStringLiteral(" \u2022 ") + providerLabel;
}

QString statusColorHex(const EngineState &state)
{
    if (std::holds_alternative<EngineState::Processing>(state.value))
        return QStringLiteral("F59E0B");
    if (std::holds_alternative<EngineState::Result>(state.value))
        return QStringLiteral("10B981");
    if (std::holds_alternative<EngineState::Error>(state.value))
        return QStringLiteral("EF4444");
    return QStringLiteral("6366F1");
}

} // namespace qv::ui::home
