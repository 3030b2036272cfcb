#pragma once

#include "core/pdf_engine/pdf_document.h"
#include "core/pdf_engine/pdf_outline_item.h"
#include "features/library/models/book.h"
#include "features/reader/pdf_text_geometry.h"
#include "features/reader/reader_options.h"
#include "features/reader/reader_page_types.h"
#include "features/reader/reading_session_tracker.h"
#include "features/reader/screen/reader_book_store.h"
#include "features/reader/screen/reader_screen_deps.h"
#include "features/reader/screen/reader_search_model.h"
#include "platform/clock.h"
#include "ui/screen_services.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvik {
class UiHost;
}

namespace wren {

// Everything the PDF reader works with, handed in so tests can use fakes.
struct PdfReaderDeps
{
    PdfReaderDeps() = default;

    std::shared_ptr<ReaderBookStore> store;
    morvik::Clock *clock = &morvik::Clock::system();
    morvik::UiHost *ui = nullptr;
    std::function<std::unique_ptr<ReadingVisit>(const Book &book, QString startCfi, double startPercentage)>
        makeSession;
    std::function<bool(const QString &path)> fileExists;
    // Waits until Chinese text has a face to fall back to.
    std::function<QCoro::Task<>()> prepareFonts;
    std::function<QCoro::Task<std::shared_ptr<PdfDocument>>(QString path)> openDocument;
    std::function<QCoro::Task<ReaderOptions>()> loadOptions;
    std::function<QCoro::Task<>(ReaderOptions)> saveOptions;
    std::function<bool()> scrollReadingMode;
    std::function<QCoro::Task<>(bool)> setScrollReadingMode;
    // The book's own margin-cropping choice.
    std::function<bool(QString bookId)> cropPreference;
    std::function<QCoro::Task<>(QString bookId, bool crop)> setCropPreference;
    // The printed area of the document in normalised page space.
    std::function<QCoro::Task<PdfRect>(std::shared_ptr<PdfDocument>, int currentPage)> detectCrop;
    // The book's highlights as the database holds them.
    std::function<QCoro::Task<QList<Highlight>>(QString bookId)> loadHighlights;
    std::function<void(QString)> copyText;
    std::function<void(ReaderQuoteRequest)> shareQuote;
    // The window's light or dark frame.
    std::function<void(bool dark)> applyBrightness;
    // Gives the window frame back to the app's theme when the reader closes.
    std::function<void()> restoreBrightness;
    std::function<void(const void *key, std::function<void()> flush)> registerBlurFlush;
    std::function<void(const void *key)> unregisterBlurFlush;
    // Lets the reading snapshot go out after annotations changed.
    std::function<void()> schedulePush;
    // Runs when the reader has been left and its screen should close.
    std::function<void()> closeScreen;
};

// The text selected on one page: its characters and one box per line.
struct PdfActiveSelection
{
    int pageNumber = 0;
    QString text;
    std::vector<PdfRect> rects;
};

// The PDF reader screen's state: where the reader is, how page changes reach
// the reading session and the stored progress, the page's text selection, the
// highlights, notes, page thoughts and bookmarks, the chrome and its panels,
// and how the reader is left. Page views report the page they show through
// pageShown(); navigation asks for a page through goToPage() and hears back
// through pageRequested.
class PdfReaderViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QString bookId READ bookId WRITE setBookId NOTIFY servicesChanged)
    // A page locator to open at instead of where the book was left; empty for none.
    Q_PROPERTY(QString initialCfi READ initialCfi WRITE setInitialCfi NOTIFY servicesChanged)
    Q_PROPERTY(QString bookTitle READ bookTitle NOTIFY changed)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY changed)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
    Q_PROPERTY(double percentage READ percentage NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(QString openError READ openError NOTIFY changed)
    Q_PROPERTY(QString chapterTitle READ currentChapterTitle NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString overlayHeader READ overlayHeader NOTIFY changed)
    Q_PROPERTY(QString pageLabel READ pageLabel NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(int bottomPanel READ bottomPanel NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap selection READ selectionForView NOTIFY selectionChanged)
    Q_PROPERTY(bool notePanelOpen READ notePanelOpen NOTIFY notePanelChanged)
    Q_PROPERTY(QVariantMap notePanel READ notePanelForView NOTIFY notePanelChanged)
    Q_PROPERTY(bool notePanelClosing READ notePanelClosing NOTIFY notePanelChanged)
    Q_PROPERTY(QVariantList toc READ tocForView NOTIFY changed)
    Q_PROPERTY(QVariantList bookmarks READ bookmarksForView NOTIFY changed)
    Q_PROPERTY(QVariantList highlights READ highlightsForView NOTIFY highlightsChanged)
    Q_PROPERTY(bool bookmarked READ isCurrentBookmarked NOTIFY changed)
    Q_PROPERTY(int thoughtCount READ currentThoughtCount NOTIFY highlightsChanged)
    Q_PROPERTY(int sliderPage READ sliderPage NOTIFY changed)
    Q_PROPERTY(bool scrollMode READ scrollMode NOTIFY changed)
    Q_PROPERTY(bool autoCrop READ autoCrop NOTIFY changed)
    Q_PROPERTY(QRectF cropRect READ cropRectForView NOTIFY changed)
    Q_PROPERTY(bool pageZoomed READ pageZoomed WRITE setPageZoomed NOTIFY changed)
    Q_PROPERTY(QVariantMap skin READ skinForView NOTIFY skinChanged)
    Q_PROPERTY(QVariantList skins READ skinsForView CONSTANT)
    Q_PROPERTY(int documentSerial READ documentSerial NOTIFY documentChanged)
    Q_PROPERTY(wren::ReaderSearchModel *search READ searchModel CONSTANT)

public:
    enum BottomPanel { PanelNone, PanelBackground, PanelReading };
    Q_ENUM(BottomPanel)

    static constexpr int kProgressDebounceMs = 600;
    // A jump of more pages than this counts as one turn.
    static constexpr int kMaxCountedTurn = 5;
    static constexpr int kMaxFontReloads = 3;
    static constexpr int kPanelCloseMs = 220;
    static constexpr double kFallbackAspect = 0.7;

    explicit PdfReaderViewModel(QObject *parent = nullptr);
    ~PdfReaderViewModel() override;

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);
    QString bookId() const { return m_book.id.isEmpty() ? m_pendingBookId : m_book.id; }
    QString initialCfi() const { return m_pendingInitialCfi; }
    void setInitialCfi(const QString &cfi);
    void setBookId(const QString &bookId);

    // Opens `book` at `initialCfi` when it is a page locator, else where it was
    // left, else page 1, then loads the reader's settings and the document.
    void open(PdfReaderDeps deps, Book book, std::optional<QString> initialCfi = std::nullopt);

    const Book &book() const { return m_book; }
    QString bookTitle() const { return m_book.title; }
    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_pageCount; }
    double percentage() const;
    QString loadError() const { return m_loadError; }
    QString openError() const { return m_openError; }
    bool controlsVisible() const { return m_controlsVisible; }
    int bottomPanel() const { return m_bottomPanel; }
    bool hasSelection() const { return m_selection.has_value(); }
    const std::optional<PdfActiveSelection> &selection() const { return m_selection; }
    bool notePanelOpen() const { return m_openHighlightId.has_value() && findHighlight(*m_openHighlightId); }
    bool notePanelClosing() const { return m_notePanelClosing; }
    std::optional<QString> openHighlightId() const { return m_openHighlightId; }
    const QList<TocItem> &toc() const { return m_toc; }
    const QList<Highlight> &highlightList() const { return m_highlights; }
    const QList<Bookmark> &bookmarkList() const { return m_bookmarks; }
    QString currentChapterTitle() const;
    // The top bar's second line: the chapter, else where in the book the reader is.
    QString subtitle() const;
    QString overlayHeader() const;
    // "3 / 120", or "– / –" before the document has loaded.
    QString pageLabel() const;
    // Contents rows for the sheet; the current one is the entry the current page belongs to.
    QVariantList tocForView() const;
    QVariantList bookmarksForView() const;
    QVariantList highlightsForView() const;
    QVariantMap selectionForView() const;
    QVariantMap notePanelForView() const;
    QVariantMap skinForView() const;
    static QVariantList skinsForView();
    // The page the slider shows: the dragged one while dragging, else the current page.
    int sliderPage() const { return m_sliderPage.value_or(m_currentPage); }
    // The file the views open; a late-font reload changes its key so the views reopen it.
    QString documentKey() const { return m_documentKey; }
    bool hasSession() const { return m_session != nullptr; }
    ReaderSearchModel *searchModel() { return &m_search; }
    const ReaderOptions &options() const { return m_options; }
    bool scrollMode() const { return m_scrollMode; }
    bool autoCrop() const { return m_autoCrop; }
    PdfRect cropRect() const { return m_cropRect; }
    QRectF cropRectForView() const;
    bool pageZoomed() const { return m_pageZoomed; }
    void setPageZoomed(bool zoomed);
    HighlightType lastType() const { return m_lastType; }
    HighlightColor lastColor() const { return m_lastColor; }
    const std::shared_ptr<PdfDocument> &document() const { return m_document; }
    int documentSerial() const { return m_documentSerial; }

    // What a page shows: highlights that are not page thoughts, in list order.
    QList<Highlight> highlightsForPage(int page) const;
    std::vector<PdfRect> selectionRectsFor(int page) const;
    // Width over height of a page; the first page's (or a book's usual) until its size is known.
    Q_INVOKABLE double pageAspect(int page);
    bool isCurrentBookmarked() const;
    // The page thought of the current page.
    std::optional<Highlight> currentPageThought() const;
    int currentThoughtCount() const;

    // Lets a document go; when it is the last reference, the close (which
    // joins the document's worker) happens off the UI thread.
    static void releaseOffThread(std::shared_ptr<PdfDocument> document);

    static QList<TocItem> mapOutline(const std::vector<PdfOutlineItem> &outline);

    // A (new) document has been opened.
    void documentOpened(std::shared_ptr<PdfDocument> document);
    void documentLoaded(int pageCount);
    void outlineLoaded(const std::vector<PdfOutlineItem> &outline);
    // The font manager loaded `count` fonts the open document was missing.
    void fontsLoadedLate(int count);

    Q_INVOKABLE void goToPage(int page, bool animate = false);
    Q_INVOKABLE void pageShown(int page) { changePage(page, true); }
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void prevPage();
    // Contents, bookmarks, highlights and search results jump to the page their locator names.
    Q_INVOKABLE void jumpTo(const QString &locator);
    void changePage(int page, bool countTurn);

    // The slider only shows the page while dragged; the reader moves on release.
    Q_INVOKABLE void dragSlider(int page);
    Q_INVOKABLE void releaseSlider();

    // A single tap on a page in paged mode, at normalised (x, y) of the page,
    // `region` the part of the slot it hit.
    Q_INVOKABLE void tapPage(int page, double x, double y, int region);
    // A tap beside the page or anywhere in scrolling mode.
    Q_INVOKABLE void tapRegion(int region);
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void hideControls();
    Q_INVOKABLE void setControlsVisible(bool visible);
    Q_INVOKABLE void toggleBottomPanel(int panel);

    // Selection: a long press picks the sentence under the point; a press and
    // drag picks the characters between the two points; a handle moves one end.
    Q_INVOKABLE void longPress(int page, double x, double y);
    Q_INVOKABLE void dragSelect(int page, double fromX, double fromY, double toX, double toY);
    Q_INVOKABLE void moveHandle(bool start, double x, double y);
    Q_INVOKABLE void clearSelection();
    QCoro::Task<> longPressTask(int page, QPointF point);
    QCoro::Task<> dragSelectTask(int page, QPointF from, QPointF to);

    // The search modal closed: a search still running stops.
    Q_INVOKABLE void stopSearch() { ++m_searchGeneration; }

    Q_INVOKABLE void copySelection();
    Q_INVOKABLE void highlightSelection();
    Q_INVOKABLE void writeNoteOnSelection();
    Q_INVOKABLE void shareSelection();
    QCoro::Task<std::optional<Highlight>> createHighlightFromSelection();
    QCoro::Task<> writeNoteOnSelectionTask();

    Q_INVOKABLE void pageThoughtTap();
    QCoro::Task<> pageThoughtTask();
    Q_INVOKABLE void toggleBookmark();
    QCoro::Task<> toggleBookmarkTask();
    Q_INVOKABLE void deleteBookmark(const QString &id);
    Q_INVOKABLE void deleteHighlight(const QString &id);
    Q_INVOKABLE void shareHighlight(const QString &id);

    Q_INVOKABLE void openNotePanel(const QString &id);
    Q_INVOKABLE void closeNotePanel();
    Q_INVOKABLE void writeNoteFromPanel(const QString &id);
    Q_INVOKABLE void editNoteFromPanel(const QString &id, const QString &noteId);
    Q_INVOKABLE void deleteNoteFromPanel(const QString &id, const QString &noteId);
    Q_INVOKABLE void changeStyle(const QString &id, int type, int color);
    Q_INVOKABLE void copyHighlightText(const QString &id);
    QCoro::Task<> writeNoteFromPanelTask(QString id);
    QCoro::Task<> editNoteTask(QString id, QString noteId);
    QCoro::Task<> changeStyleTask(QString id, HighlightType type, HighlightColor color);

    // The single write path for highlights: the list first, then the store.
    // A write the store refuses is logged and shown, and the list is read again.
    QCoro::Task<> upsertHighlight(Highlight highlight);
    QCoro::Task<> removeHighlight(QString id);

    Q_INVOKABLE void updateSkin(const QString &skinId);
    QCoro::Task<> updateSkinTask(QString skinId);
    Q_INVOKABLE void switchScrollMode(bool toScroll);
    QCoro::Task<> switchScrollModeTask(bool toScroll);
    Q_INVOKABLE void toggleAutoCrop(bool value);
    QCoro::Task<> toggleAutoCropTask(bool value);

    // Escape and the system back: close the panel, else clear the selection,
    // else hide the chrome, else leave.
    Q_INVOKABLE void backAction();
    // Leaves the reader: clears the active book, saves, closes the session, then closes the screen.
    Q_INVOKABLE void exitReader();
    QCoro::Task<> exitReaderTask();

    void windowBlurred();
    Q_INVOKABLE void applicationHidden();
    Q_INVOKABLE void applicationShown();

    // Writes the position now when a save is pending or the document is open.
    QCoro::Task<> flushProgressNow();
    bool progressSavePending() const;
    // Tears everything down; the destructor runs it too.
    void dispose();

