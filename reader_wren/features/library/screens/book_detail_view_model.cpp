/*
 * Turns one book, its reading summary and the facts about its file into display texts for a QML
 * page, and runs the page's actions as detached coroutines. start() loads the extras and
 * subscribes to sync changes; later reloads replace the book and then the extras. The page can be
 * destroyed while a coroutine waits, so those that go on to use it hold a QPointer to it and test
 * that after waiting. New state is stored in the fields first, then changed() makes the bindings
 * read again.
 */
#include "book_detail_view_model.h"

#include "book_changes.h"
#include "screen_support.h"
#include "library_services.h"
#include "library_texts.h"

#include "features/library/book_repository.h"
#include "features/library/highlight_export_service.h"
#include "features/library/widgets/book_action_sheet.h"
#include "features/stats/reading_stats_repository.h"
#include "ui/book_variant.h"
#include "ui/screen_services.h"

#include "log/unified_log.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"
#include "utils/text_cut.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

namespace wren {

namespace {

const QString kBookDetailTag = QStringLiteral("BookDetail");

// `size` is set exactly when `exists` is true; factsOf returns either both or neither.
struct FileFacts
{
    bool exists = false;
    std::optional<qint64> size;
};

// Runs on a pool thread, so it works from the path alone and touches no view model state. A folder
// counts as no file.
FileFacts factsOf(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        return {};
    }
    return {true, info.size()};
}

} // namespace

BookDetailViewModel::BookDetailViewModel(QObject *parent)
    : QObject(parent)
{
}

QVariant BookDetailViewModel::bookVariant() const
{
    return bookToVariant(m_book);
}

void BookDetailViewModel::setBookVariant(const QVariant &book)
{
    try {
        // The variant travels as a map through JSON text into Book::fromJson, the same form a
        // stored book has. If parsing throws, the book already shown stays and only a warning is
        // logged.
        setBook(Book::fromJson(morvik::OrderedJson::parse(QJsonDocument::fromVariant(book.toMap()).toJson().toStdString()),
                               QDateTime::currentMSecsSinceEpoch()));
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kBookDetailTag, QStringLiteral("book not readable: ") + errorText(error));
    }
}

// Replaces the book alone; the summary and file facts keep their values until loadExtras runs,
// which is why reloadBookAndExtras calls that afterwards.
void BookDetailViewModel::setBook(Book book)
{
    m_book = std::move(book);
    Q_EMIT changed();
}

QString BookDetailViewModel::authorText() const
{
    const QString author = morvik::trimUnicode(m_book.author);
    return author.isEmpty() ? QStringLiteral("未填写作者") : author;
}

QString BookDetailViewModel::formatName() const
{
    return bookFormatName(m_book.format).toUpper();
}

QString BookDetailViewModel::progressStatus() const
{
    return LibraryTexts::progressStatus(m_book.lastPercentage);
}

double BookDetailViewModel::progressValue() const
{
    // Keeps the bar within its range: a stored 1.2 shows as 1.0. progressStatus gets the unclamped
    // value.
    return std::clamp(m_book.lastPercentage, 0.0, 1.0);
}

QString BookDetailViewModel::totalTimeText() const
{
    return m_summary ? LibraryTexts::duration(m_summary->totalSeconds) : QString();
}

QString BookDetailViewModel::sessionsText() const
{
    return m_summary ? QString::number(m_summary->sessionCount) + QStringLiteral(" 次") : QString();
}

QString BookDetailViewModel::firstReadText() const
{
    return m_summary && m_summary->firstReadAt.isValid() ? LibraryTexts::shortDate(m_summary->firstReadAt) : QString();
}

QString BookDetailViewModel::notesValue() const
{
    const auto [marks, thoughts] = bookNoteCounts(m_book);
    // The placeholder needs both counts to be zero; 0 marks and 2 thoughts still give "0 划 · 2 想".
    if (marks == 0 && thoughts == 0) {
        return QStringLiteral("暂无");
    }
    return QStringLiteral("%1 划 · %2 想").arg(marks).arg(thoughts);
}

