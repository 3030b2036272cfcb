#include "pdf_backend.h"
#include "pdf_error.h"
#include "poppler_loading.h"

#include <poppler/qt6/poppler-qt6.h>

#include <algorithm>

namespace wren {

namespace {

bool shouldAbort(const QVariant &stopFlag)
{
    return reinterpret_cast<const std::atomic_bool *>(stopFlag.value<quintptr>())->load();
}

bool noPartialUpdates(const QVariant &)
{
    return false;
}

void ignorePartialUpdate(const QImage &, const QVariant &) {}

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

class PopplerBackendDocument final : public PdfBackendDocument
{
public:
    explicit PopplerBackendDocument(std::unique_ptr<Poppler::Document> document)
        : m_document(std::move(document))
        , m_pages(std::size_t(m_document->numPages()))
    {
    }

    int pageCount() const override { return int(m_pages.size()); }

    QSizeF pageSize(int pageIndex) override { return page(pageIndex).pageSizeF(); }

    QImage render(int pageIndex, double dpiX, double dpiY, const QRect &pixels, const QColor &background,
                  const std::atomic_bool &stop) override
    {
        const Poppler::Page &shown = page(pageIndex);
        m_document->setPaperColor(background);
        QImage image = shown.renderToImage(dpiX, dpiY, pixels.x(), pixels.y(), pixels.width(), pixels.height(),
                                           Poppler::Page::Rotate0, &ignorePartialUpdate, &noPartialUpdates, &shouldAbort,
                                           QVariant::fromValue(quintptr(&stop)));
        if (stop) {
            throw PdfError(PdfError::Kind::closed);
        }
        if (image.isNull()) {
            throw PdfError(PdfError::Kind::renderFailed);
        }
        return image;
    }

    PdfPageText pageText(int pageIndex, bool withBoxes, const std::atomic_bool &stop) override
    {
        return extractText(page(pageIndex), stop, withBoxes ? TextDetail::withBoxes : TextDetail::textOnly);
    }

    std::vector<PdfOutlineItem> outline() override { return mapOutline(m_document->outline()); }

private:
    const Poppler::Page &page(int index)
    {
        if (index < 0 || index >= int(m_pages.size())) {
            throw PdfError(PdfError::Kind::pageOutOfRange);
        }
        // Made on first use and kept: a page's objects are parsed once per document.
        std::unique_ptr<Poppler::Page> &slot = m_pages[std::size_t(index)];
        if (!slot) {
            slot = m_document->page(index);
            if (!slot) {
                throw PdfError(PdfError::Kind::damaged);
            }
        }
        return *slot;
    }

    std::unique_ptr<Poppler::Document> m_document;
    std::vector<std::unique_ptr<Poppler::Page>> m_pages;
};

class PopplerBackend final : public PdfBackend
{
public:
    PopplerBackend() { routePopplerMessages(); }

    std::unique_ptr<PdfBackendDocument> load(const QString &filePath, const QString &password) override
    {
        return std::make_unique<PopplerBackendDocument>(loadPopplerDocument(filePath, password));
    }
};

} // namespace

} // namespace wren

extern "C" Q_DECL_EXPORT wren::PdfBackend *wrenPdfBackend()
{
    static wren::PopplerBackend backend;
    return &backend;
}
