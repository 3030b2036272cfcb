/*
 * Exports highlights, notes and AI threads as a Markdown document and passes it to the share
 * service. Both export methods take the same path: filter the highlights, build the text, write it
 * to the temp folder, log the counts, then share. Counting and rendering work on the same filtered
 * entries, so the totals agree with the text. Standard exceptions from any of these steps are
 * logged and returned as a message in the outcome instead of reaching the caller.
 */
#include "highlight_export_service.h"

#include "log/unified_log.h"
#include "utils/text_cut.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

namespace wren {

namespace {

const QString kHighlightExportServiceTag = QStringLiteral("HighlightExportService");

struct Counts
{
    qint64 books = 0;
    qint64 highlights = 0;
    qint64 notes = 0;
    qint64 threads = 0;
    qint64 questions = 0;

    morvik::OrderedJson toJson() const
    {
        morvik::OrderedJson json = morvik::OrderedJson::object();
        json["books"] = books;
        json["highlights"] = highlights;
        json["notes"] = notes;
        json["threads"] = threads;
        json["questions"] = questions;
        return json;
    }
};

// Counts the user's turns only. The same figure feeds the logged question total and the follow-up
// count printed for a thread, so the two stay consistent.
qint64 userMessages(const AiThread &thread)
{
    qint64 count = 0;
    for (const AiMessage &message : thread.messages) {
        count += message.role == AiRole::user ? 1 : 0;
    }
    return count;
}

// Expects entries that are already filtered. A book with two highlights, one holding a note and a
// thread with three user messages, gives 1 book, 2 highlights, 1 note, 1 thread and 3 questions.
Counts countOf(const QList<ExportEntry> &entries)
{
    Counts counts;
    counts.books = entries.size();
    for (const ExportEntry &entry : entries) {
        counts.highlights += entry.highlights.size();
        for (const Highlight &highlight : entry.highlights) {
            counts.notes += highlight.notes.size();
            counts.threads += highlight.aiThreads.size();
            for (const AiThread &thread : highlight.aiThreads) {
                counts.questions += userMessages(thread);
            }
        }
    }
    return counts;
}

QList<Highlight> exportable(const QList<Highlight> &highlights)
{
    QList<Highlight> kept;
    for (const Highlight &highlight : highlights) {
        if (HighlightExportService::isExportable(highlight)) {
            kept.append(highlight);
        }
    }
    return kept;
}

// Pads to two digits, so 7 becomes "07"; the stamps need fixed-width fields to sort by date as
// text.
QString two(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString originTag(HighlightOrigin origin)
{
    switch (origin) {
    case HighlightOrigin::chapter:
        return QStringLiteral("【章末想法】");
    case HighlightOrigin::query:
        return QStringLiteral("【释义】");
    // Manual highlights are the ordinary case and carry no tag. Without a default branch, the
    // compiler can warn when a new origin is not handled here.
    case HighlightOrigin::manual:
        break;
    }
    return {};
}

// The role decides first: a message from any role but the user is labelled as an answer, and the
// mode only matters for those.
QString messageLabel(const AiMessage &message)
{
    if (message.role == AiRole::user) {
        return QStringLiteral("**问**");
    }
    return message.mode == QStringLiteral("explore") ? QStringLiteral("**答**（探讨）") : QStringLiteral("**答**");
}

void appendHighlight(QString &out, const Highlight &highlight, int number)
{
    const QString fmt = HighlightExportService::formatDateTime(highlight.createdAt);
    // percentage is a fraction, so 0.425 prints as 42.5; the last "%" in the pattern is a literal
    // sign.
    out += QStringLiteral("#### %1. %2—— %3 · 进度 %4%\n\n")
               .arg(QString::number(number), originTag(highlight.origin), fmt,
                    QString::number(highlight.percentage * 100, 'f', 1));
    const QString text = morvik::trimUnicode(highlight.text);
    if (!text.isEmpty()) {
        // Each line needs its own "> ", or a highlight spanning several lines could leave the
        // quotation. The blank line after the loop ends the quotation before the notes begin.
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            out += QStringLiteral("> ") + line + QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    for (const HighlightNote &note : highlight.notes) {
        out += QStringLiteral("💡 **想法**：") + note.content + QStringLiteral("\n\n");
    }
    for (const AiThread &thread : highlight.aiThreads) {
        const QString model = thread.model && !thread.model->isEmpty() ? *thread.model : QStringLiteral("AI");
        // All values go into one arg() call, which substitutes them together. In chained calls, a
        // model name containing something like "%2" would be taken for a placeholder.
        out += QStringLiteral("🤖 **释义对话**（%1 · %2 · 追问 %3 次%4）\n\n")
                   .arg(model, HighlightExportService::formatDateTime(thread.createdAt),
                        QString::number(userMessages(thread)),
                        thread.status == AiThreadStatus::partial ? QStringLiteral(" · 尾问未答") : QString());
        for (const AiMessage &message : thread.messages) {
            if (!morvik::trimUnicode(message.content).isEmpty()) {
                out += messageLabel(message) + QStringLiteral("：") + message.content + QStringLiteral("\n\n");
            }
        }
    }
    // The update time is printed only when it differs from the creation time already in the
    // heading.
    if (highlight.updatedAt && *highlight.updatedAt != highlight.createdAt) {
        out += QStringLiteral("（最后更新于 %1）\n\n").arg(HighlightExportService::formatDateTime(*highlight.updatedAt));
    }
    // Every part above ends with a blank line. Markdown would read "---" directly under a line of
    // text as a heading underline, not as a rule.
    out += QStringLiteral("---\n\n");
}

} // namespace

HighlightExportService::HighlightExportService(BookRepository &repository, ShareService &share,
                                               morvik::DataFolders folders, morvik::Clock &clock)
    : m_repository(repository)
    , m_share(share)
    , m_folders(std::move(folders))
    , m_clock(clock)
{
}

// One of the three is enough: a thought without quoted text is exported, while a highlight with
// blank text and neither notes nor threads is left out.
bool HighlightExportService::isExportable(const Highlight &highlight)
{
    return !morvik::trimUnicode(highlight.text).isEmpty() || !highlight.notes.isEmpty() || !highlight.aiThreads.isEmpty();
}

bool HighlightExportService::hasExportableContent(const Book &book)
{
    // Uses the same test as the export's filter, so true here means exportBookAndShare will find
    // something to export.
    return std::any_of(book.highlights.begin(), book.highlights.end(), isExportable);
}

// Uses local time and no colon, since the result becomes part of file names. 09:07 on 5 March 2024
// with the time included gives "20240305-0907".
QString HighlightExportService::stamp(const QDateTime &time, bool withTime)
{
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    QString text = QString::number(date.year()) + two(date.month()) + two(date.day());
    if (withTime) {
        text += QLatin1Char('-') + two(local.time().hour()) + two(local.time().minute());
    }
    return text;
}

QString HighlightExportService::formatDateTime(const QDateTime &time)
{
    const QTime clock = time.toLocalTime().time();
    return stamp(time) + QLatin1Char(' ') + two(clock.hour()) + QLatin1Char(':') + two(clock.minute());
}

QString HighlightExportService::bookFileStem(const QString &title)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\r\\n]+"));
    // A title of nothing but such characters would leave only "_".
    if (morvik::trimUnicode(QString(title).remove(unsafe)).isEmpty()) {
        return QStringLiteral("书籍笔记");
    }
    return morvik::trimUnicode(QString(title).replace(unsafe, QStringLiteral("_")));
}

QString HighlightExportService::buildMarkdown(const QList<ExportEntry> &entries, const QDateTime &now)
{
    const Counts counts = countOf(entries);
    QString out;
    out += QStringLiteral("# Wrenly · 划线与释义导出\n");
    out += QStringLiteral("导出时间：") + formatDateTime(now) + QLatin1Char('\n');
    // Chained arg() calls work here because the inserted values are numbers and cannot contain a
    // placeholder.
    out += QStringLiteral("共 %1 本书 · %2 条划线 · %3 条想法 · %4 段释义对话\n\n")
               .arg(counts.books)
               .arg(counts.highlights)
               .arg(counts.notes)
               .arg(counts.threads);
    for (const ExportEntry &entry : entries) {
        out += QStringLiteral("## 《%1》\n").arg(entry.book.title);
        if (!entry.book.author.isEmpty()) {
            out += QStringLiteral("作者：") + entry.book.author + QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
        // Starts as nullopt, which differs from every chapter name, so the first highlight always
        // gets a heading. Later ones are compared only with the highlight before them: the list's
        // order decides the grouping, and a chapter that comes back gets its heading again. The
        // number runs on across chapters and restarts with each book.
        std::optional<QString> previousChapter;
        int number = 0;
        for (const Highlight &highlight : entry.highlights) {
            const QString chapter = highlight.chapterTitle.isEmpty() ? QStringLiteral("正文") : highlight.chapterTitle;
            if (chapter != previousChapter) {
                out += QStringLiteral("### ") + chapter + QStringLiteral("\n\n");
                previousChapter = chapter;
            }
            appendHighlight(out, highlight, ++number);
        }
    }
    return out;
}

QString HighlightExportService::writeDocument(const QString &fileName, const QString &markdown) const
{
    if (!m_folders.ensureTemp()) {
        throw std::runtime_error("无法创建临时文件夹");
    }
    const QString path = QDir(m_folders.temp()).filePath(fileName);
    const QByteArray bytes = markdown.toUtf8();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed export
    // leaves no half-written document under this name. The tests run in order and stop at the
    // first failure. The count is compared in UTF-8 bytes, not in characters.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(QStringLiteral("写入导出文件失败：%1").arg(file.errorString()).toStdString());
    }
    return path;
}

QCoro::Task<ExportOutcome> HighlightExportService::exportAndShare()
{
    ExportOutcome outcome;
    try {
        const QList<Book> books = co_await m_repository.loadBooks();
        QList<ExportEntry> entries;
        for (const Book &book : books) {
            // Books with nothing to export are left out completely, so they get neither a heading
            // nor a place in the book count.
            QList<Highlight> kept = exportable(book.highlights);
            if (!kept.isEmpty()) {
                entries.append(ExportEntry{book, std::move(kept)});
            }
        }
        if (entries.isEmpty()) {
            outcome.message = QStringLiteral("暂无可导出的划线数据");
            co_return outcome;
        }
        // The clock is read once, so the file name and the export time inside the document cannot
        // disagree.
        const QDateTime now = m_clock.now();
        const QString fileName = QStringLiteral("Wrenly划线与释义-") + stamp(now, true) + QStringLiteral(".md");
        // The path is stored before sharing. If sharing then throws, the outcome holds both the
        // path of the written file and an error message.
        outcome.filePath = writeDocument(fileName, buildMarkdown(entries, now));
        // Only totals are logged, none of the user's text. This comes before sharing, so the event
        // is recorded even when sharing fails.
        morvik::UnifiedLog::behavior(QStringLiteral("highlight_export"), {.output = countOf(entries).toJson()});
        ShareRequest request{*outcome.filePath, QStringLiteral("text/markdown"), QStringLiteral("Wrenly划线与释义导出"), fileName};
        co_await m_share.shareFile(std::move(request));
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        morvik::UnifiedLog::error(kHighlightExportServiceTag, QStringLiteral("export failed: ") + text);
        outcome.message = QStringLiteral("导出失败：") + text;
    }
    co_return outcome;
}

// The book is taken by value, so the coroutine has its own copy, and the caller's object may go
// away while sharing is awaited.
QCoro::Task<ExportOutcome> HighlightExportService::exportBookAndShare(Book book)
{
    ExportOutcome outcome;
    try {
        QList<Highlight> kept = exportable(book.highlights);
        if (kept.isEmpty()) {
            outcome.message = QStringLiteral("本书暂无可导出的笔记数据");
            co_return outcome;
        }
        const QDateTime now = m_clock.now();
        // Only the file name uses the cleaned title: "A/B" yields a name starting with "A_B-笔记-".
        // The document and the share title keep the title as it is.
        const QString fileName = bookFileStem(book.title) + QStringLiteral("-笔记-") + stamp(now, true) + QStringLiteral(".md");
        const QList<ExportEntry> entries{ExportEntry{book, std::move(kept)}};
        outcome.filePath = writeDocument(fileName, buildMarkdown(entries, now));
        morvik::OrderedJson output = morvik::OrderedJson::object();
        output["scope"] = "single_book";
        // Held in a named variable so that the object outlives the loop over its items(). The
        // totals are copied beside "scope", which marks the event as a single-book export.
        const morvik::OrderedJson counts = countOf(entries).toJson();
        for (const auto &[key, value] : counts.items()) {
            output[key] = value;
        }
        morvik::UnifiedLog::behavior(QStringLiteral("highlight_export"), {.output = output});
        ShareRequest request{*outcome.filePath, QStringLiteral("text/markdown"),
                             QStringLiteral("《") + book.title + QStringLiteral("》读书笔记"), fileName};
        co_await m_share.shareFile(std::move(request));
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        morvik::UnifiedLog::error(kHighlightExportServiceTag, QStringLiteral("export book failed: ") + text);
        outcome.message = QStringLiteral("导出失败：") + text;
    }
    co_return outcome;
}

} // namespace wren
