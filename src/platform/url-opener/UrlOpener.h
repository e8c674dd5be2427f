#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

namespace qv {

// Hands a URL to the desktop's default handler for its scheme.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // Whether the desktop has a default application for `scheme` ("mailto", "sms").
    virtual bool hasHandler(const QString &scheme) = 0;
    // Launches the default application with the URL; false when the launch failed.
    virtual bool open(const QUrl &url) = 0;
};

// Through GIO's default handlers; the URL reaches the application as one argument.
class GioUrlOpener final : public UrlOpener
{
public:
    bool hasHandler(const QString &scheme) override;
    bool open(const QUrl &url) override;
};

// Records every URL it is asked to open, for tests.
class RecordingUrlOpener final : public UrlOpener
{
public:
    QSet<QString> handledSchemes { QStringLiteral("mailto"), QStringLiteral("sms") };
    bool launchSucceeds = true;
    QList<QUrl> opened;

    bool hasHandler(const QString &scheme) override { return handledSchemes.contains(scheme); }
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return launchSucceeds;
    }
};

} // namespace qv
