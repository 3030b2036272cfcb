/*
 * Assembles the dependency set of one reader screen from the services the app lent. Each set is
 * made of copied functions and captured pointers and does not refer back to this object, but the
 * pointed-to services must outlive the screens using them. A missing preference store, settings
 * controller or database leaves its functions empty, which the receiver has to test before
 * calling. Preparing the page, asking about links and saving options are free coroutines, so their
 * values live in their own frames.
 */
#include "reader_services.h"

#include "core/platform/asset_bundle.h"
#include "features/reader/reader_assets.h"
#include "features/reader/reader_web_view_bridge.h"
#include "features/settings/services/settings_controller.h"
#include "platform/preferences.h"
#include "ui/host/ui_host.h"
#include "ui/widgets/boom_sheet.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace wren {

namespace {
// A free coroutine: its frame owns the values, whoever held the function that started it.
QCoro::Task<std::unique_ptr<ReaderPageLink>> preparePage(QString readerDir, QString assetRoot, QColor background)
{
    const AssetBundle bundle(assetRoot);
    // The assets are in place in the reader folder before the bridge is created on it; the bridge
    // would otherwise start on an unprepared folder.
    co_await ReaderAssets::prepare(bundle, readerDir);
    auto bridge = co_await ReaderWebViewBridge::create(readerDir, background);
    co_return std::make_unique<BridgePageLink>(std::move(bridge));
}

QCoro::Task<bool> confirmLink(morvik::UiHost *host, QString url)
{
    morvik::BoomSheetOptions options;
    options.title = QStringLiteral("打开外部链接");
    options.message = QStringLiteral("将在浏览器中打开：\n") + url;
    options.actions = {{QStringLiteral("取消"), morvik::BoomActionStyle::Outline, false, {}},
                       {QStringLiteral("打开"), morvik::BoomActionStyle::Primary, true, {}}};
    const std::optional<QVariant> answer = co_await morvik::showBoomSheet(*host, options);
    // Closing the sheet without a choice gives no answer and counts as a refusal, like the cancel
    // button.
    co_return answer && answer->toBool();
}
// Takes the options by value so they live in this frame until the save ends; the caller's lambda
// and its argument may be gone by then. The preferences are a reference and must stay alive.
QCoro::Task<> saveOptions(morvik::Preferences &preferences, ReaderOptions options)
{
    co_await options.saveToPrefs(preferences);
}
} // namespace

ReaderServices::ReaderServices(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
}

QString ReaderServices::defaultAssetRoot()
{
    return AssetBundle::standard(QStringLiteral(WRENLY_BUILD_ASSET_ROOT)).root();
}

ReaderScreenDeps ReaderServices::depsFor(morvik::UiHost &ui) const
{
    ReaderScreenDeps deps;
    // The store comes from a factory call for each screen; without a factory it is null.
    deps.store = m_parts.store ? m_parts.store() : nullptr;
    deps.clock = m_parts.clock ? m_parts.clock : &morvik::Clock::system();
    deps.ui = &ui;
    deps.cacheDir = m_parts.readerDir + QStringLiteral("/cache");
    // The pointer is copied into the lambdas. Capturing `this` instead would tie a running screen
    // to the lifetime of this object.
    if (morvik::Preferences *preferences = m_parts.preferences) {
        deps.loadOptions = [preferences]() { return ReaderOptions::loadFromPrefs(*preferences); };
        deps.saveOptions = [preferences](ReaderOptions options) { return saveOptions(*preferences, options); };
    }
    if (SettingsController *settings = m_parts.settings) {
        deps.scrollReadingMode = [settings] { return settings->state().scrollReadingMode; };
        deps.setScrollReadingMode = [settings](bool scrolling) { return settings->setScrollReadingMode(scrolling); };
    }
    // Runs on default options because the stored ones load asynchronously later. The background is
    // therefore the default skin's, fixed when the set is made.
    deps.preparePage = [readerDir = m_parts.readerDir, assetRoot = m_parts.assetRoot,
                        background = ReaderOptions().skin.background]() {
        return preparePage(readerDir, assetRoot, background);
    };
    if (AppDatabase *database = m_parts.database) {
        // Captures the clock already resolved above, so a session and its screen read the same
        // one. The book supplies the starting percentage, the caller the starting position.
        deps.makeSession = [database, clock = deps.clock](const Book &book, std::optional<QString> startCfi) {
            return std::make_unique<ReadingSessionTracker>(*database, book.id, book.title, *clock, startCfi,
                                                           book.lastPercentage);
        };
    }
    deps.registerBlurFlush = m_parts.registerBlurFlush;
    deps.unregisterBlurFlush = m_parts.unregisterBlurFlush;
    deps.applyBrightness = m_parts.applyBrightness;
    deps.restoreBrightness = m_parts.restoreBrightness;
    deps.watchRemoteBooks = m_parts.watchRemoteBooks;
    deps.afterClose = m_parts.afterClose;
    deps.copyText = [](QString text) { QGuiApplication::clipboard()->setText(text); };
    deps.confirmExternalLink = [host = &ui](QString url) { return confirmLink(host, url); };
    deps.openExternalLink = [](QString url) { QDesktopServices::openUrl(QUrl(url)); };
    deps.companions = m_parts.companions;
    return deps;
}

} // namespace wren
