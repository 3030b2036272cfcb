/*
 * Checks a link and hands it to the desktop launcher. open() trims the text, parses it, asks
 * UrlLauncher::isAllowed and only then launches; a link stopped on the way ends in a plain return,
 * with a log entry unless the text was blank. The launcher has to be set beforehand, otherwise an
 * allowed link is only logged as an error.
 */
#include "morvik_browser.h"

#include "log/unified_log.h"
#include "platform/url_launcher.h"
#include "utils/text_cut.h"

#include <QDebug>
#include <QQmlEngine>
#include <QUrl>

namespace morvik {

namespace {
const QString kMorvikBrowserTag = QStringLiteral("MorvikBrowser");

void logLaunchError(const QString &url, const LogError &error)
{
    UnifiedLog::error(kMorvikBrowserTag, QStringLiteral("open external error: url=") + url, error);
    qDebug().noquote() << QStringLiteral("[MorvikBrowser] 打开外部链接异常: ") + error.message;
}
} // namespace

MorvikBrowser &MorvikBrowser::instance()
{
    static MorvikBrowser browser;
    return browser;
}

MorvikBrowser *MorvikBrowser::create(QQmlEngine *, QJSEngine *)
{
    // The instance is a function-local static, so the QML engine must not take ownership and
    // delete it.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void MorvikBrowser::setLauncher(UrlLauncher *launcher)
{
    m_launcher = launcher;
}

void MorvikBrowser::open(const QString &url, const QString &title)
{
    Q_UNUSED(title);
    const QString trimmed = trimUnicode(url);
    if (trimmed.isEmpty()) {
        return;
    }
    // Strict parsing leaves a malformed link invalid rather than repairing it, and the same QUrl
    // is both checked and launched.
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!UrlLauncher::isAllowed(parsed)) {
        UnifiedLog::warn(kMorvikBrowserTag, QStringLiteral("open refused: scheme=") + parsed.scheme() + QStringLiteral(", url=")
                                   + trimmed);
        return;
    }
    UnifiedLog::info(kMorvikBrowserTag, QStringLiteral("open external: url=") + trimmed
                               + QStringLiteral(", isExternal=false, desktop=true"));
    try {
        if (!m_launcher) {
            logLaunchError(trimmed, {QStringLiteral("LaunchError"), QStringLiteral("no URL launcher")});
        } else if (!m_launcher->openUrl(parsed)) {
            logLaunchError(trimmed, {QStringLiteral("LaunchError"), QStringLiteral("the desktop could not open the link")});
        }
    } catch (const std::exception &error) {
        logLaunchError(trimmed, LogError::from(error));
    }
}

} // namespace morvik
