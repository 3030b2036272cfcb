#pragma once

#include "screen_closing.h"

#include "features/reader/screen/reader_view_model.h"
#include "platform/fake_clock.h"
#include "ui/host/fake_ui_host.h"

#include <QTemporaryDir>

#include <memory>

namespace wren::testing {

// The book list of one book, in memory. Each change can be made to fail.
class FakeReaderBookStore final : public ReaderBookStore
{
public:
    explicit FakeReaderBookStore(Book book) : book(std::move(book)) {}

    QCoro::Task<std::optional<Book>> loadBook(QString bookId) override;
    QCoro::Task<> addHighlight(QString bookId, Highlight highlight) override;
    QCoro::Task<> removeHighlight(QString bookId, QString highlightId) override;
    QCoro::Task<> addBookmark(QString bookId, Bookmark bookmark) override;
    QCoro::Task<> removeBookmark(QString bookId, QString bookmarkId) override;
    QCoro::Task<> updateProgress(QString bookId, QString cfi, double percentage) override;
    QCoro::Task<> setActiveReadingBookId(std::optional<QString> bookId) override;
    std::pair<HighlightType, HighlightColor> lastHighlightPreference() const override { return lastStyle; }
    QCoro::Task<> setLastHighlightPreference(HighlightType type, HighlightColor color) override;
    QCoro::Task<> recordHighlight(Book, QString, QString highlightId, double, QString) override;
    QCoro::Task<> recordNote(Book, QString, QString highlightId, QString, QString) override;
    QCoro::Task<> recordBookCompleted(Book) override;

    Book book;
    // The next change throws (a full disk, say).
    bool failWrites = false;
    std::pair<HighlightType, HighlightColor> lastStyle{HighlightType::straight, HighlightColor::red};
    QList<std::pair<QString, double>> progressSaves;
    std::optional<QString> activeBookId;
    QStringList activities;
    int completions = 0;

private:
    void check();
};

// A reader's own store over `inner`: each call waits for `gate` first and then
// goes on through its own members, as the app's store does through its
// repository. Made for one screen, which owns it, so a call that outlives its
// screen shows whether it kept the store alive.
class HeldReaderBookStore final : public ReaderBookStore
{
public:
    HeldReaderBookStore(wrenly::testing::HeldGate &gate, std::shared_ptr<ReaderBookStore> inner)
        : m_gate(gate)
        , m_inner(std::move(inner))
    {
    }

    QCoro::Task<std::optional<Book>> loadBook(QString bookId) override;
    QCoro::Task<> addHighlight(QString bookId, Highlight highlight) override;
    QCoro::Task<> removeHighlight(QString bookId, QString highlightId) override;
    QCoro::Task<> addBookmark(QString bookId, Bookmark bookmark) override;
    QCoro::Task<> removeBookmark(QString bookId, QString bookmarkId) override;
    QCoro::Task<> updateProgress(QString bookId, QString cfi, double percentage) override;
    QCoro::Task<> setActiveReadingBookId(std::optional<QString> bookId) override;
    std::pair<HighlightType, HighlightColor> lastHighlightPreference() const override;
    QCoro::Task<> setLastHighlightPreference(HighlightType type, HighlightColor color) override;
    QCoro::Task<> recordHighlight(Book book, QString chapterTitle, QString highlightId, double percentage,
                                  QString text) override;
    QCoro::Task<> recordNote(Book book, QString chapterTitle, QString highlightId, QString content,
                             QString quote) override;
    QCoro::Task<> recordBookCompleted(Book book) override;

private:
    wrenly::testing::HeldGate &m_gate;
    std::shared_ptr<ReaderBookStore> m_inner;
};

// The page: records every script; loads and messages come from the test.
class FakePageLink final : public ReaderPageLink
{
    Q_OBJECT
public:
    QCoro::Task<> run(QString script) override;
    QCoro::Task<> setBackgroundColor(QColor color) override;
    QCoro::Task<> dispose() override;
    void reload() override { ++reloads; }

    void load() { Q_EMIT ready(); }
    void post(const QByteArray &json) { Q_EMIT webMessage(QString::fromUtf8(json)); }
    // Scripts that call `function`.
    QStringList calls(const QString &function) const;
    void forget() { scripts.clear(); }

    QStringList scripts;
    int reloads = 0;
    bool disposed = false;
    bool *disposedFlag = nullptr;
};

class FakeVisit final : public ReadingVisit
{
public:
    void start() override { ++starts; }
    void noteActivity() override { ++activity; }
    void updatePosition(const QString &, double) override {}
    void notePageTurned(const QString &, double, int) override {}
    void checkpoint() override { ++checkpoints; }
    void pause() override {}
    void resume() override {}
    QCoro::Task<int> close() override;

    int starts = 0;
    int activity = 0;
    int checkpoints = 0;
    int *closes = nullptr;
};

// One reader screen on fakes: a generated book file, the fake page made at
// once (or held back), a fake clock, UI host and store.
struct ReaderScreenRig
{
    ReaderScreenRig();

    ReaderScreenDeps deps();
    // Opens the book, loads the page and lets the open sequence run.
    void openAndLoad();
    // Moves the fake clock on and lets what waited on its timers resume (they resume from the event loop).
    void advance(std::chrono::milliseconds by);
    void location(const QString &cfi, double percentage, const QString &chapterTitle = QStringLiteral("第一章"));
    void selection(const QString &text, const QString &cfiRange, double top = 300);

    QTemporaryDir dir;
    morvik::FakeClock clock;
    morvik::FakeUiHost ui;
    std::shared_ptr<FakeReaderBookStore> store;
    FakePageLink *page = nullptr;
    // When set, the page is ready only after this long on the fake clock.
    std::chrono::milliseconds prepareDelay{0};
    bool pageDisposed = false;
    int sessionCloses = 0;
    FakeVisit *visit = nullptr;
    QStringList copied;
    std::unique_ptr<ReaderViewModel> vm;
};

} // namespace wren::testing
