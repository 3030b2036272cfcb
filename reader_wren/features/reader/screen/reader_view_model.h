#pragma once

#include "features/reader/reader_page_message_handler.h"
#include "features/reader/reader_page_state.h"
#include "reader_layout.h"
#include "reader_screen_deps.h"
#include "reader_search_model.h"
#include "ui/screen_services.h"

#include <QImage>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace wren {

// Where the reader was before a jump, to go back to.
struct ReadingJumpAnchor
{
    QString cfi;
    double percentage = 0;
    int page = 0;
};

// One key binding of the reader.
struct ReaderShortcut
{
    QString action;
    QList<QKeySequence> keys;
    // Ignored while a text field has the focus.
    bool guarded = false;
};

// The EPUB reader screen's state and logic. It opens the book (prepares the
// page, hands the book over, starts the reading session), keeps the reading
// position and saves it, and carries every change of highlights, notes and
// bookmarks to its list, the page and the store, in that order; a change the
// store refuses is taken back and reported. The QML screen (ReaderScreen.qml)
// binds to it and calls its invokables.
class ReaderViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QString bookId READ bookId WRITE setBookId NOTIFY servicesChanged)
    // Where to start instead of where the book was left (a passage of the notebook); empty for none.
    Q_PROPERTY(QString initialCfi READ initialCfi WRITE setInitialCfi NOTIFY servicesChanged)
    Q_PROPERTY(QObject *bridge READ bridgeObject NOTIFY pageChanged)
    Q_PROPERTY(QString bookTitle READ bookTitle NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    Q_PROPERTY(double percentage READ percentage NOTIFY changed)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY changed)
    Q_PROPERTY(QString runningHeader READ runningHeader NOTIFY changed)
    Q_PROPERTY(QString pageCounter READ pageCounter NOTIFY changed)
    Q_PROPERTY(int globalTotal READ globalTotal NOTIFY changed)
    Q_PROPERTY(QString currentCfi READ currentCfi NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(int bottomPanelMode READ bottomPanelMode NOTIFY changed)
    Q_PROPERTY(bool focusMode READ focusMode NOTIFY changed)
    Q_PROPERTY(bool contentsPanelOpen READ contentsPanelOpen NOTIFY changed)
    Q_PROPERTY(bool notesDrawerOpen READ notesDrawerOpen NOTIFY changed)
    Q_PROPERTY(int widthMode READ widthModeIndex NOTIFY changed)
    Q_PROPERTY(double maxPageWidth READ maxPageWidth NOTIFY changed)
    Q_PROPERTY(QVariantMap options READ optionsForView NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap selection READ selectionForView NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap notePanel READ notePanelForView NOTIFY notePanelChanged)
    Q_PROPERTY(bool notePanelClosing READ notePanelClosing NOTIFY notePanelChanged)
    Q_PROPERTY(QVariantMap linkPreview READ linkPreviewForView NOTIFY changed)
    Q_PROPERTY(QString jumpBackLabel READ jumpBackLabel NOTIFY changed)
    Q_PROPERTY(QString remoteProgressLabel READ remoteProgressLabel NOTIFY changed)
    Q_PROPERTY(QImage viewedImage READ viewedImage NOTIFY changed)
    Q_PROPERTY(bool imageShown READ imageShown NOTIFY changed)
    Q_PROPERTY(bool bookmarked READ isCurrentBookmarked NOTIFY changed)
    Q_PROPERTY(QVariantList toc READ tocForView NOTIFY changed)
    Q_PROPERTY(int tocCount READ tocCount NOTIFY changed)
    Q_PROPERTY(QVariantList bookmarks READ bookmarksForView NOTIFY changed)
    Q_PROPERTY(QVariantList highlights READ highlightsForView NOTIFY changed)
    Q_PROPERTY(wren::ReaderSearchModel *search READ searchModel CONSTANT)
    Q_PROPERTY(QVariantList skins READ skinsForView CONSTANT)
    Q_PROPERTY(bool quoteAvailable READ quoteAvailable NOTIFY servicesChanged)
    Q_PROPERTY(bool queryAvailable READ queryAvailable NOTIFY servicesChanged)

public:
    enum class BottomPanelMode { none, background, typography };
    Q_ENUM(BottomPanelMode)

    static constexpr int kWatchdogMs = 20'000;
    static constexpr int kPanelCloseMs = 260;
    static constexpr double kCompletedAt = 0.99;

    explicit ReaderViewModel(QObject *parent = nullptr);
    ~ReaderViewModel() override;

    // Opens `bookId` (at `initialCfi` when given instead of where it was left).
    void open(ReaderScreenDeps deps, QString bookId, std::optional<QString> initialCfi = std::nullopt);

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);
    QString bookId() const { return m_bookId; }
    void setBookId(const QString &bookId);
    QString initialCfi() const { return m_requestedCfi.value_or(QString()); }
    void setInitialCfi(const QString &cfi);

    QObject *bridgeObject() const;
    ReaderPageLink *page() const { return m_page.get(); }
    QString bookTitle() const { return m_book.title; }
    const Book &book() const { return m_book; }
    bool isLoading() const { return m_state ? m_state->isLoading() : true; }
    QString errorMessage() const { return m_state ? m_state->errorMessage() : QString(); }
    // What the page last reported going wrong, shown under an error.
    QString errorDetail() const { return m_state ? m_state->errorDetail() : QString(); }
    bool canRetry() const { return m_state && m_state->canRetry(); }
    double percentage() const { return m_handler ? m_handler->percentage() : m_book.lastPercentage; }
    QString chapterTitle() const { return m_handler ? m_handler->chapterTitle() : QString(); }
    QString runningHeader() const { return ReaderLayout::runningHeader(chapterTitle(), m_book.title); }
    QString pageCounter() const;
    int globalTotal() const { return m_handler ? m_handler->globalTotal() : 0; }
    QString currentCfi() const;
    bool controlsVisible() const { return m_controlsVisible; }
    int bottomPanelMode() const { return int(m_bottomPanelMode); }
    bool focusMode() const { return m_focusMode; }
    bool contentsPanelOpen() const { return m_contentsPanelOpen; }
    bool notesDrawerOpen() const { return m_notesDrawerOpen; }
    int widthModeIndex() const { return int(m_widthMode); }
    DesktopReaderWidthMode widthMode() const { return m_widthMode; }
    double maxPageWidth() const;
    const ReaderOptions &options() const { return m_options; }
    QVariantMap optionsForView() const;
    // The eight skins in picker order: id, label, background.
    static QVariantList skinsForView();
    bool hasSelection() const { return m_selection.has_value(); }
    const std::optional<SelectionData> &selection() const { return m_selection; }
    QVariantMap selectionForView() const;
    std::optional<QString> notePanelHighlightId() const { return m_notePanelId; }
    QVariantMap notePanelForView() const;
    bool notePanelClosing() const { return m_notePanelClosing; }
    const std::optional<LinkPreviewData> &linkPreview() const { return m_linkPreview; }
    QVariantMap linkPreviewForView() const;
    const std::optional<ReadingJumpAnchor> &jumpAnchor() const { return m_jumpAnchor; }
    QString jumpBackLabel() const;
    QString remoteProgressLabel() const;
    // The picture tapped in the book, shown over the reader until closed; null when none.
    QImage viewedImage() const { return m_viewedImage; }
    bool imageShown() const { return !m_viewedImage.isNull(); }
    bool isCurrentBookmarked() const;
    QVariantList tocForView() const;
    int tocCount() const;
    const QList<Bookmark> &bookmarks() const { return m_bookmarks; }
    QVariantList bookmarksForView() const;
    const QList<Highlight> &highlights() const { return m_highlights; }
    QVariantList highlightsForView() const;
    ReaderSearchModel *searchModel() { return &m_search; }
    bool quoteAvailable() const { return bool(m_deps.companions.shareQuote); }
    bool queryAvailable() const { return bool(m_deps.companions.openQuery); }
    std::pair<HighlightType, HighlightColor> lastStyle() const { return {m_lastType, m_lastColor}; }
    ReaderPageMessageHandler *handler() const { return m_handler.get(); }

    // Keys.
    static const QList<ReaderShortcut> &shortcuts();
    Q_INVOKABLE QStringList keysOf(const QString &action) const;
    Q_INVOKABLE bool keyAllowed(const QString &action, bool editingText) const;
    Q_INVOKABLE void runKey(const QString &action);

    // Layout rules for the page area of width `available`.
    Q_INVOKABLE double gutterFor(double available) const;
    Q_INVOKABLE bool edgeButtonsFor(double available) const;
    // The selection menu's place in a window of `width` × `height`.
    Q_INVOKABLE QVariantMap bubbleLayout(double width, double height, double topInset, double bottomInset) const;
    Q_INVOKABLE QVariantMap handlePoint(bool isStart, double globalX, double globalY, double originX, double originY) const;
    Q_INVOKABLE QString noteTimestamp(const QDateTime &time) const;

    // Lifecycle.
    Q_INVOKABLE void pageReady();
    // Loads the page again after it failed; the book is handed over anew.
    Q_INVOKABLE void retry();
    void saveProgressNow();
    void windowBlurred();
    // The window was minimised or hidden, and shown again.
    Q_INVOKABLE void applicationPaused();
    Q_INVOKABLE void applicationResumed();
    // Leaves the reader: saves, closes the session and asks the host to close the screen.
    Q_INVOKABLE void back();
    // Tears everything down; the destructor runs it too.
    void dispose();

    // Chrome and layout.
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void toggleFocusMode();
    Q_INVOKABLE void toggleContentsPanel();
    Q_INVOKABLE void toggleNotesDrawer();
    Q_INVOKABLE void closeNotesDrawer();
    Q_INVOKABLE void backgroundTap();
    Q_INVOKABLE void settingsTap();
    Q_INVOKABLE void pageLayerClicked();
    Q_INVOKABLE void escape();
    Q_INVOKABLE void prevPage();
    Q_INVOKABLE void nextPage();

    // Options.
    void applyOptions(ReaderOptions options);
    Q_INVOKABLE void setSkin(const QString &skinId);
    Q_INVOKABLE void changeFontSize(int delta);
    Q_INVOKABLE void setLineHeight(double lineHeight);
    Q_INVOKABLE void setFontFamily(const QString &family);
    Q_INVOKABLE void setTurnMode(const QString &turnMode);
    Q_INVOKABLE void setWidthMode(int mode);

    // Navigation.
    Q_INVOKABLE void jumpTo(const QString &location);
    Q_INVOKABLE void returnToJumpAnchor();
    Q_INVOKABLE void dropJumpAnchor();
    Q_INVOKABLE void closeLinkPreview();
    Q_INVOKABLE void jumpToPreviewTarget();
    Q_INVOKABLE void openSearch(const QString &query = QString());
    Q_INVOKABLE void jumpToRemoteProgress();
    Q_INVOKABLE void dismissRemoteProgress();
    void showImage(const QString &dataUrl);
    Q_INVOKABLE void closeImage();
    // A newer position of this book from another device.
    void offerRemoteProgress(const Book &remote);

    // Selection and highlights.
    Q_INVOKABLE void dismissSelection();
    void handleHighlightClicked(const QByteArray &messageJson);
    QCoro::Task<std::optional<QString>> applyHighlightFromSelection(HighlightType type, HighlightColor color, bool keepMenu);
    Q_INVOKABLE void applyHighlight(int type, int color, bool closeMenu);
    Q_INVOKABLE void tapHighlightAction();
    Q_INVOKABLE void deleteCurrentHighlight();
    Q_INVOKABLE void deleteHighlightById(const QString &id);
    Q_INVOKABLE void updateStyleOf(const QString &id, int type, int color);
    Q_INVOKABLE void deleteHighlightFromPanel(const QString &id);
    std::optional<Highlight> findAnchorForSelection(const SelectionData &selection) const;
    QCoro::Task<QString> ensureQueryAnchor(SelectionData selection);
    QCoro::Task<QString> ensureChapterAnchor(QString cfi, QString chapterTitle);
    Q_INVOKABLE void handleDragStart(const QString &which);
    Q_INVOKABLE void handleDragUpdate(double x, double y);
    Q_INVOKABLE void handleDragEnd(double x, double y);
    Q_INVOKABLE void handleDragCancel();
    // The page column's window position, to turn window points into page points.
    Q_INVOKABLE void setPageColumnOrigin(double x, double y);

    // Notes, bookmarks, copying, quotes, AI.
    Q_INVOKABLE void openNotePanel(const QString &highlightId);
    Q_INVOKABLE void openNotesForSelection();
    Q_INVOKABLE void closeNotePanel();
    Q_INVOKABLE void writeNoteOnSelection();
    Q_INVOKABLE void writeNoteFromPanel(const QString &highlightId);
    Q_INVOKABLE void editNoteFromPanel(const QString &highlightId, const QString &noteId);
    Q_INVOKABLE void deleteNote(const QString &highlightId, const QString &noteId);
    QCoro::Task<> addNoteTo(QString highlightId, QString content);
    QCoro::Task<> editNoteIn(QString highlightId, QString noteId, QString content);
    void handleChapterNoteTap(const QByteArray &messageJson);
    Q_INVOKABLE void toggleBookmark();
    Q_INVOKABLE void deleteBookmark(const QString &id);
    Q_INVOKABLE void copySelection();
    Q_INVOKABLE void copyQuoteText(const QString &text);
    Q_INVOKABLE void shareSelection();
    Q_INVOKABLE void shareHighlight(const QString &highlightId);
    Q_INVOKABLE void shareHighlightFromContents(const QString &highlightId);
    Q_INVOKABLE void querySelection();
    Q_INVOKABLE void queryHighlight(const QString &highlightId);
    // The contents sheet's export: the book's marks as Markdown in a copy dialog.
    Q_INVOKABLE void exportHighlights();
    QCoro::Task<> persistAiThread(std::optional<SelectionData> selection, std::optional<QString> anchorId, AiThread thread);
    Q_INVOKABLE void deleteAiThread(const QString &highlightId, const QString &threadId);
    // The note panel's "复制" of an explanation: the whole conversation to the clipboard.
    Q_INVOKABLE void copyAiThread(const QString &highlightId, const QString &threadId);
    // A conversation as copied: one line per message, the reader's own marked "【问】".
    static QString threadClipboardText(const AiThread &thread);