QString BookDetailViewModel::bookmarksText() const
{
    return m_book.bookmarks.isEmpty() ? QString() : QString::number(m_book.bookmarks.size()) + QStringLiteral(" 个");
}

bool BookDetailViewModel::isExportable() const
{
    // Checks the share service as well as the content, because exportNotes does nothing without
    // one.
    return m_library && m_library->share() && HighlightExportService::hasExportableContent(m_book);
}

QString BookDetailViewModel::formatAndSize() const
{
    // Must come before the size test: until the first check ends m_fileSize is empty, and the book
    // would be shown as being only in the cloud.
    if (m_checking) {
        return formatName();
    }
    if (!m_fileSize) {
        return formatName() + QStringLiteral(" · 仅在云端");
    }
    return formatName() + QStringLiteral(" · ") + LibraryTexts::fileSize(*m_fileSize);
}

QString BookDetailViewModel::addedText() const
{
    return LibraryTexts::date(m_book.addedAt);
}

QString BookDetailViewModel::lastReadText() const
{
    return m_book.lastReadAt ? LibraryTexts::dateTime(*m_book.lastReadAt) : QStringLiteral("尚未翻开");
}

QString BookDetailViewModel::storageText() const
{
    if (m_checking) {
        return QStringLiteral("检查中…");
    }
    return m_localFile ? QStringLiteral("已存于本机") : QStringLiteral("仅在云端（阅读时下载）");
}

void BookDetailViewModel::showMessage(const QString &text)
{
    showSnackBar(m_services, text);
}

void BookDetailViewModel::start()
{
    // The library has to be set before this call, or no sync subscription is made. Connections to
    // a lambda are not merged, so each further call would add one more reload per signal. Passing
    // `this` as context ends the connection with the page.
    if (m_library) {
        connect(m_library, &LibraryServices::changedBySync, this,
                [this] { morvik::runDetached(reloadBookAndExtras(), kBookDetailTag); });
    }
    morvik::runDetached(loadExtras(), kBookDetailTag);
}

void BookDetailViewModel::openReader()
{
    morvik::runDetached(openReaderTask(), kBookDetailTag);
}

void BookDetailViewModel::openNotebook()
{
    QPointer<BookDetailViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library) {
        return;
    }
    // The book is captured by value, so a later setBook does not affect this run. A coroutine
    // lambda reads its captures from the closure object, which therefore has to live until the
    // coroutine ends.
    morvik::spawnDetached(kBookDetailTag, [self, library, book = m_book]() -> QCoro::Task<> {
        co_await library->openNotebook(book);
        if (self) {
            co_await self->reloadBookAndExtras();
        }
    });
}

void BookDetailViewModel::exportNotes()
{
    QPointer<LibraryServices> library = m_library;
    QPointer<ScreenServices> services = m_services;
    if (!library || !library->share()) {
        return;
    }
    // Runs on its own; the page stays usable and may close meanwhile.
    morvik::spawnDetached(kBookDetailTag, [library, services, book = m_book]() -> QCoro::Task<> {
        // The exporter is built on this repository, so both are locals of the coroutine and stay
        // alive through the export.
        BookRepository repository(library->context());
        HighlightExportService exporter(repository, *library->share(), library->context().folders, library->context().clock);
        const ExportOutcome outcome = co_await exporter.exportBookAndShare(book);
        if (!outcome.message.isEmpty()) {
            showSnackBar(services, outcome.message);
        }
    });
}

void BookDetailViewModel::editMetadata()
{
    morvik::runDetached(editMetadataTask(), kBookDetailTag);
}

void BookDetailViewModel::confirmDelete()
{
    morvik::runDetached(confirmDeleteTask(), kBookDetailTag);
}

void BookDetailViewModel::copyPath()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(m_book.filePath);
    }
    showMessage(QStringLiteral("已复制本地路径"));
}

