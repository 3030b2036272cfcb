/*
 * Renders small in-memory books to Markdown and compares the result byte for byte with golden
 * files kept on disk. The builders in the anonymous namespace make books with fixed ids and times,
 * and the data function passes a fixed current time, so a run gives the same text on any day.
 * Rendering happens while the rows are built; the test slot then only reads the named file and
 * compares. Two further slots need no file: one covers an export without marks, the other the time
 * stamp format.
 */
#include "test_registry.h"

#include "features/notebook/notebook_markdown.h"

#include <QFile>
#include <QTest>

using namespace wren;

namespace {

// A QDateTime built without a zone is in local time, so the digits given here are the ones a
// local-time stamp prints.
QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

HighlightNote note(const QString &id, const QString &content)
{
    HighlightNote n;
    n.id = id;
    n.content = content;
    n.createdAt = local(2026, 3, 6, 8, 0);
    return n;
}

Highlight highlight(const QString &id, const QString &chapter, const QString &text, HighlightOrigin origin,
                    double percentage, const QDateTime &created)
{
    Highlight h;
    h.id = id;
    h.chapterTitle = chapter;
    h.text = text;
    h.origin = origin;
    h.percentage = percentage;
    h.createdAt = created;
    return h;
}

// Newest created first, as the library loads it: a modified highlight with two
// notes, a chapter thought, a highlight from a query, one without a chapter,
// and a return to an earlier chapter.
Book nightFlight()
{
    Book book;
    book.id = QStringLiteral("b1");
    book.title = QStringLiteral("夜航西飞");
    book.author = QStringLiteral("柏瑞尔");
    Highlight modified = highlight("h3", "第二章 风", "孤独是一种美德。", HighlightOrigin::manual, 0.4567,
                                   local(2026, 3, 5, 21, 7));
    modified.notes = {note("n1", "写得真好"), note("n2", "再读一遍")};
    modified.updatedAt = local(2026, 3, 6, 8, 30);
    // The null text leaves the note as the only words this entry carries.
    Highlight thought = highlight("h2", "第一章 启程", QString(), HighlightOrigin::chapter, 0.1,
                                  local(2026, 3, 4, 10, 0));
    thought.notes = {note("n3", "这一章很沉静")};
    book.highlights = {
        modified,
        thought,
        highlight("h1", "第一章 启程", "我们在夜里出发。", HighlightOrigin::query, 0.1234, local(2026, 3, 3, 9, 5)),
        highlight("h0", QString(), "序言的一句话", HighlightOrigin::manual, 0, local(2026, 3, 1, 7, 0)),
        highlight("h4", "第二章 风", "风从北面来。", HighlightOrigin::manual, 0.4, local(2026, 2, 28, 6, 0)),
    };
    return book;
}

Book authorless()
{
    Book book;
    book.id = QStringLiteral("b2");
    book.title = QStringLiteral("无名之书");
    // The line break inside the text makes the golden file cover a passage that spans two lines.
    book.highlights = {highlight("h9", "第1章", "一行\n第二行", HighlightOrigin::manual, 0.5,
                                 local(2025, 12, 31, 23, 59))};
    return book;
}

QString golden(const QString &name)
{
    // Adjacent literals are joined at compile time, so the macro has to expand to a string
    // literal, not to a variable.
    QFile file(QStringLiteral(WRENLY_NOTEBOOK_GOLDEN_DIR "/") + name);
    // Opened without the Text flag, so line endings are not translated and a golden file with CRLF
    // would differ from one with LF.
    if (!file.open(QIODevice::ReadOnly)) {
        // qFatal ends the whole process, so a missing file can't pass for an empty expectation.
        qFatal("missing golden file %s", qPrintable(name));
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Q_OBJECT in a .cpp file needs the .moc include at the end, which brings in the generated
// meta-object code.
class NotebookMarkdownTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matchesGoldenFiles_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("file");
        const QDateTime now = local(2026, 3, 7, 12, 0);
        QTest::newRow("one book") << NotebookMarkdown::forBook(nightFlight(), now) << "book_notebook.md";
        QTest::newRow("one book without author")
            << NotebookMarkdown::forBook(authorless(), now) << "book_notebook_no_author.md";
        // A book with no highlights, placed between two that have some, so the combined document
        // covers that case in the middle of the list.
        Book empty;
        empty.id = QStringLiteral("b3");
        empty.title = QStringLiteral("没有划线的书");
        // The reader counts and quotes every mark, chapter thoughts too, and only says a mark was edited.
        QTest::newRow("reader export")
            << NotebookMarkdown::forReader(nightFlight(), nightFlight().highlights, now) << "reader_export.md";
        QTest::newRow("all books")
            << NotebookMarkdown::forAllBooks({nightFlight(), empty, authorless()}, now) << "all_books.md";
    }
    void matchesGoldenFiles()
    {
        QFETCH(QString, actual);
        QFETCH(QString, file);
        const QByteArray expected = golden(file).toUtf8();
        QCOMPARE(actual.toUtf8(), expected);
    }

    void readerExportOfNoMarksIsEmpty()
    {
        // The book itself has five highlights; the empty list passed beside it is what makes the
        // export empty.
        QVERIFY(NotebookMarkdown::forReader(nightFlight(), {}, local(2026, 3, 7, 12, 0)).isEmpty());
    }

    void stampIsLocalTimeWithPaddedFields()
    {
        // 00:05 UTC plus eight hours is 08:05 on the same day. Month, day, hour and minute are all
        // single digits, so a missing zero in any of them shows.
        const QDateTime utc(QDate(2026, 1, 2), QTime(0, 5), Qt::UTC);
        // The tests run in UTC+8.
        QCOMPARE(NotebookMarkdown::stamp(utc), QStringLiteral("2026-01-02 08:05"));
    }
};

WRENLY_TEST(NotebookMarkdownTest)
#include "notebook_markdown_test.moc"
