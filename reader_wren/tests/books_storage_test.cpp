#include "test_registry.h"

#include "data_test_support.h"
#include "features/library/book_files.h"
#include "features/library/books_storage.h"

#include <QCoro/QCoroTimer>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;
using namespace std::chrono_literals;

namespace {

OrderedJson entry(const QString &id)
{
    OrderedJson book = OrderedJson::object();
    book["id"] = morvik::toStd(id);
    return book;
}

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
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_preferences = std::make_unique<morvik::Preferences>(m_dir->filePath(QStringLiteral("prefs.json")));
        m_storage = std::make_unique<BooksStorage>(*m_preferences, m_clock);
    }

    void cleanup()
    {
        m_storage.reset();
        m_preferences.reset();
        m_dir.reset();
    }

    void readRawKeepsOnlyObjectsOfAnArray_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("object") << QStringLiteral("{\"id\":\"1\"}") << 0;
        QTest::newRow("not json") << QStringLiteral("[{") << 0;
        QTest::newRow("mixed array") << QStringLiteral("[1,{\"id\":\"1\"}]") << 1;
    }

    void readRawKeepsOnlyObjectsOfAnArray()
    {
        QFETCH(QString, stored);
        QFETCH(int, count);
        QCoro::waitFor(m_preferences->setString(BooksStorage::kBooksKey, stored));
        QCOMPARE(int(m_storage->readRaw().size()), count);
    }

    // A step that reads, waits and writes must not lose a change queued meanwhile.
    void overlappingChangesLoseNothing()
    {
        auto slow = m_storage->run([this]() -> morvik::StepTask<> {
            RawBookList list = m_storage->readRaw();
            co_await QCoro::sleepFor(20ms);
            list.push_back(entry(QStringLiteral("slow")));
            co_await m_storage->writeRaw(std::move(list));
        });
        std::vector<QCoro::Task<>> quick;
        for (int i = 0; i < 10; ++i) {
            quick.push_back(m_storage->mutateRaw([i](RawBookList list) {
                list.push_back(entry(QString::number(i)));
                return list;
            }));
        }
        QCOMPARE(errorOf(std::move(slow)), QString());
        for (auto &task : quick) {
            QCOMPARE(errorOf(std::move(task)), QString());
        }
        QCOMPARE(m_storage->readRaw().size(), std::size_t(11));
        QCOMPARE(idsOf(m_storage->readRaw()).front(), QStringLiteral("slow"));
    }

    void failedChangeWritesNothingAndTheChainGoesOn()
    {
        QCOMPARE(errorOf(m_storage->mutateRaw([](RawBookList list) {
                     list.push_back(entry(QStringLiteral("a")));
                     return list;
                 })),
                 QString());
        const QString error = errorOf(m_storage->mutateRaw([](RawBookList) -> RawBookList { throw std::runtime_error("bad change"); }));
        QCOMPARE(error, QStringLiteral("bad change"));
        QCOMPARE(errorOf(m_storage->mutateRaw([](RawBookList list) {
                     list.push_back(entry(QStringLiteral("b")));
                     return list;
                 })),
                 QString());
        QCOMPARE(idsOf(m_storage->readRaw()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

    void undecodableListIsBackedUpBeforeItIsReplaced()
    {
        LogCapture log(&m_clock);
        const QString damaged = QStringLiteral("[{\"id\":\"1\",\"title\":");
        QCoro::waitFor(m_preferences->setString(BooksStorage::kBooksKey, damaged));
        QVERIFY(m_storage->storedValueIsUnreadable());
        QCOMPARE(errorOf(m_storage->mutateRaw([](RawBookList list) {
                     list.push_back(entry(QStringLiteral("new")));
                     return list;
                 })),
                 QString());
        const QString backupKey = BooksStorage::kBooksKey + QStringLiteral(".unreadable_") + QString::number(m_clock.nowMs());
        QCOMPARE(m_preferences->getString(backupKey), std::optional<QString>(damaged));
        QCOMPARE(idsOf(m_storage->readRaw()), QStringList{QStringLiteral("new")});
        bool logged = false;
        for (const OrderedJson &e : log.entries()) {
            logged = logged || morvik::jsonText(e, "message").contains(backupKey);
        }
        QVERIFY(logged);
    }

    // Ids come from stored JSON and the cloud: none may lead a path out of its folder.
    void bookFilePathsStayInsideTheDataFolder()
    {
        const QString data = m_dir->filePath(QStringLiteral("WrenBook"));
        QCOMPARE(BookFiles::bookPath(data, QStringLiteral("1700000000000"), BookFormat::pdf),
                 std::optional<QString>(data + QStringLiteral("/books/1700000000000.pdf")));
        QCOMPARE(BookFiles::coverPath(data, QStringLiteral("b"), BookFormat::epub),
                 std::optional<QString>(data + QStringLiteral("/covers/b.jpg")));
        for (const QString &id : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(".."), QString()}) {
            QVERIFY2(!BookFiles::bookPath(data, id, BookFormat::epub), qPrintable(id));
        }
        QVERIFY(BookFiles::isManagedPath(data, data + QStringLiteral("/covers/b.png")));
        QVERIFY(!BookFiles::isManagedPath(data, data + QStringLiteral("/reader.sqlite")));
        QVERIFY(!BookFiles::isManagedPath(data, data + QStringLiteral("/books/../../prefs.json")));
    }

private:
    morvik::FakeClock m_clock;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<morvik::Preferences> m_preferences;
    std::unique_ptr<BooksStorage> m_storage;
};

WRENLY_TEST(BooksStorageTest)
#include "books_storage_test.moc"