// Collects everything in locals and publishes it with a single changed(), so the page never shows
// a new summary beside old file facts. Without statistics, or when reading them fails, the summary
// ends up empty and the file is still checked.
QCoro::Task<> BookDetailViewModel::loadExtras()
{
    QPointer<BookDetailViewModel> self(this);
    std::optional<BookReadingSummary> summary;
    if (m_library && m_library->context().stats) {
        try {
            summary = co_await m_library->context().stats->summaryOfBook(m_book.id);
        } catch (const std::exception &error) {
            morvik::UnifiedLog::warn(kBookDetailTag, QStringLiteral("reading summary not read: ") + errorText(error));
        }
    }
    if (!self) {
        co_return;
    }
    // A file lookup can block on a slow disk, so it runs on the thread pool with its own copy of
    // the path.
    QFuture<FileFacts> work = QtConcurrent::run(factsOf, m_book.filePath);
    const FileFacts facts = co_await work;
    if (!self) {
        co_return;
    }
    m_summary = summary;
    m_localFile = facts.exists;
    m_fileSize = facts.size;
    // Later refreshes do not set this back to true, so the page keeps showing the earlier facts
    // while a reload runs.
    m_checking = false;
    Q_EMIT changed();
}

QCoro::Task<> BookDetailViewModel::reloadBookAndExtras()
{
    QPointer<BookDetailViewModel> self(this);
    if (m_library) {
        try {
            BookRepository repository(m_library->context());
            const QList<Book> books = co_await repository.loadBooks();
            if (!self) {
                co_return;
            }
            // A book that is no longer in the list matches nothing, and the one shown stays as it
            // is.
            for (const Book &book : books) {
                if (book.id == m_book.id) {
                    setBook(book);
                    break;
                }
            }
        } catch (const std::exception &) {
            // The shown book stays; the extras are still refreshed.
        }
    }
    // Tested again because the exception path also arrives here after a wait, when the page may
    // already be gone.
    if (self) {
        co_await loadExtras();
    }
}

QCoro::Task<> BookDetailViewModel::openReaderTask()
{
    QPointer<BookDetailViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    if (!library) {
        co_return;
    }
    // A copy, so the file check, the log entry and the reader all deal with the same book even if
    // setBook runs during the wait.
    const Book book = m_book;
    // Has to succeed before the reader opens; a book whose file could not be made available is
    // neither logged as opened nor shown.
    const bool ok = co_await library->files().ensureLocalFile(book);
    if (!self || !library) {
        co_return;
    }
    if (!ok) {
        showMessage(QStringLiteral("书籍文件还没同步到本机，请检查网络后重试"));
        co_return;
    }
    morvik::OrderedJson input = morvik::OrderedJson::object();
    input["title"] = book.title.toStdString();
    input["progress"] = book.lastPercentage;
    input["source"] = "book_detail";
    logBehavior(QStringLiteral("book_open"), std::move(input));
    // The reader opens over this page; back here, the page shows where the reading got to.
    ReaderRequest request(book);
    co_await library->openReader(std::move(request));
    if (self) {
        co_await self->reloadBookAndExtras();
    }
}

QCoro::Task<> BookDetailViewModel::editMetadataTask()
{
    QPointer<BookDetailViewModel> self(this);
    if (!m_services || !m_library) {
        co_return;
    }
    const BookEdit outcome = co_await editBookMetadata(m_services->ui(), m_library->context(), m_book);
    if (!self) {
        co_return;
    }
    // Neither branch applies when the sheet was dismissed or nothing changed, and the page then
    // stays silent.
    if (outcome.updated) {
        setBook(*outcome.updated);
        showMessage(QStringLiteral("已保存"));
    } else if (!outcome.failure.isEmpty()) {
        showMessage(QStringLiteral("保存失败：") + outcome.failure);
    }
}

QCoro::Task<> BookDetailViewModel::confirmDeleteTask()
{
    QPointer<BookDetailViewModel> self(this);
    if (!m_services || !m_library) {
        co_return;
    }
    const BookDeletion outcome = co_await confirmAndDeleteBook(m_services->ui(), m_library->context(), m_book);
    if (!self) {
        co_return;
    }
    if (outcome.deleted) {
        // Nothing touches a member after this signal, so a handler may destroy the page.
        Q_EMIT closeRequested(true);
    } else if (!outcome.failure.isEmpty()) {
        showMessage(QStringLiteral("删除失败：") + outcome.failure);
    }
}

} // namespace wren
