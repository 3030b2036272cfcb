#pragma once

#include "screen_closing.h"

#include "core/pdf_engine/pdf_document.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>
#include <set>
#include <vector>

namespace wren::testing {

// A document whose pages the test describes. Every call completes at once,
// without the event loop (unless `hold` keeps a page's size or text, or the
// outline, back), and is recorded.
class FakePdfDocument final : public PdfDocument
{
public:
    FakePdfDocument(QString filePath, int pageCount);

    // Page texts by index; pages beyond the list have no text.
    std::vector<QString> texts;
    // Character boxes by index (one per code unit of the page's text); pages
    // beyond the list get boxes of zero size.
    std::vector<std::vector<PdfCharBox>> boxes;
    std::vector<PdfOutlineItem> outlineItems;
    // Pages whose text or rendering fails.
    std::set<int> failingPages;
    // Runs when a page's text is loaded, before the text is handed back.
    std::function<void(int pageIndex)> onTextLoad;
    // Sizes by index; pages beyond the list are 600 x 800 points.
    std::vector<QSizeF> sizes;
    // Draws a page; the default leaves it white.
    std::function<void(QImage &image, int pageIndex)> painter;

    wrenly::testing::HeldGate *hold = nullptr;

    std::vector<int> textLoads;
    std::vector<PdfRenderRequest> renders;

    QString filePath() const override { return m_filePath; }
    int pageCount() const override { return m_pageCount; }
    QCoro::Task<QSizeF> pageSize(int pageIndex) override;
    QCoro::Task<QImage> render(PdfRenderRequest request) override;
    QCoro::Task<PdfPageText> pageText(int pageIndex) override;
    QCoro::Task<QString> plainText(int pageIndex) override;
    QCoro::Task<std::vector<PdfOutlineItem>> outline() override;

private:
    QSizeF sizeOf(int pageIndex) const;
    QString textOf(int pageIndex);

    QString m_filePath;
    int m_pageCount = 0;
};

} // namespace wren::testing
