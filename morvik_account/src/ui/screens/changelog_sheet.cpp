/*
 * Shows the changelog sheet, on request or once after an upgrade, and builds the text that a long
 * press copies from it. The copy runs as a detached coroutine that starts a second one for the
 * download link; the two share a LinkFetch object, owned by the copy and only watched by the
 * fetch. Either side may end first, so the copy checks its model after waiting and the fetch
 * checks the LinkFetch before writing to it.
 */
#include "changelog_sheet.h"

#include "kit_screens.h"
#include "network/http_host.h"
#include "platform/clock.h"
#include "providers/provider_container.h"
#include "services/changelog_service.h"
#include "services/config_service.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"

#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QPointer>

namespace morvik {

namespace {

const QUrl kChangelogSheetUrl(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/ChangelogSheet.qml"));
const QString kChangelogSheetTag = QStringLiteral("ChangelogSheet");

// Carries the end of the configuration request to the waiting copy, which
// stops waiting after the time limit.
class LinkFetch : public QObject
{
    Q_OBJECT
public:
    // Stays empty when the request fails or the configuration names no download address.
    std::optional<QString> url;
    // A cached configuration answers before the copy starts to wait.
    bool done = false;
Q_SIGNALS:
    void finished();
};

// Takes a QPointer because the copy destroys the LinkFetch when it stops waiting, which can be
// before the request ends.
QCoro::Task<> fetchLink(QPointer<LinkFetch> fetch, KitScreens *kit)
{
    std::optional<QString> url;
    // A failure is swallowed and leaves the link empty. The code after the catch still reports the
    // end, so the copy goes on at once instead of sitting out its time limit.
    try {
        ProviderContainer &providers = kit->kit();
        ConfigService service(providers.accountConfig(), providers.httpHost().client(), providers.preferences(),
                              providers.clock(), providers.statsPolicy());
        const AppServerConfig config = co_await service.getConfig(std::nullopt, std::nullopt, false);
        if (config.version && !config.version->downloadUrl().isEmpty()) {
            url = config.version->downloadUrl();
        }
    } catch (...) {
    }
    if (fetch) {
        // The result and the flag are set before the signal, because the waiting copy reads both
        // as soon as it resumes.
        fetch->url = url;
        fetch->done = true;
        Q_EMIT fetch->finished();
    }
}

} // namespace

QVariantList changelogSections(const Changelog &changelog)
{
    QVariantList sections;
    for (const ChangeSection &section : changelog.changes) {
        // ChangelogShareModel::changelog() reads "type", "title" and "items" back by these same
        // names, so a renamed key must change in both places.
        sections.append(QVariantMap{{QStringLiteral("type"), section.type},
                                    {QStringLiteral("title"), section.title},
                                    {QStringLiteral("items"), section.items},
                                    {QStringLiteral("lightColor"), MorvikAccountTheme::changelogSectionColor(section.type, false)},
                                    {QStringLiteral("darkColor"), MorvikAccountTheme::changelogSectionColor(section.type, true)}});
    }
    return sections;
}

QCoro::Task<> showChangelogSheet(KitScreens &kit, Changelog changelog, BoomClosable closable)
{
    QVariantMap properties{{QStringLiteral("version"), changelog.version},
                           {QStringLiteral("date"), changelog.date},
                           {QStringLiteral("sections"), changelogSections(changelog)},
                           {QStringLiteral("changelogUrl"), kit.config().changelogUrl()},
                           {QStringLiteral("closable"), int(closable)}};
    UiView view(kChangelogSheetUrl, std::move(properties));
    co_await kit.ui().present(std::move(view));
}

QCoro::Task<> showChangelogOnUpgrade(KitScreens &kit)
{
    QPointer<KitScreens> guard(&kit);
    std::optional<Changelog> changelog = kit.changelogs().loadOnUpgrade(kit.config());
    if (!changelog || !guard) {
        co_return;
    }
    co_await showChangelogSheet(kit, std::move(*changelog), BoomClosable::Gated);
}

ChangelogShareModel::ChangelogShareModel(QObject *parent)
    : QObject(parent)
{
}

ChangelogShareModel::~ChangelogShareModel() = default;

Changelog ChangelogShareModel::changelog() const
{
    Changelog changelog;
    changelog.version = m_version;
    changelog.date = m_date;
    // Rebuilds the sections from the maps the sheet was given. The colours are not read back, and
    // a missing key gives an empty string or list.
    for (const QVariant &value : m_sections) {
        const QVariantMap map = value.toMap();
        ChangeSection section;
        section.type = map.value(QStringLiteral("type")).toString();
        section.title = map.value(QStringLiteral("title")).toString();
        section.items = map.value(QStringLiteral("items")).toStringList();
        changelog.changes.push_back(std::move(section));
    }
    return changelog;
}

void ChangelogShareModel::copyShareText()
{
    runDetached(copy(), kChangelogSheetTag);
}

QCoro::Task<> ChangelogShareModel::copy()
{
    QPointer<ChangelogShareModel> self(this);
    KitScreens *kit = KitScreens::instance();
    if (!kit) {
        co_return;
    }
    std::optional<QString> url;
    {
        // Not a child of this model: the wait must end normally when the
        // sheet closes meanwhile.
        auto fetch = std::make_unique<LinkFetch>();
        runDetached(fetchLink(QPointer<LinkFetch>(fetch.get()), kit), kChangelogSheetTag);
        // A signal sent before anyone waits is lost. Without this test, a fetch that had already
        // ended would hold the copy for the full 5 seconds.
        if (!fetch->done) {
            // The wait ends on the signal or on the time limit. Its result is not needed, as the
            // done flag tells the two apart.
            co_await qCoro(fetch.get(), &LinkFetch::finished, std::chrono::milliseconds(kLinkTimeout));
            if (!self) {
                co_return;
            }
        }
        if (fetch->done) {
            url = fetch->url;
        }
        // Destroying the object clears the fetch's QPointer, so an answer that comes after the
        // time limit is dropped.
        fetch.reset();
    }
    const QString appName = kit->config().appName;
    QGuiApplication::clipboard()->setText(changelog().toShareText(appName, url));
    showToast(url && !url->isEmpty() ? QStringLiteral("已复制更新日志与下载链接，可直接粘贴进群")
                                     : QStringLiteral("已复制更新日志（下载链接未获取）"));
    Q_EMIT copyFinished();
}

void ChangelogShareModel::showToast(const QString &text)
{
    KitScreens *kit = KitScreens::instance();
    m_toast = text;
    Q_EMIT toastChanged();
    // The timer is made and connected on the first toast and then reused; connecting on each call
    // would clear the text several times per timeout.
    if (!m_toastTimer) {
        m_toastTimer = (kit ? kit->kit().clock() : Clock::system()).createTimer();
        connect(m_toastTimer.get(), &Timer::timeout, this, [this] {
            m_toast.clear();
            Q_EMIT toastChanged();
        });
    }
    // Restarting gives the newest text its full time: a second toast 1.5 s after the first stays
    // until 3.5 s.
    m_toastTimer->stop();
    m_toastTimer->start(kToastTime);
}

} // namespace morvik

#include "changelog_sheet.moc"
