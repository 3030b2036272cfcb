#include "test_registry.h"

#include "data_test_support.h"
#include "features/activities/user_activity_repository.h"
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

    // Notes were "note-<ms>": a save whose note id belonged to another
    // highlight took that note over, and the other highlight lost it without a word.
    void noteIdHeldElsewhereIsStoredUnderAFreeId()
    {
        DataSandbox sandbox;
        const auto database = sandbox.openDatabase();
        HighlightRepository repository(*database);
        Highlight stored;
        HighlightRepository::onHighlightUpserted = [&](const QString &, const Highlight &h) { stored = h; };
        const HighlightNote first{QStringLiteral("note-1700000000000"), QStringLiteral("甲的想法"), QDateTime::fromMSecsSinceEpoch(10), std::nullopt};
        Highlight a = highlight(QStringLiteral("a"), QStringLiteral("cfi-a"), QStringLiteral("甲"));
        a.notes = {first};
        QCOMPARE(errorOf(repository.upsert(QStringLiteral("b1"), a)), QString());
        // Another highlight, another book, the same note id twice in its own list.
        Highlight b = highlight(QStringLiteral("b"), QStringLiteral("cfi-b"), QStringLiteral("乙"));
        b.notes = {HighlightNote{first.id, QStringLiteral("乙的想法"), first.createdAt, std::nullopt},
                   HighlightNote{first.id, QStringLiteral("乙的第二条"), first.createdAt, std::nullopt}};
        QCOMPARE(errorOf(repository.upsert(QStringLiteral("b2"), b)), QString());

        const Highlight keptA = **runToEnd(repository.loadById(QStringLiteral("a"))).value;
        QCOMPARE(keptA.notes, QList<HighlightNote>{first});
        const Highlight keptB = **runToEnd(repository.loadById(QStringLiteral("b"))).value;
        QCOMPARE(keptB.noteContents(), (QStringList{QStringLiteral("乙的想法"), QStringLiteral("乙的第二条")}));
        QStringList ids;
        for (const HighlightNote &note : keptB.notes) {
            ids.append(note.id);
        }
        ids.sort();
        QCOMPARE(ids, (QStringList{QStringLiteral("note-1700000000001"), QStringLiteral("note-1700000000002")}));
        // Cloud sync hears of the notes as they are stored.
        QCOMPARE(stored.notes, keptB.notes);
        // Saved again as the screen still holds it, it takes no third id and loses nothing.
        QCOMPARE(errorOf(repository.upsert(QStringLiteral("b2"), b)), QString());
        QCOMPARE(*runToEnd(repository.countNotes()).value, 3);

        // New notes never share an id, even made in one millisecond.
        QVERIFY(HighlightNote::newId(5) != HighlightNote::newId(5));
    }

    // Legacy notes are named after their highlight's time: two highlights
    // made in the same millisecond kept only one note between them.
    void legacyNotesOfTheSameMillisecondAreAllMigrated()
    {
        DataSandbox sandbox;
        const auto database = sandbox.openDatabase();
        HighlightRepository repository(*database);
        morvik::FakeClock clock;
        morvik::Preferences preferences(sandbox.dataDirectory() + QStringLiteral("/prefs.json"));
        const QString list = QStringLiteral("[{\"id\":\"b\",\"title\":\"书\",\"filePath\":\"/b.epub\",\"addedAt\":1,\"highlights\":["
                                            "{\"id\":\"h1\",\"cfiRange\":\"c1\",\"text\":\"一\",\"createdAt\":42,\"note\":\"第一条\"},"
                                            "{\"id\":\"h2\",\"cfiRange\":\"c2\",\"text\":\"二\",\"createdAt\":42,\"note\":\"第二条\"}]}]");
        QCoro::waitFor(preferences.setString(BooksStorage::kBooksKey, list));
        for (int run = 0; run < 2; ++run) {
            BooksStorage storage(preferences, clock);
            QCOMPARE(errorOf(repository.ensureMigratedFromPrefs(storage)), QString());
            QCoro::waitFor(preferences.remove(HighlightRepository::kMigratedFlagKey));
        }
        QCOMPARE((**runToEnd(repository.loadById(QStringLiteral("h1"))).value).noteContents(), QStringList{QStringLiteral("第一条")});
        QCOMPARE((**runToEnd(repository.loadById(QStringLiteral("h2"))).value).noteContents(), QStringList{QStringLiteral("第二条")});
        QCOMPARE(*runToEnd(repository.countNotes()).value, 2);
    }

    // Three highlights saved in one millisecond logged "UNIQUE constraint
    // failed: user_activities.id" and lost an activity.
    void activitiesOfOneMillisecondAreAllKept()
    {
        DataSandbox sandbox;
        const auto database = sandbox.openDatabase();
        morvik::FakeClock clock;
        UserActivityRepository activities(*database, clock);
        Book book;
        book.id = QStringLiteral("b");
        book.title = QStringLiteral("书");
        std::vector<QCoro::Task<>> saves;
        for (int i = 0; i < 3; ++i) {
            saves.push_back(activities.recordHighlight(book, {}, QStringLiteral("h%1").arg(i), 0.1, QStringLiteral("句子")));
        }
        saves.push_back(activities.recordBookCompleted(book));
        for (auto &save : saves) {
            QCOMPARE(errorOf(std::move(save)), QString());
        }
        const std::vector<UserActivity> rows = *runToEnd(activities.getAllActivities()).value;
        QStringList ids;
        for (const UserActivity &row : rows) {
            ids.append(row.id);
            QCOMPARE(row.timestampMs, clock.nowMs());
        }
        ids.sort();
        const qint64 ms = clock.nowMs();
        QCOMPARE(ids, (QStringList{QStringLiteral("act_%1_book_completed").arg(ms), QStringLiteral("act_%1_spark_highlight").arg(ms),
                                   QStringLiteral("act_%1_spark_highlight").arg(ms + 1), QStringLiteral("act_%1_spark_highlight").arg(ms + 2)}));
    }

    // A change was reported done while the book list only held it in memory;
    // a crash then lost imports, bookmarks and progress the shelf had shown.
    void changeIsOnDiskWhenReportedDone()
    {
        QTemporaryDir dir;
        morvik::FakeClock clock;
        morvik::Preferences preferences(dir.filePath(QStringLiteral("prefs.json")));
        BooksStorage storage(preferences, clock);
        const auto onDisk = [&] {
            QFile file(storage.filePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        std::vector<QCoro::Task<>> changes;
        for (int i = 0; i < 20; ++i) {
            changes.push_back(storage.run([&storage, i]() -> morvik::StepTask<> {
                RawBookList list = storage.readRaw();
                morvik::OrderedJson book = morvik::OrderedJson::object();
                book["id"] = QStringLiteral("book-%1").arg(i).toStdString();
                list.push_back(book);
                co_await storage.writeRaw(std::move(list));
            }));
        }
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(errorOf(std::move(changes[size_t(i)])), QString());
            QVERIFY2(onDisk().contains(QStringLiteral("\"book-%1\"").arg(i).toUtf8()), qPrintable(QString::number(i)));
        }
    }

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
