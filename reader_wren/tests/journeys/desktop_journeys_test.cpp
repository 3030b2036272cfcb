#include "journey_app.h"

#include "../library/library_fixtures.h"
#include "fake_http_server.h"

#include "app_services.h"
#include "features/library/book_repository.h"
#include "morvik_account.h"
#include "platform/preferences.h"
#include "providers/app_config_notifier.h"
#include "services/changelog_service.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QWheelEvent>

using namespace wren;
using namespace wren::testing;
using wrenly::testing::FakeHttpServer;

namespace {

// The maker server of these journeys: its configuration offers an update
// with a download page, until a journey takes it down.
FakeHttpServer &makerServer()
{
    static FakeHttpServer server;
    return server;
}

void serveConfiguration(bool up)
{
    makerServer().setHandler("POST", "/api/app/config", [up](const FakeHttpServer::Request &) {
        return up ? FakeHttpServer::Response::json(
                        R"({"code":600,"msg":"ok","data":{"version":{"name":"0.4.0","code":60,"changelog":"更快",)"
                        R"("marketUrl":"https:\/\/example.com\/get","forceUpdate":false}}})")
                  : FakeHttpServer::Response::text("<html>", 502);
    });
}

// The kit's screens need the kit, started once for the journeys that use it,
// as on a machine that has run this build before (no first-start changelog).
void ensureKit(JourneyApp &app)
{
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    QCoro::waitFor(app.services().preferences().setInt(QLatin1String(morvik::ChangelogService::kLastVersionKey), 50));
    // The start fetches the maker's configuration, which the kit then keeps.
    serveConfiguration(true);
    app.startKit(makerServer().baseUrl().resolved(QUrl(QStringLiteral("/api/"))));
    QVERIFY(waitUntil([] { return morvik::MorvikAccount::container()->appConfig().config().has_value(); }, 15000));
}

// One notch of the mouse wheel down over `item`, stamped with the time: a
// list reads its speed from the time between notches.
void wheelDown(JourneyApp &app, QQuickItem *item)
{
    static QElapsedTimer clock;
    if (!clock.isValid()) {
        clock.start();
    }
    const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QWheelEvent event(point, app.window().mapToGlobal(point), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    event.setTimestamp(quint64(clock.elapsed()) + 1000);
    QCoreApplication::sendEvent(&app.window(), &event);
}

// The settings centre on one of its tabs, opened with its shortcut.
bool openSettingsTab(JourneyApp &app, int tab)
{
    app.key(Qt::Key_Comma, Qt::ControlModifier);
    return app.waitShown(QStringLiteral("settingsHub")) && app.click(QStringLiteral("settingsTab%1").arg(tab));
}

void changelogCopyWithACachedConfiguration(JourneyApp &app)
{
    ensureKit(app);
    // The start reached the server and cached its answer; now it is down.
    serveConfiguration(false);
    QGuiApplication::clipboard()->clear();

    JOURNEY(app, openSettingsTab(app, 4));
    // The row is far down the about page: the reader scrolls to it.
    QQuickItem *card = app.waitShown(QStringLiteral("aboutAppCard"));
    JOURNEY(app, card);
    QQuickItem *page = card;
    while (page && !page->inherits("QQuickFlickable")) {
        page = page->parentItem();
    }
    QVERIFY(page);
    // Whole inside the page's view, not merely inside the window.
    const auto rowInView = [&] {
        QQuickItem *row = app.shownText(QStringLiteral("更新日志"));
        const QRectF area = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
        return row && area.contains(row->mapRectToScene(QRectF(0, 0, row->width(), row->height())));
    };
    for (int step = 0; step < 30 && !rowInView(); ++step) {
        wheelDown(app, page);
        waitUntil(rowInView, 100);
    }
    waitUntil([&] { return !page->property("moving").toBool(); }, 5000);
    JOURNEY(app, app.clickText(QStringLiteral("更新日志")));
    QQuickItem *version = app.waitShown(QStringLiteral("changelogVersion"));
    JOURNEY(app, version);
    const QString copied = QStringLiteral("已复制更新日志与下载链接，可直接粘贴进群");
    JOURNEY(app, app.longPress(version, [&] {
        return app.shownText(copied) || app.shownText(QStringLiteral("已复制更新日志（下载链接未获取）"));
    }));
    JOURNEY(app, app.waitShownText(copied, 2000));
    QVERIFY(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("下载地址：https://example.com/get")));
    JOURNEY(app, app.click(QStringLiteral("changelogDoneButton")));
}

// Types `name`s into the open file dialog as the reader would: the names,
// quoted, in its file name field, then Enter.
bool pickInFileDialog(JourneyApp &app, const QString &folder, const QStringList &names)
{
    QFileDialog *dialog = nullptr;
    const bool open = waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<QFileDialog *>(widget); found && found->isVisible()) {
                dialog = found;
            }
        }
        return dialog != nullptr;
    }, 10000);
    if (!open) {
        return false;
    }
    dialog->setDirectory(folder);
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!field) {
        return false;
    }
    field->setFocus();
    QStringList quoted;
    for (const QString &name : names) {
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    }
    QTest::keyClicks(field, quoted.join(QLatin1Char(' ')));
    QTest::keyClick(field, Qt::Key_Return);
    if (!waitUntil([&] { return !dialog->isVisible(); }, 10000)) {
        return false;
    }
    // Back in the app's window, as after any dialog.
    app.window().requestActivate();
    return QTest::qWaitForWindowActive(&app.window());
}

void importThreePickedFiles(JourneyApp &app)
{
    QTemporaryDir folder;
    const QStringList titles{QStringLiteral("春"), QStringLiteral("夏"), QStringLiteral("秋")};
    // Typed into the dialog key by key: Latin file names.
    const QStringList names{QStringLiteral("spring.epub"), QStringLiteral("summer.epub"), QStringLiteral("autumn.epub")};
    for (qsizetype i = 0; i < titles.size(); ++i) {
        writeEpub(folder.filePath(names[i]), packageXml(titles[i], {}, {}));
    }
    JOURNEY(app, app.click(QStringLiteral("sidebarImport")));
    JOURNEY(app, app.click(QStringLiteral("import_pick_button")));
    QVERIFY2(pickInFileDialog(app, folder.path(), names), "the file dialog did not take the three files");
    JOURNEY(app, app.waitShownText(QStringLiteral("已导入 3 本")));
    BookRepository repository(app.services().libraryContext());
    QStringList stored;
    for (const Book &book : QCoro::waitFor(repository.loadBooks())) {
        stored.append(book.title);
    }
    for (const QString &title : titles) {
        QVERIFY2(stored.contains(title), qPrintable(title));
    }
}

std::vector<Journey> desktopJourneys()
{
    return {
        {QStringLiteral("changelog copy with a cached configuration"), changelogCopyWithACachedConfiguration},
        {QStringLiteral("three files picked at once"), importThreePickedFiles},
    };
}

} // namespace

WRENLY_JOURNEY_TEST(DesktopJourneyTest, desktopJourneys)
