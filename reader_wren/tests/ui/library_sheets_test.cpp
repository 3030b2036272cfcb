#include "test_registry.h"

#include "features/library/models/book.h"
#include "features/library/widgets/book_action_sheet.h"
#include "features/library/widgets/edit_book_sheet.h"
#include "features/library/widgets/import_book_sheet.h"
#include "features/library/widgets/note_input_sheet.h"
#include "ui/host/fake_ui_host.h"

#include <QSignalSpy>

using namespace wren;

Q_DECLARE_METATYPE(std::optional<wren::BookFileAvailability>)
Q_DECLARE_METATYPE(QList<wren::BookAction>)

namespace {

Highlight highlight(HighlightOrigin origin, int notes)
{
    Highlight h;
    h.origin = origin;
    for (int i = 0; i < notes; ++i) {
        HighlightNote note;
        note.id = QStringLiteral("note-%1").arg(i);
        note.content = QStringLiteral("想法");
        h.notes.append(note);
    }
    return h;
}

Book bookWith(QString author, BookFormat format, double progress, QList<Highlight> highlights = {})
{
    Book book;
    book.id = QStringLiteral("b1");
    book.title = QStringLiteral("菜根谭");
    book.author = std::move(author);
    book.format = format;
    book.lastPercentage = progress;
    book.highlights = std::move(highlights);
    return book;
}

} // namespace

class BookActionSheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void subtitle_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("no author, pdf, unread") << QString() << true << 0.0 << QStringLiteral("PDF · 未开始");
        QTest::newRow("author trimmed") << QStringLiteral("  洪应明\u3000") << false << 0.0
                                        << QStringLiteral("洪应明 · EPUB · 未开始");
        QTest::newRow("half rounds away from zero") << QString() << false << 0.125 << QStringLiteral("EPUB · 13%");
        QTest::newRow("a little is 0%, not unread") << QString() << false << 0.004 << QStringLiteral("EPUB · 0%");
        QTest::newRow("finished") << QStringLiteral("A") << false << 1.0 << QStringLiteral("A · EPUB · 100%");
    }
    void subtitle()
    {
        QFETCH(QString, author);
        QFETCH(bool, pdf);
        QFETCH(double, progress);
        QFETCH(QString, subtitle);
        QCOMPARE(bookActionSubtitle(bookWith(author, pdf ? BookFormat::pdf : BookFormat::epub, progress)), subtitle);
    }

    void notesLabel_data()
    {
        QTest::addColumn<QList<Highlight>>("highlights");
        QTest::addColumn<QString>("label");
        QTest::newRow("nothing") << QList<Highlight>{} << QString();
        QTest::newRow("two chapter notes") << QList<Highlight>{highlight(HighlightOrigin::chapter, 1),
                                                                highlight(HighlightOrigin::chapter, 1)}
                                           << QStringLiteral("2 想");
        QTest::newRow("marks only") << QList<Highlight>{highlight(HighlightOrigin::manual, 0),
                                                         highlight(HighlightOrigin::query, 0)}
                                    << QStringLiteral("1 划");
        QTest::newRow("both") << QList<Highlight>{highlight(HighlightOrigin::manual, 2), highlight(HighlightOrigin::query, 1)}
                              << QStringLiteral("1 划 · 3 想");
    }
    void notesLabel()
    {
        QFETCH(QList<Highlight>, highlights);
        QFETCH(QString, label);
        QCOMPARE(bookNotesLabel(bookWith({}, BookFormat::epub, 0, highlights)), label);
    }

    void rowsFitTheFile_data()
    {
        QTest::addColumn<std::optional<BookFileAvailability>>("availability");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QList<BookAction>>("actions");
        const QList<BookAction> base{BookAction::detail, BookAction::edit, BookAction::notes};
        QTest::newRow("local without cloud copy") << std::optional(BookFileAvailability::localReady) << false
                                                  << (base + QList{BookAction::deleteBook});
        QTest::newRow("local with cloud copy") << std::optional(BookFileAvailability::localReady) << true
                                               << (base + QList{BookAction::evictCache, BookAction::deleteBook});
        QTest::newRow("cloud only") << std::optional(BookFileAvailability::cloudOnly) << true
                                    << (base + QList{BookAction::download, BookAction::deleteBook});
        QTest::newRow("not known yet") << std::optional<BookFileAvailability>() << true
                                       << (base + QList{BookAction::deleteBook});
    }
    void rowsFitTheFile()
    {
        QFETCH(std::optional<BookFileAvailability>, availability);
        QFETCH(bool, backup);
        QFETCH(QList<BookAction>, actions);
        QList<BookAction> shown;
        const auto rows = bookActionRows(availability, backup);
        for (const BookActionRow &row : rows) {
            shown.append(row.action);
        }
        QCOMPARE(shown, actions);
        QVERIFY(rows.last().danger);
    }

    void sheetAnswersTheChosenAction()
    {
        morvik::FakeUiHost host;
        host.answer(QStringLiteral("BookActionSheet"), QVariant(int(BookAction::edit)));
        host.answer(QStringLiteral("BookActionSheet"), std::nullopt);
        host.answer(QStringLiteral("BookActionSheet"), QVariant(42));
        const Book book = bookWith(QStringLiteral("洪应明"), BookFormat::epub, 0.5);
        QCOMPARE(QCoro::waitFor(showBookActionSheet(host, book, BookFileAvailability::localReady, false)),
                 std::optional(BookAction::edit));
        QCOMPARE(QCoro::waitFor(showBookActionSheet(host, book, std::nullopt, false)), std::nullopt);
        QCOMPARE(QCoro::waitFor(showBookActionSheet(host, book, std::nullopt, false)), std::nullopt);
        QCOMPARE(host.shown.first().properties.value(QStringLiteral("bookSubtitle")).toString(),
                 QStringLiteral("洪应明 · EPUB · 50%"));
    }
};

class EditBookSheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void draftIsTrimmed_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("canSubmit");
        QTest::addColumn<QString>("draftTitle");
        QTest::addColumn<QString>("draftAuthor");
        QTest::newRow("spaces around") << QStringLiteral("  菜根谭 ") << QStringLiteral("   ") << true
                                       << QStringLiteral("菜根谭") << QString();
        QTest::newRow("ideographic space and BOM") << QStringLiteral("\u3000书\uFEFF") << QStringLiteral("\t洪应明\n")
                                                   << true << QStringLiteral("书") << QStringLiteral("洪应明");
        QTest::newRow("blank title") << QStringLiteral(" \u3000 ") << QStringLiteral("A") << false << QString()
                                     << QString();
    }
    void draftIsTrimmed()
    {
        QFETCH(QString, title);
        QFETCH(QString, author);
        QFETCH(bool, canSubmit);
        QFETCH(QString, draftTitle);
        QFETCH(QString, draftAuthor);
        EditBookForm form;
        form.setTitle(title);
        form.setAuthor(author);
        QCOMPARE(form.canSubmit(), canSubmit);
        QCOMPARE(form.draft().has_value(), canSubmit);
        if (canSubmit) {
            QCOMPARE(*form.draft(), (BookMetadataDraft{draftTitle, draftAuthor}));
        } else {
            QVERIFY(!form.submission().isValid());
        }
    }

    // Typed or pasted, a field keeps at most its limit of UTF-16 units, and a
    // character of two units at the limit goes whole.
    void limitsNeverSplitACharacter()
    {
        EditBookForm form;
        form.setTitle(QString(130, QLatin1Char('a')));
        QCOMPARE(form.title().size(), 120);
        form.setTitle(QString(119, QLatin1Char('a')) + QStringLiteral("😀"));
        QCOMPARE(form.title(), QString(119, QLatin1Char('a')));
        form.setAuthor(QString(78, QLatin1Char('b')) + QStringLiteral("😀😀"));
        QCOMPARE(form.author(), QString(78, QLatin1Char('b')) + QStringLiteral("😀"));
    }

    void sheetResolvesWithDraftOrNothing()
    {
        morvik::FakeUiHost host;
        host.answer(QStringLiteral("EditBookSheet"),
                    QVariantMap{{QStringLiteral("title"), QStringLiteral(" 新书名 ")}, {QStringLiteral("author"), QString()}});
        host.answer(QStringLiteral("EditBookSheet"), std::nullopt);
        QCOMPARE(QCoro::waitFor(showEditBookSheet(host, QStringLiteral("旧"), QStringLiteral("某"))),
                 std::optional(BookMetadataDraft{QStringLiteral("新书名"), QString()}));
        QCOMPARE(QCoro::waitFor(showEditBookSheet(host, QStringLiteral("旧"), QStringLiteral("某"))), std::nullopt);
        QCOMPARE(host.shown.first().properties.value(QStringLiteral("initialAuthor")).toString(), QStringLiteral("某"));
    }

    void importSheetRunsTheChosenPathAfterClosing()
    {
        morvik::FakeUiHost host;
        int picked = 0;
        int scanned = 0;
        host.answer(QStringLiteral("ImportBookSheet"), QVariant(QStringLiteral("scan")));
        host.answer(QStringLiteral("ImportBookSheet"), std::nullopt);
        host.answer(QStringLiteral("ImportBookSheet"), QVariant(QStringLiteral("pickFile")));
        for (int i = 0; i < 3; ++i) {
            QCoro::waitFor(showImportBookSheet(host, [&] { ++picked; }, [&] { ++scanned; }));
        }
        QCOMPARE(picked, 1);
        QCOMPARE(scanned, 1);
    }
};

class NoteInputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void counterAndButton_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("canSubmit");
        QTest::newRow("empty") << QString() << 0 << false;
        QTest::newRow("spaces and line breaks") << QStringLiteral("  \n\u3000") << 4 << false;
        QTest::newRow("chinese") << QStringLiteral("想法") << 2 << true;
        QTest::newRow("emoji counts two") << QStringLiteral("好😀") << 3 << true;
        QTest::newRow("flag of two pairs") << QStringLiteral("🇨🇳") << 4 << true;
    }
    void counterAndButton()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(bool, canSubmit);
        NoteInputForm form;
        QSignalSpy changed(&form, &NoteInputForm::changed);
        form.setText(text);
        QCOMPARE(form.charCount(), count);
        QCOMPARE(form.canSubmit(), canSubmit);
        QCOMPARE(changed.size(), text.isEmpty() ? 0 : 1);
    }

    void passageOfAHighlight()
    {
        Highlight chapter = highlight(HighlightOrigin::chapter, 1);
        QCOMPARE(noteQuoteFor(chapter), QStringLiteral("本章想法 · 正文"));
        chapter.chapterTitle = QStringLiteral("第一章");
        QCOMPARE(noteQuoteFor(chapter), QStringLiteral("本章想法 · 第一章"));
        Highlight passage = highlight(HighlightOrigin::manual, 0);
        passage.text = QStringLiteral("人生只为欲字所累");
        passage.chapterTitle = QStringLiteral("第一章");
        QCOMPARE(noteQuoteFor(passage), QStringLiteral("人生只为欲字所累"));
    }

    void dialogResolvesWithTextOrNothing()
    {
        morvik::FakeUiHost host;
        host.answer(QStringLiteral("NoteInputSheet"), QVariant(QStringLiteral(" 原样返回 ")));
        host.answer(QStringLiteral("NoteInputSheet"), std::nullopt);
        host.answer(QStringLiteral("NoteInputSheet"), QVariant(QStringLiteral("  ")));
        NoteInputOptions options;
        options.initialText = QStringLiteral("旧想法");
        options.foregroundColor = QColor(Qt::white);
        QCOMPARE(QCoro::waitFor(showNoteInputSheet(host, QStringLiteral("原文"), options)),
                 std::optional<QString>(QStringLiteral(" 原样返回 ")));
        QCOMPARE(QCoro::waitFor(showNoteInputSheet(host, QStringLiteral("原文"))), std::nullopt);
        // A blank text never comes back, whatever the view sent.
        QCOMPARE(QCoro::waitFor(showNoteInputSheet(host, QStringLiteral("原文"))), std::nullopt);
        QCOMPARE(host.shown.first().properties.value(QStringLiteral("initialText")).toString(), QStringLiteral("旧想法"));
        QVERIFY(!host.shown.last().properties.contains(QStringLiteral("foregroundColor")));
    }
};

WRENLY_TEST(BookActionSheetTest)
WRENLY_TEST(EditBookSheetTest)
WRENLY_TEST(NoteInputTest)
#include "library_sheets_test.moc"
