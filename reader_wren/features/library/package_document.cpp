#include "package_document.h"

#include "utils/text_cut.h"

namespace wren {

namespace {

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char(':') || c == QLatin1Char('_') || c == QLatin1Char('-')
           || c == QLatin1Char('.');
}

// One start or end tag: its name and the text between the name and the first '>'.
struct Tag
{
    QStringView name;
    QStringView attributes;
    bool closing = false;
    // Where the text after the tag begins.
    qsizetype end = 0;
};

// Walks the tags of a document from the start. Each character is looked at a
// bounded number of times.
class TagScanner
{
public:
    explicit TagScanner(QStringView text)
        : m_text(text)
    {
    }

    std::optional<Tag> next()
    {
        while (true) {
            const qsizetype open = m_text.indexOf(QLatin1Char('<'), m_position);
            if (open < 0) {
                return std::nullopt;
            }
            qsizetype at = open + 1;
            Tag tag;
            if (at < m_text.size() && m_text[at] == QLatin1Char('/')) {
                tag.closing = true;
                ++at;
            }
            const qsizetype nameStart = at;
            while (at < m_text.size() && isNameCharacter(m_text[at])) {
                ++at;
            }
            // The tag ends at the first '>' before the next '<'; one without
            // it never closed. Searching no further than that '<' keeps every
            // stretch of text to a few looks in all.
            const qsizetype nextOpen = m_text.indexOf(QLatin1Char('<'), at);
            const QStringView rest = nextOpen < 0 ? m_text.mid(at) : m_text.mid(at, nextOpen - at);
            const qsizetype offset = rest.indexOf(QLatin1Char('>'));
            if (offset < 0) {
                if (nextOpen < 0) {
                    return std::nullopt;
                }
                m_position = nextOpen;
                continue;
            }
            const qsizetype close = at + offset;
            tag.name = m_text.mid(nameStart, at - nameStart);
            tag.attributes = m_text.mid(at, close - at);
            tag.end = close + 1;
            m_position = close + 1;
            if (!tag.name.isEmpty()) {
                return tag;
            }
        }
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
};

// The value of `name="…"` among a tag's attributes; the name must start the
// attribute text or follow white space.
std::optional<QStringView> attribute(QStringView attributes, QStringView name, Qt::CaseSensitivity cs)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = attributes.indexOf(name, from, cs);
        if (at < 0) {
            return std::nullopt;
        }
        from = at + 1;
        if (at > 0 && !attributes[at - 1].isSpace()) {
            continue;
        }
        qsizetype after = at + name.size();
        if (after + 1 >= attributes.size() || attributes[after] != QLatin1Char('=') || attributes[after + 1] != QLatin1Char('"')) {
            continue;
        }
        after += 2;
        const qsizetype quote = attributes.indexOf(QLatin1Char('"'), after);
        if (quote < 0) {
            return std::nullopt;
        }
        return attributes.mid(after, quote - after);
    }
}

bool named(const Tag &tag, QStringView name)
{
    return !tag.closing && tag.name.compare(name, Qt::CaseInsensitive) == 0;
}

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

} // namespace

PackageDocument::PackageDocument(QString text)
    : m_text(std::move(text))
{
}

std::optional<QString> PackageDocument::rootfilePath(QStringView container)
{
    TagScanner tags(container);
    while (const std::optional<Tag> tag = tags.next()) {
        if (tag->closing || tag->name != QLatin1String("rootfile")) {
            continue;
        }
        const std::optional<QStringView> path = attribute(tag->attributes, u"full-path", Qt::CaseSensitive);
        if (path && !path->isEmpty()) {
            return path->toString();
        }
    }
    return std::nullopt;
}

std::optional<QString> PackageDocument::elementText(QStringView name) const
{
    TagScanner tags(m_text);
    std::optional<Tag> tag = tags.next();
    while (tag) {
        if (!named(*tag, name)) {
            tag = tags.next();
            continue;
        }
        const qsizetype textStart = tag->end;
        std::optional<Tag> following = tags.next();
        if (following && following->closing && following->name.compare(name, Qt::CaseInsensitive) == 0
            && following->attributes.trimmed().isEmpty()) {
            const qsizetype textEnd = m_text.lastIndexOf(QLatin1Char('<'), following->end - 1);
            if (textEnd > textStart) {
                return morvik::trimUnicode(m_text.mid(textStart, textEnd - textStart));
            }
        }
        tag = std::move(following);
    }
    return std::nullopt;
}

std::optional<QString> PackageDocument::title() const
{
    return elementText(u"dc:title");
}

std::optional<QString> PackageDocument::author() const
{
    return elementText(u"dc:creator");
}

std::optional<QString> PackageDocument::coverReference() const
{
    std::optional<QString> coverId;
    std::optional<QString> namedPicture;
    {
        TagScanner tags(m_text);
        while (const std::optional<Tag> tag = tags.next()) {
            if (named(*tag, u"item")) {
                const std::optional<QStringView> properties = attribute(tag->attributes, u"properties", Qt::CaseInsensitive);
                const std::optional<QStringView> href = attribute(tag->attributes, u"href", Qt::CaseInsensitive);
                if (href && !href->isEmpty() && properties
                    && properties->contains(QLatin1String("cover-image"), Qt::CaseInsensitive)) {
                    return href->toString();
                }
                if (!namedPicture && href && isCoverPicture(*href)) {
                    namedPicture = href->toString();
                }
            } else if (!coverId && named(*tag, u"meta")) {
                const std::optional<QStringView> name = attribute(tag->attributes, u"name", Qt::CaseInsensitive);
                const std::optional<QStringView> content = attribute(tag->attributes, u"content", Qt::CaseInsensitive);
                if (name && name->compare(QLatin1String("cover"), Qt::CaseInsensitive) == 0 && content && !content->isEmpty()) {
                    coverId = content->toString();
                }
            }
        }
    }
    if (coverId) {
        TagScanner tags(m_text);
        while (const std::optional<Tag> tag = tags.next()) {
            if (!named(*tag, u"item")) {
                continue;
            }
            const std::optional<QStringView> id = attribute(tag->attributes, u"id", Qt::CaseInsensitive);
            const std::optional<QStringView> href = attribute(tag->attributes, u"href", Qt::CaseInsensitive);
            if (id && href && !href->isEmpty() && id->compare(*coverId, Qt::CaseInsensitive) == 0) {
                return href->toString();
            }
        }
    }
    return namedPicture;
}

} // namespace wren
