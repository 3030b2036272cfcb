#include "pdf_reader_view_model.h"

#include "features/reader/pdf_locator.h"
#include "features/reader/screen/toc_entries.h"
#include "utils/detached_task.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace wren {

namespace {

Q_LOGGING_CATEGORY(lcPdfReader, "PdfReader")

const QString kLogTag = QStringLiteral("PdfReader");

void mapInto(const std::vector<PdfOutlineItem> &nodes, QList<TocItem> &out)
{
    for (const PdfOutlineItem &node : nodes) {
        TocItem item;
        item.href = node.pageNumber ? PdfLocator::encodePage(std::max(1, *node.pageNumber)) : QString();
        item.label = node.title.trimmed();
        if (item.label.isEmpty()) {
            item.label = QStringLiteral("未命名章节");
        }
        mapInto(node.children, item.subitems);
        out.append(std::move(item));
    }
}

// The contents row the current page belongs to: among the entries at the
// greatest page not after it, the last one in walking order.
qsizetype currentRow(const QList<TocEntries::Row> &rows, int currentPage)
{
    qsizetype best = -1;
    int bestPage = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const std::optional<int> page = PdfLocator::parsePage(rows[i].item.href);
        if (page && *page <= currentPage && *page >= bestPage) {
            bestPage = *page;
            best = i;
        }
    }
    return best;
}

} // namespace

PdfReaderViewModel::PdfReaderViewModel(QObject *parent) : QObject(parent)
{
    connect(&m_search, &ReaderSearchModel::searchRequested, this,
            [this](const QString &query) { morvik::runDetached(runSearch(query), kLogTag); });
}

QCoro::Task<> PdfReaderViewModel::runSearch(QString query)
{
    const int generation = ++m_searchGeneration;
    if (!m_deps.searchDocument) {
        co_return;
    }
    QPointer<PdfReaderViewModel> self(this);
    QList<SearchMatchResult> results;
    try {
        results = co_await m_deps.searchDocument(query);
    } catch (const std::exception &error) {
        qCWarning(lcPdfReader).noquote() << "search failed:" << error.what();
    }
    if (!self || m_disposed || generation != m_searchGeneration) {
        co_return;
    }
    m_search.deliver(query, results, true);
}

PdfReaderViewModel::~PdfReaderViewModel()
{
    dispose();
}

void PdfReaderViewModel::open(PdfReaderDeps deps, Book book, std::optional<QString> initialCfi)
{
    m_deps = std::move(deps);
    m_book = std::move(book);
    m_documentKey = m_book.filePath;
    // A start position from elsewhere that is no page (an EPUB location) falls back to where the book was left.
    std::optional<int> start = initialCfi ? PdfLocator::parsePage(*initialCfi) : std::nullopt;
    if (!start && m_book.lastCfi) {
        start = PdfLocator::parsePage(*m_book.lastCfi);
    }
    m_currentPage = start.value_or(1);
    m_progressTimer = m_deps.clock->createTimer();
    connect(m_progressTimer.get(), &morvik::Timer::timeout, this,
            [this] { morvik::runDetached(flushProgressNow(), kLogTag); });

    morvik::runDetached(m_deps.store->setActiveReadingBookId(m_book.id), kLogTag);

    const bool exists = m_deps.fileExists ? m_deps.fileExists(m_book.filePath) : QFileInfo::exists(m_book.filePath);
    if (!exists) {
        m_loadError = QStringLiteral("PDF 文件不存在或尚未下载");
    } else if (m_deps.makeSession) {
        m_session = m_deps.makeSession(m_book, PdfLocator::encodePage(m_currentPage), m_book.lastPercentage);
        if (m_session) {
            m_session->start();
        }
    }
    Q_EMIT changed();
}

double PdfReaderViewModel::percentage() const
{
    if (m_pageCount < 1) {
        return 0;
    }
    return std::clamp(double(m_currentPage) / m_pageCount, 0.0, 1.0);
}

QString PdfReaderViewModel::currentChapterTitle() const
{
    const QList<TocEntries::Row> rows = TocEntries::flatten(m_toc);
    const qsizetype row = currentRow(rows, m_currentPage);
    return row < 0 ? QString() : rows[row].item.label;
}

// Marked by page, not by title: a page-number label such as "1" would match
// any chapter line that contains the digit.
QVariantList PdfReaderViewModel::tocForView() const
{
    const QList<TocEntries::Row> rows = TocEntries::flatten(m_toc);
    const qsizetype current = currentRow(rows, m_currentPage);
    return TocEntries::forView(rows, [current](qsizetype index, const TocEntries::Row &) { return index == current; });
}

void PdfReaderViewModel::dragSlider(int page)
{
    const std::optional<int> shown = m_pageCount > 0 ? std::optional<int>(std::clamp(page, 1, m_pageCount)) : std::nullopt;
    if (shown != m_sliderPage) {
        m_sliderPage = shown;
        Q_EMIT changed();
    }
}

void PdfReaderViewModel::releaseSlider()
{
    const std::optional<int> target = std::exchange(m_sliderPage, std::nullopt);
    Q_EMIT changed();
    if (target) {
        goToPage(*target);
    }
}

QList<TocItem> PdfReaderViewModel::mapOutline(const std::vector<PdfOutlineItem> &outline)
{
    QList<TocItem> out;
    mapInto(outline, out);
    return out;
}

void PdfReaderViewModel::documentLoaded(int pageCount)
{
    const int previous = m_currentPage;
    m_pageCount = std::max(0, pageCount);
    m_currentPage = m_pageCount == 0 ? 1 : std::clamp(m_currentPage, 1, m_pageCount);
    Q_EMIT changed();
    if (m_currentPage != previous) {
        Q_EMIT pageRequested(m_currentPage, false);
    }
}

