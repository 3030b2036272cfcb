/*
 * Kills a child process again and again while it writes library data, and checks after each kill
 * that what it reported on stdout is still on disk. The child makes one change, then prints one
 * line for it, and repeats until it dies; the parent waits for "ready", sleeps a random time,
 * sends SIGKILL and gathers the complete lines in one Acknowledged record. That record and the
 * data folder live through all rounds, so a later check also finds the loss of an older change.
 * The checks rest on the order "change first, line second": a change without its line may be there
 * or not, and neither is a fault.
 */
#include "data_kill_rounds.h"

#include "library_fixtures.h"

#include "features/library/book_files.h"
#include "features/library/book_importer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <signal.h>

namespace wren::testing {

namespace {

// How long after the child is ready it may be killed.
constexpr int kLongestLifeMs = 400;
constexpr int kBatchSize = 3;

// One line on stdout, on its way at once: the parent reads what was said before the kill.
void say(const QString &line)
{
    // The newline is what makes the line count: the parent cuts the output at the last one.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Stdout into a pipe is buffered in blocks, and SIGKILL gives no chance to flush. Without this
    // line finished changes would go unreported, and the parent would wait in vain for "ready".
    std::fflush(stdout);
}

// The number a position or a note text ends with; -1 when none.
qint64 trailingNumber(const QString &text)
{
    // One closing bracket may follow the digits, so both "epubcfi(/6/1700)" and "想法 1700" give
    // 1700.
    static const QRegularExpression number(QStringLiteral("(\\d+)\\)?$"));
    const QRegularExpressionMatch match = number.match(text);
    // -1 is below every number the child writes, so a lost text fails the same "stored <
    // acknowledged" test as an old one.
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// An EPUB of its own title, with a cover, so that an import writes a book file and a cover.
void writeBook(const QString &path, const QString &title)
{
    const QString manifest = QStringLiteral("<item id=\"c\" href=\"cover.jpg\" media-type=\"image/jpeg\" properties=\"cover-image\"/>");
    writeEpub(path, packageXml(title, QStringLiteral("作者"), manifest), {{QStringLiteral("OEBPS/cover.jpg"), fakeImage(title)}});
}

// Fails the child: the parent counts its stderr and exit as a fault.
template<typename T>
T valueOf(Outcome<T> outcome, const char *what)
{
    if (outcome.failed() || !outcome.value) {
        std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(outcome.error));
        // A normal exit is how the parent tells this from its own kill, which shows as CrashExit.
        std::exit(1);
    }
    return std::move(*outcome.value);
}

// What the child reported done, over all rounds; each check wants at least this.
struct Acknowledged
{
    QSet<QString> books;
    // Book id to the ids of its bookmarks.
    QHash<QString, QSet<QString>> bookmarks;
    // Book id to the highest number saved as its position.
    QHash<QString, qint64> progress;
    // Keyed by highlight id, not by book id as the two above.
    QHash<QString, qint64> notes;
};

// Adds one line of the child to the record. Words are split at single spaces, so an id must not
// hold one: "progress b7 1700" is kind, book and number. Lines of another kind, such as "ready",
// change nothing and are not counted.
void take(const QString &line, Acknowledged &done, KillRoundsReport &report)
{
    const QStringList parts = line.split(QLatin1Char(' '));
    const QString kind = parts.value(0);
    if (kind == QLatin1String("import") || kind == QLatin1String("batch")) {
        done.books.insert(parts.value(1));
    } else if (kind == QLatin1String("bookmark")) {
        done.bookmarks[parts.value(1)].insert(parts.value(2));
    } else if (kind == QLatin1String("progress")) {
        // Only the newest save can still be on disk, so the highest number wins; a book not seen
        // before starts from 0.
        done.progress[parts.value(1)] = std::max(done.progress.value(parts.value(1)), parts.value(2).toLongLong());
    } else if (kind == QLatin1String("note")) {
        done.notes[parts.value(1)] = std::max(done.notes.value(parts.value(1)), parts.value(2).toLongLong());
    } else {
        return;
    }
    ++report.acknowledged[kind];
}

// Opens the data as a restart does, checks every acknowledged change, sweeps and looks for orphans.
void checkAfterRestart(const QString &root, const Acknowledged &done, KillRoundsReport &report)
{
    // A new sandbox over the old root: nothing held in memory by the child or by an earlier round
    // can hide a loss.
    LibrarySandbox sandbox(root);
    QStringList &faults = report.faults;
    if (sandbox.storage->isUnreadable()) {
        faults.append(QStringLiteral("the book list could not be read"));
        // Without the list every acknowledged book would look lost; one fault says it better, and
        // no sweep runs on such data.
        return;
    }
    QHash<QString, Book> books;
    try {
        for (const Book &book : sandbox.storage->booksWithHighlights(sandbox.clock.nowMs())) {
            books.insert(book.id, book);
        }
    } catch (const std::exception &error) {
        faults.append(QStringLiteral("a book entry is damaged: ") + QString::fromUtf8(error.what()));
        return;
    }
    for (const QString &id : done.books) {
        // Asked before books[id] is used, since operator[] would put an empty Book under a missing
        // id.
        if (!books.contains(id)) {
            faults.append(QStringLiteral("imported book %1 is gone").arg(id));
        } else if (!QFileInfo::exists(books[id].filePath)) {
            faults.append(QStringLiteral("the file of imported book %1 is gone").arg(id));
        }
    }
    for (auto it = done.bookmarks.cbegin(); it != done.bookmarks.cend(); ++it) {
        QSet<QString> kept;
        // A lost book gives an empty Book here, so each of its bookmarks is reported as gone too.
        for (const Bookmark &mark : books.value(it.key()).bookmarks) {
            kept.insert(mark.id);
        }
        for (const QString &id : it.value()) {
            if (!kept.contains(id)) {
                faults.append(QStringLiteral("bookmark %1 of book %2 is gone").arg(id, it.key()));
            }
        }
    }
    for (auto it = done.progress.cbegin(); it != done.progress.cend(); ++it) {
        // Newer than acknowledged is fine, as the kill may fall between the save and its line:
        // with 1700 acknowledged, 1701 passes and 1699 is a fault.
        const qint64 stored = trailingNumber(books.value(it.key()).lastCfi.value_or(QString()));
        if (stored < it.value()) {
            faults.append(QStringLiteral("progress %1 of book %2 is back at %3").arg(it.value()).arg(it.key()).arg(stored));
        }
    }
    for (auto it = done.notes.cbegin(); it != done.notes.cend(); ++it) {
        // A failed load and a highlight that is not there both end as nullopt, and so as -1 below.
        const std::optional<Highlight> highlight = runToEnd(sandbox.highlights->loadById(it.key())).value.value_or(std::nullopt);
        // The child keeps its number in the first note only.
        const qint64 stored = highlight && !highlight->notes.isEmpty() ? trailingNumber(highlight->notes.front().content) : -1;
        if (stored < it.value()) {
            faults.append(QStringLiteral("note edit %1 of highlight %2 is back at %3").arg(it.value()).arg(it.key()).arg(stored));
        }
    }

    // Comes after the checks above, so that they see the files as the kill left them.
    const OrphanFileSweep sweep(sandbox.dataDirectory(), sandbox.folders(), QDateTime::currentDateTime());
    const Outcome<OrphanSweepReport> swept = runToEnd(sweep.run(*sandbox.storage));
    if (!swept.value) {
        faults.append(QStringLiteral("the sweep failed: ") + swept.error);
        return;
    }
    const OrphanSweepReport &freed = *swept.value;
    report.freed.bookFiles += freed.bookFiles;
    report.freed.covers += freed.covers;
    report.freed.temporaryFiles += freed.temporaryFiles;
    report.freed.bytes += freed.bytes;

    QSet<QString> named;
    for (const Book &book : books) {
        // Bare file names, since the folder listings below give no paths. A book without a cover
        // adds an empty name, which matches no file.
        named << QFileInfo(book.filePath).fileName() << QFileInfo(book.coverPath.value_or(QString())).fileName();
    }
    for (const QString &folder : {QStringLiteral("books"), QStringLiteral("covers")}) {
        // Hidden files are left out of a listing unless asked for, and an orphan may be one.
        for (const QString &name : QDir(QDir(sandbox.dataDirectory()).filePath(folder)).entryList(QDir::Files | QDir::Hidden)) {
            if (!named.contains(name)) {
                faults.append(QStringLiteral("%1/%2 is still orphaned after the sweep").arg(folder, name));
            }
        }
    }
    for (const QString &left : entriesUnder(sandbox.folders().temp())) {
        faults.append(QStringLiteral("temporary %1 is still there after the sweep").arg(left));
    }
}

} // namespace

// Does not return: the loop ends with the kill, or with the exit in valueOf when a step fails.
int dataKillChild(const QStringList &arguments)
{
    LibrarySandbox sandbox(arguments.value(0));
    QRandomGenerator random(arguments.value(1).toUInt());
    sandbox.clock.setNowMs(QDateTime::currentMSecsSinceEpoch());
    BookRepository repository = sandbox.repository();
    BookImporter importer(repository);
    // Holds the books of earlier rounds too, so bookmarks, positions and notes also go to books
    // that have lived through a kill.
    QList<Book> books = valueOf(runToEnd(repository.loadBooks()), "load");
    // Every number the child writes grows over the rounds: a check finds the newest.
    qint64 sequence = QDateTime::currentMSecsSinceEpoch() * 1000;
    // Highlights made in this process, each with its book's id. It starts empty, so notes of
    // earlier rounds are not edited again, only checked.
    QHash<QString, std::pair<QString, Highlight>> highlights;
    // The parent's random wait starts here, which keeps the kill out of start-up and the first
    // load.
    say(QStringLiteral("ready"));

    while (true) {
        // Starting at milliseconds times 1000 leaves 1000 numbers for each millisecond, so a later
        // child begins above an earlier one: 5 ms gives 5000, a start 400 ms later 405000.
        ++sequence;
        sandbox.clock.advance(std::chrono::milliseconds(1));
        const QString number = QString::number(sequence);
        // Without a book only an import is possible; otherwise the five kinds are equally likely.
        const int kind = books.isEmpty() ? 0 : int(random.bounded(5));
        if (kind == 0) {
            const QString source = sandbox.sourcePath(QStringLiteral("单本-%1.epub").arg(number));
            writeBook(source, QStringLiteral("单本 %1").arg(number));
            const Book book = valueOf(runToEnd(importer.importBook(source)), "import");
            QFile::remove(source);
            books.append(book);
            // Said last: a kill before this line leaves an import that no check asks for.
            say(QStringLiteral("import ") + book.id);
        } else if (kind == 1) {
            // As the folder scan hands them over: copies in the private temp folder.
            sandbox.folders().ensureTemp();
            QTemporaryDir scan(QDir(sandbox.folders().temp()).filePath(QStringLiteral("scan-XXXXXX")));
            // Otherwise the folder would vanish at the end of this branch; this way, what the
            // import leaves in it is there for the sweep.
            scan.setAutoRemove(false);
            QList<BatchImportRecord> records;
            for (int i = 0; i < kBatchSize; ++i) {
                const QString title = QStringLiteral("批量 %1-%2").arg(number).arg(i);
                records.append({title, scan.filePath(title + QStringLiteral(".epub"))});
                writeBook(records.last().tempPath, title);
            }
            const BatchImportResult result = valueOf(runToEnd(importer.importBooks(records)), "batch import");
            // Only books the result names as imported are reported, one line each.
            for (const Book &book : result.imported) {
                books.append(book);
                say(QStringLiteral("batch ") + book.id);
            }
        } else if (kind == 2) {
            const QString bookId = books.at(random.bounded(int(books.size()))).id;
            const Bookmark mark{QStringLiteral("bm-") + number, QStringLiteral("epubcfi(/4/%1)").arg(number), QStringLiteral("第一章"),
                                0.5, sandbox.clock.now()};
            valueOf(runToEnd(repository.addBookmark(bookId, mark)), "bookmark");
            say(QStringLiteral("bookmark %1 %2").arg(bookId, mark.id));
        } else if (kind == 3) {
            const QString bookId = books.at(random.bounded(int(books.size()))).id;
            // The number stands last in the position, where trailingNumber finds it after the
            // restart.
            const QString position = QStringLiteral("epubcfi(/6/%1)").arg(number);
            valueOf(runToEnd(repository.updateBookProgress(bookId, position, 0.3)), "progress");
            say(QStringLiteral("progress %1 %2").arg(bookId, number));
        } else {
            // A new highlight with its note, or an edit of a note made before.
            auto [bookId, highlight] = highlights.isEmpty() || random.bounded(2) == 0
                                           ? std::pair{books.at(random.bounded(int(books.size()))).id, Highlight{}}
                                           : highlights.value(highlights.keys().at(random.bounded(int(highlights.size()))));
            // An empty id marks the new highlight; an edited one keeps its id, range and text.
            if (highlight.id.isEmpty()) {
                highlight.id = QStringLiteral("hl-") + number;
                highlight.cfiRange = QStringLiteral("epubcfi(/6/2!/4/%1,/1:0,/1:9)").arg(number);
                highlight.text = QStringLiteral("划线 ") + number;
                highlight.createdAt = sandbox.clock.now();
                highlight.notes = {HighlightNote{HighlightNote::newId(sandbox.clock.nowMs()), {}, sandbox.clock.now(), std::nullopt}};
            }
            highlight.notes.front().content = QStringLiteral("想法 ") + number;
            // New highlights and edits take the same call; an edit comes with the id it had
            // before.
            valueOf(runToEnd(repository.addHighlight(bookId, highlight)), "note");
            // Replaces the older copy, so the next edit starts from this one.
            highlights.insert(highlight.id, {bookId, highlight});
            say(QStringLiteral("note %1 %2").arg(highlight.id, number));
        }
    }
}

KillRoundsReport runKillRounds(const QStringList &child, const QString &root, int kills, quint32 seed)
{
    KillRoundsReport report;
    Acknowledged done;
    QRandomGenerator random(seed);
    for (int round = 0; round < kills; ++round) {
        QProcess process;
        // Failure texts of the child go straight to the parent's stderr, and stdout carries
        // nothing but the lines to be parsed.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Each round gets a seed of its own: 100 gives 100, 101, 102. `child` must not be empty.
        process.start(child.first(), child.mid(1) + QStringList{root, QString::number(seed + quint32(round))});
        QByteArray output;
        // The limit of two minutes holds for each wait, not for the whole start. A child that ends
        // early also stops the loop.
        while (!output.contains("ready\n") && process.waitForReadyRead(120000)) {
            output += process.readAllStandardOutput();
        }
        if (!output.contains("ready\n")) {
            report.faults.append(QStringLiteral("round %1: the child never got ready").arg(round));
            process.kill();
            // The child must be gone before the next round starts another one on the same folder.
            process.waitForFinished();
            continue;
        }
        QThread::msleep(random.bounded(kLongestLifeMs));
        ::kill(pid_t(process.processId()), SIGKILL);
        // Nobody may write to the data any more when it is opened for the check.
        process.waitForFinished();
        if (process.exitStatus() != QProcess::CrashExit) {
            report.faults.append(QStringLiteral("round %1: the child ended by itself with %2").arg(round).arg(process.exitCode()));
        }
        ++report.kills;
        // What was flushed before the kill is still in the pipe and belongs to this round.
        output += process.readAllStandardOutput();
        // A line cut short by the kill was never said.
        const QList<QByteArray> lines = output.left(output.lastIndexOf('\n')).split('\n');
        // From "ready\nimport b1\nnote h" the lines "ready" and "import b1" are left. A newline is
        // surely there, as the output holds "ready\n".
        for (const QByteArray &line : lines) {
            take(QString::fromUtf8(line), done, report);
        }
        checkAfterRestart(root, done, report);
    }
    return report;
}

} // namespace wren::testing
