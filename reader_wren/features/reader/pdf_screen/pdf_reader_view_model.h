#pragma once

#include "core/pdf_engine/pdf_outline_item.h"
#include "features/library/models/book.h"
#include "features/reader/reader_page_types.h"
#include "features/reader/reading_session_tracker.h"
#include "features/reader/screen/reader_book_store.h"
#include "features/reader/screen/reader_search_model.h"
#include "platform/clock.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wren {

// Everything the PDF reader works with, handed in so tests can use fakes.
struct PdfReaderDeps
{
    PdfReaderDeps() = default;

    std::shared_ptr<ReaderBookStore> store;
    morvik::Clock *clock = &morvik::Clock::system();
    std::function<std::unique_ptr<ReadingVisit>(const Book &book, QString startCfi, double startPercentage)>
        makeSession;
    std::function<bool(const QString &path)> fileExists;
    // Every hit of a query in the whole document.
    std::function<QCoro::Task<QList<SearchMatchResult>>(QString query)> searchDocument;
    // Runs when the reader has been left and its screen should close.
    std::function<void()> closeScreen;
};

// The PDF reader screen's state: where the reader is, how page changes reach
// the reading session and the stored progress, and how the reader is left.
// Page views report the page they show through pageShown(); navigation asks
// for a page through goToPage() and hears back through pageRequested.
class PdfReaderViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the PDF reader screen")

    Q_PROPERTY(int currentPage READ currentPage NOTIFY changed)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
    Q_PROPERTY(double percentage READ percentage NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(QString chapterTitle READ currentChapterTitle NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(bool notePanelOpen READ notePanelOpen NOTIFY changed)
    Q_PROPERTY(QVariantList toc READ tocForView NOTIFY changed)
    Q_PROPERTY(int sliderPage READ sliderPage NOTIFY changed)
    Q_PROPERTY(wren::ReaderSearchModel *search READ searchModel CONSTANT)

public:
    static constexpr int kProgressDebounceMs = 600;
    // A jump of more pages than this counts as one turn.
    static constexpr int kMaxCountedTurn = 5;
    static constexpr int kMaxFontReloads = 3;

    explicit PdfReaderViewModel(QObject *parent = nullptr);
    ~PdfReaderViewModel() override;

    // Opens `book` at `initialCfi` when it is a page locator, else where it was left, else page 1.
    void open(PdfReaderDeps deps, Book book, std::optional<QString> initialCfi = std::nullopt);

    const Book &book() const { return m_book; }
    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_pageCount; }
    double percentage() const;
    QString loadError() const { return m_loadError; }
    bool controlsVisible() const { return m_controlsVisible; }
    bool hasSelection() const { return m_hasSelection; }
    bool notePanelOpen() const { return m_notePanelOpen; }
    const QList<TocItem> &toc() const { return m_toc; }
    QString currentChapterTitle() const;
    // Contents rows for the sheet; the current one is the entry the current page belongs to.
    QVariantList tocForView() const;
    // The page the slider shows: the dragged one while dragging, else the current page.
    int sliderPage() const { return m_sliderPage.value_or(m_currentPage); }
    // The file the views open; a late-font reload changes its key so the views reopen it.
    QString documentKey() const { return m_documentKey; }
    bool hasSession() const { return m_session != nullptr; }
    ReaderSearchModel *searchModel() { return &m_search; }

    static QList<TocItem> mapOutline(const std::vector<PdfOutlineItem> &outline);

    // A (new) document has been opened with `pageCount` pages.
    void documentLoaded(int pageCount);
    void outlineLoaded(const std::vector<PdfOutlineItem> &outline);
    // The font manager loaded `count` fonts the open document was missing.
    void fontsLoadedLate(int count);

    Q_INVOKABLE void goToPage(int page, bool animate = false);
    Q_INVOKABLE void pageShown(int page) { changePage(page, true); }
    Q_INVOKABLE void nextPage() { goToPage(m_currentPage + 1, true); }
    Q_INVOKABLE void prevPage() { goToPage(m_currentPage - 1, true); }
    void changePage(int page, bool countTurn);

    // The slider only shows the page while dragged; the reader moves on release.
    Q_INVOKABLE void dragSlider(int page);
    Q_INVOKABLE void releaseSlider();

    Q_INVOKABLE void setControlsVisible(bool visible);
    void setSelectionActive(bool active);
    void setNotePanelOpen(bool open);

    // Escape and the system back: close the panel, else clear the selection,
    // else hide the chrome, else leave.
    Q_INVOKABLE void backAction();
    // Leaves the reader: clears the active book, saves, closes the session, then closes the screen.
    Q_INVOKABLE void exitReader();
    QCoro::Task<> exitReaderTask();

    void windowBlurred();
    void applicationHidden();
    void applicationShown();

    // Writes the position now when a save is pending or the document is open.
    QCoro::Task<> flushProgressNow();
    bool progressSavePending() const;
    // Tears everything down; the destructor runs it too.
    void dispose();

Q_SIGNALS:
    void changed();
    // The views should show `page` (animated for a neighbouring page when asked).
    void pageRequested(int page, bool animate);
    void documentKeyChanged();

private:
    void scheduleProgressSave();
    void noteActivity();
    QCoro::Task<> runSearch(QString query);

    PdfReaderDeps m_deps;
    Book m_book;
    QString m_documentKey;
    int m_reloadCount = 0;
    int m_currentPage = 1;
    int m_pageCount = 0;
    QList<TocItem> m_toc;
    QString m_loadError;
    std::optional<int> m_sliderPage;
    bool m_controlsVisible = false;
    bool m_hasSelection = false;
    bool m_notePanelOpen = false;
    bool m_leaving = false;
    bool m_disposed = false;
    std::unique_ptr<morvik::Timer> m_progressTimer;
    ReaderSearchModel m_search;
    // Each new query (and the tear-down) makes the results of older searches stale.
    int m_searchGeneration = 0;
    std::unique_ptr<ReadingVisit> m_session;
};

} // namespace wren
