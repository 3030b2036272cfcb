/*
 * Tests the Markdown export of highlights from the text up to the saved file. The text is built
 * from fixed entries and compared with a golden file; the same entries then go through the export
 * service, which writes into the private temp folder and hands a request to a share service. That
 * share service is a fake that only records, so the last test takes the real
 * SaveOrCopyShareService and gives it a fake save dialog instead. Neither way opens a window.
 */
#include "test_registry.h"

#include "library_fixtures.h"

#include "features/library/highlight_export_service.h"
#include "../pdf/pdf_fixtures.h"

#include <QDir>
#include <QFile>

using namespace wren;
using namespace wren::testing;

namespace {

// Records what would be shared instead of opening a dialog.
class FakeShareService final : public ShareService
{
public:
    QCoro::Task<> shareFile(ShareRequest request) override
    {
        requests.append(request);
        // Makes the function a coroutine; without it there would be no task for the caller to
        // await.
        co_return;
    }
    // In order of arrival; an empty list proves that nothing was shared.
    QList<ShareRequest> requests;
};

// Plays the user: returns the path set in `answer` and keeps the name it was offered.
class FakeSaveDialog final : public SaveFileDialog
{
public:
    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName) override
    {
        suggested = suggestedName;
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
    // Unset means that the user closed the dialog without choosing. It stays set after a call, so
    // a test changes it between two calls.
    std::optional<QString> answer;
    QString suggested;
};

// Year and month are fixed, so the text of the export does not depend on the day the test runs.
QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
}

// The id also goes into the range, which keeps ranges apart. The book id is "b1" even for the
// highlight that goldenEntries() puts under "b2", and `percentage` is a fraction from 0 to 1.
Highlight highlight(const QString &id, const QString &chapter, const QString &text, double percentage, int day)
{
    Highlight h;
    h.id = id;
    h.bookId = QStringLiteral("b1");
    h.cfiRange = QStringLiteral("epubcfi(/6/%1)").arg(id);
    h.text = text;
    h.chapterTitle = chapter;
    h.percentage = percentage;
    h.createdAt = at(day, 9, 5);
    return h;
}

// The user's messages here carry no mode; the assistant's answers have one.
AiMessage message(AiRole role, const QString &content, std::optional<QString> mode = std::nullopt)
{
    return AiMessage{role, content, at(2, 10, 0), std::move(mode)};
}

// Each highlight brings cases of its own into the golden file, so a change here needs a new golden
// file as well.
QList<ExportEntry> goldenEntries()
{
    Book book;
    book.id = QStringLiteral("b1");
    book.title = QStringLiteral("菜根谭");
    book.author = QStringLiteral("洪应明");

    // Blanks at both ends and a line break inside the text.
    Highlight first = highlight(QStringLiteral("1"), QStringLiteral("第一章"), QStringLiteral("  栖守道德者\n寂寞一时  "), 0.5, 1);
    // The second note is blank, next to one with content.
    first.notes = {HighlightNote{QStringLiteral("n1"), QStringLiteral("想法一"), at(1, 9, 6), std::nullopt},
                   HighlightNote{QStringLiteral("n2"), QStringLiteral(" "), at(1, 9, 7), std::nullopt}};
    // Later than its creation, while the next highlight has the two times equal.
    first.updatedAt = at(3, 21, 30);

    // No chapter title, and a position at the very start.
    Highlight query = highlight(QStringLiteral("2"), QString(), QStringLiteral("弄权一时"), 0, 2);
    query.origin = HighlightOrigin::query;
    AiThread thread;
    thread.id = QStringLiteral("ait-1");
    thread.createdAt = at(2, 10, 0);
    thread.status = AiThreadStatus::partial;
    // Two answers of different modes, with a blank question between them and a last question that
    // has no answer.
    thread.messages = {message(AiRole::user, QStringLiteral("什么意思？")), message(AiRole::assistant, QStringLiteral("释义"), QStringLiteral("explain")),
                       message(AiRole::user, QStringLiteral("  ")), message(AiRole::assistant, QStringLiteral("探讨"), QStringLiteral("explore")),
                       message(AiRole::user, QStringLiteral("再问"))};
    query.aiThreads = {thread};
    query.updatedAt = query.createdAt;

    // No text of its own, only a note and a thread.
    Highlight chapterNote = highlight(QStringLiteral("3"), QStringLiteral("第一章"), QString(), 0.123, 4);
    chapterNote.origin = HighlightOrigin::chapter;
    chapterNote.notes = {HighlightNote{QStringLiteral("n3"), QStringLiteral("章末"), at(4, 9, 6), std::nullopt}};
    // A copy with the same id and time, but with a model, another status and a lone question.
    AiThread modelled = thread;
    modelled.model = QStringLiteral("gpt-x");
    modelled.status = AiThreadStatus::complete;
    modelled.messages = {message(AiRole::user, QStringLiteral("问"))};
    chapterNote.aiThreads = {modelled};

    Book other;
    other.id = QStringLiteral("b2");
    other.title = QStringLiteral("无名");
    // The second book has no author, and its highlight lies at the very end.
    return {ExportEntry{book, {first, query, chapterNote}},
            ExportEntry{other, {highlight(QStringLiteral("4"), QStringLiteral("序"), QStringLiteral("一句"), 1, 5)}}};
}

} // namespace

class HighlightExportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void documentMatchesTheGoldenFile()
    {
        // The export time is passed in too, so each run gives the same bytes.
        const QByteArray actual = HighlightExportService::buildMarkdown(goldenEntries(), at(6, 8, 3)).toUtf8();
        const QString goldenPath = QStringLiteral(WRENLY_LIBRARY_GOLDEN_DIR "/highlight_export.md");
        QFile golden(goldenPath);
        QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(goldenPath));
        const QByteArray expected = golden.readAll();
        // Bytes are compared and the file is opened without text mode, so a difference in line
        // ends counts.
        if (actual != expected) {
            // Leaves the new text beside the golden file, where the two can be compared.
            QFile fail(goldenPath + QStringLiteral(".fail"));
            QVERIFY(fail.open(QIODevice::WriteOnly));
            fail.write(actual);
            QFAIL(qPrintable(QStringLiteral("differs from the golden file; see %1.fail").arg(goldenPath)));
        }
        // Both texts are equal by now, so this catches a golden file that has carriage returns
        // itself.
        QVERIFY(!actual.contains('\r'));
    }

    void fileNamesAndStamps_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("stem");
        // "?:" are two unsafe characters in a row and become one "_"; the space stays.
        QTest::newRow("slash and question-colon") << QStringLiteral("a/b c?:d") << QStringLiteral("a_b c_d");
        // Nothing usable is left of this title, so a fixed name takes its place.
        QTest::newRow("only unsafe characters") << QStringLiteral("/?:") << QStringLiteral("书籍笔记");
        // The outer blanks go, and the pair \r\n becomes a single "_".
        QTest::newRow("line breaks") << QStringLiteral(" 上\r\n下 ") << QStringLiteral("上_下");
    }

    void fileNamesAndStamps()
    {
        QFETCH(QString, title);
        QFETCH(QString, stem);
        QCOMPARE(HighlightExportService::bookFileStem(title), stem);
        // Day, month, hour and minute are padded to two digits.
        QCOMPARE(HighlightExportService::stamp(at(6, 8, 3), true), QStringLiteral("20260306-0803"));
    }

    void exportsGoToThePrivateTempFolderAndTheShare()
    {
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        FakeShareService share;
        HighlightExportService service(repository, share, sandbox.folders(), sandbox.clock);

        Book empty;
        empty.id = QStringLiteral("e");
        empty.title = QStringLiteral("空");
        empty.filePath = QStringLiteral("/x.epub");
        empty.addedAt = sandbox.clock.now();
        // Blank text and no note: the book has a highlight, but nothing worth exporting.
        empty.highlights = {highlight(QStringLiteral("9"), {}, QStringLiteral("  "), 0, 1)};
        QCoro::waitFor(repository.saveBooks({empty}));
        QVERIFY(!HighlightExportService::hasExportableContent(empty));
        // With nothing to export, both ways answer with a message, each with its own wording, and
        // the share is not called.
        QCOMPARE(QCoro::waitFor(service.exportAndShare()).message, QStringLiteral("暂无可导出的划线数据"));
        QCOMPARE(QCoro::waitFor(service.exportBookAndShare(empty)).message, QStringLiteral("本书暂无可导出的笔记数据"));
        QVERIFY(share.requests.isEmpty());

        const ExportEntry entry = goldenEntries().first();
        Book book = entry.book;
        // An entry keeps the highlights beside the book, but this export takes a Book alone, so
        // they have to be put into it.
        book.highlights = entry.highlights;
        const ExportOutcome outcome = QCoro::waitFor(service.exportBookAndShare(book));
        QVERIFY(outcome.message.isEmpty());
        QVERIFY(outcome.filePath && outcome.filePath->startsWith(sandbox.folders().temp()));
        QCOMPARE(share.requests.size(), 1);
        QCOMPARE(share.requests[0].subject, QStringLiteral("《菜根谭》读书笔记"));
        QCOMPARE(share.requests[0].mimeType, QStringLiteral("text/markdown"));
        // Only the start is compared, as the rest of the name is not fixed here.
        QVERIFY(share.requests[0].title.startsWith(QStringLiteral("菜根谭-笔记-")));
        // The share offers the file under the name it has on disk.
        QCOMPARE(QFileInfo(*outcome.filePath).fileName(), share.requests[0].title);
    }

    void linuxShareSavesWhereTheUserChooses()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("export.md"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# 导出\n");
        // Closing writes out the buffer; the share would otherwise find an empty file.
        file.close();
        FakeSaveDialog dialog;
        SaveOrCopyShareService share(&dialog);
        const ShareRequest request{source, QStringLiteral("text/markdown"), QStringLiteral("导出"), QStringLiteral("export.md")};
        // The dialog has no answer yet: closing it is the user's choice, not an error.
        QVERIFY(errorOf(share.shareFile(request)).isNull());
        QCOMPARE(dialog.suggested, QStringLiteral("export.md"));

        const QString target = dir.filePath(QStringLiteral("saved.md"));
        dialog.answer = target;
        // The target exists already, as when the user agrees to overwrite; its content must be
        // replaced.
        writeFile(target, "older");
        const QString saveError = errorOf(share.shareFile(request));
        QVERIFY2(saveError.isNull(), qPrintable(saveError));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("# 导出\n"));

        // The folder is not there, so the save has to fail, and the user gets an error instead of
        // silence.
        dialog.answer = dir.filePath(QStringLiteral("missing-folder/saved.md"));
        QVERIFY(errorOf(share.shareFile(request)).startsWith(QStringLiteral("保存失败")));
    }
};

WRENLY_TEST(HighlightExportTest)
#include "highlight_export_test.moc"
