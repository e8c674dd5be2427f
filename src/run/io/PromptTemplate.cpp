#include "run/io/PromptTemplate.h"

#include "platform/clipboard/Clipboard.h"
#include "platform/clock/Clock.h"
#include "run/io/PlatformClipboard.h"

namespace qv {

namespace {

QString currentDateText(const Clock &clock, const QLocale &locale)
{
    const QDateTime local = clock.now().toTimeZone(clock.timeZone());
    return locale.toString(local.date(), QLocale::LongFormat) + QLatin1Char(' ')
        + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace

QString renderPromptTemplate(const QString &promptTemplate, const QString &input, const Clipboard &clipboard,
    const Clock &clock, const QLocale &locale)
{
    // Read at render time, whether or not the template asks for it; only the
    // text, since every format asked for is one more wait on its owner.
    return renderPromptTemplateWithClipboardText(
        promptTemplate, input, clipboard.text().value_or(QString()), clock, locale);
}

QString renderPromptTemplateWithClipboardText(const QString &promptTemplate, const QString &input,
    const QString &clipboardText, const Clock &clock, const QLocale &locale)
{
    const QString date = currentDateText(clock, locale);

    // QString::replace makes one forward pass and never rescans what it inserted,
    // so "{User_Input}" inside the input stays literal.
    QString prompt = promptTemplate;
    prompt.replace(QStringLiteral("{User_Input}"), input);
    prompt.replace(QStringLiteral("{Current_Date}"), date);
    prompt.replace(QStringLiteral("{Clipboard}"), clipboardText);

    if (input.isEmpty() || !prompt.contains(input))
        prompt += QStringLiteral("\n\nInput:\n") + input;
    return prompt;
}

} // namespace qv
