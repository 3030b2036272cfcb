/*
 * Opens PDF files through poppler and serves page images, text and outlines from them. Opening
 * starts a worker, loads and unlocks the file there, measures its pages, then hands state and
 * worker to the document object. Each later request is a job on that worker holding its own
 * reference to the state, so poppler's document is used on one thread. Page count and sizes are
 * answered from a copy without a job. Rendering and text extraction poll the worker's stop flag
 * and end with PdfError::Kind::closed once it is set.
 */
#include "poppler_pdf_engine.h"

#include "pdf_worker.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <mutex>

namespace wren {

namespace {

Q_LOGGING_CATEGORY(lcPoppler, "wren.pdf.poppler", QtWarningMsg)

// A render larger than this would need gigabytes for one image.
constexpr int kMaxRenderSide = 16384;
// This is 67,108,864 pixels, or 256 MiB at four bytes each. A side of 16384 is allowed only while
// the other stays at or below 4096.
constexpr qint64 kMaxRenderPixels = qint64(8192) * 8192;

void routePopplerMessages(const QString &message, const QVariant &)
{
    // Damaged files make poppler chatty; its notes stay behind a category that is off by default.
    qCDebug(lcPoppler).noquote() << message;
}

// Poppler passes its callbacks nothing but a QVariant, so the flag's address travels as a
// quintptr. The argument must come from a std::atomic_bool that stays alive until the poppler call
// returns.
bool shouldAbort(const QVariant &stopFlag)
{
    return reinterpret_cast<const std::atomic_bool *>(stopFlag.value<quintptr>())->load();
}

// Answering false keeps poppler from preparing intermediate images; ignorePartialUpdate merely
// fills the parameter that goes with this one.
bool noPartialUpdates(const QVariant &)
{
    return false;
}

void ignorePartialUpdate(const QImage &, const QVariant &) {}

// The future is taken by value so that it lives in the coroutine frame while the caller is
// suspended. The methods that use this are plain functions, so their job is queued at the call
// itself.
template<typename T>
QCoro::Task<T> awaitResult(QFuture<T> future)
{
    co_return co_await future;
}

// Turns a box in points into fractions of the page: a left edge at 153 on a page 612 wide becomes
// 0.25. Edges beyond the page are clamped, and a box left without area by that comes back as the
// empty PdfRect.
PdfRect normalised(const QRectF &box, QSizeF pageSize)
{
    // A QRectF without positive width and height is not valid, and an empty page size would mean
    // dividing by zero.
    if (!box.isValid() || pageSize.isEmpty()) {
        return {};
    }
    const auto unit = [](double value) { return std::clamp(value, 0.0, 1.0); };
    PdfRect rect{unit(box.left() / pageSize.width()), unit(box.top() / pageSize.height()),
                 unit(box.right() / pageSize.width()), unit(box.bottom() / pageSize.height())};
    return rect.isDegenerate() ? PdfRect{} : rect;
}

// Two words share a line when their vertical middles are closer than half the
// taller one and the second does not start left of the first (a wrapped line).
bool onSameLine(const QRectF &word, const QRectF &next)
{
    // With heights 10 and 14 the tolerance is 7: middles 6 apart share a line, middles 7 apart do
    // not.
    const double tolerance = std::max(word.height(), next.height()) / 2;
    return std::abs(word.center().y() - next.center().y()) < tolerance && next.left() >= word.left();
}

// Joins poppler's words into one string. Each append to the text is paired with one push to
// charRects, and any new separator must keep that pairing or later boxes shift against their
// characters.
PdfPageText extractText(const Poppler::Page &page, QSizeF pageSize, const std::atomic_bool &stopFlag)
{
    // The text search can be aborted part way, so the flag is read again below before a possibly
    // partial word list is taken for the whole page.
    const auto words = page.textList(Poppler::Page::Rotate0, &shouldAbort,
                                     QVariant::fromValue(quintptr(&stopFlag)));
    if (stopFlag) {
        throw PdfError(PdfError::Kind::closed);
    }
    PdfPageText result;
    for (std::size_t w = 0; w < words.size(); ++w) {
        const Poppler::TextBox &word = *words[w];
        const QString text = word.text();
        // The engine gives one box per code point; a character outside the BMP
        // takes two code units here, and both carry its box.
        int codePoint = 0;
        // The two counters move at different speeds. For a letter, an emoji and a letter, i goes
        // 0, 1, 3 while codePoint goes 0, 1, 2.
        for (qsizetype i = 0; i < text.size(); ++codePoint) {
            QRectF box = word.charBoundingBox(codePoint);
            // A character without a usable box of its own borrows the word's, so it still has a
            // place on the page.
            if (!box.isValid()) {
                box = word.boundingBox();
            }
            const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            for (qsizetype u = 0; u < units; ++u) {
                result.text.append(text[i + u]);
                result.charRects.push_back(normalised(box, pageSize));
            }
            i += units;
        }
        // The last word has no successor to measure against, so no separator follows it.
        if (w + 1 == words.size()) {
            break;
        }
        const QRectF here = word.boundingBox();
        const QRectF next = words[w + 1]->boundingBox();
        if (!onSameLine(here, next)) {
            result.text.append(u'\n');
            result.charRects.push_back(PdfRect{});
        } else if (word.hasSpaceAfter()) {
            // The blank between two words covers the gap, so a selection across it keeps it.
            result.text.append(u' ');
            // If the next word starts before this one ends, std::max makes the gap zero wide and
            // normalised() returns an empty box. Words that touch without a space get no
            // separator.
            result.charRects.push_back(
                normalised(QRectF(QPointF(here.right(), here.top()),
                                  QPointF(std::max(next.left(), here.right()), here.bottom())),
                           pageSize));
        }
    }
    return result;
}

// Copies the outline tree depth first, keeping the order of siblings; an item without children
// ends the recursion with an empty list.
std::vector<PdfOutlineItem> mapOutline(const QVector<Poppler::OutlineItem> &items)
{
    std::vector<PdfOutlineItem> mapped;
    mapped.reserve(std::size_t(items.size()));
    for (const Poppler::OutlineItem &item : items) {
        PdfOutlineItem entry;
        entry.title = item.name();
        // Links to other files or to web pages have no page in this document.
        if (const auto destination = item.destination(); destination && item.externalFileName().isEmpty()) {
            entry.pageNumber = destination->pageNumber();
        }
        entry.children = mapOutline(item.children());
        mapped.push_back(std::move(entry));
    }
    return mapped;
}

// What a document's jobs share; it outlives the document object while a job still runs.
struct PopplerState
{
    std::unique_ptr<Poppler::Document> document;
    // One entry per page in page order, with an empty size for a page poppler could not load. Its
    // length is the page count that pageAt() checks against.
    std::vector<QSizeF> pageSizes;
};

// Runs inside a job. Once it returns, the index is also valid for pageSizes, so callers fetch the
// page before they look up its size. A single unreadable page does not stop the document from
// opening; it fails here when asked for.
std::unique_ptr<Poppler::Page> pageAt(const PopplerState &state, int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= int(state.pageSizes.size())) {
        throw PdfError(PdfError::Kind::pageOutOfRange);
    }
    auto page = state.document->page(pageIndex);
    if (!page) {
        throw PdfError(PdfError::Kind::damaged);
    }
    return page;
}

// The encodings a typed password may need: older PDFs compare Latin-1 bytes,
// AES-256 ones UTF-8.
QList<QByteArray> passwordForms(const QString &password)
{
    QList<QByteArray> forms;
    // toLatin1() cannot keep characters above U+00FF, so a password containing one is tried as
    // UTF-8 alone.
    const bool latin1 = std::all_of(password.begin(), password.end(),
                                    [](QChar c) { return c.unicode() <= 0xFF; });
    if (latin1) {
        forms.append(password.toLatin1());
    }
    // A plain ASCII password has the same bytes in both encodings and is tried once; "é" gives the
    // byte E9 first, then C3 A9.
    if (forms.isEmpty() || forms.first() != password.toUtf8()) {
        forms.append(password.toUtf8());
    }
    return forms;
}

// Runs on the worker. The order matters: a locked document has to be unlocked before its pages are
// counted and measured.
std::shared_ptr<PopplerState> load(const QString &filePath, const QString &password)
{
    // Poppler returns null for an absent file as well as a broken one, so this check comes first
    // to tell them apart. A folder or an unreadable file also counts as missing.
    const QFileInfo info(filePath);
    if (!info.isFile() || !info.isReadable()) {
        throw PdfError(PdfError::Kind::fileMissing);
    }
    auto state = std::make_shared<PopplerState>();
    state->document = Poppler::Document::load(filePath);
    if (!state->document) {
        throw PdfError(PdfError::Kind::damaged);
    }
    if (state->document->isLocked()) {
        if (password.isEmpty()) {
            throw PdfError(PdfError::Kind::passwordRequired);
        }
        for (const QByteArray &form : passwordForms(password)) {
            // The same bytes are offered as owner and as user password, so either one opens the
            // file. Success is read from isLocked() rather than from the return value.
            state->document->unlock(form, form);
            if (!state->document->isLocked()) {
                break;
            }
        }
        if (state->document->isLocked()) {
            throw PdfError(PdfError::Kind::wrongPassword);
        }
    }
    state->document->setRenderHint(Poppler::Document::Antialiasing);
    state->document->setRenderHint(Poppler::Document::TextAntialiasing);
    const int count = state->document->numPages();
    if (count < 0) {
        throw PdfError(PdfError::Kind::damaged);
    }
    state->pageSizes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // A page that fails to load still takes its slot, otherwise the sizes of all later pages
        // would move to the wrong index.
        const auto page = state->document->page(i);
        state->pageSizes.push_back(page ? page->pageSizeF() : QSizeF());
    }
    return state;
}

