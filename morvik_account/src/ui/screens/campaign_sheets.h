#pragma once

#include "models/campaign_config.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace morvik {

class UiHost;

// The icon of a benefit card: the first group with a keyword in
// title + " " + desc (case-sensitive): "cloud_done", "sparkles", "lock",
// "premium", "speed", "verified", else "star".
QString matchIconForHighlight(const QString &title, const QString &desc);

// The detail sheet's own height limit: 0.88 × the window height, kept
// between 420 and 720.
double campaignDetailMaxHeight(double windowHeight);

// An announcement as its sheets and bar read it.
QVariantMap campaignProperties(const CampaignConfig &campaign);

// The prompt sheet (CampaignSheet.qml). Its button closes it, runs `onAction`
// and opens the action link; its close icon closes it and runs `onDismiss`;
// other ways of closing run neither. Resolves when it has closed.
QCoro::Task<> showCampaignSheet(UiHost &host, CampaignConfig campaign, std::function<void()> onAction,
                                std::function<void()> onDismiss);

// The detail sheet (CampaignDetailSheet.qml). Its button closes it, runs
// `onAction` when given and opens the action link through `openUrl`.
QCoro::Task<> showCampaignDetailSheet(UiHost &host, CampaignConfig campaign,
                                      std::function<QCoro::Task<>(QString)> openUrl,
                                      std::function<void()> onAction = {});

// The rules above for QML.
class CampaignText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE double detailMaxHeight(double windowHeight) const { return campaignDetailMaxHeight(windowHeight); }
};

} // namespace morvik
