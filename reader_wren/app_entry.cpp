#include "app_entry.h"

#include "log/unified_log.h"
#include "platform/deep_link_source.h"
#include "utils/detached_task.h"

#include <QQuickStyle>

namespace wren {

namespace {
const QString kTag = QStringLiteral("ReaderWren");
}

bool appMain(AppHost &host, const QStringList &arguments)
{
    Q_UNUSED(arguments);
    const morvik::PlatformServices &platform = host.platform();
    morvik::runDetached(morvik::UnifiedLog::init(platform.package.version, platform.package.appName), kTag);

    if (platform.deepLinks) {
        // Only where a link came from is logged: its query can carry a ticket.
        QObject::connect(platform.deepLinks, &morvik::DeepLinkSource::linkReceived,
                         platform.deepLinks, [](const QUrl &link) {
                             morvik::UnifiedLog::info(kTag, QStringLiteral("deep link received: ")
                                                                + link.scheme() + QStringLiteral("://")
                                                                + link.host());
                         });
    }

    QQuickStyle::setStyle(QStringLiteral("Material"));
    return host.setRoot(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/App/qml/Main.qml")));
}

} // namespace wren
