#pragma once

#include "models/app_server_config.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>
#include <vector>

namespace morvik {

class KitScreens;

// Whether an announcement may be shown now: a usable id, both ends parse and
// enclose `now` (ends included), not marked as acted on, and shown fewer than
// `maxViews` times.
bool isCampaignValid(const CampaignConfig &campaign, const QDateTime &now, bool flagged, qint64 exposures);

// Which valid announcements a start shows: the first "promo" as the prompt and
// the first "notice" as the bar; when both exist the notice waits for a later
// start. With neither, the first valid one is the prompt.
struct CampaignChoice
{
    std::optional<CampaignConfig> prompt;
    std::optional<CampaignConfig> notice;
};
CampaignChoice chooseCampaigns(const std::vector<CampaignConfig> &valid);

// The start-up gate around the app shell: once per start, after the first
// frame, it refreshes the remote configuration and the session, offers an
// update, shows the changelog of a new build and shows announcements; it owns
// the bar above the bottom edge (a notice, else the update bar).
class AccountStartupGateModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int campaignDelayMs READ campaignDelayMs WRITE setCampaignDelayMs NOTIFY barChanged)
    // {title, subtitle, actionText}, or empty without a notice.
    Q_PROPERTY(QVariantMap notice READ notice NOTIFY barChanged)
    Q_PROPERTY(bool updateBarVisible READ updateBarVisible NOTIFY barChanged)
    Q_PROPERTY(QString updateVersionText READ updateVersionText NOTIFY barChanged)

public:
    explicit AccountStartupGateModel(QObject *parent = nullptr);

    int campaignDelayMs() const { return int(m_campaignDelay.count()); }
    void setCampaignDelayMs(int ms);
    QVariantMap notice() const;
    bool updateBarVisible() const { return m_updateBarVisible && m_pendingUpdate.has_value(); }
    QString updateVersionText() const;

    // Runs the chain once; later calls do nothing.
    Q_INVOKABLE void start();
    Q_INVOKABLE void openNotice();
    Q_INVOKABLE void closeNotice();
    Q_INVOKABLE void openUpdate();
    Q_INVOKABLE void closeUpdateBar();

    QCoro::Task<> run();

Q_SIGNALS:
    void barChanged();
    // The chain has ended, however it ended.
    void chainEnded();

private:
    QCoro::Task<> chain(KitScreens &kit);
    QCoro::Task<bool> updateStep(KitScreens &kit, std::optional<AppVersionConfig> offer);
    QCoro::Task<> campaignStep(KitScreens &kit, std::vector<CampaignConfig> campaigns);
    QCoro::Task<> showPrompt(KitScreens &kit, CampaignConfig campaign);
    QCoro::Task<> markDismissed(KitScreens &kit, CampaignConfig campaign);
    QCoro::Task<> noticeTapped();
    QCoro::Task<> noticeClosed();
    QCoro::Task<> updateTapped();
    void logEvent(KitScreens &kit, const QString &event, const CampaignConfig &campaign, const QString &surface) const;

    std::chrono::milliseconds m_campaignDelay{1800};
    bool m_started = false;
    QString m_deviceId;
    std::optional<AppVersionConfig> m_pendingUpdate;
    bool m_updateBarVisible = false;
    std::optional<CampaignConfig> m_pendingNotice;
};

} // namespace morvik
