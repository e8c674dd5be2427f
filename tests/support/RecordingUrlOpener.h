#pragma once

#include "platform/url-opener/UrlOpener.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

namespace qv::test {

// Records what would have gone to the desktop; nothing is started.
class RecordingUrlOpener final : public UrlOpener
{
public:
    QSet<QString> handledSchemes { QStringLiteral("mailto"), QStringLiteral("sms") };
    // What every launch answers.
    bool launchSucceeds = true;
    // The URLs, files and pages handed over, in order.
    QList<QUrl> opened;
    // Each mail draft: its body and its attachment.
    QList<QPair<QString, QUrl>> emails;

    bool hasHandler(const QString &scheme) override { return handledSchemes.contains(scheme); }
    bool open(const QUrl &url) override { return record(url); }
    bool openFile(const QUrl &file) override { return record(file); }
    bool openWebPage(const QUrl &page) override { return record(page); }
    bool startMail(const QString &body, const QUrl &attachment) override
    {
        emails.append({ body, attachment });
        return launchSucceeds;
    }

private:
    bool record(const QUrl &url)
    {
        opened.append(url);
        return launchSucceeds;
    }
};

} // namespace qv::test
