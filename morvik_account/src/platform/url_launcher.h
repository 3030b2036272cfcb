#pragma once

#include <QUrl>

namespace morvik {

// Opens links in the system's browser or mail program. Only http, https (with a
// host) and mailto links are opened: links come from servers and books, and
// anything else (file:, custom schemes) could start a local program.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    // False when the link is refused or the system could not open it.
    virtual bool openUrl(const QUrl &url) = 0;

    static bool isAllowed(const QUrl &url);
};

class DesktopUrlLauncher final : public UrlLauncher
{
public:
    bool openUrl(const QUrl &url) override;
};

} // namespace morvik
