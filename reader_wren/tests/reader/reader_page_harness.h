#pragma once

#include "features/reader/reader_options.h"
#include "features/reader/reader_page_message_handler.h"
#include "features/reader/reader_web_view_bridge.h"
#include "utils/ordered_json.h"

#include <QList>
#include <QQuickView>

#include <memory>
#include <optional>

namespace wren::testing {

// Runs QtWebEngine's set-up; call before the application object exists.
void initializeWebEngine();

// Writes the reader page from the build tree into `readerDir`.
void prepareReaderFolder(const QString &readerDir);

// Generates an EPUB with the fixture script; false when the script failed.
bool makeEpub(const QString &target, int chapters, int paragraphs, bool stored = false);

// One open reader: the real page served by the real server through the real
// bridge, shown in a window, with a message handler like the reader screen's.
class OpenReader
{
public:
    // Opens `bookPath` and hands it to the page once the page has loaded;
    // nullptr when the page did not load within a minute.
    static std::unique_ptr<OpenReader> open(const QString &bookPath, const QString &readerDir,
                                            const ReaderOptions &options, const QString &bookId);

    ReaderWebViewBridge &bridge() { return *m_bridge; }
    ReaderPageMessageHandler &handler() { return *m_handler; }
    QQuickView &view() { return *m_view; }

    QStringList types() const;
    std::optional<morvik::OrderedJson> last(const char *type) const;
    void send(const QString &script);
    void close();

private:
    std::unique_ptr<ReaderWebViewBridge> m_bridge;
    std::unique_ptr<ReaderPageMessageHandler> m_handler;
    std::unique_ptr<QQuickView> m_view;
    QList<morvik::OrderedJson> m_messages;
    bool m_started = false;
};

} // namespace wren::testing
