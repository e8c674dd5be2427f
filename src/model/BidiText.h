#pragma once

#include <QString>

// Runtime text (action names, file names, model output) shown beside other
// text: a right-to-left override inside it must not reorder what stands
// around it ("Report \u202Efdp.exe" must not read as "Report exe.pdf" in a
// sentence), and a line of model output must not reverse the next one.
// Header-only so every layer can use it.
namespace qv::bidi {

inline constexpr char16_t kFirstStrongIsolate = 0x2068;
inline constexpr char16_t kPopDirectionalIsolate = 0x2069;

// Embeddings, overrides, isolates and the invisible direction marks.
inline bool isControl(QChar c)
{
    const char16_t code = c.unicode();
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0x200E || code == 0x200F
        || code == 0x061C;
}

// The text without any bidi control: for file names and other places where
// the characters are kept but never laid out beside a label.
inline QString withoutControls(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        if (!isControl(c))
            plain.append(c);
    }
    return plain;
}

// One run of text as an isolate of its own (direction from its first strong
// letter). Embeddings and overrides inside it are dropped: an override in a
// name or a reply line would otherwise still reverse the rest of it
// ("Report \u202Efdp.exe" drawn as "Report exe.pdf"); the bidi algorithm
// orders right-to-left letters without them. Whatever isolate it opens is
// closed inside: a stray PDI that would end ours early is dropped, and
// isolates left open are closed before ours.
inline QString isolated(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString result;
    result.reserve(text.size() + 2);
    result.append(QChar(kFirstStrongIsolate));
    int openIsolates = 0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code >= 0x202A && code <= 0x202E)
            continue;
        if (code >= 0x2066 && code <= 0x2068) {
            ++openIsolates;
        } else if (code == kPopDirectionalIsolate) {
            if (openIsolates == 0)
                continue;
            --openIsolates;
        }
        result.append(c);
    }
    for (; openIsolates > 0; --openIsolates)
        result.append(QChar(kPopDirectionalIsolate));
    result.append(QChar(kPopDirectionalIsolate));
    return result;
}

// Every line isolated on its own: a display joins lines into one paragraph,
// where an override would run on into the lines after it.
inline QString isolatedLines(const QString &text)
{
    QString result;
    result.reserve(text.size() + 16);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const char16_t code = end ? u'\n' : text.at(i).unicode();
        if (code != u'\n' && code != 0x2028 && code != 0x2029 && code != u'\r')
            continue;
        result.append(isolated(text.mid(start, i - start)));
        if (!end)
            result.append(text.at(i));
        start = i + 1;
    }
    return result;
}

} // namespace qv::bidi
