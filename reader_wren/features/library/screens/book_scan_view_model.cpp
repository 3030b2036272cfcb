/*
 * Drives a folder scan and the batch import that follows it. A scan replaces the result list,
 * drops duplicates and splits the rest into files already on the shelf and files preselected for
 * import; the import copies each selected file to a cache, checks it and hands the good ones to
 * BookImporter in one batch. m_shelfKeys, filled by initialLoad, must be there before a scan ends,
 * or its results all count as new. Coroutines keep a QPointer to the view model and test it after
 * suspending, because the page can close meanwhile.
 */
#include "book_scan_view_model.h"

#include "book_format_check.h"
#include "library_services.h"
#include "library_texts.h"
#include "screen_support.h"

#include "features/library/book_importer.h"
#include "features/library/book_intake_error.h"
#include "ui/screen_services.h"

#include "log/unified_log.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"

#include <algorithm>

namespace wren {

namespace {

const QString kBookScanTag = QStringLiteral("BookScan");
const QString kCancelled = QStringLiteral("CANCELLED");

} // namespace

BookScanViewModel::BookScanViewModel(QObject *parent)
    : QObject(parent)
{
}

std::optional<BookScannerService> BookScanViewModel::scanner() const
{
    // The library can be gone or have no scanner set; callers take the empty optional as a reason
    // to do nothing.
    if (!m_library || !m_library->scanner()) {
        return std::nullopt;
    }
    return BookScannerService(*m_library->scanner());
}

QVariantList BookScanViewModel::results() const
{
    QVariantList list;
    list.reserve(m_results.size());
    for (const ScannedEpub &file : m_results) {
        list.append(QVariantMap{{QStringLiteral("uri"), file.uri},
                                {QStringLiteral("title"), file.title()},
                                {QStringLiteral("detail"), file.dir + QStringLiteral(" · ") + LibraryTexts::scanFileSize(file.size)},
                                {QStringLiteral("onShelf"), m_onShelf.contains(file.uri)},
                                {QStringLiteral("selected"), m_selected.contains(file.uri)}});
    }
    return list;
}

QString BookScanViewModel::header() const
{
    // The shelf part is added when it counts at least one: three results with two selected and one
    // on the shelf read "找到 3 本，已选 2 本，1 本已在书架".
    const qsizetype onShelf = std::count_if(m_results.cbegin(), m_results.cend(),
                                            [this](const ScannedEpub &file) { return m_onShelf.contains(file.uri); });
    QString text = QStringLiteral("找到 %1 本，已选 %2 本").arg(m_results.size()).arg(m_selected.size());
    if (onShelf >= 1) {
        text += QStringLiteral("，%1 本已在书架").arg(onShelf);
    }
    return text;
}

bool BookScanViewModel::showImportBar() const
{
    if (m_importing || m_scanning) {
        return false;
    }
    // The bar depends on what could be imported, not on the selection: it stays when the user
    // deselects everything and goes when all results are on the shelf.
    return std::any_of(m_results.cbegin(), m_results.cend(),
                       [this](const ScannedEpub &file) { return !m_onShelf.contains(file.uri); });
}

double BookScanViewModel::importProgress() const
{
    if (m_importTotal == 0) {
        return -1;
    }
    // Each selected book counts twice, once when its copy is prepared and once in the batch. With
    // 4 books, all prepared and 2 done in the batch, m_progress is 4 + 2 = 6 and the result 6 / 8
    // = 0.75.
    return std::clamp(double(m_progress) / (2.0 * m_importTotal), 0.0, 1.0);
}

void BookScanViewModel::showMessage(const QString &text)
{
    showSnackBar(m_services, text);
}

void BookScanViewModel::start()
{
    morvik::runDetached(initialLoad(), kBookScanTag);
}

void BookScanViewModel::pickFolderAndScan()
{
    morvik::runDetached(pickAndScan(), kBookScanTag);
}

void BookScanViewModel::rescanLastFolder()
{
    if (m_lastFolder && !m_scanning && !m_importing) {
        morvik::runDetached(scan(*m_lastFolder), kBookScanTag);
    }
}

void BookScanViewModel::cancelScan()
{
    if (!m_scanning || m_cancelling) {
        return;
    }
    // This just marks the wish to stop. m_scanning stays true until scanFolder returns and scan()
    // sees the flag, so no new scan can start over one that is still ending.
    m_cancelling = true;
    Q_EMIT changed();
    if (const std::optional<BookScannerService> service = scanner()) {
        // The scan itself ends when the running scan call returns.
        morvik::spawnDetached(kBookScanTag, [service = *service]() mutable { return service.cancelScan(); });
    }
}

void BookScanViewModel::toggle(const QString &uri)
{
    // The selection is frozen during an import, and a book on the shelf can't be selected at all.
    if (m_importing || m_onShelf.contains(uri)) {
        return;
    }
    // remove() answers false when the uri was not selected, which makes this the switch-on case.
    if (!m_selected.remove(uri)) {
        m_selected.insert(uri);
    }
    Q_EMIT changed();
}

void BookScanViewModel::importSelected()
{
    morvik::runDetached(importSelection(), kBookScanTag);
}

QCoro::Task<> BookScanViewModel::initialLoad()
{
    QPointer<BookScanViewModel> self(this);
    if (!m_library) {
        co_return;
    }
    QList<Book> books;
    try {
        BookRepository repository(m_library->context());
        books = co_await repository.loadBooks();
    } catch (const std::exception &error) {
        // A failed load leaves the list empty and the page goes on: scanning still works, but
        // books on the shelf are not recognised.
        morvik::UnifiedLog::warn(kBookScanTag, QStringLiteral("book list not loaded: ") + errorText(error));
    }
    if (!self) {
        co_return;
    }
    std::optional<ScannedFolder> last;
    if (std::optional<BookScannerService> service = scanner()) {
        try {
            last = co_await service->lastFolder();
        } catch (const std::exception &error) {
            morvik::UnifiedLog::warn(kBookScanTag, QStringLiteral("last folder not known: ") + errorText(error));
        }
    }
    if (!self) {
        co_return;
    }
    // Members are written after the last co_await and in one go, so the page sees keys and last
    // folder together with a single changed().
    for (const Book &book : books) {
        m_shelfKeys.insert(BookImporter::shelfKey(book.title, book.format));
    }
    m_lastFolder = last;
    Q_EMIT changed();
}

QCoro::Task<> BookScanViewModel::pickAndScan()
{
    QPointer<BookScanViewModel> self(this);
    std::optional<BookScannerService> service = scanner();
    if (!service || m_scanning || m_importing) {
        co_return;
    }
    std::optional<ScannedFolder> folder;
    try {
        folder = co_await service->pickFolder();
    } catch (const std::exception &error) {
        if (self) {
            showMessage(QStringLiteral("无法打开文件夹选择器：") + errorText(error));
        }
        co_return;
    }
    // No folder and no exception means nothing was chosen, which ends without a message. scan()
    // tests the flags again, since an import may have begun while the picker was open.
    if (self && folder) {
        co_await scan(*folder);
    }
}

// The folder is taken by value: rescanLastFolder passes the content of m_lastFolder, which is
// assigned again below, and the key must outlive the wait for the scanner.
QCoro::Task<> BookScanViewModel::scan(ScannedFolder folder)
{
    QPointer<BookScanViewModel> self(this);
    std::optional<BookScannerService> service = scanner();
    // No co_await lies between this test and m_scanning = true, so a second call finds the flag
    // set.
    if (!service || m_scanning || m_importing) {
        co_return;
    }
    m_lastFolder = folder;
    m_scanning = true;
    m_cancelling = false;
    m_scopeLabel = folder.name;
    // The old results go before the scan starts. This also keeps an import from starting during a
    // scan, because importSelection picks from m_results.
    m_results.clear();
    m_selected.clear();
    m_onShelf.clear();
    Q_EMIT changed();
    QList<ScannedEpub> files;
    try {
        files = co_await service->scanFolder(folder.key);
    } catch (const std::exception &error) {
        if (self) {
            // An exception after the user asked to stop counts as the stop and shows no message.
            onScanError(m_cancelling ? kCancelled : QString(), errorText(error));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The local scanner stops early and answers what it found so far: a stop
    // the user asked for still ends as a stop, not as a partial list.
    if (m_cancelling) {
        onScanError(kCancelled, {});
        co_return;
    }
    applyScanResults(files);
}

void BookScanViewModel::applyScanResults(const QList<ScannedEpub> &files)
{
    QSet<QString> seen;
    QList<ScannedEpub> kept;
    for (const ScannedEpub &file : files) {
        // Files with the same name and size count as one book: "a.epub" of 1000 bytes in two
        // folders gives the key "a.epub|1000" twice, and the first one found stays. The same name
        // with another size is kept.
        const QString key = file.name + QLatin1Char('|') + QString::number(file.size);
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        kept.append(file);
    }
    QSet<QString> onShelf;
    QSet<QString> selected;
    for (const ScannedEpub &file : kept) {
        // Compared as the import compares: a PDF named like an EPUB on the
        // shelf is still a book to import.
        if (m_shelfKeys.contains(BookImporter::shelfKey(file.title(), bookFormatFromPath(file.name)))) {
            onShelf.insert(file.uri);
        } else {
            // Whatever is not on the shelf starts out selected.
            selected.insert(file.uri);
        }
    }
    m_scanning = false;
    m_cancelling = false;
    m_scanCompleted = true;
    m_results = kept;
    m_onShelf = onShelf;
    m_selected = selected;
    Q_EMIT changed();
}

void BookScanViewModel::onScanError(const QString &code, const QString &message)
{
    m_scanning = false;
    m_cancelling = false;
    Q_EMIT changed();
    // A stop ends silently with the empty list scan() left behind; a real failure is reported, by
    // its code when it has no message.
    if (code != kCancelled) {
        showMessage(QStringLiteral("扫描失败：%1，请重试或换一种扫描方式").arg(message.isEmpty() ? code : message));
    }
}

QCoro::Task<> BookScanViewModel::importSelection()
{
    QPointer<BookScanViewModel> self(this);
    QPointer<LibraryServices> library = m_library;
    std::optional<BookScannerService> service = scanner();
    QList<ScannedEpub> selection;
    // Walking m_results instead of the selected set keeps the order shown on the page, since a
    // QSet has none. The copies also keep the loop free of later changes to the members.
    for (const ScannedEpub &file : std::as_const(m_results)) {
        if (m_selected.contains(file.uri)) {
            selection.append(file);
        }
    }
    // m_scanning needs no test here: a running scan has emptied m_results, so the selection is
    // empty too.
    if (!service || !library || selection.isEmpty() || m_importing) {
        co_return;
    }
    m_importing = true;
    m_progress = 0;
    const int total = int(selection.size());
    m_importTotal = total;
    Q_EMIT changed();

    QList<BatchImportRecord> prepared;
    QStringList temporaries;
    QStringList failedNames;
    for (const ScannedEpub &file : selection) {
        try {
            const QString path = co_await service->copyToCache(file.uri);
            // Whatever the check says, this copy is ours to delete.
            temporaries.append(path);
            // A wrong format is thrown so that it takes the same way as a failed copy: logged,
            // named in the outcome, and the next file goes on.
            if (!co_await isSupportedBookFile(path)) {
                throw BookIntakeError(path.toLower().endsWith(QLatin1String(".pdf")) ? QStringLiteral("不是有效的 PDF 文件")
                                                                                     : QStringLiteral("不是有效的 EPUB 文件"));
            }
            prepared.append(BatchImportRecord{file.title(), path});
        } catch (const std::exception &error) {
            morvik::OrderedJson input = morvik::OrderedJson::object();
            input["file"] = file.name.toStdString();
            input["source"] = "scan";
            logBehavior(QStringLiteral("book_import"), std::move(input), morvik::LogError::from(error));
            failedNames.append(file.title());
        }
        // A closed page stops just the progress updates; the remaining files are still prepared
        // and imported while the library exists.
        if (self) {
            ++m_progress;
            Q_EMIT changed();
        }
    }

    std::optional<BatchImportResult> result;
    QString batchError;
    if (!prepared.isEmpty() && library) {
        // The batch continues where the preparation stopped: with 5 selected, done = 1 gives 5 + 1
        // = 6 of 10 steps.
        std::function<void(int, int)> onProgress = [self, total](int done, int) {
            if (self) {
                self->m_progress = total + done;
                Q_EMIT self->changed();
            }
        };
        try {
            BookRepository repository(library->context());
            BookImporter importer(repository);
            result = co_await importer.importBooks(prepared, std::move(onProgress));
        } catch (const std::exception &error) {
            batchError = errorText(error);
        }
    }
    // The copies are deleted after the batch has read them and before the test of self, so they
    // also go when the page has closed or the batch failed.
    for (const QString &path : std::as_const(temporaries)) {
        discardTemporaryCopy(path);
    }
    if (!self) {
        co_return;
    }
    m_importing = false;
    Q_EMIT changed();
    if (!batchError.isEmpty()) {
        showMessage(QStringLiteral("导入失败：") + batchError);
    } else {
        // Without a result nothing passed the check, and the message is built from failedNames
        // alone.
        showMessage(outcomeMessage(result ? int(result->imported.size()) : 0, result ? result->duplicates : QStringList(),
                                   failedNames, result ? int(result->failures.size()) : 0));
    }
    Q_EMIT finished();
}

QString BookScanViewModel::outcomeMessage(int imported, const QStringList &duplicates, const QStringList &failedNames,
                                          int batchFailures)
{
    QStringList parts;
    if (imported >= 1) {
        parts.append(QStringLiteral("已导入 %1 本").arg(imported));
    }
    if (!duplicates.isEmpty()) {
        parts.append(QStringLiteral("%1 本已在书架（%2）").arg(duplicates.size()).arg(LibraryTexts::truncatedList(duplicates)));
    }
    // The count covers both kinds of failure, but only those before the batch are named: one name
    // and one batch failure read "2 本失败（…）" with a single name.
    const qsizetype failed = failedNames.size() + batchFailures;
    if (failed >= 1) {
        QString part = QStringLiteral("%1 本失败").arg(failed);
        if (!failedNames.isEmpty()) {
            part += QStringLiteral("（") + LibraryTexts::truncatedList(failedNames) + QStringLiteral("）");
        }
        parts.append(part);
    }
    return parts.isEmpty() ? QStringLiteral("未导入任何书籍") : parts.join(QStringLiteral("，"));
}

} // namespace wren
