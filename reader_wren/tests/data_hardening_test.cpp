#include "test_registry.h"

#include "data_test_support.h"
#include "features/library/books_storage.h"
#include "features/library/highlight_repository.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace wren;
using namespace wren::testing;

namespace {

Highlight highlight(const QString &id, const QString &cfi, const QString &text)
{
    Highlight h;
    h.id = id;
    h.cfiRange = cfi;
    h.text = text;
    h.chapterTitle = QStringLiteral("第一章");
    h.createdAt = QDateTime::fromMSecsSinceEpoch(10);
    h.notes = {HighlightNote{id + QStringLiteral("-note"), text, h.createdAt, std::nullopt}};
    return h;
}

} // namespace

// Lost or damaged data in the data layer, each case the fault it once had.
class DataHardeningTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { HighlightRepository::onHighlightUpserted = nullptr; }

    // The id was only looked for in the new book; the insert then skipped the
    // row still held by the other book and reported success.
    void highlightSavedUnderAnotherBookReplacesItsOldRow()
    {
        DataSandbox sandbox;
        const auto database = sandbox.openDatabase();
        HighlightRepository repository(*database);
        QStringList upserted;
        HighlightRepository::onHighlightUpserted = [&](const QString &book, const Highlight &h) { upserted.append(book + h.id); };
        QCOMPARE(errorOf(repository.upsert(QStringLiteral("a"), highlight(QStringLiteral("h1"), QStringLiteral("cfi-1"), QStringLiteral("旧")))), QString());
        QCOMPARE(errorOf(repository.upsert(QStringLiteral("b"), highlight(QStringLiteral("h1"), QStringLiteral("cfi-2"), QStringLiteral("新")))), QString());

        QVERIFY(runToEnd(repository.loadByBook(QStringLiteral("a"))).value->isEmpty());
        const QList<Highlight> moved = *runToEnd(repository.loadByBook(QStringLiteral("b"))).value;
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.front().text, QStringLiteral("新"));
        QCOMPARE(moved.front().notes.size(), 1);
        QCOMPARE(upserted, (QStringList{QStringLiteral("ah1"), QStringLiteral("bh1")}));
    }

    // An undecodable list read as an empty shelf and was only kept when the
    // next write came; the shelf could not tell it from an empty library.
    void undecodableListIsKeptAsideAtOnce()
    {
        QTemporaryDir dir;
        morvik::FakeClock clock;
        LogCapture log(&clock);
        morvik::Preferences preferences(dir.filePath(QStringLiteral("prefs.json")));
        const QByteArray damaged = R"([{"id":"1","title":"书"},{"id":)";
        QFile file(dir.filePath(BooksStorage::kFileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();

        BooksStorage storage(preferences, clock);
        QVERIFY(storage.isUnreadable());
        QVERIFY(storage.books().isEmpty());
        QVERIFY(!QFileInfo::exists(storage.filePath()));
        QFile aside(storage.unreadableCopyPath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), damaged);
        QVERIFY(!log.named(QStringLiteral("book list in reader_wren.books.v1.json cannot be decoded; kept as %1 and the library starts empty")
                               .arg(QFileInfo(storage.unreadableCopyPath()).fileName()))
                     .empty());
    }
};

WRENLY_TEST(DataHardeningTest)
#include "data_hardening_test.moc"