class PopplerPdfDocument final : public PdfDocument
{
public:
    // Members are initialised in the order they are declared, so the sizes are copied out of the
    // state before the state is moved. Declaring m_state ahead of m_pageSizes would read a null
    // pointer here.
    PopplerPdfDocument(QString filePath, std::shared_ptr<PopplerState> state, std::unique_ptr<PdfWorker> worker)
        : m_filePath(std::move(filePath))
        , m_pageSizes(state->pageSizes)
        , m_state(std::move(state))
        , m_worker(std::move(worker))
    {
    }

    // This body runs before any member is destroyed, so the worker can still take the job.
    // Requests already queued hold their own references to the state.
    ~PopplerPdfDocument() override
    {
        // The last reference to the state travels with this job, so poppler's
        // document is destroyed on the worker like every other call on it.
        m_worker->run([state = std::move(m_state)] { return state != nullptr; });
    }

    QString filePath() const override { return m_filePath; }
    int pageCount() const override { return int(m_pageSizes.size()); }

    QSizeF pageSize(int pageIndex) const override
    {
        return pageIndex >= 0 && pageIndex < pageCount() ? m_pageSizes[std::size_t(pageIndex)] : QSizeF();
    }

    QCoro::Task<QImage> render(PdfRenderRequest request) override
    {
        // The job captures no `this`. The flag belongs to the worker, whose thread is joined
        // before the worker goes, so the raw pointer holds for as long as the job runs.
        return awaitResult(m_worker->run([state = m_state, stop = &m_worker->stopFlag(), request] {
            const auto page = pageAt(*state, request.pageIndex);
            const QRect pixels = request.pixelRect(state->pageSizes[std::size_t(request.pageIndex)]);
            // The product is taken in 64 bits. Two sides of 16384 each pass the side limit but
            // make 268 million pixels, which the area limit refuses.
            if (pixels.isEmpty() || pixels.width() > kMaxRenderSide || pixels.height() > kMaxRenderSide
                || qint64(pixels.width()) * pixels.height() > kMaxRenderPixels) {
                throw PdfError(PdfError::Kind::invalidRequest);
            }
            // The paper colour belongs to the whole document, not to one render, so each job sets
            // it again. Jobs running one at a time keep requests with different backgrounds apart.
            state->document->setPaperColor(request.background);
            // Poppler expects dots per inch and a point is 1/72 inch: scale 1 gives 72 dpi, one
            // pixel per point, and scale 2 gives 144.
            QImage image = page->renderToImage(72.0 * request.scaleX, 72.0 * request.scaleY, pixels.x(),
                                               pixels.y(), pixels.width(), pixels.height(),
                                               Poppler::Page::Rotate0, &ignorePartialUpdate,
                                               &noPartialUpdates, &shouldAbort,
                                               QVariant::fromValue(quintptr(stop)));
            // This comes before the null check so that an aborted render is reported as closed and
            // not as a failed one.
            if (*stop) {
                throw PdfError(PdfError::Kind::closed);
            }
            if (image.isNull()) {
                throw PdfError(PdfError::Kind::renderFailed);
            }
            return image;
        }));
    }

