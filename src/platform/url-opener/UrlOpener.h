#pragma once

#include <QString>
#include <QUrl>

namespace qv {

// Hands things to the desktop: URLs to the default handler of their scheme,
// files and web pages to the apps the desktop picks, drafts to the mail app.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // Whether the desktop has a default application for `scheme` ("mailto", "sms").
    virtual bool hasHandler(const QString &scheme) = 0;
    // Launches the default application with the URL; false when the launch failed.
    virtual bool open(const QUrl &url) = 0;
    // Opens a local file in the desktop's default app for its type; false when nothing took it.
    virtual bool openFile(const QUrl &file) = 0;
    // Shows a web page in the desktop's browser; false when nothing took it.
    virtual bool openWebPage(const QUrl &page) = 0;
    // Starts the mail composer with a body text or an attached local file;
    // false when it could not be started.
    virtual bool startMail(const QString &body, const QUrl &attachment) = 0;
};

// URLs through GIO's default handlers (the URL reaches the application as one
// argument); files and pages through xdg-open or the portal; mail through xdg-email.
class GioUrlOpener final : public UrlOpener
{
public:
    bool hasHandler(const QString &scheme) override;
    bool open(const QUrl &url) override;
    bool openFile(const QUrl &file) override;
    bool openWebPage(const QUrl &page) override;
    bool startMail(const QString &body, const QUrl &attachment) override;
};

} // namespace qv
