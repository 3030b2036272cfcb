/*
 * Tests the bookshelf's view model: first start, unreadable storage, the ways files come in, book
 * actions, opening, start-up resume and pull to sync. A Shelf joins the fixture and the model;
 * after attach() a test runs a model coroutine to its end and then compares the model, the stored
 * books, the files on disk and what the fakes recorded. Sheet and picker answers have to be in
 * place before the coroutine that asks for them. Work that goes on in the background is awaited
 * with QTRY_VERIFY, which keeps the event loop running.
 */
#include "test_registry.h"

#include "library_ui_fixture.h"
#include "../pdf/pdf_fixtures.h"

#include "features/library/book_importer.h"
#include "features/library/books_storage.h"
#include "features/library/screens/library_view_model.h"

#include <QFile>
#include <QTest>

using namespace wren;
using namespace wren::testing;

namespace {

// Gives an empty string for a missing key, so a log entry without the field fails a comparison and
// does not end the test run.
QString text(const morvik::OrderedJson &json, const char *key)
{
    return json.contains(key) ? QString::fromStdString(json[key].get<std::string>()) : QString();
}

// Reads the storage and not the model, so the titles come in the order of the stored list,
// whatever order the shelf displays.
QStringList titlesInStoredOrder(BooksStorage &storage)
{
    QStringList titles;
    for (const Book &book : storage.books()) {
        titles.append(book.title);
    }
    return titles;
}

// Reports success to the caller because a QVERIFY in a helper would only return from the helper
// and let the test go on. The file is closed when it leaves scope, so its bytes are on disk before
// the test reads them.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The model comes after the fixture, so it is destroyed first, while the services it points to
// still exist.
struct Shelf
{
    LibraryUiFixture fixture;
    LibraryViewModel model;

    // Kept apart from construction because services() builds the library from the sandbox on first
    // use: a test that swaps the storage must do so before this call.
    void attach()
    {
        model.setServices(fixture.screens.get());
        model.setLibrary(&fixture.services());
    }
    // Goes through a repository and an importer of its own, not through the model. A test that
    // reads bookList() afterwards reloads the model first.
    Book import(const QString &title)
    {
        const QString path = fixture.sandbox.sourcePath(title + QStringLiteral(".epub"));
        writeEpub(path, packageXml(title, QStringLiteral("作者"), {}));
        BookRepository repository = fixture.sandbox.repository();
        BookImporter importer(repository);
        return QCoro::waitFor(importer.importBook(path));
    }
};

} // namespace

class LibraryViewModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStartImportsTheStartersInOrderOnce()
    {
        Shelf shelf;
        // Set up before the start flow, so that the imports it makes are captured.
        LogCapture log(&shelf.fixture.sandbox.clock);
        shelf.attach();
        QCoro::waitFor(shelf.model.initAppStartFlow());

        const QStringList starters{QStringLiteral("菜根谭"), QStringLiteral("遇见未知的自己")};
        // Compared as stored and in order; the log is then checked for the same order, one entry
        // for each starter.
        QCOMPARE(titlesInStoredOrder(*shelf.fixture.sandbox.storage), starters);
        QCOMPARE(shelf.model.bookList().size(), 2);
        QStringList logged;
        for (const auto &entry : log.named(QStringLiteral("book_import"))) {
            QCOMPARE(text(entry["input"], "source"), QStringLiteral("bundled"));
            logged.append(text(entry["input"], "title"));
        }
        QCOMPARE(logged, starters);

        // A second start with books on the shelf imports nothing.
        QCoro::waitFor(shelf.model.initAppStartFlow());
        QCOMPARE(shelf.fixture.sandbox.storage->books().size(), 2);
    }

    // An unreadable list is no empty library: the starters must not be
    // written over it, and the shelf says where the old list was kept.
    void unreadableListIsKeptAndNotOverwritten()
    {
        Shelf shelf;
        LibrarySandbox &sandbox = shelf.fixture.sandbox;
        // The path is taken while the old storage still exists. The storage is then destroyed, the
        // damaged list written, and a new one opened on it, so that no live object holds an
        // earlier state of the file.
        const QString listFile = sandbox.storage->filePath();
        sandbox.storage.reset();
        // The JSON breaks off after the title key, so it can't be parsed as a list.
        const QByteArray damaged = QByteArrayLiteral(R"([{"id":"1","title":)");
        QVERIFY(writeBytes(listFile, damaged));
        sandbox.storage = std::make_unique<BooksStorage>(*sandbox.preferences, sandbox.clock);
        // Attached only now, so that the library is built over the new storage and not the one
        // destroyed above.
        shelf.attach();

        QCoro::waitFor(shelf.model.reload());
        QCoro::waitFor(shelf.model.initAppStartFlow());
        // Still empty after the start flow, which on a merely empty library would have stored the
        // two starters.
        QVERIFY(sandbox.storage->readRaw().empty());
        QVERIFY(shelf.model.isLoaded());
        // The model gives the bare file name, while the storage knows the full path.
        QCOMPARE(shelf.model.unreadableCopy(), QFileInfo(sandbox.storage->unreadableCopyPath()).fileName());
        QFile aside(sandbox.storage->unreadableCopyPath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // The kept copy must match byte for byte, so that nothing of the old list is lost.
        QCOMPARE(aside.readAll(), damaged);
        // With no books folder there is also no starter file that was copied but left out of the
        // list.
        QVERIFY(!QFileInfo::exists(QDir(sandbox.dataDirectory()).filePath(QStringLiteral("books"))));
    }

    // Files handed over arrive as private copies: each is checked as the
    // format its name gives, imported, and deleted whatever happened; the
    // last book imported opens; the user's originals stay.
    void incomingFilesImportFromCopiesAndOpenTheLast()
    {
        Shelf shelf;
        LogCapture log(&shelf.fixture.sandbox.clock);
        shelf.attach();
        const QString epub = shelf.fixture.sandbox.sourcePath(QStringLiteral("甲.epub"));
        writeEpub(epub, packageXml(QStringLiteral("甲"), {}, {}));
        const QString broken = shelf.fixture.sandbox.sourcePath(QStringLiteral("notes.txt"));
        QVERIFY(writeBytes(broken, QByteArrayLiteral("not a book")));
        // The upper-case extension must be taken as a PDF all the same.
        const QString pdf = shelf.fixture.sandbox.sourcePath(QStringLiteral("乙.PDF"));
        writeTextPdf(pdf);

        shelf.fixture.incoming->receive({epub, QStringLiteral("reader://oauth?ticket=x"), broken, pdf});
        // Copying goes on in the background, so the copies can be counted only once it has ended.
        QTRY_VERIFY(!shelf.fixture.incoming->isCopying());
        QCOMPARE(shelf.fixture.temporaryFiles().size(), 3);
        QVERIFY(QCoro::waitFor(shelf.model.handleIncomingFiles()));

        QCOMPARE(shelf.fixture.sandbox.storage->books().size(), 2);
        QCOMPARE(shelf.fixture.opened.size(), 1);
        // The PDF was the last of the two books imported, so it is the one that opens.
        QCOMPARE(shelf.fixture.opened[0].book.format, BookFormat::pdf);
        QCOMPARE(shelf.fixture.messages(), QStringList{QStringLiteral("仅支持 EPUB / PDF 文件：notes.txt")});
        QCOMPARE(shelf.fixture.temporaryFiles(), QStringList());
        for (const QString &original : {epub, broken, pdf}) {
            QVERIFY(QFileInfo::exists(original));
        }
        // The refused file must also leave an error entry under its own name, besides the message
        // to the user.
        const auto refused = log.named(QStringLiteral("book_import"));
        QVERIFY(std::any_of(refused.begin(), refused.end(), [](const morvik::OrderedJson &entry) {
            return text(entry["input"], "file") == QStringLiteral("notes.txt") && text(entry, "level") == QStringLiteral("error");
        }));
    }

    void pickedFilesPassTheSameFormatCheck()
    {
        Shelf shelf;
        shelf.attach();
        // A PDF renamed to .epub is refused by name, before anything is copied.
        const QString disguised = shelf.fixture.sandbox.sourcePath(QStringLiteral("伪装.epub"));
        writeTextPdf(disguised);
        // The fake picker returns this list as it stands, as if the user had chosen these files.
        shelf.fixture.picker.answer = {disguised};
        QCoro::waitFor(shelf.model.pickAndImportBook());
        QCOMPARE(shelf.fixture.messages(), QStringList{QStringLiteral("仅支持 EPUB / PDF 文件：伪装.epub")});
        QVERIFY(shelf.fixture.sandbox.storage->books().isEmpty());

        const QString epub = shelf.fixture.sandbox.sourcePath(QStringLiteral("book.epub"));
        writeEpub(epub, packageXml(QStringLiteral("真书"), {}, {}));
        // A proper book after the refusal shows that the failed attempt has not left the model
        // stuck in its importing state.
        shelf.fixture.picker.answer = {epub};
        QCoro::waitFor(shelf.model.pickAndImportBook());
        QCOMPARE(shelf.model.bookList().size(), 1);
        QCOMPARE(shelf.model.bookList()[0].title, QStringLiteral("真书"));
        QVERIFY(!shelf.model.isImporting());

        // An empty answer stands for a picker closed without a choice: the shelf stays at one
        // book.
        shelf.fixture.picker.answer.clear();
        QCoro::waitFor(shelf.model.pickAndImportBook());
        QCOMPARE(shelf.fixture.sandbox.storage->books().size(), 1);
    }

    // Several files picked at once all reach the shelf in one batch: the
    // good ones imported, the one already there and the one that is no book
    // named in one message; the user's files stay where they were.
    void severalPickedFilesImportAsOneBatch()
    {
        Shelf shelf;
        shelf.attach();
        QStringList picked;
        for (const QString &title : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("甲")}) {
            // The running number keeps the paths apart: 甲0, 乙1 and 甲2. The third is therefore a
            // separate file holding a book already in the batch, not the same path picked twice.
            picked.append(shelf.fixture.sandbox.sourcePath(title + QString::number(picked.size()) + QStringLiteral(".epub")));
            writeEpub(picked.last(), packageXml(title, {}, {}));
        }
        // The name passes as a PDF but the content does not, so this one has to fail.
        picked.append(shelf.fixture.sandbox.sourcePath(QStringLiteral("notes.pdf")));
        QVERIFY(writeBytes(picked.last(), QByteArrayLiteral("not a book")));
        shelf.fixture.picker.answer = picked;
        QCoro::waitFor(shelf.model.pickAndImportBook());

        QStringList titles;
        for (const Book &book : shelf.model.bookList()) {
            titles.append(book.title);
        }
        // Sorted because this test is about which books arrived, not their order on the shelf.
        titles.sort();
        QCOMPARE(titles, (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
        // The counts add up to the four files picked: two imported, one repeat and one failure.
        QCOMPARE(shelf.fixture.messages(),
                 QStringList{QStringLiteral("已导入 2 本，1 本已在书架（甲），1 本失败（notes.pdf）")});
        QVERIFY(!shelf.model.isImporting());
        QCOMPARE(shelf.model.importProgress(), QString());
        // Unlike files handed over from outside, a picked batch does not open a book.
        QVERIFY(shelf.fixture.opened.isEmpty());
        for (const QString &original : std::as_const(picked)) {
            QVERIFY(QFileInfo::exists(original));
        }
    }

    void actionsEditAndDeleteThroughTheirSheets()
    {
        Shelf shelf;
        shelf.attach();
        const Book book = shelf.import(QStringLiteral("旧名"));
        // The import went past the model, so its list has to be read again before the actions
        // change it.
        QCoro::waitFor(shelf.model.reload());
        morvik::FakeUiHost &ui = shelf.fixture.ui;

        // The long press asks twice: the action sheet returns the chosen action as an int, and the
        // detail page that follows closes without a result.
        ui.answer(QStringLiteral("BookActionSheet"), int(BookAction::detail));
        ui.answer(QStringLiteral("BookDetailPage"), std::nullopt);
        QCoro::waitFor(shelf.model.onBookLongPress(book));
        QCOMPARE(ui.shownKinds(), (QStringList{QStringLiteral("BookActionSheet"), QStringLiteral("BookDetailPage")}));

        // Unchanged: no save, no message.
        ui.answer(QStringLiteral("EditBookSheet"), QVariantMap{{"title", book.title}, {"author", book.author}});
        QCoro::waitFor(shelf.model.runAction(book, BookAction::edit));
        QVERIFY(shelf.fixture.messages().isEmpty());

        // The spaces around the title are there to be trimmed: the shelf must show 新名 without
        // them.
        ui.answer(QStringLiteral("EditBookSheet"), QVariantMap{{"title", QStringLiteral(" 新名 ")}, {"author", QString()}});
        QCoro::waitFor(shelf.model.runAction(book, BookAction::edit));
        QCOMPARE(shelf.fixture.messages(), QStringList{QStringLiteral("已保存")});
        QCOMPARE(shelf.model.bookList()[0].title, QStringLiteral("新名"));

        // Declining the question must leave the book on the shelf; the same action is then
        // confirmed below.
        ui.answer(QStringLiteral("BoomMessageSheet"), QVariant(false));
        QCoro::waitFor(shelf.model.runAction(book, BookAction::deleteBook));
        QCOMPARE(shelf.model.bookList().size(), 1);

        ui.answer(QStringLiteral("BoomMessageSheet"), QVariant(true));
        QCoro::waitFor(shelf.model.runAction(book, BookAction::deleteBook));
        QVERIFY(shelf.model.bookList().isEmpty());
        // Deleting removes the library's file as well as the record.
        QVERIFY(!QFileInfo::exists(book.filePath));
    }

    void openingNeedsTheFileOnThisMachine()
    {
        Shelf shelf;
        LogCapture log(&shelf.fixture.sandbox.clock);
        shelf.attach();
        Book book = shelf.import(QStringLiteral("在本机"));
        QCoro::waitFor(shelf.model.openReader(book));
        QCOMPARE(shelf.fixture.opened.size(), 1);
        QCOMPARE(shelf.fixture.opened[0].book.id, book.id);
        // An ordinary opening keeps its transition, in contrast to the start-up book, which asks
        // for an immediate one.
        QVERIFY(!shelf.fixture.opened[0].immediate);
        // QCOMPARE wants both sides of the same type, hence size_t.
        QCOMPARE(log.named(QStringLiteral("book_open")).size(), size_t(1));

        // Only the file goes while the record stays, the state of a book that has not been
        // downloaded to this machine.
        QVERIFY(QFile::remove(book.filePath));
        QCoro::waitFor(shelf.model.openReader(book));
        // Still one request, the earlier one: the second attempt ends in the message.
        QCOMPARE(shelf.fixture.opened.size(), 1);
        QCOMPARE(shelf.fixture.messages(), QStringList{QStringLiteral("书籍文件还没同步到本机，请检查网络后重试")});
    }

    // The start-up book opens at once, with no transition, and only on the
    // first shelf of the process (a new shell makes a new shelf).
    void startupResumeOpensOnce()
    {
        Shelf shelf;
        shelf.attach();
        const Book book = shelf.import(QStringLiteral("续读"));
        // The initial book goes in as plain variant data made from its JSON, the form in which the
        // shell hands it over.
        shelf.model.setInitialBook(QJsonDocument::fromJson(morvik::dumpJson(book.toJson())).toVariant());
        // The cover is up as soon as the book is set, before startUp() runs, so the shelf does not
        // show first.
        QVERIFY(shelf.model.isStartupCoverVisible());
        QCoro::waitFor(shelf.model.startUp());
        QCOMPARE(shelf.fixture.opened.size(), 1);
        QVERIFY(shelf.fixture.opened[0].immediate);
        QVERIFY(!shelf.model.isStartupCoverVisible());

        LibraryViewModel again;
        again.setServices(shelf.fixture.screens.get());
        again.setLibrary(&shelf.fixture.services());
        // The second shelf gets the same services and the same initial book, so only the earlier
        // start-up can keep it from opening the book again.
        again.setInitialBook(shelf.model.initialBook());
        QCoro::waitFor(again.startUp());
        QCOMPARE(shelf.fixture.opened.size(), 1);
        QVERIFY(!again.isStartupCoverVisible());
    }

    // Pulling the shelf starts a sync only with a cloud drive set up, and its
    // spinner stays until the sync has ended, not merely started.
    void pullDownSpinsUntilTheSyncEnds()
    {
        Shelf shelf;
        shelf.attach();
        SyncIndicator &sync = shelf.fixture.sync;
        int syncs = 0;
        sync.setSyncNow([&] {
            ++syncs;
            sync.setVisual(SyncIndicator::Kind::Spinner);
        });

        // The indicator is not active yet, which stands for no cloud drive: the pull must start
        // nothing and let go of its spinner.
        QCoro::waitFor(shelf.model.pullToSync());
        QCOMPARE(syncs, 0);
        QVERIFY(!shelf.model.isRefreshing());

        sync.setActive(true);
        shelf.model.syncOnPull();
        QVERIFY(shelf.model.isRefreshing());
        // Gives the event loop time to run, so that a spinner released too early would show up in
        // the next check.
        QTest::qWait(50);
        QVERIFY(shelf.model.isRefreshing());
        // A second pull during a running sync must not start another, so the count stays at 1.
        shelf.model.syncOnPull();
        QCOMPARE(syncs, 1);
        sync.setVisual(SyncIndicator::Kind::Success, 3);
        QTRY_VERIFY(!shelf.model.isRefreshing());

        // A sync that ends before it ever shows its spinner lets go at once.
        sync.setSyncNow([&] { ++syncs; });
        // Clears the success mark of the first sync, so that the next pull starts from an idle
        // indicator.
        sync.setVisual(SyncIndicator::Kind::Hidden);
        shelf.model.syncOnPull();
        // The replaced callback leaves the indicator hidden, so a model that waited for a spinner
        // to come and go would hang here.
        QTRY_VERIFY(!shelf.model.isRefreshing());
        QCOMPARE(syncs, 2);
    }
};

WRENLY_TEST(LibraryViewModelTest)
#include "library_view_model_test.moc"
