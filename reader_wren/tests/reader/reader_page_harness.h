#pragma once

#include "features/library/models/highlight.h"
#include "features/reader/reader_options.h"
#include "features/reader/reader_page_message_handler.h"
#include "features/reader/reader_page_state.h"
#include "features/reader/reader_web_view_bridge.h"
#include "utils/ordered_json.h"

#include <QList>
#include <QQuickView>

#include <functional>
#include <memory>
#include <optional>

namespace wren::testing {

// Runs QtWebEngine's set-up; call before the application object exists.
void initializeWebEngine();

// Spins the event loop until `done` holds or `timeoutMs` passed; true when it
// holds. The web engine needs a loop that sleeps between events:
// QTest::qWaitFor's busy polling starves its page loads.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// The first item under `root` (itself included) that `match` accepts. Items a
// Repeater or a view made are found through the item tree, not the object tree;
// the web view's inside is QtWebEngine's and not looked into.
QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match);
QQuickItem *findItem(QQuickItem *root, const QString &objectName);

// Writes the reader page from the build tree into `readerDir`.
void prepareReaderFolder(const QString &readerDir);

// Generates an EPUB with the fixture script; false when the script failed.
bool makeEpub(const QString &target, int chapters, int paragraphs, bool stored = false);
// Generates the book shaped like a real technical book (make_reader_book.py):
// shape "test" or "bench".
bool makeReaderBook(const QString &target, const QString &shape);

// One open reader: the real page served by the real server through the real
// bridge, shown in a window, with a message handler and a page state like the
// reader screen's (a retry hands the book over again).
class OpenReader
{
public:
    // Opens `bookPath` and hands it to the page once the page has loaded;
    // nullptr when the page did not load within a minute.
    static std::unique_ptr<OpenReader> open(const QString &bookPath, const QString &readerDir,
                                            const ReaderOptions &options, const QString &bookId,
                                            const QList<Highlight> &highlights = {},
                                            std::optional<QString> startCfi = std::nullopt);

    ReaderWebViewBridge &bridge() { return *m_bridge; }
    ReaderPageMessageHandler &handler() { return *m_handler; }
    ReaderPageState &state() { return *m_state; }
    QQuickView &view() { return *m_view; }

    QStringList types() const;
    int count(const char *type) const;
    std::optional<morvik::OrderedJson> last(const char *type) const;
    QList<morvik::OrderedJson> all(const char *type) const;
    // Waits for a message of `type` beyond the first `after` ones.
    bool waitForMessage(const char *type, int timeoutMs, int after = 0);
    void send(const QString &script);
    // Evaluates `expression` (it may be a promise) in the page and returns its
    // JSON value, or nullopt when it threw or took longer than `timeoutMs`.
    std::optional<morvik::OrderedJson> probe(const QString &expression, int timeoutMs = 20000);
    // Goes to `target` and waits for the location report of the jump.
    bool goTo(const QString &target, int timeoutMs = 30000);
    void close();

private:
    std::unique_ptr<ReaderWebViewBridge> m_bridge;
    std::unique_ptr<ReaderPageMessageHandler> m_handler;
    std::unique_ptr<ReaderPageState> m_state;
    std::unique_ptr<QQuickView> m_view;
    QList<morvik::OrderedJson> m_messages;
    bool m_started = false;
    int m_nextProbe = 1;
};

} // namespace wren::testing
