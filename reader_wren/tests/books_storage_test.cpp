/*
 * Checks the book list store against real files in a temporary folder. A test seeds the list file
 * or the old preferences key, makes a new store so that it reads the seed, and compares the raw
 * list, the parsed books and the files left on disk. Changes are queued as tasks and settled
 * through errorOf, where a null string means success. The last test needs no store: it checks the
 * path rules for book and cover files.
 */
#include "test_registry.h"

#include "data_test_support.h"
#include "features/library/book_files.h"
#include "features/library/books_storage.h"

#include <QCoro/QCoroTimer>
#include <QFile>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;
using namespace std::chrono_literals;

namespace {

// A book with an id and nothing else. That is enough for the raw calls, which keep any JSON object
// and do not ask for the fields of a Book.
OrderedJson entry(const QString &id)
{
    OrderedJson book = OrderedJson::object();
    book["id"] = morvik::toStd(id);
    return book;
}

// Keeps the list's order, so comparing its result checks the order of the books as well as which
// ones are there.
QStringList idsOf(const RawBookList &list)
{
    QStringList ids;
    for (const OrderedJson &book : list) {
        ids.append(morvik::jsonText(book, "id"));
    }
    return ids;
}

} // namespace

class BooksStorageTest : public QObject
{
    Q_OBJECT

    QString listFile() const { return m_dir->filePath(BooksStorage::kFileName); }

