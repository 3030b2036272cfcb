#include "reader_route.h"

#include "features/library/books_storage.h"
#include "log/unified_log.h"
#include "ui/host/ui_host.h"

#include <QCoro/QCoroTimer>
#include <QQuickItem>
#include <QTimer>

#include <utility>

namespace wren {

namespace {
const QString kReaderRouteTag = QStringLiteral("ReaderRoute");

// Whether pages are pushed over the shell on the navigator that holds it.
bool coveredByPages(QObject *host)
{
    auto *shell = qobject_cast<QQuickItem *>(host);
    for (QQuickItem *at = shell ? shell->parentItem() : nullptr; at; at = at->parentItem()) {
        if (at->property("hostsPages").toBool()) {
            return at->property("depth").toInt() > 1;
        }
    }
    return false;
}
} // namespace

ReaderRoute::ReaderRoute(QObject *parent)
    : QObject(parent)
{
}

ReaderRoute::~ReaderRoute()
{
    endOpenings();
}

void ReaderRoute::endOpenings()
{
    for (std::coroutine_handle<> opening : std::exchange(m_openings, {})) {
        QTimer::singleShot(0, [opening] { opening.resume(); });
    }
}

void ReaderRoute::setHost(QObject *host)
{
    if (host == m_host) {
        return;
    }
    disconnect(m_hostGone);
    // The reader of the shell given up is no longer watched: its waits end.
    const bool replaced = m_host != nullptr;
    m_host = host;
    if (host) {
        // A shell made anew (the window crossed a width) takes its reader with it.
        m_hostGone = connect(host, &QObject::destroyed, this, [this] {
            m_host = nullptr;
            Q_EMIT hostChanged();
            endOpenings();
        });
    }
    Q_EMIT hostChanged();
    if (replaced) {
        endOpenings();
    }
}

QCoro::Task<> ReaderRoute::open(ReaderRequest request)
{
    QPointer<ReaderRoute> self(this);
    if (!m_host) {
        // The shelf may ask while its shell is still being made: the shell
        // registers itself once the whole tree is complete.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self) {
            co_return;
        }
    }
    QObject *host = m_host;
    if (!host) {
        morvik::UnifiedLog::warn(kReaderRouteTag, QStringLiteral("no shell to show the reader"));
        co_return;
    }
    const QString locator = request.initialLocator.value_or(QString());
    const QUrl page = host->property("readerPage").toUrl();
    if (m_ui && page.isValid() && coveredByPages(host)) {
        const QVariantMap properties{{QStringLiteral("bookId"), request.book.id},
                                     {QStringLiteral("initialCfi"), locator},
                                     {QStringLiteral("pdf"), request.book.format == BookFormat::pdf}};
        morvik::UiView view(page, properties, nullptr, true);
        co_await m_ui->present(std::move(view));
        co_return;
    }
    // A book handed over while another is open replaces it: that reader
    // closes first, so whoever waits on it goes on.
    if (!host->property("readingBookId").toString().isEmpty()) {
        host->setProperty("readingBookId", QString());
    }
    const bool asked = QMetaObject::invokeMethod(host, "openReaderAt", Q_ARG(QVariant, QVariant(request.book.id)),
                                                 Q_ARG(QVariant, QVariant(locator)));
    if (!asked) {
        morvik::UnifiedLog::warn(kReaderRouteTag, QStringLiteral("the shell cannot open a reader"));
        co_return;
    }
    co_await ReaderClosed{this};
}

void ReaderRoute::readerClosed()
{
    endOpenings();
}

bool ReaderRoute::opensAsPdf(const QString &bookId)
{
    for (const Book &book : BooksStorage::instance().books()) {
        if (book.id == bookId) {
            return book.format == BookFormat::pdf;
        }
    }
    return false;
}

} // namespace wren
