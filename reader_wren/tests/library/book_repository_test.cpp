/*
 * Checks the repository against its backing stores: the stored book list, which carries a copy of
 * each book's highlights, the highlight database, the preferences and the files on disk. Each test
 * builds a LibrarySandbox, takes a repository from it, saves a few books and then compares what
 * the repository returns with what the stores hold. The change slots are static members of
 * BookRepository and so shared by the tests, which is why SlotLog sets them and clears them again.
 * Times come from the sandbox clock, so they can be compared exactly.
 */
#include "test_registry.h"

#include "library_fixtures.h"
#include "../pdf/pdf_fixtures.h"

#include <QDir>
#include <QFile>

using namespace wren;
using namespace wren::testing;

namespace {

// Records what the change slots are called with, and empties them afterwards.
struct SlotLog
{
    QStringList changed;
    QStringList progress;
    QStringList deleted;

    // The lambdas keep a pointer to this object, so it has to stay where it is for as long as the
    // slots are set.
    SlotLog()
    {
        BookRepository::onBookChanged = [this](const QString &id) { changed.append(id); };
        BookRepository::onBookProgressSaved = [this](const QString &id) { progress.append(id); };
        BookRepository::onBookDeleted = [this](const Book &book) { deleted.append(book.id); };
    }
    // The slots outlive the log. Without this reset, a change made in a later test would call a
    // lambda whose object is gone.
    ~SlotLog()
    {
        BookRepository::onBookChanged = nullptr;
        BookRepository::onBookProgressSaved = nullptr;
        BookRepository::onBookDeleted = nullptr;
    }
};

} // namespace

class BookRepositoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadPutsTheMostRecentFirst()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        const QDateTime now = sandbox.clock.now();
        Book read = storedBook(QStringLiteral("1"), now.addDays(-10));
        // Book 1 was read a day ago, while book 2 has today's date and gets no reading time here.
        // Book 2 still comes first, so a missing lastReadAt does not send a book to the end.
        // Saving them the other way round shows that the order comes from the load.
        read.lastReadAt = now.addDays(-1);
        const Book fresh = storedBook(QStringLiteral("2"), now);
        QCoro::waitFor(repository.saveBooks({read, fresh}));
        const QList<Book> books = QCoro::waitFor(repository.loadBooks());
        QCOMPARE(books.size(), 2);
        QCOMPARE(books[0].id, QStringLiteral("2"));
    }

    void changesFollowTheirRules()
    {
        LibrarySandbox sandbox;
        SlotLog calls;
        BookRepository repository = sandbox.repository();
        Book book = storedBook(QStringLiteral("1"), sandbox.clock.now());
        book.bookmarks = {Bookmark{QStringLiteral("b1"), QStringLiteral("cfi-a"), {}, 0.1, sandbox.clock.now()}};
        QCoro::waitFor(repository.saveBooks({book}));

        // The new bookmark has another id but the same position, cfi-a. The position decides, so
        // b2 replaces b1 and the count stays at one.
        const Bookmark again{QStringLiteral("b2"), QStringLiteral("cfi-a"), {}, 0.2, sandbox.clock.now()};
        const auto marked = QCoro::waitFor(repository.addBookmark(QStringLiteral("1"), again));
        QCOMPARE(marked->bookmarks.size(), 1);
        QCOMPARE(marked->bookmarks[0].id, QStringLiteral("b2"));

        QVERIFY(QCoro::waitFor(repository.removeBookmark(QStringLiteral("1"), QStringLiteral("none"))));
        // Two calls, one for the added bookmark and one for the removal that found nothing: the
        // slot fires whenever the book exists, even if nothing was removed. Saving the list fired
        // none.
        QCOMPARE(calls.changed, (QStringList{QStringLiteral("1"), QStringLiteral("1")}));

        // Both texts are trimmed. A blank author is allowed and clears the field, whereas a blank
        // title is refused below.
        const auto renamed = QCoro::waitFor(repository.updateBookMetadata(QStringLiteral("1"), QStringLiteral("  新名  "), QStringLiteral(" ")));
        QCOMPARE(renamed->title, QStringLiteral("新名"));
        QCOMPARE(renamed->author, QString());
        // U+3000 is the ideographic space. It counts as white space, so this title is empty after
        // trimming.
        const auto blank = runToEnd(repository.updateBookMetadata(QStringLiteral("1"), QStringLiteral(" \u3000"), {}));
        QCOMPARE(blank.error, QStringLiteral("书名不能为空"));

        // For an unknown book the result is empty and the slot stays silent, so listeners do not
        // hear of books that are not there.
        QVERIFY(!QCoro::waitFor(repository.updateBookProgress(QStringLiteral("missing"), QStringLiteral("cfi"), 0.5)));
        QVERIFY(calls.progress.isEmpty());
        // Progress may come without a position; the percentage and the reading time are still
        // updated.
        const auto progressed = QCoro::waitFor(repository.updateBookProgress(QStringLiteral("1"), std::nullopt, 0.5));
        QCOMPARE(progressed->lastPercentage, 0.5);
        QCOMPARE(progressed->lastReadAt, std::optional<QDateTime>(sandbox.clock.now()));
        QCOMPARE(calls.progress, QStringList{QStringLiteral("1")});
    }

    void preferencesHaveTheirDefaults()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        QCOMPARE(repository.getLastHighlightPreference(), std::make_pair(HighlightType::straight, HighlightColor::red));
        // Nothing stored and something unreadable stored lead to different defaults: straight and
        // red before the first choice, marker and yellow for names that are not known.
        QCoro::waitFor(sandbox.preferences->setString(BookRepository::kLastHighlightTypeKey, QStringLiteral("glow")));
        QCoro::waitFor(sandbox.preferences->setString(BookRepository::kLastHighlightColorKey, QStringLiteral("pink")));
        QCOMPARE(repository.getLastHighlightPreference(), std::make_pair(HighlightType::marker, HighlightColor::yellow));
        QCoro::waitFor(repository.setLastHighlightPreference(HighlightType::wavy, HighlightColor::blue));
        QCOMPARE(repository.getLastHighlightPreference(), std::make_pair(HighlightType::wavy, HighlightColor::blue));

        QCoro::waitFor(repository.setActiveReadingBookId(QStringLiteral("gone")));
        // The id is stored without a check that the book exists. It is the lookup at startup that
        // finds no book and gives an empty result.
        QVERIFY(!QCoro::waitFor(repository.resolveStartupResumeBook()));
        QCoro::waitFor(repository.setActiveReadingBookId(std::nullopt));
        QVERIFY(!repository.getActiveReadingBookId());
    }

    // A page about one book reads that book's rows; one that only counts
    // reads none.
    void oneBookOrOnlyCountsAreRead()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        QCoro::waitFor(repository.saveBooks({storedBook(QStringLiteral("1"), sandbox.clock.now()),
                                             storedBook(QStringLiteral("2"), sandbox.clock.now())}));
        // One counter numbers highlights and notes together, so no id repeats. The calls below
        // give h1 with n2 and n3, h4 with n5, h6 alone, and h7 with n8.
        int made = 0;
        const auto mark = [&](const QString &bookId, HighlightOrigin origin, int notes) {
            Highlight highlight;
            highlight.id = QStringLiteral("h%1").arg(++made);
            // Each highlight gets a range of its own, so none of them can be taken for a repeat of
            // another.
            highlight.cfiRange = highlight.id;
            highlight.text = QStringLiteral("句");
            highlight.origin = origin;
            // The counter also spaces the times: h1 is dated one second after now and h4 four
            // seconds after, which fixes their order when loaded.
            highlight.createdAt = sandbox.clock.now().addSecs(made);
            for (int i = 0; i < notes; ++i) {
                highlight.notes.append(HighlightNote{QStringLiteral("n%1").arg(++made), QStringLiteral("想法"),
                                                     highlight.createdAt, std::nullopt});
            }
            QCoro::waitFor(repository.addHighlight(bookId, highlight));
        };
        mark(QStringLiteral("1"), HighlightOrigin::manual, 2);
        mark(QStringLiteral("1"), HighlightOrigin::chapter, 1);
        mark(QStringLiteral("2"), HighlightOrigin::query, 0);
        mark(QStringLiteral("ghost"), HighlightOrigin::manual, 1);

        const std::optional<Book> one = QCoro::waitFor(repository.loadBook(QStringLiteral("1")));
        QVERIFY(one);
        QCOMPARE(one->highlights.size(), 2);
        // The newest highlight comes first, so the last one is h1 with its two notes.
        QCOMPARE(one->highlights.last().notes.size(), 2);
        // Highlights stored under an id do not make a book; without an entry in the book list
        // there is nothing to load.
        QVERIFY(!QCoro::waitFor(repository.loadBook(QStringLiteral("ghost"))));

        const QList<Book> list = QCoro::waitFor(repository.loadBookList());
        QCOMPARE(list.size(), 2);
        QVERIFY(list[0].highlights.isEmpty() && list[1].highlights.isEmpty());
        const QHash<QString, HighlightCounts> counts = QCoro::waitFor(sandbox.highlights->countByBook());
        // The first number counts the manual highlight and leaves out the one of chapter origin.
        // The second counts the notes of both: 2 + 1 = 3.
        QCOMPARE(counts.value(QStringLiteral("1")), (HighlightCounts{1, 3}));
        // QHash::value also gives a default for a key that is absent, so this holds whether or not
        // book 2 has an entry.
        QCOMPARE(counts.value(QStringLiteral("2")), (HighlightCounts{0, 0}));
        QCOMPARE(counts.value(QStringLiteral("ghost")), (HighlightCounts{1, 1}));
    }

    void highlightForAnUnknownBookIsStillStored()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        Highlight highlight;
        highlight.id = QStringLiteral("h1");
        highlight.bookId = QStringLiteral("ghost");
        highlight.cfiRange = QStringLiteral("epubcfi(/6/2)");
        highlight.text = QStringLiteral("句");
        highlight.createdAt = sandbox.clock.now();
        // An empty result means that there is no such book, not that the highlight was lost: the
        // database has it, as the next check shows.
        QVERIFY(!QCoro::waitFor(repository.addHighlight(QStringLiteral("ghost"), highlight)));
        QCOMPARE(QCoro::waitFor(sandbox.highlights->loadByBook(QStringLiteral("ghost"))).size(), 1);
    }

    void deleteRemovesOnlyFilesOfTheDataFolder()
    {
        LibrarySandbox sandbox;
        SlotLog calls;
        BookRepository repository = sandbox.repository();
        const QString books = QDir(sandbox.dataDirectory()).filePath(QStringLiteral("books"));
        QDir().mkpath(books);
        const QString inside = QDir(books).filePath(QStringLiteral("1.epub"));
        writeFile(inside, "book");
        Book managed = storedBook(QStringLiteral("1"), sandbox.clock.now(), inside);
        // No file is created at this path. Deleting the book must succeed all the same, so a cover
        // that is already gone is no error.
        managed.coverPath = QDir(sandbox.dataDirectory()).filePath(QStringLiteral("covers/1.jpg"));
        const QString outside = sandbox.sourcePath(QStringLiteral("keep.epub"));
        writeFile(outside, "user's own file");
        Book foreign = storedBook(QStringLiteral("2"), sandbox.clock.now(), outside);
        // As text this path begins with the data folder, yet it climbs to two levels above it. A
        // comparison of prefixes without resolving the dots would take it for a managed file.
        foreign.coverPath = QDir(books).filePath(QStringLiteral("../../../keep.epub"));
        QCoro::waitFor(repository.saveBooks({managed, foreign}));

        QVERIFY(errorOf(repository.deleteBook(managed)).isNull());
        QVERIFY(!QFileInfo::exists(inside));
        QVERIFY(errorOf(repository.deleteBook(foreign)).isNull());
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QCoro::waitFor(repository.loadBooks()).isEmpty());
        // The slot fires for both books, since both leave the list, even though the second one's
        // file stays on disk.
        QCOMPARE(calls.deleted, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    }

    // A change of a book's own fields keeps its highlight copy as stored: the
    // database is not read for it, whatever it holds meanwhile.
    void changesOfABooksFieldsLeaveItsHighlightCopyAlone()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        Book book = storedBook(QStringLiteral("1"), sandbox.clock.now());
        Highlight copy;
        copy.id = QStringLiteral("h-copy");
        copy.cfiRange = QStringLiteral("cfi-copy");
        copy.createdAt = sandbox.clock.now();
        book.highlights = {copy};
        QCoro::waitFor(repository.saveBooks({book}));
        // Copy and database now hold different ids for the same book, so the id that comes back
        // tells which store was read.
        Highlight inDatabase = copy;
        inDatabase.id = QStringLiteral("h-db");
        inDatabase.cfiRange = QStringLiteral("cfi-db");
        QCoro::waitFor(sandbox.highlights->upsertSilent(QStringLiteral("1"), inDatabase));

        QVERIFY(QCoro::waitFor(repository.updateBookProgress(QStringLiteral("1"), QStringLiteral("cfi-9"), 0.5)));
        QVERIFY(QCoro::waitFor(repository.addBookmark(QStringLiteral("1"), Bookmark{QStringLiteral("m"), QStringLiteral("c"), {}, 0.1, sandbox.clock.now()})));
        QVERIFY(QCoro::waitFor(repository.updateBookMetadata(QStringLiteral("1"), QStringLiteral("新书名"), QString())));
        // The storage is read directly, because a load through the repository would replace the
        // highlights and hide the stored copy.
        const Book stored = sandbox.storage->booksWithHighlights(0).front();
        QCOMPARE(stored.highlights.size(), 1);
        QCOMPARE(stored.highlights.front().id, QStringLiteral("h-copy"));
        // The position was set by the first of the three changes, so the later two kept it.
        QCOMPARE(stored.lastCfi, std::optional<QString>(QStringLiteral("cfi-9")));
        QCOMPARE(stored.title, QStringLiteral("新书名"));
        // A load takes the highlights fresh from the database.
        QCOMPARE(QCoro::waitFor(repository.loadBooks()).front().highlights.front().id, QStringLiteral("h-db"));
    }

    void coverRepairTouchesOnlyBooksWithoutCovers()
    {
        LibrarySandbox sandbox;
        SlotLog calls;
        BookRepository repository = sandbox.repository();
        const QString coverFile = sandbox.sourcePath(QStringLiteral("has.jpg"));
        writeFile(coverFile, "jpg");
        Book withCover = storedBook(QStringLiteral("1"), sandbox.clock.now());
        withCover.coverPath = coverFile;
        const QString bare = sandbox.sourcePath(QStringLiteral("bare.epub"));
        // This EPUB has no author and no cover, so the first repair finds nothing to add.
        writeEpub(bare, packageXml(QStringLiteral("书2"), {}, {}));
        const Book without = storedBook(QStringLiteral("2"), sandbox.clock.now(), bare);
        QCoro::waitFor(repository.saveBooks({withCover, without}));
        // The save has to reach the disk before the time is taken; a late write would otherwise
        // look like one made by the repair.
        QVERIFY(sandbox.storage->flushBlocking(5000));
        const QDateTime before = QFileInfo(sandbox.storage->filePath()).lastModified();

        QCoro::waitFor(repository.loadBooks());
        // The repair goes on after the load has returned. QTRY_VERIFY keeps the event loop turning
        // while it waits, which lets that work finish.
        QTRY_VERIFY(!BookRepository::coverRepairRunning());
        QVERIFY(calls.changed.isEmpty());
        // A write still waiting would be missed by the comparison, so it is forced out first. The
        // unchanged time shows that a repair without a result does not save.
        QVERIFY(sandbox.storage->flushBlocking(5000));
        QCOMPARE(QFileInfo(sandbox.storage->filePath()).lastModified(), before);

        // The same file now has a cover and an author. The next load tries again, so a repair that
        // found nothing is not final.
        writeEpub(bare, packageXml(QStringLiteral("书2"), QStringLiteral("作者"),
                                   QStringLiteral("<item properties=\"cover-image\" href=\"c.jpg\"/>")),
                  {{QStringLiteral("OEBPS/c.jpg"), fakeImage(QStringLiteral("c"))}});
        QCoro::waitFor(repository.loadBooks());
        QTRY_VERIFY(!BookRepository::coverRepairRunning());
        // Book 1 is absent from the list because its cover file exists and it needed no repair.
        QCOMPARE(calls.changed, QStringList{QStringLiteral("2")});
        const QList<Book> books = QCoro::waitFor(repository.loadBooks());
        const auto repaired = std::find_if(books.begin(), books.end(), [](const Book &b) { return b.id == QLatin1String("2"); });
        QVERIFY(repaired->coverPath);
        QCOMPARE(repaired->author, QStringLiteral("作者"));
    }
};

WRENLY_TEST(BookRepositoryTest)
#include "book_repository_test.moc"