Q_SIGNALS:
    void servicesChanged();
    void changed();
    void pageChanged();
    void selectionChanged();
    void notePanelChanged();
    // The reader is done; the host closes the screen.
    void closeRequested();
    // The host opens the search dialog (the model holds the initial query).
    void searchRequested();

private:
    void scheduleStart();
    void startFromServices();
    QCoro::Task<> openBook();
    QCoro::Task<> prepare();
    QCoro::Task<> startBook();
    void connectHandler();
    void onWatchdog();
    void fail(const QString &message);
    void send(const QString &script);
    void drawHighlight(const Highlight &highlight);
    void sendChapterEntries();
    void setSelection(std::optional<SelectionData> selection);
    void setNotePanel(std::optional<QString> id, bool closing);
    void snack(const QString &text, int ms);
    void snackWithUndo(const QString &text, std::function<void()> undo);
    void reportStoreFailure(const QString &what, const std::exception &error);
    void noteActivity();
    std::optional<qsizetype> indexOfHighlight(const QString &id) const;
    QString newHighlightId() const;
    // Puts a new anchor at the head of the list, draws and stores it; its id, or empty when it could not be stored.
    QCoro::Task<QString> insertAnchor(Highlight anchor);
    QCoro::Task<> mutateHighlight(QString id, std::function<Highlight(const Highlight &)> transform);
    QCoro::Task<> removeHighlight(Highlight highlight);
    QCoro::Task<> deleteHighlightWithUndo(Highlight highlight);
    QCoro::Task<> writeNoteOnSelectionTask();
    QCoro::Task<> exportHighlightsTask(QString markdown);
    enum class QuoteSource { notePanel, contents };
    void shareStoredHighlight(const QString &highlightId, QuoteSource source);
    QCoro::Task<> chapterNoteTask(QString cfi, QString chapterTitle);
    QCoro::Task<> applyOptionsTask(ReaderOptions options);
    void spawn(QCoro::Task<> task);
    QString quoteFor(const Highlight &highlight) const;
    QCoro::Task<std::optional<QString>> editNote(QString quote, QString initial);
    void closeLeavingState();

    QPointer<ScreenServices> m_services;
    QString m_bookId;
    ReaderScreenDeps m_deps;
    Book m_book;
    // Asked for by the opener; m_initialCfi is where the book opens.
    std::optional<QString> m_requestedCfi;
    std::optional<QString> m_initialCfi;
    bool m_startScheduled = false;
    bool m_started = false;
    bool m_disposed = false;
    bool m_closed = false;

    std::unique_ptr<ReaderPageLink> m_page;
    std::unique_ptr<ReaderPageMessageHandler> m_handler;
    std::unique_ptr<ReadingVisit> m_session;
    std::unique_ptr<morvik::Timer> m_watchdog;
    bool m_preparing = false;
    std::unique_ptr<ReaderPageState> m_state;
    ReaderOptions m_options;

    bool m_controlsVisible = false;
    BottomPanelMode m_bottomPanelMode = BottomPanelMode::none;
    bool m_focusMode = false;
    bool m_contentsPanelOpen = false;
    bool m_notesDrawerOpen = false;
    DesktopReaderWidthMode m_widthMode = DesktopReaderWidthMode::focused;
    std::optional<ReadingJumpAnchor> m_jumpAnchor;
    std::optional<Book> m_remoteBook;
    std::function<void()> m_stopWatchingRemote;
    std::optional<LinkPreviewData> m_linkPreview;
    QImage m_viewedImage;

    QList<Highlight> m_highlights;
    QList<Bookmark> m_bookmarks;
    std::optional<SelectionData> m_selection;
    HighlightType m_lastType = HighlightType::straight;
    HighlightColor m_lastColor = HighlightColor::red;
    std::optional<QString> m_notePanelId;
    bool m_notePanelClosing = false;
    QPointF m_pageColumnOrigin;

    ReaderSearchModel m_search;
    QList<SearchMatchResult> m_pendingResults;
};

} // namespace wren
