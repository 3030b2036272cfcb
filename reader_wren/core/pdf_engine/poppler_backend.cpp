/*
 * Implements the PDF backend interface on top of poppler: loading, page sizes, rendering, text and
 * outline. An exported C function hands out a single backend object, whose load wraps an opened
 * PDFDoc in a document object that answers the later calls. Text is taken from poppler's word list
 * and joined with blanks and line breaks, with a box for each code unit on request. The outline is
 * copied recursively into plain items that no longer depend on poppler.
 */
#include "pdf_backend.h"
#include "pdf_error.h"
#include "poppler_loading.h"
#include "poppler_page_renderer.h"

#include <Link.h>
#include <Outline.h>
#include <PDFDoc.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include <algorithm>

namespace wren {

namespace {

// Poppler calls this while it processes a page and gives up when it returns true; the pointer is
// the worker's stop flag passed through as void.
bool shouldAbort(void *stopFlag)
{
    return static_cast<const std::atomic_bool *>(stopFlag)->load();
}

// A box as poppler gives it, measured from the page's top-left corner.
struct TopDownBox
{
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;

    // Boxes without width or height, and those with NaN, fail this test.
    bool isValid() const { return xMax > xMin && yMax > yMin; }
};

TopDownBox wordBox(const TextWord &word)
{
    TopDownBox box;
    word.getBBox(&box.xMin, &box.yMin, &box.xMax, &box.yMax);
    return box;
}

// PDF boxes are measured from the bottom-left corner.
PdfCharBox toPdfBox(const TopDownBox &box, double pageHeight)
{
    if (!box.isValid()) {
        return {};
    }
    // On a page 800 points high, a box from 100 to 112 below the top edge gets top 700 and bottom
    // 688.
    return PdfCharBox{box.xMin, pageHeight - box.yMin, box.xMax, pageHeight - box.yMax};
}

enum class TextDetail { withBoxes, textOnly };

PdfPageText extractText(PDFDoc &document, int pageIndex, const std::atomic_bool &stopFlag, TextDetail detail)
{
    PdfPageText result;
    // This also checks the page index and throws for a bad one before poppler is asked to process
    // the page.
    result.pageSize = popplerPageSize(document, pageIndex);
    TextOutputDev device(nullptr, false, 0, false, false);
    // At 72 dpi one device unit is one point, so word boxes need no scaling. The slice values of
    // -1 select the whole page. The const_cast only satisfies the void pointer parameter, as
    // shouldAbort merely reads the flag.
    document.displayPageSlice(&device, pageIndex + 1, 72, 72, 0, false, false, false, -1, -1, -1, -1, &shouldAbort,
                              const_cast<std::atomic_bool *>(&stopFlag));
    const std::unique_ptr<TextWordList> words = device.makeWordList();
    // An interrupted page yields only part of its words, so the result is dropped rather than
    // returned as the full text.
    if (stopFlag) {
        throw PdfError(PdfError::Kind::closed);
    }
    const double height = result.pageSize.height();
    const bool withBoxes = detail == TextDetail::withBoxes;
    const int count = words ? words->getLength() : 0;
    for (int w = 0; w < count; ++w) {
        const TextWord &word = *words->get(w);
        const std::unique_ptr<GooString> utf8(word.getText());
        const QString text = QString::fromUtf8(utf8->c_str(), qsizetype(utf8->getLength()));
        if (!withBoxes) {
            result.text.append(text);
        } else {
            // Stands in for characters whose own box is missing or has no area, so that they can
            // still be selected.
            const PdfCharBox wholeWord = toPdfBox(wordBox(word), height);
            // The engine gives one box per code point; a character outside the
            // BMP takes two code units here, and both carry its box.
            int codePoint = 0;
            // Two counters run side by side: for a surrogate pair followed by a letter, i goes 0,
            // 2 while codePoint goes 0, 1.
            for (qsizetype i = 0; i < text.size(); ++codePoint) {
                PdfCharBox box = wholeWord;
                if (codePoint < word.getLength()) {
                    TopDownBox character;
                    word.getCharBBox(codePoint, &character.xMin, &character.yMin, &character.xMax, &character.yMax);
                    if (character.isValid()) {
                        box = toPdfBox(character, height);
                    }
                }
                // A high surrogate at the very end of the text counts as one unit, which keeps the
                // read below within bounds.
                const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
                for (qsizetype u = 0; u < units; ++u) {
                    result.text.append(text[i + u]);
                    result.charBoxes.push_back(box);
                }
                i += units;
            }
        }
        // No separator follows the last word, and there is no next word to look at.
        if (w + 1 == count) {
            break;
        }
        const TextWord *next = words->get(w + 1);
        // Words of one line are linked; the list runs in reading order, column by column.
        if (word.nextWord() != next) {
            // Each separator added to the text needs its entry in charBoxes too, or all later
            // boxes would shift against their characters.
            result.text.append(u'\n');
            if (withBoxes) {
                result.charBoxes.push_back({});
            }
        } else if (word.hasSpaceAfter()) {
            // The blank between two words covers the gap, so a selection across it keeps it.
            result.text.append(u' ');
            if (withBoxes) {
                const TopDownBox here = wordBox(word);
                const TopDownBox there = wordBox(*next);
                // If the words overlap, say one ends at 50 and the next begins at 48, the gap runs
                // from 50 to 50 and toPdfBox turns it into an all-zero box.
                const TopDownBox gap{here.xMax, std::min(here.yMin, there.yMin), std::max(there.xMin, here.xMax),
                                     std::max(here.yMax, there.yMax)};
                result.charBoxes.push_back(toPdfBox(gap, height));
            }
        }
    }
    return result;
}

// The page an entry leads to inside this document; 0 for a destination that
// cannot be resolved, none for entries without one or leading to other files.
std::optional<int> outlinePage(PDFDoc &document, const LinkAction *action)
{
    if (!action || action->getKind() != actionGoTo) {
        return std::nullopt;
    }
    const auto *goTo = static_cast<const LinkGoTo *>(action);
    // Owns a destination looked up by name, so the plain pointer below stays valid until the page
    // has been determined.
    std::unique_ptr<LinkDest> named;
    const LinkDest *destination = goTo->getDest();
    if (!destination && goTo->getNamedDest()) {
        named = document.findDest(goTo->getNamedDest());
        destination = named.get();
    }
    if (!destination) {
        return 0;
    }
    // A destination names its page either by object reference, which has to be looked up in the
    // document, or directly by number.
    return destination->isPageRef() ? document.findPage(destination->getPageRef()) : destination->getPageNum();
}

// Calls itself for the children of each entry; a null list, as for an entry without children,
// gives an empty result and ends the recursion.
std::vector<PdfOutlineItem> mapOutline(PDFDoc &document, const std::vector<OutlineItem *> *items)
{
    std::vector<PdfOutlineItem> mapped;
    if (!items) {
        return mapped;
    }
    mapped.reserve(items->size());
    for (OutlineItem *item : *items) {
        PdfOutlineItem entry;
        int length = item->getTitleLength();
        // Some writers end the title with a zero.
        if (length > 0 && item->getTitle()[length - 1] == 0) {
            // A title stored as "Intro" plus a zero has length 6 and is copied with length 5.
            --length;
        }
        // Poppler holds titles as one 32-bit value per code point; fromUcs4 makes surrogate pairs
        // where needed.
        const std::u32string title(item->getTitle(), item->getTitle() + length);
        entry.title = QString::fromUcs4(title.data(), qsizetype(title.size()));
        entry.pageNumber = outlinePage(document, item->getAction());
        // Poppler reads child entries only when an item is opened, so this must come before
        // getKids.
        item->open();
        entry.children = mapOutline(document, item->getKids());
        mapped.push_back(std::move(entry));
    }
    return mapped;
}

class PopplerBackendDocument final : public PdfBackendDocument
{
public:
    explicit PopplerBackendDocument(std::unique_ptr<PDFDoc> document)
        : m_document(std::move(document))
        , m_renderer(*m_document)
    {
    }

