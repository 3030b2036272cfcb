#include "poppler_pdf_engine.h"

#include "pdf_thumbnail_process.h"
#include "pdf_worker.h"
#include "poppler_loading.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFileInfo>

#include <algorithm>
#include <unordered_map>

namespace wren {

namespace {

// A render larger than this would need gigabytes for one image.
constexpr int kMaxRenderSide = 16384;
constexpr qint64 kMaxRenderPixels = qint64(8192) * 8192;
// Page texts kept for later searches, in UTF-16 code units (32 MiB).
constexpr qsizetype kTextCacheUnits = qsizetype(16) << 20;

bool shouldAbort(const QVariant &stopFlag)
{
    return reinterpret_cast<const std::atomic_bool *>(stopFlag.value<quintptr>())->load();
}

bool noPartialUpdates(const QVariant &)
{
    return false;
}

void ignorePartialUpdate(const QImage &, const QVariant &) {}

template<typename T>
QCoro::Task<T> awaitResult(QFuture<T> future)
{
    co_return co_await future;
}

// Poppler measures from the top-left corner; PDF boxes from the bottom-left.
PdfCharBox toPdfBox(const QRectF &box, double pageHeight)
{
    if (!box.isValid()) {
        return {};
    }
    return PdfCharBox{box.left(), pageHeight - box.top(), box.right(), pageHeight - box.bottom()};
}

enum class TextDetail { withBoxes, textOnly };

PdfPageText extractText(const Poppler::Page &page, const std::atomic_bool &stopFlag, TextDetail detail)
{
    const auto words = page.textList(Poppler::Page::Rotate0, &shouldAbort, QVariant::fromValue(quintptr(&stopFlag)));
    if (stopFlag) {
        throw PdfError(PdfError::Kind::closed);
    }
    PdfPageText result;
    result.pageSize = page.pageSizeF();
    const double height = result.pageSize.height();
    const bool withBoxes = detail == TextDetail::withBoxes;
    for (std::size_t w = 0; w < words.size(); ++w) {
        const Poppler::TextBox &word = *words[w];
        const QString text = word.text();
        if (!withBoxes) {
            result.text.append(text);
        } else {
            // The engine gives one box per code point; a character outside the
            // BMP takes two code units here, and both carry its box.
            int codePoint = 0;
            for (qsizetype i = 0; i < text.size(); ++codePoint) {
                QRectF box = word.charBoundingBox(codePoint);
                if (!box.isValid()) {
                    box = word.boundingBox();
                }
                const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
                for (qsizetype u = 0; u < units; ++u) {
                    result.text.append(text[i + u]);
                    result.charBoxes.push_back(toPdfBox(box, height));
                }
                i += units;
            }
        }
        if (w + 1 == words.size()) {
            break;
        }
        const Poppler::TextBox *next = words[w + 1].get();
        // Words of one line are linked; the list runs in reading order, column by column.
        if (word.nextWord() != next) {
            result.text.append(u'\n');
            if (withBoxes) {
                result.charBoxes.push_back({});
            }
        } else if (word.hasSpaceAfter()) {
            // The blank between two words covers the gap, so a selection across it keeps it.
            result.text.append(u' ');
            if (withBoxes) {
                const QRectF here = word.boundingBox();
                const QRectF there = next->boundingBox();
                const QRectF gap(QPointF(here.right(), std::min(here.top(), there.top())),
                                 QPointF(std::max(there.left(), here.right()), std::max(here.bottom(), there.bottom())));
                result.charBoxes.push_back(toPdfBox(gap, height));
            }
        }
    }
    return result;
}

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

// What a document's jobs share; only its worker touches it, and it outlives the
// document object while a job still runs.
struct PopplerState
{
    std::unique_ptr<Poppler::Document> document;
    // Made on first use and kept: a page's objects are parsed once per document.
    std::vector<std::unique_ptr<Poppler::Page>> pages;
    std::unordered_map<int, QString> plainTexts;
    qsizetype plainTextUnits = 0;

    const Poppler::Page &page(int index)
    {
        if (index < 0 || index >= int(pages.size())) {
            throw PdfError(PdfError::Kind::pageOutOfRange);
        }
        std::unique_ptr<Poppler::Page> &slot = pages[std::size_t(index)];
        if (!slot) {
            slot = document->page(index);
            if (!slot) {
                throw PdfError(PdfError::Kind::damaged);
            }
        }
        return *slot;
    }

    bool keepsPlainText(int index) const { return plainTexts.count(index) > 0 || plainTextUnits >= kTextCacheUnits; }