    // QVERIFY returns from this helper only: a failed open marks the test as failed, yet the
    // caller goes on. The file is closed on return, so the bytes are on disk before a new store
    // looks for them.
    void writeListFile(const QByteArray &text)
    {
        QFile file(listFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The store reads the list once, when it is made.
    BooksStorage &restart()
    {
        // The old store goes first. Assigning straight away would build the new one while the old
        // one still existed, and two stores would share one file.
        m_storage.reset();
        m_storage = std::make_unique<BooksStorage>(*m_preferences, m_clock);
        return *m_storage;
    }

private Q_SLOTS:
    void init()
    {
        // The folder comes first because both files live in it: the store keeps its list beside
        // prefs.json, which is where listFile() looks.
        m_dir = std::make_unique<QTemporaryDir>();
        m_preferences = std::make_unique<morvik::Preferences>(m_dir->filePath(QStringLiteral("prefs.json")));
        restart();
    }

    void cleanup()
    {
        // Reverse order of init(): the store is built on the preferences, and destroying the
        // folder deletes the files of both.
        m_storage.reset();
        m_preferences.reset();
        m_dir.reset();
    }

    // The count alone cannot tell an empty library from a damaged one, since both give 0; the
    // third column separates them. A lone object is valid JSON, but it is not a list, so it counts
    // as unreadable.
    void readRawKeepsOnlyObjectsOfAnArray_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("empty array") << QByteArray(" [ ] ") << 0 << false;
        QTest::newRow("object") << QByteArray(R"({"id":"1"})") << 0 << true;
        QTest::newRow("not json") << QByteArray("[{") << 0 << true;
        // The list opens well and breaks only inside the first book's highlights. No part of it is
        // kept: the count is 0, not 1.
        QTest::newRow("broken inside an element") << QByteArray(R"([{"id":"1","highlights":[}])") << 0 << true;
        // Three elements, of which the number and the string are dropped without making the list
        // unreadable, so 1 is left. The text in the kept object reads a]b,"c once decoded, so a
        // bracket, comma or quote inside a string must not end the element.
        QTest::newRow("mixed array") << QByteArray("[1, {\"id\":\"1\",\"t\":\"a]b,\\\"c\"}, \"x\"]") << 1 << false;
    }

    void readRawKeepsOnlyObjectsOfAnArray()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, count);
        QFETCH(bool, unreadable);
        // The store reads its file on a worker some time after it is made: none may exist meanwhile.
        m_storage.reset();
        writeListFile(stored);
        BooksStorage &storage = restart();
        QCOMPARE(int(storage.readRaw().size()), count);
        QCOMPARE(storage.isUnreadable(), unreadable);
    }

    // The books are read without their highlight copy, which is found by its
    // place in the text: strings holding brackets, commas and escaped quotes,
    // spaces around the members and the copy anywhere in the object must not
    // move that place, and the stored object keeps the copy whole.
    void booksLeaveOutTheHighlightCopyWhereverItIs_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("copiedText");
        // Plain literals: the meta-object compiler misreads raw strings holding a backslash.
        const QByteArray book = R"("id":"1","filePath":"/b/1.epub","addedAt":1)";
        // The copied text is a"],}{ once decoded. If the escaped quote were taken for the end of
        // the string, the bracket after it would seem to close the highlights too early.
        QTest::newRow("copy first") << ("[{\"highlights\":[{\"text\":\"a\\\"],}{\"}],\"title\":\"甲\"," + book + "}]")
                                    << QStringLiteral("甲") << QStringLiteral("a\"],}{");
        // The title ends in an escaped backslash, so the quote that follows does close the string.
        // Reading that backslash and quote as an escaped quote would run on past the title.
        QTest::newRow("copy last, spaced") << ("[ { \"title\" : \"乙]\\\\\" , " + book + " , \"highlights\" : [ {\"text\":\"x\"} ] } ]")
                                           << QStringLiteral("乙]\\") << QStringLiteral("x");
        // The copied text itself contains the quoted word highlights followed by a colon, which
        // must not pass for the member. A field with a bracket in its text and a whole second book
        // follow, so the cut has to end exactly where the copy ends.
        QTest::newRow("copy between, then a second book")
            << ("[{\"title\":\"丙\"," + book
                + ",\"highlights\":[{\"text\":\"{\\\"highlights\\\":1}\"}],\"lastCfi\":\"e,]\"},"
                  "{\"id\":\"2\",\"title\":\"丁\",\"filePath\":\"/b/2.epub\",\"addedAt\":2}]")
            << QStringLiteral("丙") << QStringLiteral("{\"highlights\":1}");
    }

    void booksLeaveOutTheHighlightCopyWhereverItIs()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, title);
        QFETCH(QString, copiedText);
        m_storage.reset();
        writeListFile(stored);
        BooksStorage &storage = restart();
        QVERIFY(!storage.isUnreadable());
        const QList<Book> books = storage.books();
        // front() on an empty list is undefined, so the check has to come before it.
        QVERIFY(!books.isEmpty());
        QCOMPARE(books.front().title, title);
        QVERIFY(books.front().highlights.isEmpty());
        // A named list, because the reference taken below points into it.
        const RawBookList raw = storage.readRaw();
        const OrderedJson &copy = raw.front().at("highlights");
        QCOMPARE(copy.size(), std::size_t(1));
        QCOMPARE(morvik::jsonText(copy.front(), "text"), copiedText);
    }

    // A step that reads, waits and writes must not lose a change queued meanwhile.
    void overlappingChangesLoseNothing()
    {
        // Reads the list while it is empty, then sleeps 20 ms before writing. If one of the
        // changes queued below ran during the sleep, writing this older copy would wipe it out.
        auto slow = m_storage->run([this]() -> morvik::StepTask<> {
            RawBookList list = m_storage->readRaw();
            co_await QCoro::sleepFor(20ms);
            list.push_back(entry(QStringLiteral("slow")));
            co_await m_storage->writeRaw(std::move(list));
        });
        // The event loop does not run while this vector is filled, so the slow step cannot wake up
        // before all ten changes are queued behind it.
        std::vector<QCoro::Task<>> quick;
        for (int i = 0; i < 10; ++i) {
            // Takes i by value: the change may run after the loop has moved on.
            quick.push_back(m_storage->mutateRaw([i](RawBookList list) {
                list.push_back(entry(QString::number(i)));
                return list;
            }));
        }
        QCOMPARE(errorOf(std::move(slow)), QString());
        for (auto &task : quick) {
            QCOMPARE(errorOf(std::move(task)), QString());
        }
        // One slow entry plus ten quick ones. The slow one is in front because it was queued
        // first, although it took the longest.
        QCOMPARE(m_storage->readRaw().size(), std::size_t(11));
        QCOMPARE(idsOf(m_storage->readRaw()).front(), QStringLiteral("slow"));
        // A new store has only the file to go by, so this shows that all 11 entries reached the
        // disk.
        QCOMPARE(idsOf(restart().readRaw()).size(), 11);
    }

    // Adds "a", fails, then adds "b". The exception comes out of the task of the change that
    // threw, the stored list stays as it was, and the next change starts from it, which leaves a
    // and b.
    void failedChangeWritesNothingAndTheChainGoesOn()
    {
        QCOMPARE(errorOf(m_storage->mutateRaw([](RawBookList list) {
                     list.push_back(entry(QStringLiteral("a")));
                     return list;
                 })),
                 QString());
        // The return type is spelled out because a lambda that only throws would be deduced to
        // return void.
        const QString error = errorOf(m_storage->mutateRaw([](RawBookList) -> RawBookList { throw std::runtime_error("bad change"); }));
        QCOMPARE(error, QStringLiteral("bad change"));
        QCOMPARE(errorOf(m_storage->mutateRaw([](RawBookList list) {
                     list.push_back(entry(QStringLiteral("b")));
                     return list;
                 })),
                 QString());
        QCOMPARE(idsOf(m_storage->readRaw()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

    // The list leaves the preferences (where every small change rewrote the
    // whole library) for a file of its own, the same JSON, once.
    void listKeptInThePreferencesMovesToItsOwnFile()
    {
        LogCapture log(&m_clock);
        // The 7 is not a book. It is dropped on the way, so the new file holds the two objects
        // alone, with their text otherwise unchanged.
        QCoro::waitFor(m_preferences->setString(BooksStorage::kBooksKey, QStringLiteral(R"([{"id":"1","title":"书"},7,{"id":"2"}])")));
        QCOMPARE(idsOf(restart().readRaw()), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QVERIFY(!m_preferences->contains(BooksStorage::kBooksKey));
        // The key has to be gone from the file and not just from memory, so pending writes are
        // flushed before the file is read.
        QVERIFY(m_preferences->flushBlocking(5000));
        QFile prefs(m_preferences->filePath());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        QVERIFY(!prefs.readAll().contains("reader_wren.books.v1"));
        QFile file(listFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral(R"([{"id":"1","title":"书"},{"id":"2"}])"));
        // By now the key is gone, so this store can only have found the list in its own file.
        QCOMPARE(idsOf(restart().readRaw()), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

        // One that cannot be decoded goes aside as a file of the list's, not back into the preferences.
        const QString damaged = QStringLiteral(R"([{"id":"1",)");
        // Clears away the good list from the first half, so that the damaged text in the
        // preferences is the only list there is.
        QVERIFY(QFile::remove(listFile()));
        QCoro::waitFor(m_preferences->setString(BooksStorage::kBooksKey, damaged));
        BooksStorage &storage = restart();
        QVERIFY(storage.isUnreadable());
        QVERIFY(storage.readRaw().empty());
        // The key goes even though decoding failed. Nothing is lost by that, as the copy set aside
        // holds the same text.
        QVERIFY(!m_preferences->contains(BooksStorage::kBooksKey));
        QFile aside(storage.unreadableCopyPath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(aside.readAll()), damaged);
    }

    // Ids come from stored JSON and the cloud: none may lead a path out of its folder.
    void bookFilePathsStayInsideTheDataFolder()
    {
        const QString data = m_dir->filePath(QStringLiteral("WrenBook"));
        QCOMPARE(BookFiles::bookPath(data, QStringLiteral("1700000000000"), BookFormat::pdf),
                 std::optional<QString>(data + QStringLiteral("/books/1700000000000.pdf")));
        QCOMPARE(BookFiles::coverPath(data, QStringLiteral("b"), BookFormat::epub),
                 std::optional<QString>(data + QStringLiteral("/covers/b.jpg")));
        // A parent step, a separator, the bare parent name and a null id: each must give no path
        // at all, not a cleaned-up one.
        for (const QString &id : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(".."), QString()}) {
            QVERIFY2(!BookFiles::bookPath(data, id, BookFormat::epub), qPrintable(id));
        }
        QVERIFY(BookFiles::isManagedPath(data, data + QStringLiteral("/covers/b.png")));
        // Lying inside the data folder is not enough: the database is there too and does not count
        // as managed.
        QVERIFY(!BookFiles::isManagedPath(data, data + QStringLiteral("/reader.sqlite")));
        // Starts like a managed path, but the first parent step leads back to the data folder and
        // the second one out of it, to the prefs.json next to it.
        QVERIFY(!BookFiles::isManagedPath(data, data + QStringLiteral("/books/../../prefs.json")));
    }

private:
    // Members are destroyed from the last to the first, so the store goes before the preferences,
    // the folder and the clock even without cleanup().
    morvik::FakeClock m_clock;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<morvik::Preferences> m_preferences;
    std::unique_ptr<BooksStorage> m_storage;
};

WRENLY_TEST(BooksStorageTest)
#include "books_storage_test.moc"