Q_SIGNALS:
    void servicesChanged();
    void changed();
    void selectionChanged();
    void highlightsChanged();
    void notePanelChanged();
    void skinChanged();
    void documentChanged();
    void pageSizeKnown(int page);
    // The views should show `page` (animated for a neighbouring page when asked).
    void pageRequested(int page, bool animate);
    void documentKeyChanged();
    // The leaving steps are done: the screen should close.
    void closeRequested();

private:
    // The text layer of the page being selected on, loaded on the first press.
    struct PageText
    {
        int page = 0;
        int documentSerial = 0;
        QString text;
        std::vector<PdfRect> rects;
        PdfPageTextHealth health = PdfPageTextHealth::noTextLayer;
        int selStart = -1;
        int selEnd = -1;
    };

    struct PendingDrag
    {
        int page = 0;
        QPointF from;
        QPointF to;
    };

    void startFromServices();
    QCoro::Task<> initSession();
    QCoro::Task<> openDocument();
    QCoro::Task<> loadOutline(std::shared_ptr<PdfDocument> document);
    QCoro::Task<> computeCropRect(std::shared_ptr<PdfDocument> document);
    QCoro::Task<> loadPageSize(int page);
    QCoro::Task<PdfPageTextHealth> ensurePageText(int page);
    void emitSelection(int a, int b);
    void setSelection(std::optional<PdfActiveSelection> selection);
    void showTextUnavailable(PdfPageTextHealth health);
    void scheduleProgressSave();
    void noteActivity();
    void snack(const QString &text, int ms);
    void schedulePush();
    void spawn(QCoro::Task<> task);
    QCoro::Task<std::optional<QString>> askForNote(QString quote, QString initial);
    QCoro::Task<> reloadHighlights();
    QCoro::Task<> storeHighlightChange(QCoro::Task<> write, QString logWhat, QString shownWhat);
    const Highlight *findHighlight(const QString &id) const;
    QString pageChapterText(int page) const;
    void releaseDocument();

    ScreenServices *m_services = nullptr;
    QString m_pendingBookId;
    QString m_pendingInitialCfi;
    bool m_started = false;
    PdfReaderDeps m_deps;
    Book m_book;
    QString m_documentKey;
    int m_reloadCount = 0;
    int m_currentPage = 1;
    int m_pageCount = 0;
    QList<TocItem> m_toc;
    QList<Bookmark> m_bookmarks;
    QList<Highlight> m_highlights;
    HighlightType m_lastType = HighlightType::straight;
    HighlightColor m_lastColor = HighlightColor::red;
    ReaderOptions m_options;
    bool m_scrollMode = false;
    bool m_autoCrop = false;
    PdfRect m_cropRect{0, 0, 1, 1};
    bool m_pageZoomed = false;
    QString m_loadError;
    QString m_openError;
    std::optional<int> m_sliderPage;
    bool m_controlsVisible = false;
    int m_bottomPanel = PanelNone;
    std::optional<PdfActiveSelection> m_selection;
    PageText m_pageText;
    std::optional<PendingDrag> m_pendingDrag;
    bool m_dragLoading = false;
    std::optional<QString> m_openHighlightId;
    bool m_notePanelClosing = false;
    bool m_leaving = false;
    bool m_disposed = false;
    std::shared_ptr<PdfDocument> m_document;
    int m_documentSerial = 0;
    QHash<int, QSizeF> m_pageSizes;
    QSet<int> m_pageSizesAsked;
    std::unique_ptr<morvik::Timer> m_progressTimer;
    ReaderSearchModel m_search;
    // Each new query (and the tear-down) makes the results of older searches stale.
    int m_searchGeneration = 0;
    std::unique_ptr<ReadingVisit> m_session;
};

} // namespace wren
