#include "share_app.h"

#include "log/unified_log.h"

#include <QClipboard>
#include <QGuiApplication>

namespace morvik {

TextShare clipboardTextShare()
{
    return [](const QString &text, const QString &) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            throw std::runtime_error("no clipboard");
        }
        clipboard->setText(text);
    };
}

QCoro::Task<> presentShareAppSheet(MorvikAccountConfig config, TextShare share)
{
    const QString text = config.resolvedShareText();
    OrderedJson input;
    input["app"] = config.appCode.toStdString();
    input["custom_text"] = false;
    UnifiedLog::behavior(QStringLiteral("share_app"), {.input = input});
    try {
        share(text, QStringLiteral("推荐 ") + config.appName);
    } catch (const std::exception &error) {
        UnifiedLog::error(QStringLiteral("share_app"), QStringLiteral("调起系统分享失败"), LogError::from(error));
    }
    co_return;
}

} // namespace morvik
