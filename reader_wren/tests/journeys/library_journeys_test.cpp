#include "journey_app.h"

#include "reader_page_harness.h"

#include "features/library/screens/book_scan_view_model.h"

#include <QDir>
#include <QProcess>
#include <QQuickItem>

using namespace wren;
using namespace wren::testing;

namespace {

// A folder of `count` small books, "散书 1.epub" to "散书 count.epub".
QString folderOfBooks(int count)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("wrenly-journey-scan-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    for (int i = 1; i <= count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("散书 %1.epub").arg(i));
        if (!QFile::exists(path)
            && QProcess::execute(QStringLiteral("python3"), {QStringLiteral(WRENLY_FIXTURES_DIR "/make_epub.py"), path,
                                                             QStringLiteral("1"), QStringLiteral("1"),
                                                             QStringLiteral("散书 %1").arg(i)})
                   != 0) {
            qFatal("journeys: the folder of books could not be written");
        }
    }
    return folder;
}

std::function<bool(QQuickItem *)> scanRow(const QString &title)
{
    return [title](QQuickItem *item) {
        return item->objectName() == QLatin1String("scanRow")
               && item->property("modelData").toMap().value(QStringLiteral("title")).toString() == title;
    };
}

// Unticking a file far down a long scan leaves the list where it was.
void scanUntickKeepsItsScroll(JourneyApp &app)
{
    const QString folder = folderOfBooks(40);
    JOURNEY(app, app.click(QStringLiteral("sidebarImport")));
    JOURNEY(app, app.click(QStringLiteral("import_scan_button")));
    QQuickItem *page = app.waitShown(QStringLiteral("BookScanPage"));
    JOURNEY(app, page);
    // The folder comes from the system's folder dialog, which is not the app's to drive.
    auto *scan = page->property("viewModel").value<BookScanViewModel *>();
    QVERIFY(scan);
    QCoro::waitFor(scan->scan(ScannedFolder{QStringLiteral("散书"), folder}));
    QVERIFY2(waitUntil([&] { return scan->property("results").toList().size() == 40; }, 20000),
             qPrintable(scan->property("header").toString()));

    QQuickItem *row = app.scrollTo(QStringLiteral("scanResults"), scanRow(QStringLiteral("散书 30")));
    JOURNEY(app, row);
    QQuickItem *list = app.shown(QStringLiteral("scanResults"));
    const double before = list->property("contentY").toDouble();
    QVERIFY(before > 0);
    JOURNEY(app, app.click(row));
    QVERIFY(waitUntil([&] {
        QQuickItem *now = app.shown(scanRow(QStringLiteral("散书 30")));
        return now && !now->property("modelData").toMap().value(QStringLiteral("selected")).toBool();
    }, 5000));
    // Past the turn of the event loop in which the list would have gone back to its top.
    QVERIFY(!waitUntil([&] { return std::abs(list->property("contentY").toDouble() - before) > 1; }, 500));
    JOURNEY(app, app.shown(scanRow(QStringLiteral("散书 30"))));
}

std::vector<Journey> libraryJourneys()
{
    return {
        {QStringLiteral("scan untick keeps its scroll"), scanUntickKeepsItsScroll},
    };
}

} // namespace

WRENLY_JOURNEY_TEST(LibraryJourneyTest, libraryJourneys)
