#pragma once

#include "features/library/models/highlight.h"
#include "platform/clock.h"
#include "reader_book_cache.h"
#include "reader_page_types.h"
#include "selection_data.h"

#include <QObject>

#include <memory>
#include <optional>

namespace wren {

// Where reading progress goes (the reading-session tracker).
class ReadingProgressSink
{
public:
    virtual ~ReadingProgressSink() = default;
    virtual void noteActivity() = 0;
    virtual void updatePosition(const QString &cfi, double percentage) = 0;
    virtual void notePageTurned(const QString &cfi, double percentage, int pages) = 0;
};

// Handles every message the reader page sends: checks each member's type,
// keeps the reading state the messages carry (position, page counters,
// contents, selection), writes the page's caches and tells the screen what to
// do. The page runs a book's content, so every message is untrusted: sizes
// are capped and a malformed message changes nothing.
class ReaderPageMessageHandler : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxLogChars = 4000;
    static constexpr qsizetype kMaxDataUrlChars = 20 * 1024 * 1024;
    static constexpr int kProgressSaveDelayMs = 1000;

    ReaderPageMessageHandler(QString bookId, ReaderBookCache cache, morvik::Clock &clock = morvik::Clock::system(),
                             QObject *parent = nullptr);
    ~ReaderPageMessageHandler() override;

    void handleMessage(const QString &text);

    // What the screen tells the handler.
    void setMounted(bool mounted) { m_mounted = mounted; }
    void setControlsVisible(bool visible) { m_controlsVisible = visible; }
    void setTurnMode(const QString &turnMode) { m_turnMode = turnMode; }
    void setLastStyle(HighlightType type, HighlightColor color);
    void setProgressSink(ReadingProgressSink *sink) { m_sink = sink; }
    void setJumpAnchorActive(bool active);
    // Dismissing or cancelling forgets the selection's session (not its revision).
    void clearSelection();

    QString currentCfi() const { return m_currentCfi; }
    double percentage() const { return m_percentage; }
    int chapterCurrentPage() const { return m_chapterCurrentPage; }
    int chapterTotalPages() const { return m_chapterTotalPages; }
    int globalPage() const { return m_globalPage; }
    int globalTotal() const { return m_globalTotal; }
    QString chapterTitle() const { return m_chapterTitle; }
    const QList<TocItem> &toc() const { return m_toc; }
    const std::optional<SelectionData> &selection() const { return m_selection; }
    const std::optional<LinkPreviewData> &linkPreview() const { return m_linkPreview; }
    bool jumpAnchorActive() const { return m_jumpAnchorActive; }

Q_SIGNALS:
    void stateChanged();
    // The page reported where the reader is: it shows the book.
    void locationReported();
    void selectionChanged();
    void tocChanged();
    void linkPreviewChanged();
    // Every hit found so far by the running search (each event replaces the last).
    void searchResultsReady(const QList<SearchMatchResult> &results);
    void searchProgressed(const SearchProgress &progress);
    // An error the page reported ("jsError"); a fatal one means the book cannot be shown.
    void pageErrorReported(const QString &message, bool fatal);
    void anchorChecksReady(const QList<AnchorCheckResult> &results);
    // A script for the page (page turns).
    void scriptRequested(const QString &script);
    void dismissSelectionRequested();
    void toggleControlsRequested();
    void highlightClicked(const QByteArray &messageJson);
    void chapterNoteTapped(const QByteArray &messageJson);
    void externalLinkRequested(const QString &url);
    void imageRequested(const QString &dataUrl);
    void jumpAnchorDropped();
    // One second after the last location: save the reading progress now.
    void saveProgressRequested();

private:
    void dispatch(const morvik::OrderedJson &message, const QString &type, qsizetype rawLength);
    void onTap(const morvik::OrderedJson &message);
    void onSelection(const morvik::OrderedJson &message);
    void onLocation(const morvik::OrderedJson &message);
    void applyCounters(const morvik::OrderedJson &message);
    void noteActivity();

    QString m_bookId;
    ReaderBookCache m_cache;
    std::unique_ptr<morvik::Timer> m_progressTimer;
    ReadingProgressSink *m_sink = nullptr;

    bool m_mounted = true;
    bool m_controlsVisible = false;
    QString m_turnMode = QStringLiteral("slide");
    // The reader's default style until a last one is handed in.
    HighlightType m_lastType = HighlightType::straight;
    HighlightColor m_lastColor = HighlightColor::red;

    QString m_currentCfi;
    double m_percentage = 0;
    int m_chapterCurrentPage = 0;
    int m_chapterTotalPages = 0;
    int m_globalPage = 0;
    int m_globalTotal = 0;
    QString m_chapterTitle;
    QList<TocItem> m_toc;
    std::optional<SelectionData> m_selection;
    std::optional<QString> m_selectionSessionId;
    double m_selectionRevision = 0;
    std::optional<LinkPreviewData> m_linkPreview;
    bool m_positionKnown = false;
    int m_scrollPage = 0;
    bool m_jumpAnchorActive = false;
    int m_jumpAnchorLocations = 0;
};

} // namespace wren