    QString plainText(int index, const std::atomic_bool &stopFlag)
    {
        if (const auto known = plainTexts.find(index); known != plainTexts.end()) {
            return known->second;
        }
        QString text = extractText(page(index), stopFlag, TextDetail::textOnly).text;
        if (plainTextUnits + text.size() <= kTextCacheUnits) {
            plainTextUnits += text.size();
            plainTexts.emplace(index, text);
        }
        return text;
    }
};

std::shared_ptr<PopplerState> load(const QString &filePath, const QString &password)
{
    auto state = std::make_shared<PopplerState>();
    state->document = loadPopplerDocument(filePath, password);
    state->pages.resize(std::size_t(state->document->numPages()));
    return state;
}

class PopplerPdfDocument final : public PdfDocument
{
public:
    PopplerPdfDocument(QString filePath, std::shared_ptr<PopplerState> state, std::unique_ptr<PdfWorker> worker)
        : m_filePath(std::move(filePath))
        , m_pageCount(int(state->pages.size()))
        , m_state(std::move(state))
        , m_worker(std::move(worker))
    {
    }

    ~PopplerPdfDocument() override
    {
        // The last reference to the state travels with this job, so poppler's
        // document is destroyed on the worker like every other call on it.
        m_worker->run([state = std::move(m_state)] { return state != nullptr; });
    }

    QString filePath() const override { return m_filePath; }
    int pageCount() const override { return m_pageCount; }

    QCoro::Task<QSizeF> pageSize(int pageIndex) override
    {
        return awaitResult(m_worker->run([state = m_state, pageIndex] { return state->page(pageIndex).pageSizeF(); }));
    }

    QCoro::Task<QImage> render(PdfRenderRequest request) override
    {
        return awaitResult(m_worker->run([state = m_state, stop = &m_worker->stopFlag(), request] {
            const Poppler::Page &page = state->page(request.pageIndex);
            const QRect pixels = request.pixelRect(page.pageSizeF());
            if (pixels.isEmpty() || pixels.width() > kMaxRenderSide || pixels.height() > kMaxRenderSide
                || qint64(pixels.width()) * pixels.height() > kMaxRenderPixels) {
                throw PdfError(PdfError::Kind::invalidRequest);
            }
            state->document->setPaperColor(request.background);
            QImage image = page.renderToImage(72.0 * request.scaleX, 72.0 * request.scaleY, pixels.x(), pixels.y(),
                                              pixels.width(), pixels.height(), Poppler::Page::Rotate0,
                                              &ignorePartialUpdate, &noPartialUpdates, &shouldAbort,
                                              QVariant::fromValue(quintptr(stop)));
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
            return extractText(state->page(pageIndex), *stop, TextDetail::withBoxes);
        }));
    }

    QCoro::Task<QString> plainText(int pageIndex) override
    {
        auto text = m_worker->run([state = m_state, stop = &m_worker->stopFlag(), pageIndex] {
            return state->plainText(pageIndex, *stop);
        });
        // Texts are mostly read page after page (a search): the next one is
        // extracted while the caller handles this one, and is kept for it.
        if (pageIndex >= 0 && pageIndex + 1 < m_pageCount) {
            m_worker->run([state = m_state, stop = &m_worker->stopFlag(), next = pageIndex + 1] {
                return state->keepsPlainText(next) || !state->plainText(next, *stop).isNull();
            });
        }
        return awaitResult(std::move(text));
    }

    QCoro::Task<std::vector<PdfOutlineItem>> outline() override
    {
        return awaitResult(m_worker->run([state = m_state] { return mapOutline(state->document->outline()); }));
    }

private:
    QString m_filePath;
    int m_pageCount = 0;
    std::shared_ptr<PopplerState> m_state;
    // Declared last so it is torn down first: it fails the requests still queued,
    // runs the release of the state and joins its thread.
    std::unique_ptr<PdfWorker> m_worker;
};

} // namespace

PopplerPdfEngine::PopplerPdfEngine()
    : PopplerPdfEngine(Options{})
{
}

PopplerPdfEngine::PopplerPdfEngine(Options options)
    : m_options(std::move(options))
{
    routePopplerMessages();
    if (m_options.thumbnailer.isEmpty()) {
        m_options.thumbnailer = defaultThumbnailer();
    }
}

QString PopplerPdfEngine::defaultThumbnailer()
{
    const QString installed = QCoreApplication::applicationDirPath()
                              + QStringLiteral("/../libexec/wrenly/") + QStringLiteral(WRENLY_PDF_THUMBNAILER_NAME);
    if (QFileInfo(installed).isExecutable()) {
        return QFileInfo(installed).canonicalFilePath();
    }
    return QStringLiteral(WRENLY_BUILD_PDF_THUMBNAILER);
}

QCoro::Task<std::shared_ptr<PdfDocument>> PopplerPdfEngine::open(QString filePath, QString password)
{
    auto worker = std::make_unique<PdfWorker>();
    auto loading = worker->run([filePath, password] { return load(filePath, password); });
    std::shared_ptr<PopplerState> state = co_await loading;
    co_return std::make_shared<PopplerPdfDocument>(std::move(filePath), std::move(state), std::move(worker));
}

QCoro::Task<PdfThumbnail> PopplerPdfEngine::firstPageThumbnail(PdfThumbnailRequest request)
{
    return PdfThumbnailProcess::run(m_options.thumbnailer, std::move(request), m_options.thumbnailTimeLimit);
}

} // namespace wren
