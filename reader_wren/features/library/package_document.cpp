/*
 * Extracts the title, author and cover candidates from an EPUB's package XML, and the package's
 * path from its container XML. Both readers step through the text with nextElement, so whatever
 * ends that walk leaves the fields filled so far in place. The constructor only gathers candidates
 * in one pass; coverReference weighs them later, since a cover id can be matched only once the
 * items are known.
 */
#include "package_document.h"

#include "utils/text_cut.h"

#include <QXmlStreamReader>

namespace wren {

namespace {

// Cuts after the first colon: "opf:item" gives "item", and a name without a colon comes back
// whole. The result is a view into the argument and lives no longer than its text.
QStringView localPart(QStringView qualifiedName)
{
    const qsizetype colon = qualifiedName.indexOf(QLatin1Char(':'));
    return colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1);
}

// Compares the whole written name, so "opf:href" does not match "href". An attribute that is
// present but empty gives an empty string, not nullopt, which is why callers test for both.
std::optional<QString> attribute(const QXmlStreamAttributes &attributes, QLatin1StringView name,
                                 Qt::CaseSensitivity cs = Qt::CaseInsensitive)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.qualifiedName().compare(name, cs) == 0) {
            return attribute.value().toString();
        }
    }
    return std::nullopt;
}

// Splits at the last dot and looks for "cover" in everything before it, folders included:
// "images/Cover.JPG" passes, "cover.xhtml" fails on its extension.
bool isCoverPicture(QStringView href)
{
    const qsizetype dot = href.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return false;
    }
    const QStringView extension = href.mid(dot + 1);
    const bool picture = extension.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0
                         || extension.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0
                         || extension.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0
                         || extension.compare(QLatin1String("webp"), Qt::CaseInsensitive) == 0;
    return picture && href.left(dot).contains(QLatin1String("cover"), Qt::CaseInsensitive);
}

// The next start element, or false at the end, at an error or at a document
// type declaration.
bool nextElement(QXmlStreamReader &xml)
{
    // atEnd() is also true once the reader has met an error, so malformed text ends this loop too.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::DTD:
            return false;
        default:
            break;
        }
    }
    return false;
}

} // namespace

PackageDocument::PackageDocument(QStringView text)
{
    QXmlStreamReader xml(text.toString());
    // Prefixes are taken as written: a document that uses "dc:" without declaring it is still read.
    xml.setNamespaceProcessing(false);
    while (nextElement(xml)) {
        // This view belongs to the reader's current token, so the comparisons are done before
        // readElementText moves the reader on.
        const QStringView name = xml.qualifiedName();
        const bool title = name.compare(QLatin1String("dc:title"), Qt::CaseInsensitive) == 0;
        if (title || name.compare(QLatin1String("dc:creator"), Qt::CaseInsensitive) == 0) {
            std::optional<QString> &target = title ? m_title : m_author;
            // Reads up to the matching end tag, nested markup included: "A <i>B</i>" gives "A B".
            // The element is consumed even when its target is already filled.
            const QString content = morvik::trimUnicode(xml.readElementText(QXmlStreamReader::IncludeChildElements));
            // Text cut short by an error is not the element's text.
            if (!target && !xml.hasError() && !content.isEmpty()) {
                target = content;
            }
            continue;
        }
        const QStringView element = localPart(name);
        if (element.compare(QLatin1String("item"), Qt::CaseInsensitive) == 0) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const std::optional<QString> href = attribute(attributes, QLatin1StringView("href"));
            if (!href || href->isEmpty()) {
                continue;
            }
            const std::optional<QString> properties = attribute(attributes, QLatin1StringView("properties"));
            // The attribute may list several values, such as "svg cover-image", so it is searched
            // rather than compared whole.
            if (!m_coverImage && properties && properties->contains(QLatin1String("cover-image"), Qt::CaseInsensitive)) {
                m_coverImage = href;
            }
            if (!m_namedPicture && isCoverPicture(*href)) {
                m_namedPicture = href;
            }
            // An item without an id is kept with an empty one. It cannot match in coverReference,
            // because m_coverId is stored only when not empty.
            m_items.append({attribute(attributes, QLatin1StringView("id")).value_or(QString()), *href});
        } else if (!m_coverId && element.compare(QLatin1String("meta"), Qt::CaseInsensitive) == 0) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const std::optional<QString> metaName = attribute(attributes, QLatin1StringView("name"));
            const std::optional<QString> content = attribute(attributes, QLatin1StringView("content"));
            if (metaName && metaName->compare(QLatin1String("cover"), Qt::CaseInsensitive) == 0 && content
                && !content->isEmpty()) {
                m_coverId = content;
            }
        }
    }
}

std::optional<QString> PackageDocument::rootfilePath(QStringView container)
{
    QXmlStreamReader xml(container.toString());
    xml.setNamespaceProcessing(false);
    while (nextElement(xml)) {
        // A prefixed "c:rootfile" counts, but the local name must match in case. A rootfile with
        // no path or an empty one is passed over for the next.
        if (localPart(xml.qualifiedName()) != QLatin1String("rootfile")) {
            continue;
        }
        const std::optional<QString> path =
            attribute(xml.attributes(), QLatin1StringView("full-path"), Qt::CaseSensitive);
        if (path && !path->isEmpty()) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<QString> PackageDocument::coverReference() const
{
    if (m_coverImage) {
        return m_coverImage;
    }
    if (m_coverId) {
        // Ids match regardless of case, so "Img1" finds "img1". When no item has the id, control
        // falls through to the picture found by name, which may itself be empty.
        for (const Item &item : m_items) {
            if (item.id.compare(*m_coverId, Qt::CaseInsensitive) == 0) {
                return item.href;
            }
        }
    }
    return m_namedPicture;
}

} // namespace wren
