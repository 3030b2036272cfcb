#include "poppler_pdf_engine.h"

#include "pdf_backend_loader.h"
#include "pdf_text_cache.h"
#include "pdf_thumbnail_process.h"
#include "pdf_worker.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <vector>

namespace wren {

namespace {

// A render larger than this would need gigabytes for one image.
constexpr int kMaxRenderSide = 16384;
constexpr qint64 kMaxRenderPixels = qint64(8192) * 8192;
// Page texts kept in memory for later searches, in UTF-16 code units (32 MiB).
constexpr qsizetype kTextCacheUnits = qsizetype(16) << 20;

template<typename T>
QCoro::Task<T> awaitResult(QFuture<T> future)
{
    co_return co_await future;
}

// What a document's jobs share; only its worker touches it, and it outlives the
// document object while a job still runs.
struct DocumentState
{
    std::unique_ptr<PdfBackendDocument> document;
    QString filePath;
    PdfTextCache textCache;
    // The page texts read so far, by page; every page's once the cache had them.
    std::vector<std::optional<QString>> plainTexts;
    qsizetype plainTextUnits = 0;
    int knownTexts = 0;
    bool cacheAsked = false;

    bool keepsPlainText(int index) const
    {
        return (index >= 0 && index < int(plainTexts.size()) && plainTexts[std::size_t(index)])
               || plainTextUnits >= kTextCacheUnits;
    }

    QString plainText(int index, const std::atomic_bool &stopFlag)
    {
        if (index < 0 || index >= int(plainTexts.size())) {
            throw PdfError(PdfError::Kind::pageOutOfRange);
        }
        if (!cacheAsked) {
            cacheAsked = true;
            if (std::optional<std::vector<QString>> stored = textCache.load(filePath, int(plainTexts.size()))) {
                for (std::size_t page = 0; page < stored->size(); ++page) {
                    plainTextUnits += (*stored)[page].size();
                    plainTexts[page] = std::move((*stored)[page]);
                }
                knownTexts = int(plainTexts.size());
            }
        }
        if (const std::optional<QString> &known = plainTexts[std::size_t(index)]) {
            return *known;
        }
        QString text = document->pageText(index, false, stopFlag).text;
        if (plainTextUnits + text.size() <= kTextCacheUnits) {
            plainTextUnits += text.size();
            plainTexts[std::size_t(index)] = text;
            if (++knownTexts == int(plainTexts.size())) {
                storeTexts();
            }
        }
        return text;
    }

private:
    void storeTexts() const
    {
        std::vector<QString> texts;
        texts.reserve(plainTexts.size());
        for (const std::optional<QString> &text : plainTexts) {
            texts.push_back(*text);
        }
        textCache.store(filePath, texts);
    }
};

std::shared_ptr<DocumentState> load(const QString &filePath, const QString &password, const QString &textCacheFolder)
{
    auto state = std::make_shared<DocumentState>();
    state->document = pdfBackend().load(filePath, password);
    state->filePath = filePath;
    state->textCache = PdfTextCache(textCacheFolder);
    state->plainTexts.resize(std::size_t(std::max(0, state->document->pageCount())));
    return state;
}

class WorkerPdfDocument final : public PdfDocument
{
public:
    WorkerPdfDocument(QString filePath, std::shared_ptr<DocumentState> state, std::unique_ptr<PdfWorker> worker)
        : m_filePath(std::move(filePath))
        , m_pageCount(state->document->pageCount())
        , m_state(std::move(state))
        , m_worker(std::move(worker))
    {
    }

    ~WorkerPdfDocument() override
    {
        // The last reference to the state travels with this job, so the
        // library's document is destroyed on the worker like every other call on it.
        m_worker->run([state = std::move(m_state)] { return state != nullptr; });
    }

    QString filePath() const override { return m_filePath; }
    int pageCount() const override { return m_pageCount; }

    QCoro::Task<QSizeF> pageSize(int pageIndex) override
    {
        return awaitResult(m_worker->run([state = m_state, pageIndex] { return state->document->pageSize(pageIndex); }));
    }

    QCoro::Task<QImage> render(PdfRenderRequest request) override
    {
        return awaitResult(m_worker->run([state = m_state, stop = &m_worker->stopFlag(), request] {
            const QRect pixels = request.pixelRect(state->document->pageSize(request.pageIndex));
            if (pixels.isEmpty() || pixels.width() > kMaxRenderSide || pixels.height() > kMaxRenderSide
                || qint64(pixels.width()) * pixels.height() > kMaxRenderPixels) {
                throw PdfError(PdfError::Kind::invalidRequest);
            }
            return state->document->render(request.pageIndex, 72.0 * request.scaleX, 72.0 * request.scaleY, pixels,
                                           request.background, *stop);
        }));
    }

    QCoro::Task<PdfPageText> pageText(int pageIndex) override
    {
        return awaitResult(m_worker->run([state = m_state, stop = &m_worker->stopFlag(), pageIndex] {
            return state->document->pageText(pageIndex, true, *stop);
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
        return awaitResult(m_worker->run([state = m_state] { return state->document->outline(); }));
    }

private:
    QString m_filePath;
    int m_pageCount = 0;
    std::shared_ptr<DocumentState> m_state;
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
    auto loading = worker->run([filePath, password, cache = m_options.textCacheFolder] {
        return load(filePath, password, cache);
    });
    std::shared_ptr<DocumentState> state = co_await loading;
    co_return std::make_shared<WorkerPdfDocument>(std::move(filePath), std::move(state), std::move(worker));
}

QCoro::Task<PdfThumbnail> PopplerPdfEngine::firstPageThumbnail(PdfThumbnailRequest request)
{
    return PdfThumbnailProcess::run(m_options.thumbnailer, std::move(request), m_options.thumbnailTimeLimit);
}

} // namespace wren
