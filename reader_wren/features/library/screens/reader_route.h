#pragma once

#include "library_services.h"

#include "ui/qml_singleton.h"

namespace morvik {
class UiHost;
}

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <coroutine>
#include <vector>

namespace wren {

// Where the books of the library open: the shell that shows the reader
// registers itself as the host (an item with `openReaderAt(bookId, locator)`,
// the `readingBookId` it shows and the `readerPage` it offers) and tells the
// route when its reader has closed. A book asked for while pages are pushed
// over the shell (a notebook, book detail) opens in a reader page pushed over
// them instead, as the shell's own reader would open beneath them; closing it
// goes back to the page that asked. Opening resolves when that reader closes,
// or when the host goes away with it.
class ReaderRoute : public QObject, public morvik::QmlSingleton<ReaderRoute>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QObject *host READ host WRITE setHost NOTIFY hostChanged)

public:
    // No default: QML would make a route of its own instead of asking for this one.
    explicit ReaderRoute(QObject *parent);
    ~ReaderRoute() override;

    QObject *host() const { return m_host; }
    void setHost(QObject *host);
    // Where the reader pages are shown.
    void setUi(morvik::UiHost *ui) { m_ui = ui; }

    // Shows the reader of the request's book on the host and waits for it to
    // close; resolves at once when no shell is there to show it.
    QCoro::Task<> open(ReaderRequest request);

    // The host's reader has closed: every opening waiting on it resolves.
    Q_INVOKABLE void readerClosed();

    // PDF books open in the PDF reader, every other book in the EPUB reader.
    Q_INVOKABLE static bool opensAsPdf(const QString &bookId);

Q_SIGNALS:
    void hostChanged();

private:
    // Parks an opening until endOpenings().
    struct ReaderClosed
    {
        ReaderRoute *route;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> opening) { route->m_openings.push_back(opening); }
        void await_resume() const noexcept {}
    };

    // Every opening waiting on the reader goes on, from the event loop: also
    // when the route itself is going, so none is left waiting forever.
    void endOpenings();

    QPointer<QObject> m_host;
    morvik::UiHost *m_ui = nullptr;
    QMetaObject::Connection m_hostGone;
    std::vector<std::coroutine_handle<>> m_openings;
};

} // namespace wren
