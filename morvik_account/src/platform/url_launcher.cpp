/*
 * Hands a link to the desktop only after isAllowed has accepted its scheme and content.
 */
#include "url_launcher.h"

#include <QDesktopServices>

namespace morvik {

bool UrlLauncher::isAllowed(const QUrl &url)
{
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return !url.host().isEmpty();
    }
    // A bare mailto: without an address has an empty path and is refused.
    return scheme == QLatin1String("mailto") && !url.path().isEmpty();
}

bool DesktopUrlLauncher::openUrl(const QUrl &url)
{
    return isAllowed(url) && QDesktopServices::openUrl(url);
}

} // namespace morvik