    int pageCount() const override { return m_document->getNumPages(); }

    QSizeF pageSize(int pageIndex) override { return popplerPageSize(*m_document, pageIndex); }

    QImage render(int pageIndex, double dpiX, double dpiY, const QRect &pixels, const QColor &background,
                  const std::atomic_bool &stop) override
    {
        return m_renderer.render(pageIndex, dpiX, dpiY, pixels, background, stop);
    }

    PdfPageText pageText(int pageIndex, bool withBoxes, const std::atomic_bool &stop) override
    {
        return extractText(*m_document, pageIndex, stop, withBoxes ? TextDetail::withBoxes : TextDetail::textOnly);
    }

    std::vector<PdfOutlineItem> outline() override
    {
        Outline *outline = m_document->getOutline();
        return outline ? mapOutline(*m_document, outline->getItems()) : std::vector<PdfOutlineItem>{};
    }

private:
    // Declared before the renderer, which is constructed with a reference to this document;
    // members are destroyed in reverse order, so the document outlives it.
    std::unique_ptr<PDFDoc> m_document;
    PopplerPageRenderer m_renderer;
};

class PopplerBackend final : public PdfBackend
{
public:
    PopplerBackend() { preparePoppler(); }

    std::unique_ptr<PdfBackendDocument> load(const QString &filePath, const QString &password) override
    {
        return std::make_unique<PopplerBackendDocument>(loadPopplerDocument(filePath, password));
    }
};

} // namespace

} // namespace wren

// C linkage keeps the symbol name unmangled, so it can be looked up by name in the built library.
// The returned object is a static that callers must not delete.
extern "C" Q_DECL_EXPORT wren::PdfBackend *wrenPdfBackend()
{
    static wren::PopplerBackend backend;
    return &backend;
}
