#pragma once

#include "services/changelog_service.h"
#include "ui/screens/kit_screens.h"

#include <QObject>

#include <memory>

namespace wren {

// The desktop's dialogs for the kit's screens: an image picker for the
// feedback screenshots and a save dialog that stands in for the share sheet.
class DesktopKitFileDialogs final : public morvik::KitFileDialogs
{
public:
    QCoro::Task<QStringList> pickImages(int limit) override;
    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName) override;
};

// Publishes the kit's screen services for the window once the kit has
// started; they end with `owner`.
void installKitScreens(morvik::UiHost &ui, morvik::UrlLauncher *urls, QObject *owner);

} // namespace wren
