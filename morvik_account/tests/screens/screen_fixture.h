#pragma once

#include "kit_fixture.h"
#include "screen_closing.h"
#include "platform/fake_platform.h"
#include "providers/provider_container.h"
#include "services/changelog_service.h"
#include "ui/browser/morvik_browser.h"
#include "ui/host/fake_ui_host.h"
#include "ui/screens/kit_screens.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrlQuery>

#include <map>
#include <string>

namespace kittest {

// The form fields of a form-encoded request body.
inline std::map<std::string, std::string> formOf(const wrenly::testing::FakeHttpServer::Request &request)
{
    std::map<std::string, std::string> form;
    const QUrlQuery query(QString::fromStdString(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        form[key.toStdString()] = value.toStdString();
    }
    return form;
}

// The desktop dialogs as a test scripts them; with `hold` set each answers once it lets go.
class FakeKitFileDialogs final : public morvik::KitFileDialogs
{
public:
    QCoro::Task<QStringList> pickImages(int limit) override
    {
        limits.append(limit);
        if (hold) {
            co_await hold->pass();
        }
        co_return picked;
    }
    QCoro::Task<std::optional<QString>> chooseSavePath(QString, QString) override
    {
        if (hold) {
            co_await hold->pass();
        }
        co_return savePath;
    }

    QStringList picked;
    QList<int> limits;
    std::optional<QString> savePath;
    wrenly::testing::HeldGate *hold = nullptr;
};

// The kit's screens on the fake maker server: the kit's services, a UI host
// that records what the screens ask for, a link launcher that opens nothing,
// the changelog assets in a temporary folder and an exit that is only counted.
struct ScreenFixture : KitFixture
{
    morvik::FakeUrlLauncher urls;
    morvik::FakeUiHost ui;
    FakeKitFileDialogs files;
    std::unique_ptr<morvik::ProviderContainer> kit;
    std::unique_ptr<morvik::ChangelogService> changelogs;
    std::unique_ptr<morvik::KitScreens> screens;
    QList<int> exits;

    ScreenFixture()
    {
        QDir(root.path()).mkpath(QStringLiteral("assets"));
        kit = std::make_unique<morvik::ProviderContainer>(
            config, morvik::KitPlatform{*preferences, credentials, clock, morvik::PackageInfo{}});
        changelogs = std::make_unique<morvik::ChangelogService>(*preferences, root.filePath(QStringLiteral("assets")));
        morvik::KitScreens::Parts parts;
        parts.ui = &ui;
        parts.kit = kit.get();
        parts.changelogs = changelogs.get();
        parts.urls = &urls;
        parts.files = &files;
        parts.exit = [this](int code) { exits.append(code); };
        screens = std::make_unique<morvik::KitScreens>(std::move(parts));
        morvik::KitScreens::setInstance(screens.get());
        morvik::MorvikBrowser::instance().setLauncher(&urls);
    }

    ~ScreenFixture()
    {
        morvik::MorvikBrowser::instance().setLauncher(nullptr);
        morvik::KitScreens::setInstance(nullptr);
        screens.reset();
        kit.reset();
    }

    void writeChangelog(const QString &version, const QByteArray &json)
    {
        QFile file(root.filePath(QStringLiteral("assets/v") + version + QStringLiteral(".json")));
        file.open(QIODevice::WriteOnly);
        file.write(json);
    }

    // Runs `task` to its end, moving the fake clock on in steps of 100 ms
    // whenever the event loop has nothing else to do.
    void finish(QCoro::Task<> task)
    {
        bool done = false;
        auto wrapper = [](QCoro::Task<> task, bool &done) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
            }
            done = true;
        }(std::move(task), done);
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done && elapsed.elapsed() < 20'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!done) {
                clock.advance(std::chrono::milliseconds(100));
            }
        }
        QVERIFY2(done, "the task did not finish");
    }

    // Runs the event loop until `condition` holds (10 s at most).
    template<typename Condition>
    bool waitUntil(Condition condition)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition() && elapsed.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return condition();
    }
};

} // namespace kittest
