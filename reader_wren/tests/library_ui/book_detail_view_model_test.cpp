/*
 * Tests the book detail page's view model directly, with no QML. Each test builds a
 * LibraryUiFixture, attaches the view model to its services, sets a book and runs the page's
 * coroutines to their end with QCoro::waitFor. Sheet answers are queued in the fake UI host before
 * the task that asks for them. Outcomes are read from the view model's texts, the closeRequested
 * signal, the snack-bar messages, the recorded reader requests and the stored books.
 */
#include "test_registry.h"

#include "library_ui_fixture.h"

#include "features/library/book_importer.h"
#include "features/library/screens/book_detail_view_model.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace wren;
using namespace wren::testing;

namespace {

// Sets both services by property name, as QML would, so a renamed property shows up when the test
// runs and not when it compiles. The view model gets pointers into the fixture, so the fixture has
// to be declared before it and thus be destroyed after it.
void attach(BookDetailViewModel &detail, LibraryUiFixture &fixture)
{
    detail.setProperty("services", QVariant::fromValue(fixture.screens.get()));
    detail.setProperty("library", QVariant::fromValue(&fixture.services()));
}

// Writes an EPUB with the given title and runs it through the importer, so the returned Book is on
// the shelf with a file behind it. waitFor blocks until the import ends, which keeps the local
// repository and importer alive for the coroutine.
Book importBook(LibraryUiFixture &fixture, const QString &file, const QString &title)
{
    const QString path = fixture.sandbox.sourcePath(file);
    writeEpub(path, packageXml(title, {}, {}));
    BookRepository repository = fixture.sandbox.repository();
    BookImporter importer(repository);
    return QCoro::waitFor(importer.importBook(path));
}

} // namespace

class BookDetailViewModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newBookAndMissingFileTexts()
    {
        LibraryUiFixture fixture;
        BookDetailViewModel detail;
        attach(detail, fixture);
        // No file is written at gone.epub, so the page has a record without a file. The time is
        // given in local time so that the expected date is the same in every time zone.
        Book book = storedBook(QStringLiteral("1"), QDateTime(QDate(2026, 3, 4), QTime(9, 5), Qt::LocalTime),
                               fixture.sandbox.sourcePath(QStringLiteral("gone.epub")));
        Highlight chapter;
        chapter.origin = HighlightOrigin::chapter;
        // Both notes hang on a chapter highlight, which must not count as a marked passage: the
        // expected count is 0 highlights and 2 thoughts.
        chapter.notes = {HighlightNote{QStringLiteral("n1"), QStringLiteral("想"), {}, {}},
                         HighlightNote{QStringLiteral("n2"), QStringLiteral("想"), {}, {}}};
        book.highlights = {chapter};
        detail.setBook(book);

        // Until loadExtras has run, the page can't tell whether the file is here, so it shows the
        // format alone and a checking text.
        QVERIFY(detail.isChecking());
        QCOMPARE(detail.storageText(), QStringLiteral("检查中…"));
        QCOMPARE(detail.formatAndSize(), QStringLiteral("EPUB"));
        QCoro::waitFor(detail.loadExtras());
        QCOMPARE(detail.storageText(), QStringLiteral("仅在云端（阅读时下载）"));
        QCOMPARE(detail.formatAndSize(), QStringLiteral("EPUB · 仅在云端"));
        QCOMPARE(detail.progressStatus(), QStringLiteral("尚未翻开"));
        QCOMPARE(detail.lastReadText(), QStringLiteral("尚未翻开"));
        QCOMPARE(detail.addedText(), QStringLiteral("2026-03-04"));
        QCOMPARE(detail.authorText(), QStringLiteral("未填写作者"));
        QCOMPARE(detail.notesValue(), QStringLiteral("0 划 · 2 想"));
        QVERIFY(!detail.hasStats());
        QVERIFY(detail.bookmarksText().isEmpty());
    }

    // A save that stored nothing (the book was deleted meanwhile) is a
    // failure, never "已保存"; a deletion closes the page with true.
    void saveFailureAndDeletion()
    {
        LibraryUiFixture fixture;
        const QString path = fixture.sandbox.sourcePath(QStringLiteral("b.epub"));
        writeEpub(path, packageXml(QStringLiteral("原名"), {}, {}));
        BookRepository repository = fixture.sandbox.repository();
        BookImporter importer(repository);
        const Book book = QCoro::waitFor(importer.importBook(path));

        BookDetailViewModel detail;
        attach(detail, fixture);
        detail.setBook(book);
        QCoro::waitFor(detail.loadExtras());
        QCOMPARE(detail.storageText(), QStringLiteral("已存于本机"));
        QVERIFY(detail.formatAndSize().startsWith(QStringLiteral("EPUB · ")));

        // The answer must be queued before editMetadataTask runs, because the task opens the sheet
        // and waits for its result.
        fixture.ui.answer(QStringLiteral("EditBookSheet"), QVariantMap{{"title", QStringLiteral("新名")}, {"author", QString()}});
        QCoro::waitFor(detail.editMetadataTask());
        QCOMPARE(detail.title(), QStringLiteral("新名"));
        QCOMPARE(fixture.messages().last(), QStringLiteral("已保存"));

        // Deletes the book behind the page's back; the view model still holds it, so the next save
        // finds no record to change.
        QCoro::waitFor(repository.deleteBook(book));
        fixture.ui.answer(QStringLiteral("EditBookSheet"), QVariantMap{{"title", QStringLiteral("再改")}, {"author", QString()}});
        QCoro::waitFor(detail.editMetadataTask());
        QVERIFY(fixture.messages().last().startsWith(QStringLiteral("保存失败：")));
        // The failed edit must not reach the page: it keeps the last title that was stored, not
        // the one typed.
        QCOMPARE(detail.title(), QStringLiteral("新名"));

        // The shelf is empty again, so the same source file imports as a new book and not as a
        // repeat.
        const Book other = QCoro::waitFor(importer.importBook(path));
        detail.setBook(other);
        QSignalSpy closed(&detail, &BookDetailViewModel::closeRequested);
        fixture.ui.answer(QStringLiteral("BoomMessageSheet"), QVariant(true));
        QCoro::waitFor(detail.confirmDeleteTask());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().toBool(), true);
        QVERIFY(!QFileInfo::exists(other.filePath));
        QVERIFY(fixture.sandbox.storage->books().isEmpty());
    }

    // "开始阅读" hands the book to the reader, which opens over the page; a
    // book whose file is not here stays on the page with a message.
    void readingLeavesThePageForTheReader()
    {
        LibraryUiFixture fixture;
        const Book book = importBook(fixture, QStringLiteral("r.epub"), QStringLiteral("读"));
        // This record is not saved and its file is not written; it only needs a path that leads
        // nowhere.
        const Book missing = storedBook(QStringLiteral("gone"), book.addedAt, fixture.sandbox.sourcePath(QStringLiteral("gone.epub")));

        BookDetailViewModel detail;
        attach(detail, fixture);
        QSignalSpy closed(&detail, &BookDetailViewModel::closeRequested);

        detail.setBook(missing);
        QCoro::waitFor(detail.openReaderTask());
        QVERIFY(fixture.opened.isEmpty());
        QCOMPARE(closed.count(), 0);
        QCOMPARE(fixture.messages(), QStringList{QStringLiteral("书籍文件还没同步到本机，请检查网络后重试")});

        // The same page then opens a book that has its file, which shows that the refusal before
        // left nothing behind that blocks reading.
        detail.setBook(book);
        QCoro::waitFor(detail.openReaderTask());
        QCOMPARE(fixture.opened.size(), 1);
        QCOMPARE(fixture.opened[0].book.id, book.id);
        QCOMPARE(closed.count(), 0);
    }
};

WRENLY_TEST(BookDetailViewModelTest)
#include "book_detail_view_model_test.moc"