    QCoro::Task<PdfPageText> pageText(int pageIndex) override
    {
        return awaitResult(m_worker->run([state = m_state, stop = &m_worker->stopFlag(), pageIndex] {
            const auto page = pageAt(*state, pageIndex);
            return extractText(*page, state->pageSizes[std::size_t(pageIndex)], *stop);
        }));
    }

    QCoro::Task<std::vector<PdfOutlineItem>> outline() override
    {
        // The outline job takes no stop flag: once started it runs to its end, and closing the
        // document waits for it.
        return awaitResult(m_worker->run([state = m_state] { return mapOutline(state->document->outline()); }));
    }

private:
    QString m_filePath;
    // A copy of its own, so callers can ask for sizes without reading the state the worker uses.
    std::vector<QSizeF> m_pageSizes;
    std::shared_ptr<PopplerState> m_state;
    // Declared last so it is torn down first: it fails the requests still queued,
    // runs the release of the state and joins its thread.
    std::unique_ptr<PdfWorker> m_worker;
};

} // namespace

PopplerPdfEngine::PopplerPdfEngine()
{
    // The message handler is global to poppler, so it is installed once however many engines are
    // made.
    static std::once_flag routed;
    std::call_once(routed, [] { Poppler::setDebugErrorFunction(&routePopplerMessages, QVariant()); });
}

QCoro::Task<std::shared_ptr<PdfDocument>> PopplerPdfEngine::open(QString filePath, QString password)
{
    // Held locally until loading succeeds. If load() throws, the exception leaves through the
    // co_await, no document is made, and the worker is torn down with this frame.
    auto worker = std::make_unique<PdfWorker>();
    auto loading = worker->run([filePath, password] { return load(filePath, password); });
    std::shared_ptr<PopplerState> state = co_await loading;
    co_return std::make_shared<PopplerPdfDocument>(std::move(filePath), std::move(state), std::move(worker));
}

} // namespace wren
