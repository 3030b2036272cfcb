/*
 * Sends the app's share text through a replaceable callback whose only way to report failure is to
 * throw. The sheet function turns that exception into a logged error and a false result.
 */
#include "share_app.h"

#include "log/unified_log.h"

#include <QClipboard>
#include <QGuiApplication>

namespace morvik {

TextShare clipboardTextShare()
{
    // The subject is dropped: only the text reaches the clipboard.
    return [](const QString &text, const QString &) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            throw std::runtime_error("no clipboard");
        }
        clipboard->setText(text);
        // Without a clipboard owner on the desktop the text silently goes nowhere.
        if (clipboard->text() != text) {
            throw std::runtime_error("clipboard refused the text");
        }
    };
}

QCoro::Task<bool> presentShareAppSheet(MorvikAccountConfig config, TextShare share)
{
    const QString text = config.resolvedShareText();
    OrderedJson input;
    input["app"] = config.appCode.toStdString();
    input["custom_text"] = false;
    // Logged before the attempt, so a share the desktop then refuses still has its behaviour
    // entry.
    UnifiedLog::behavior(QStringLiteral("share_app"), {.input = input});
    try {
        share(text, QStringLiteral("推荐 ") + config.appName);
    } catch (const std::exception &error) {
        UnifiedLog::error(QStringLiteral("share_app"), QStringLiteral("调起系统分享失败"), LogError::from(error));
        co_return false;
    }
    co_return true;
}

} // namespace morvik
