/*
 * Turns highlights and their notes into Markdown text. The three exports share one writer and one
 * routine for the highlights; they differ in what they count, whether a chapter thought gets a
 * quote line, and how an edit is marked. Highlights are written in the order given, without
 * sorting, so the caller decides how chapters are grouped.
 */
#include "notebook_markdown.h"

namespace wren::NotebookMarkdown {

namespace {

qsizetype noteCount(const QList<Highlight> &highlights)
{
    qsizetype count = 0;
    for (const Highlight &highlight : highlights) {
        count += highlight.notes.size();
    }
    return count;
}

QString chapterLabel(const Highlight &highlight)
{
    return highlight.chapterTitle.isEmpty() ? QStringLiteral("正文") : highlight.chapterTitle;
}

// Builds the text line by line; every line ends with one line feed and a
// paragraph with one more.
class Writer
{
public:
    void line(const QString &text) { m_text += text + QLatin1Char('\n'); }
    void paragraph(const QString &text)
    {
        // "a" becomes "a" and two line feeds; the blank line is what ends a paragraph in Markdown.
        line(text);
        m_text += QLatin1Char('\n');
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

enum class ChapterThoughtQuote { omitted, empty };
// The notebooks date an edit; the reader's copy only says there was one.
enum class EditMark { dated, plain };

void writeHighlights(Writer &out, const QList<Highlight> &highlights, ChapterThoughtQuote chapterQuote,
                     EditMark editMark = EditMark::dated)
{
    // Starts without a value, which differs from every label, so the first highlight always gets a
    // chapter heading.
    std::optional<QString> previousLabel;
    for (const Highlight &highlight : highlights) {
        const QString label = chapterLabel(highlight);
        // Only neighbours are compared: chapters A, A, B, A give three headings, with A appearing
        // twice.
        if (previousLabel != label) {
            out.paragraph(QStringLiteral("## ") + label);
            previousLabel = label;
        }
        const bool chapterThought = highlight.origin == HighlightOrigin::chapter;
        // With `empty`, a chapter thought gets a quote line too, holding whatever text the
        // highlight has.
        if (!chapterThought || chapterQuote == ChapterThoughtQuote::empty) {
            out.paragraph(QStringLiteral("> ") + highlight.text);
        }
        for (const HighlightNote &note : highlight.notes) {
            out.paragraph(QStringLiteral("💡 **想法**：") + note.content);
        }
        // Stays empty for a highlight without a change time, so the line then goes straight from
        // the creation time to the progress.
        QString modified;
        if (highlight.updatedAt) {
            modified = editMark == EditMark::plain
                           ? QStringLiteral("（已编辑）")
                           : QStringLiteral("（修改于 ") + stamp(*highlight.updatedAt) + QStringLiteral("）");
        }
        // The percentage is stored as a fraction: 0.1234 is written as 12.3%.
        out.paragraph(QStringLiteral("—— ") + stamp(highlight.createdAt) + QLatin1Char(' ') + modified
                      + QStringLiteral(" · 进度 ") + QString::number(highlight.percentage * 100, 'f', 1)
                      + QLatin1Char('%'));
    }
}

QString countsLine(qsizetype highlights, qsizetype notes)
{
    return QStringLiteral("划线条数：%1 条 · 想法批注：%2 条").arg(highlights).arg(notes);
}

void writeBookHeader(Writer &out, const Book &book, qsizetype highlights, qsizetype notes, const QDateTime &now)
{
    out.line(QStringLiteral("# 《") + book.title + QStringLiteral("》读书笔记"));
    if (!book.author.isEmpty()) {
        out.line(QStringLiteral("作者：") + book.author);
    }
    out.line(countsLine(highlights, notes));
    // Must be a paragraph: Markdown reads "---" directly below a text line as a heading underline,
    // not as a rule.
    out.paragraph(QStringLiteral("导出时间：") + stamp(now));
    out.paragraph(QStringLiteral("---"));
}

} // namespace

// The year is added as a plain number and the rest through the format, where MM is the month and
// mm the minutes: 2025-03-05 14:07.
QString stamp(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return QString::number(local.date().year()) + local.toString(QStringLiteral("-MM-dd HH:mm"));
}

QString forBook(const Book &book, const QDateTime &now)
{
    Writer out;
    // Only the highlight count is limited to manual ones; the note count and the list below cover
    // every highlight of the book.
    const auto manual = std::count_if(book.highlights.cbegin(), book.highlights.cend(), [](const Highlight &h) {
        return h.origin == HighlightOrigin::manual;
    });
    writeBookHeader(out, book, manual, noteCount(book.highlights), now);
    writeHighlights(out, book.highlights, ChapterThoughtQuote::omitted);
    return out.text();
}

// The book supplies only title and author; marks and counts come from the list passed in, which
// may differ from the book's own.
QString forReader(const Book &book, const QList<Highlight> &highlights, const QDateTime &now)
{
    if (highlights.isEmpty()) {
        return {};
    }
    Writer out;
    writeBookHeader(out, book, highlights.size(), noteCount(highlights), now);
    writeHighlights(out, highlights, ChapterThoughtQuote::empty, EditMark::plain);
    return out.text();
}

QString forAllBooks(const QList<Book> &books, const QDateTime &now)
{
    // The totals stand above the first book, so they are gathered in a pass of their own before
    // anything is written. Books without highlights are dropped here and do not count; if none
    // remain, the title and a line of zeros are still written.
    QList<Book> kept;
    qsizetype highlights = 0;
    qsizetype notes = 0;
    for (const Book &book : books) {
        if (!book.highlights.isEmpty()) {
            kept.append(book);
            highlights += book.highlights.size();
            notes += noteCount(book.highlights);
        }
    }
    Writer out;
    out.line(QStringLiteral("# 读书划线与思考笔记合集"));
    out.line(QStringLiteral("导出时间：") + stamp(now));
    out.paragraph(QStringLiteral("共包含 %1 本书 · %2 处划线 · %3 条想法").arg(kept.size()).arg(highlights).arg(notes));
    out.paragraph(QStringLiteral("---"));
    for (const Book &book : kept) {
        out.line(QStringLiteral("# 《") + book.title + QStringLiteral("》"));
        if (!book.author.isEmpty()) {
            out.line(QStringLiteral("作者：") + book.author);
        }
        out.paragraph(countsLine(book.highlights.size(), noteCount(book.highlights)));
        writeHighlights(out, book.highlights, ChapterThoughtQuote::empty);
        out.paragraph(QStringLiteral("---"));
    }
    return out.text();
}

} // namespace wren::NotebookMarkdown
