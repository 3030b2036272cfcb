/*
 * Runs the highlight repository on a real database in a sandbox. Tests save through the upsert
 * calls and read back through the loads, so both sides are checked together; raw SQL is used where
 * a row has to be damaged, or counted without the repository. The migration tests start one step
 * earlier: they put an old book list into the preferences, remake the book store so that it picks
 * the list up, and only then let the repository move the highlights over. Log entries count as
 * results too, so every test captures the log.
 */
#include "test_registry.h"

#include "data_test_support.h"
#include "features/library/highlight_repository.h"
#include "features/library/models/book.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;
using namespace std::chrono_literals;

namespace {

// Note ids and times are derived from the highlight: "hl-1" made at 10 with two notes gets
// note-hl-1-0 at 10 and note-hl-1-1 at 11, so notes of different highlights never collide.
Highlight makeHighlight(const QString &id, const QString &cfi, qint64 createdMs, int notes = 0)
{
    Highlight h;
    h.id = id;
    // The book passed to the save call decides where a highlight belongs. This value must not come
    // back from a load.
    h.bookId = QStringLiteral("ignored");
    h.cfiRange = cfi;
    h.text = QStringLiteral("文字 ") + id;
    h.chapterTitle = QStringLiteral("第一章");
    h.percentage = 0.5;
    // Neither the type nor the color is what a damaged row falls back to, so a fallback shows up
    // in a comparison.
    h.type = HighlightType::straight;
    h.color = HighlightColor::blue;
    h.createdAt = QDateTime::fromMSecsSinceEpoch(createdMs);
    for (int i = 0; i < notes; ++i) {
        h.notes.append(HighlightNote{QStringLiteral("note-%1-%2").arg(id).arg(i), QStringLiteral("想法%1").arg(i),
                                     QDateTime::fromMSecsSinceEpoch(createdMs + i), std::nullopt});
    }
    return h;
}

// Every thread is created at 50. Tests that depend on the order of threads must change createdAt
// themselves.
AiThread makeThread(const QString &id)
{
    return AiThread{id, QDateTime::fromMSecsSinceEpoch(50), std::nullopt, QStringLiteral("m"), AiThreadStatus::complete,
                    {AiMessage{AiRole::assistant, QStringLiteral("解释"), QDateTime::fromMSecsSinceEpoch(51), QStringLiteral("explain")}}};
}

// A book in its JSON form with the highlights inside it, as the book list held them before they
// moved to the database.
OrderedJson legacyBook(const QString &id, const std::vector<Highlight> &highlights)
{
    Book book;
    book.id = id;
    book.title = QStringLiteral("书") + id;
    book.filePath = QStringLiteral("/books/") + id + QStringLiteral(".epub");
    book.addedAt = QDateTime::fromMSecsSinceEpoch(1);
    book.highlights = QList<Highlight>(highlights.begin(), highlights.end());
    return book.toJson();
}

} // namespace

class HighlightRepositoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The order matters: the database and prefs.json live in the sandbox, the repository needs
        // the database, and the book store needs the preferences.
        m_sandbox = std::make_unique<DataSandbox>();
        m_database = m_sandbox->openDatabase();
        m_repository = std::make_unique<HighlightRepository>(*m_database, m_clock);
        m_preferences = std::make_unique<morvik::Preferences>(m_sandbox->dataDirectory() + QStringLiteral("/prefs.json"));
        m_storage = std::make_unique<BooksStorage>(*m_preferences, m_clock);
        m_log = std::make_unique<LogCapture>(&m_clock);
    }

    void cleanup()
    {
        // The slots are static and outlive the repository, while the lambdas put in them refer to
        // locals of the test that set them. Left in place, the next test's save would call into
        // dead variables.
        HighlightRepository::onHighlightUpserted = nullptr;
        HighlightRepository::onHighlightRemoved = nullptr;
        // The reverse of init(), with the sandbox last because its folder holds the files of all
        // the others.
        m_log.reset();
        m_storage.reset();
        m_preferences.reset();
        m_repository.reset();
        m_database.reset();
        m_sandbox.reset();
    }

    void upsertKeepsOneHighlightPerSelectionInABook()
    {
        Highlight first = makeHighlight(QStringLiteral("hl-1"), QStringLiteral("cfi-a"), 10, 2);
        first.aiThreads = {makeThread(QStringLiteral("ait-1"))};
        QCOMPARE(errorOf(m_repository->upsert(QStringLiteral("b1"), first)), QString());
        // The same selection in another book is a different highlight. It must neither replace
        // hl-1 nor be replaced by hl-3 below.
        QCOMPARE(errorOf(m_repository->upsert(QStringLiteral("b2"), makeHighlight(QStringLiteral("hl-2"), QStringLiteral("cfi-a"), 11))), QString());

        auto loaded = runToEnd(m_repository->loadByBook(QStringLiteral("b1"))).value;
        QCOMPARE(loaded->size(), 1);
        // The load must return everything as it was saved, except for the book id, which comes
        // from the call.
        Highlight expected = first;
        expected.bookId = QStringLiteral("b1");
        QCOMPARE(loaded->front(), expected);

        // The same selection again replaces the older highlight, notes and threads included.
        QCOMPARE(errorOf(m_repository->upsert(QStringLiteral("b1"), makeHighlight(QStringLiteral("hl-3"), QStringLiteral("cfi-a"), 12, 1))), QString());
        loaded = runToEnd(m_repository->loadByBook(QStringLiteral("b1"))).value;
        QCOMPARE(loaded->size(), 1);
        QCOMPARE(loaded->front().id, QStringLiteral("hl-3"));
        // Only hl-3's note is left: the two notes of hl-1 went with it, and hl-2 has none.
        QCOMPARE(*runToEnd(m_repository->countNotes()).value, 1);
        // Counted in the table itself, because a thread left behind without its highlight would
        // not show up in any load.
        QCOMPARE(rawInteger(m_sandbox->databaseFile(), QStringLiteral("SELECT count(*) FROM highlight_ai_threads")), 0);
        QCOMPARE(runToEnd(m_repository->loadByBook(QStringLiteral("b2"))).value->size(), 1);

        // A note dropped from the list is deleted.
        Highlight edited = loaded->front();
        edited.notes.clear();
        QCOMPARE(errorOf(m_repository->upsertSilent(QStringLiteral("b1"), edited)), QString());
        QCOMPARE(*runToEnd(m_repository->countNotes()).value, 0);
    }

    void slotsFireOnlyForTheLoudOperations()
    {
        QStringList calls;
        HighlightRepository::onHighlightUpserted = [&](const QString &book, const Highlight &h) { calls.append(QStringLiteral("up:") + book + h.id); };
        HighlightRepository::onHighlightRemoved = [&](const QString &book, const Highlight &h) {
            // The number of notes shows that the slot gets the highlight as it was before removal,
            // with its notes loaded.
            calls.append(QStringLiteral("rm:") + book + h.id + QString::number(h.notes.size()));
        };
        const Highlight h = makeHighlight(QStringLiteral("hl-1"), QStringLiteral("cfi-a"), 10, 1);
        QCOMPARE(errorOf(m_repository->upsertSilent(QStringLiteral("b"), h)), QString());
        QCOMPARE(errorOf(m_repository->removeSilent(QStringLiteral("b"), QStringLiteral("hl-1"))), QString());
        QVERIFY(calls.isEmpty());

        QCOMPARE(errorOf(m_repository->upsert(QStringLiteral("b"), h)), QString());
        // Removing something that does not exist is no error, and it calls no slot.
        QCOMPARE(errorOf(m_repository->remove(QStringLiteral("b"), QStringLiteral("nothing"))), QString());
        // Removal also works by selection: this passes the range, while the silent removal above
        // passed the id.
        QCOMPARE(errorOf(m_repository->remove(QStringLiteral("b"), QStringLiteral("cfi-a"))), QString());
        // The last digit is the note count: "rm:", book "b", id "hl-1" and 1 note make rm:bhl-11.
        QCOMPARE(calls, (QStringList{QStringLiteral("up:bhl-1"), QStringLiteral("rm:bhl-11")}));
        QVERIFY(runToEnd(m_repository->loadByBook(QStringLiteral("b"))).value->isEmpty());
        // Of the three removals, only the loud one that found a row is logged; the silent one and
        // the miss leave no entry.
        QCOMPARE(m_log->named(QStringLiteral("highlight.delete")).size(), std::size_t(1));
    }

    void loadingGroupsByBookAndToleratesDamagedRows()
    {
        // The creation times are 10 and 20 in "old" and 30 in "new". That puts "new" first, and
        // within "old" it puts hl-3 before hl-1.
        QCOMPARE(errorOf(m_repository->upsert(QStringLiteral("old"), makeHighlight(QStringLiteral("hl-1"), QStringLiteral("a"), 10))), QString());
        QCOMPARE(errorOf(m_repository->upsert(QStringLiteral("new"), makeHighlight(QStringLiteral("hl-2"), QStringLiteral("b"), 30))), QString());
        Highlight withThread = makeHighlight(QStringLiteral("hl-3"), QStringLiteral("c"), 20);
        withThread.aiThreads = {makeThread(QStringLiteral("ait-1"))};
        QCOMPARE(errorOf(m_repository->upsert(QStringLiteral("old"), withThread)), QString());
        const QString file = m_sandbox->databaseFile();
        // Written past the repository, to get values into the rows that its own types could not
        // express.
        rawExec(file, QStringLiteral("UPDATE highlights SET type = 'zigzag', color = 'pink' WHERE id = 'hl-1'"));
        rawExec(file, QStringLiteral("UPDATE highlight_ai_threads SET messages_json = '{not json'"));

        const HighlightsByBook grouped = *runToEnd(m_repository->loadAllGroupedByBook()).value;
        QCOMPARE(grouped.size(), std::size_t(2));
        QCOMPARE(grouped[0].first, QStringLiteral("new"));
        QCOMPARE(grouped[1].first, QStringLiteral("old"));
        QCOMPARE(grouped[1].second[0].id, QStringLiteral("hl-3"));
        QCOMPARE(grouped[1].second[0].aiThreads.size(), 1);
        // Messages that cannot be parsed cost only the messages; the thread itself is still
        // loaded.
        QVERIFY(grouped[1].second[0].aiThreads[0].messages.isEmpty());
        // An unknown type or color falls back to marker and yellow, and the highlight is kept.
        QCOMPARE(grouped[1].second[1].type, HighlightType::marker);
        QCOMPARE(grouped[1].second[1].color, HighlightColor::yellow);

        // The last argument is an id to leave out of the search. With "other" the row hl-3 is
        // found; with its own id there is nothing left to find, so a highlight never counts as its
        // own duplicate.
        const auto same = *runToEnd(m_repository->findSameSelectionRow(QStringLiteral("old"), QStringLiteral("c"), QStringLiteral("other"))).value;
        QCOMPARE(same->id, QStringLiteral("hl-3"));
        QVERIFY(!*runToEnd(m_repository->findSameSelectionRow(QStringLiteral("old"), QStringLiteral("c"), QStringLiteral("hl-3"))).value);
        QCOMPARE(runToEnd(m_repository->removeByBook(QStringLiteral("old"))).value->size(), 2);
        // The row damaged above is removed with its book like any other.
        QVERIFY(!*runToEnd(m_repository->loadById(QStringLiteral("hl-1"))).value);
    }

    // The whole-library load orders without SQLite sorting: books by their
    // newest highlight, highlights newest first with ties going to the one
    // written last (a rewrite counts as written last), notes and threads
    // oldest first with ties in the order written.
    void wholeLibraryLoadKeepsTheOrderOfTheSortedQueries()
    {
        const auto ids = [](const QList<Highlight> &list) {
            QStringList out;
            for (const Highlight &h : list) {
                out.append(h.id);
            }
            return out;
        };
        QVERIFY(runToEnd(m_repository->loadAllGroupedByBook()).value->empty());
        // h1 and h2 share the time 100. The last entry of the loop below saves h1 again, which
        // makes it the one written last and puts it ahead of h2.
        Highlight h1 = makeHighlight(QStringLiteral("h1"), QStringLiteral("a1"), 100);
        Highlight h2 = makeHighlight(QStringLiteral("h2"), QStringLiteral("a2"), 100);
        // The times 30, 10, 30 give the order n1, n0, n2: n1 is the oldest, and the tie at 30
        // keeps the order written.
        h2.notes = {HighlightNote{QStringLiteral("n0"), QStringLiteral("甲"), QDateTime::fromMSecsSinceEpoch(30), std::nullopt},
                    HighlightNote{QStringLiteral("n1"), QStringLiteral("乙"), QDateTime::fromMSecsSinceEpoch(10), std::nullopt},
                    HighlightNote{QStringLiteral("n2"), QStringLiteral("丙"), QDateTime::fromMSecsSinceEpoch(30), std::nullopt}};
        h2.aiThreads = {makeThread(QStringLiteral("t0")), makeThread(QStringLiteral("t1"))};
        // Moves t0 to 60 while t1 stays at 50, so t1 must come first although it was saved second.
        h2.aiThreads[0].createdAt = QDateTime::fromMSecsSinceEpoch(60);
        for (const auto &[book, h] : std::vector<std::pair<QString, Highlight>>{
                 {QStringLiteral("A"), h1},
                 {QStringLiteral("A"), h2},
                 {QStringLiteral("B"), makeHighlight(QStringLiteral("h3"), QStringLiteral("b1"), 150)},
                 {QStringLiteral("B"), makeHighlight(QStringLiteral("h4"), QStringLiteral("b2"), 50)},
                 {QStringLiteral("C"), makeHighlight(QStringLiteral("h5"), QStringLiteral("c1"), 100)},
                 {QStringLiteral("A"), h1}}) {
            QCOMPARE(errorOf(m_repository->upsertSilent(book, h)), QString());
        }

        const HighlightsByBook grouped = *runToEnd(m_repository->loadAllGroupedByBook()).value;
        QStringList books;
        for (const auto &[book, list] : grouped) {
            books.append(book);
            // The load of a single book is the yardstick: the whole-library load must give the
            // same highlights in the same order, notes and threads included.
            QCOMPARE(list, *runToEnd(m_repository->loadByBook(book)).value);
        }
        // B leads with its highlight at 150. A and C both reach 100, and A wins the tie because
        // its h1 was saved again after C's h5.
        QCOMPARE(books, (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")}));
        QCOMPARE(ids(grouped[0].second), (QStringList{QStringLiteral("h3"), QStringLiteral("h4")}));
        QCOMPARE(ids(grouped[1].second), (QStringList{QStringLiteral("h1"), QStringLiteral("h2")}));
        const Highlight &loaded = grouped[1].second[1];
        QStringList notes;
        for (const HighlightNote &note : loaded.notes) {
            notes.append(note.id);
        }
        QCOMPARE(notes, (QStringList{QStringLiteral("n1"), QStringLiteral("n0"), QStringLiteral("n2")}));
        QCOMPARE(loaded.aiThreads.size(), 2);
        QCOMPARE(loaded.aiThreads[0].id, QStringLiteral("t1"));

        // The load reads with a small page cache; the connection's own size comes back.
        const auto cacheSize = [this] {
            // Asked on the app's own connection: the setting belongs to one connection, so a raw
            // one from the helpers would report its own value.
            return runToEnd(m_database->run([](SqliteSession &session) { return session.scalar(QStringLiteral("PRAGMA cache_size")); }))
                .value;
        };
        const auto before = cacheSize();
        QVERIFY(runToEnd(m_repository->loadAllGroupedByBook()).value);
        QCOMPARE(cacheSize(), before);
    }

    // Part of a whole-library load is read on connections of its own; when
    // they cannot open the database, the load's own connection reads it all.
    void wholeLibraryLoadIsTheSameWhenNoSecondReaderOpens()
    {
        // Even numbers go to b0 and odd ones to b1, so both books have several highlights, each
        // with one note and one thread that could go missing.
        for (int i = 0; i < 5; ++i) {
            Highlight h = makeHighlight(QStringLiteral("h%1").arg(i), QStringLiteral("c%1").arg(i), 100 - i, 1);
            h.aiThreads = {makeThread(QStringLiteral("t%1").arg(i))};
            QCOMPARE(errorOf(m_repository->upsertSilent(QStringLiteral("b%1").arg(i % 2), h)), QString());
        }
        const HighlightsByBook expected = *runToEnd(m_repository->loadAllGroupedByBook()).value;
        QCOMPARE(expected.size(), std::size_t(2));

        const QString file = m_sandbox->databaseFile();
        const QString aside = file + QStringLiteral(".aside");
        // The open connection goes on with the renamed file, as POSIX systems allow, while a new
        // connection finds no database under the old path.
        QVERIFY(QFile::rename(file, aside));
        const HighlightsByBook alone = *runToEnd(m_repository->loadAllGroupedByBook()).value;
        // Put back before the comparison, since a failed check leaves the function at once.
        QVERIFY(QFile::rename(aside, file));
        QCOMPARE(alone, expected);
        // Two loads that both lost the notes or threads would still be equal, so the counts are
        // checked as well.
        for (const auto &[book, list] : alone) {
            for (const Highlight &h : list) {
                QCOMPARE(h.notes.size(), 1);
                QCOMPARE(h.aiThreads.size(), 1);
            }
        }
    }

    // Failed checks: ok → suspect(1) → suspect(2) → broken(3) → stays; a success resets.
    void anchorStateTable_data()
    {
        QTest::addColumn<QString>("startStatus");
        QTest::addColumn<int>("startErrors");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("logged");
        QTest::newRow("first failure") << "ok" << 0 << false << "suspect" << 1 << true;
        QTest::newRow("second failure") << "suspect" << 1 << false << "suspect" << 2 << true;
        QTest::newRow("third failure") << "suspect" << 2 << false << "broken" << 3 << true;
        // Nothing changes once a highlight is broken: the count stays at 3 and no entry is
        // written. The last row is the same case for a healthy highlight, so "logged" follows
        // whether the state changed.
        QTest::newRow("failure when broken") << "broken" << 3 << false << "broken" << 3 << false;
        QTest::newRow("success repairs") << "broken" << 3 << true << "ok" << 0 << true;
        QTest::newRow("success without errors") << "ok" << 0 << true << "ok" << 0 << false;
    }

    void anchorStateTable()
    {
        QFETCH(QString, startStatus);
        QFETCH(int, startErrors);
        QFETCH(bool, ok);
        QFETCH(QString, status);
        QFETCH(int, errors);
        QFETCH(bool, logged);
        Highlight h = makeHighlight(QStringLiteral("hl-1"), QStringLiteral("a"), 10);
        h.anchorStatus = startStatus;
        h.errorCount = startErrors;
        // Differs from the creation time of 10. A check of the anchor is not an edit, so this
        // value has to survive it.
        h.updatedAt = QDateTime::fromMSecsSinceEpoch(99);
        // The save stores the status and error count as given, which lets each row start from any
        // state without running the earlier checks.
        QCOMPARE(errorOf(m_repository->upsertSilent(QStringLiteral("b"), h)), QString());
        QCOMPARE(errorOf(m_repository->recordAnchorChecks(QStringLiteral("b"), {{QStringLiteral("hl-1"), ok, QStringLiteral("gone")}})), QString());
        const Highlight after = **runToEnd(m_repository->loadById(QStringLiteral("hl-1"))).value;
        QCOMPARE(after.anchorStatus, status);
        QCOMPARE(after.errorCount, errors);
        QCOMPARE(after.updatedAt, h.updatedAt);
        QCOMPARE(m_log->named(QStringLiteral("anchor_check")).size(), std::size_t(logged ? 1 : 0));
        // The summary is written once per call, also when no highlight changed its state.
        QCOMPARE(m_log->named(QStringLiteral("anchor_check_summary")).size(), std::size_t(1));
    }

    void anchorChecksOfTheSameIdWithinFiveSecondsAreDropped()
    {
        QCOMPARE(errorOf(m_repository->upsertSilent(QStringLiteral("b"), makeHighlight(QStringLiteral("hl-1"), QStringLiteral("a"), 10))), QString());
        const std::vector<AnchorCheck> failed{{QStringLiteral("hl-1"), false, QStringLiteral("x")}};
        QCOMPARE(errorOf(m_repository->recordAnchorChecks(QStringLiteral("b"), failed)), QString());
        // Still inside the five seconds. The check is dropped without an error: the count stays at
        // 1 and not even a second summary appears.
        m_clock.advance(3s);
        QCOMPARE(errorOf(m_repository->recordAnchorChecks(QStringLiteral("b"), failed)), QString());
        QCOMPARE((**runToEnd(m_repository->loadById(QStringLiteral("hl-1"))).value).errorCount, 1);
        QCOMPARE(m_log->named(QStringLiteral("anchor_check_summary")).size(), std::size_t(1));
        // Now 6 s after the check that counted, but only 3 s after the dropped one. The count
        // going up to 2 shows that a dropped check does not start the wait again.
        m_clock.advance(3s);
        QCOMPARE(errorOf(m_repository->recordAnchorChecks(QStringLiteral("b"), failed)), QString());
        QCOMPARE((**runToEnd(m_repository->loadById(QStringLiteral("hl-1"))).value).errorCount, 2);
    }

    void migrationMovesHighlightsOnce()
    {
        OrderedJson list = OrderedJson::array();
        // Three highlights in two books. hl-1 and hl-3 have the same selection, and both must
        // arrive because they belong to different books.
        list.push_back(legacyBook(QStringLiteral("b1"), {makeHighlight(QStringLiteral("hl-1"), QStringLiteral("a"), 1, 2),
                                                         makeHighlight(QStringLiteral("hl-2"), QStringLiteral("b"), 2)}));
        list.push_back(legacyBook(QStringLiteral("b2"), {makeHighlight(QStringLiteral("hl-3"), QStringLiteral("a"), 3)}));
        const QString text = QString::fromUtf8(morvik::dumpJson(list));
        QCoro::waitFor(m_preferences->setString(BooksStorage::kBooksKey, text));
        restartStorage();
        // A highlight that did not come from the list does not block the flag.
        QCOMPARE(errorOf(m_repository->upsertSilent(QStringLiteral("b9"), makeHighlight(QStringLiteral("hl-9"), QStringLiteral("z"), 9))), QString());

        QCOMPARE(errorOf(m_repository->ensureMigratedFromPrefs(*m_storage)), QString());
        QCOMPARE(m_preferences->getString(HighlightRepository::kMigratedFlagKey), std::optional<QString>(QStringLiteral("1")));
        // The backup lies beside the list file and must hold the list exactly as it was before the
        // move.
        QFile backup(QFileInfo(m_storage->filePath()).dir().filePath(HighlightRepository::kMigrationBackupFile));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(backup.readAll()), text);
        // Packed into a plain array so that it dumps to the same text as the seed. The migration
        // copies the highlights and leaves the stored list as it was.
        OrderedJson stored = OrderedJson::array();
        for (const OrderedJson &book : m_storage->readRaw()) {
            stored.push_back(book);
        }
        QCOMPARE(QString::fromUtf8(morvik::dumpJson(stored)), text);
        QCOMPARE(runToEnd(m_repository->loadByBook(QStringLiteral("b1"))).value->size(), 2);
        QCOMPARE(*runToEnd(m_repository->countNotes()).value, 2);
        const auto entries = m_log->named(QStringLiteral("highlight_migration"));
        QCOMPARE(entries.size(), std::size_t(1));
        // The table now holds four highlights, but hl-9 is not from the list and is not counted.
        QCOMPARE(entries.front().at("output").at("dbHighlights").get<int>(), 3);
    }

    // A re-run (the flag was lost, or an earlier run stopped) must not wipe the
    // notes and AI threads that were added to migrated highlights since.
    void migrationRerunKeepsAiThreadsAndNotes()
    {
        OrderedJson list = OrderedJson::array();
        list.push_back(legacyBook(QStringLiteral("b1"), {makeHighlight(QStringLiteral("hl-1"), QStringLiteral("a"), 1, 1)}));
        QCoro::waitFor(m_preferences->setString(BooksStorage::kBooksKey, QString::fromUtf8(morvik::dumpJson(list))));
        restartStorage();
        QCOMPARE(errorOf(m_repository->ensureMigratedFromPrefs(*m_storage)), QString());

        Highlight current = **runToEnd(m_repository->loadById(QStringLiteral("hl-1"))).value;
        current.aiThreads = {makeThread(QStringLiteral("ait-1"))};
        // The highlight now has two notes and a thread, while the list in the store still shows it
        // with one note and no thread.
        current.notes.append(HighlightNote{QStringLiteral("note-new"), QStringLiteral("新想法"), QDateTime::fromMSecsSinceEpoch(5), std::nullopt});
        QCOMPARE(errorOf(m_repository->upsertSilent(QStringLiteral("b1"), current)), QString());

        // Without the flag the migration goes through the old list again. The newer state in the
        // database must win over the list's older copy.
        QCoro::waitFor(m_preferences->remove(HighlightRepository::kMigratedFlagKey));
        QCOMPARE(errorOf(m_repository->ensureMigratedFromPrefs(*m_storage)), QString());
        const Highlight after = **runToEnd(m_repository->loadById(QStringLiteral("hl-1"))).value;
        QCOMPARE(after.aiThreads.size(), 1);
        QCOMPARE(after.notes.size(), 2);
        QCOMPARE(m_preferences->getString(HighlightRepository::kMigratedFlagKey), std::optional<QString>(QStringLiteral("1")));
    }

    void undecodableListStopsTheMigration()
    {
        // Valid JSON, but the id is a number, so the list can be read raw and still fails when its
        // books are parsed.
        QCoro::waitFor(m_preferences->setString(BooksStorage::kBooksKey, QStringLiteral("[{\"id\":1}]")));
        restartStorage();
        QCOMPARE(errorOf(m_repository->ensureMigratedFromPrefs(*m_storage)), QString());
        // The failure is logged and not thrown, and the flag stays unset, so the migration does
        // not pass for done.
        QVERIFY(!m_preferences->contains(HighlightRepository::kMigratedFlagKey));
        bool logged = false;
        for (const OrderedJson &e : m_log->entries()) {
            logged = logged || morvik::jsonText(e, "message").startsWith(QStringLiteral("highlight migration parse failed: "));
        }
        QVERIFY(logged);
    }

    void emptyLibrarySetsTheFlagAtOnce()
    {
        // No list was seeded, so there is nothing to move, and that counts as a finished
        // migration.
        QCOMPARE(errorOf(m_repository->ensureMigratedFromPrefs(*m_storage)), QString());
        QCOMPARE(m_preferences->getString(HighlightRepository::kMigratedFlagKey), std::optional<QString>(QStringLiteral("1")));
    }

private:
    // The store reads the list once, when it is made: a list seeded since needs a new one.
    void restartStorage()
    {
        // Reset first, so that the old store is gone before the new one reads the list.
        m_storage.reset();
        m_storage = std::make_unique<BooksStorage>(*m_preferences, m_clock);
    }

    // Declared before everything that is given its address or a reference to it, so it is also
    // destroyed after them.
    morvik::FakeClock m_clock;
    std::unique_ptr<DataSandbox> m_sandbox;
    std::shared_ptr<AppDatabase> m_database;
    std::unique_ptr<HighlightRepository> m_repository;
    std::unique_ptr<morvik::Preferences> m_preferences;
    std::unique_ptr<BooksStorage> m_storage;
    std::unique_ptr<LogCapture> m_log;
};

WRENLY_TEST(HighlightRepositoryTest)
#include "highlight_repository_test.moc"
