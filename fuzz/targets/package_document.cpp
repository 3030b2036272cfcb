// An EPUB's container description and package document, read as XML: any
// text must read without a crash in time proportional to its length (a
// document type declaration ends the reading), and text written into a
// title, an author or a full-path as XML writes it reads back as it was.
#include "fuzz_support.h"

#include "features/library/package_document.h"

#include "utils/text_cut.h"

namespace {

// Characters XML 1.0 can carry at all.
bool isXmlText(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE || u == 0xFFFF) {
            return false;
        }
    }
    return true;
}

void checkShape(const wren::PackageDocument &document)
{
    for (const std::optional<QString> &text : {document.title(), document.author()}) {
        FUZZ_CHECK(!text || (!text->isEmpty() && morvik::trimUnicode(*text) == *text));
    }
    const std::optional<QString> cover = document.coverReference();
    FUZZ_CHECK(!cover || !cover->isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = wrenly::fuzz::text(data, size);
    checkShape(wren::PackageDocument(input));
    const std::optional<QString> path = wren::PackageDocument::rootfilePath(input);
    FUZZ_CHECK(!path || !path->isEmpty());

    if (!isXmlText(input)) {
        return 0;
    }
    const QString escaped = wrenly::fuzz::xmlEscaped(input);
    // A carriage return in CDATA reads as a line feed, as XML has it.
    const bool cdata = !input.contains(QLatin1String("]]>")) && !input.contains(QLatin1Char('\r'));
    const QString package = QStringLiteral("<?xml version=\"1.0\"?><package><metadata><!-- <dc:title>x</dc:title> -->"
                                           "<dc:title>")
                            + escaped + QStringLiteral("</dc:title><dc:creator>")
                            + (cdata ? QStringLiteral("<![CDATA[") + input + QStringLiteral("]]>") : escaped)
                            + QStringLiteral("</dc:creator></metadata></package>");
    const wren::PackageDocument document(package);
    checkShape(document);
    const QString trimmed = morvik::trimUnicode(input);
    const std::optional<QString> expected = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    FUZZ_CHECK(document.title() == expected);
    FUZZ_CHECK(document.author() == expected);

    // Attribute values turn tabs and line ends into blanks.
    if (!input.isEmpty() && !input.contains(QLatin1Char('\t')) && !input.contains(QLatin1Char('\n'))
        && !input.contains(QLatin1Char('\r'))) {
        const QString container = QStringLiteral("<container><rootfiles><rootfile full-path = \"") + escaped
                                  + QStringLiteral("\"/></rootfiles></container>");
        FUZZ_CHECK(wren::PackageDocument::rootfilePath(container) == input);
    }
    return 0;
}