void PdfReaderViewModel::outlineLoaded(const std::vector<PdfOutlineItem> &outline)
{
    m_toc = mapOutline(outline);
    Q_EMIT changed();
}

void PdfReaderViewModel::fontsLoadedLate(int count)
{
    if (m_disposed || count <= 0 || m_reloadCount >= kMaxFontReloads) {
        return;
    }
    ++m_reloadCount;
    qCDebug(lcPdfReader).noquote() << "reloading document after loading" << count << "missing font(s)";
    m_documentKey = m_book.filePath + QLatin1Char('#') + QString::number(m_reloadCount);
    Q_EMIT documentKeyChanged();
}

void PdfReaderViewModel::goToPage(int page, bool animate)
{
    if (m_pageCount == 0) {
        return;
    }
    page = std::clamp(page, 1, m_pageCount);
    Q_EMIT pageRequested(page, animate && std::abs(page - m_currentPage) == 1);
    changePage(page, animate);
}

void PdfReaderViewModel::changePage(int page, bool countTurn)
{
    if (m_pageCount == 0) {
        return;
    }
    page = std::clamp(page, 1, m_pageCount);
    if (page == m_currentPage) {
        return;
    }
    const int distance = std::abs(page - m_currentPage);
    m_currentPage = page;
    m_hasSelection = false;
    Q_EMIT changed();
    const QString locator = PdfLocator::encodePage(page);
    if (m_session) {
        if (countTurn) {
            m_session->notePageTurned(locator, percentage(), distance <= kMaxCountedTurn ? distance : 1);
        } else {
            m_session->updatePosition(locator, percentage());
            m_session->noteActivity();
        }
    }
    scheduleProgressSave();
}

void PdfReaderViewModel::scheduleProgressSave()
{
    m_progressTimer->stop();
    m_progressTimer->start(std::chrono::milliseconds(kProgressDebounceMs));
}

bool PdfReaderViewModel::progressSavePending() const
{
    return m_progressTimer && m_progressTimer->isActive();
}

QCoro::Task<> PdfReaderViewModel::flushProgressNow()
{
    if (m_progressTimer) {
        m_progressTimer->stop();
    }
    if (m_pageCount <= 0) {
        co_return;
    }
    const std::shared_ptr<ReaderBookStore> store = m_deps.store;
    const QString bookId = m_book.id;
    const QString locator = PdfLocator::encodePage(m_currentPage);
    const double progress = percentage();
    co_await store->updateProgress(bookId, locator, progress);
}

void PdfReaderViewModel::noteActivity()
{
    if (m_session) {
        m_session->noteActivity();
    }
}

void PdfReaderViewModel::setControlsVisible(bool visible)
{
    if (m_controlsVisible == visible) {
        return;
    }
    m_controlsVisible = visible;
    noteActivity();
    Q_EMIT changed();
}

void PdfReaderViewModel::setSelectionActive(bool active)
{
    m_hasSelection = active;
    Q_EMIT changed();
}

void PdfReaderViewModel::setNotePanelOpen(bool open)
{
    m_notePanelOpen = open;
    Q_EMIT changed();
}

void PdfReaderViewModel::backAction()
{
    if (m_notePanelOpen) {
        setNotePanelOpen(false);
    } else if (m_hasSelection) {
        setSelectionActive(false);
    } else if (m_controlsVisible) {
        setControlsVisible(false);
    } else {
        exitReader();
    }
}

void PdfReaderViewModel::exitReader()
{
    morvik::runDetached(exitReaderTask(), kLogTag);
}

QCoro::Task<> PdfReaderViewModel::exitReaderTask()
{
    if (m_leaving || m_disposed) {
        co_return;
    }
    m_leaving = true;
    QPointer<PdfReaderViewModel> self(this);
    const std::shared_ptr<ReaderBookStore> store = m_deps.store;
    const std::optional<QString> noBook;
    co_await store->setActiveReadingBookId(noBook);
    if (!self) {
        co_return;
    }
    co_await flushProgressNow();
    if (!self) {
        co_return;
    }
    if (std::unique_ptr<ReadingVisit> session = std::move(m_session)) {
        co_await session->close();
        if (!self) {
            co_return;
        }
    }
    if (m_deps.closeScreen) {
        m_deps.closeScreen();
    }
}

void PdfReaderViewModel::windowBlurred()
{
    if (m_session) {
        m_session->checkpoint();
    }
}

void PdfReaderViewModel::applicationHidden()
{
    if (m_session) {
        m_session->pause();
    }
    morvik::runDetached(flushProgressNow(), kLogTag);
}

void PdfReaderViewModel::applicationShown()
{
    if (m_session) {
        m_session->resume();
    }
}

void PdfReaderViewModel::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    ++m_searchGeneration;
    // A save still waiting for its debounce goes to the store now: the store
    // outlives the screen, so closing the reader by any path keeps the page.
    if (progressSavePending() && m_deps.store) {
        m_progressTimer->stop();
        morvik::runDetached(m_deps.store->updateProgress(m_book.id, PdfLocator::encodePage(m_currentPage), percentage()),
                            kLogTag);
    }
    m_progressTimer.reset();
    if (std::shared_ptr<ReadingVisit> session = std::move(m_session)) {
        morvik::spawnDetached(kLogTag, [session]() -> QCoro::Task<> { co_await session->close(); });
    }
}

} // namespace wren
