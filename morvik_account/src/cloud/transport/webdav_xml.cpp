/*
 * Reads PROPFIND answers into listing entries or a single etag. A body first goes through parse,
 * which measures its nesting with a stream reader before a document tree is built. The tree is
 * then searched by local name with walk, and hrefs are compared after decoding to find the folder
 * or file that was asked for. Failures are kept apart: parseListing answers nullopt for a body
 * that is no listing but throws for an incomplete one, so that missing entries are not taken for
 * deleted files.
 */
#include "webdav_xml.h"

#include "http_date.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <functional>
#include <stdexcept>

namespace morvik::webdav {

namespace {

// The document is parsed without namespace processing, so the tag name still holds its prefix: in
// "D:href" the colon is at 1 and the rest from 2 is "href".
QString localName(const QDomElement &element)
{
    const QString name = element.tagName();
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

// Depth-first, document order; stops when `visit` answers false.
bool walk(const QDomNode &node, const std::function<bool(const QDomElement &)> &visit)
{
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (!visit(child) || !walk(child, visit)) {
            return false;
        }
    }
    return true;
}

// `node` itself is not tested; the result is a null element when nothing matches.
QDomElement firstDescendant(const QDomNode &node, const QString &name)
{
    QDomElement found;
    walk(node, [&](const QDomElement &element) {
        if (localName(element) == name) {
            found = element;
            return false;
        }
        return true;
    });
    return found;
}

// Far deeper than any answer a server writes (a listing nests six levels).
// The document tree is built, walked and freed one call per level, so a
// hostile answer of a million nested elements would exhaust the stack.
constexpr int kMaxDepth = 64;

// Streams through the body without building a tree, so the check itself does not recurse. Level 64
// passes and 65 is refused. Malformed XML ends the loop, and unless the limit was passed before
// that point the answer is false, leaving the error to the real parse.
bool nestsTooDeep(const QByteArray &body)
{
    QXmlStreamReader xml(body);
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxDepth) {
            return true;
        }
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return false;
}

std::optional<QDomDocument> parse(const QByteArray &body)
{
    QDomDocument document;
    // The order matters: the depth check has to come before setContent, which would build the deep
    // tree. The `false` turns namespace processing off, as localName expects.
    if (body.trimmed().isEmpty() || nestsTooDeep(body) || !document.setContent(body, false)) {
        return std::nullopt;
    }
    return document;
}

// The local name of the first element of `body`, empty when there is none.
QString rootName(const QByteArray &body)
{
    // Reads no further than the first start tag, so it still answers for a body cut off later on,
    // where parse gives nothing.
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            return xml.name().toString();
        }
    }
    return {};
}

// A response's own status (not one of its propstats) says the server cut the
// answer short: "507 Insufficient Storage" marks a truncated multistatus.
bool marksTruncation(const QDomElement &response)
{
    for (QDomElement child = response.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // The spaces tie the match to the code in a status line such as "HTTP/1.1 507 Insufficient
        // Storage".
        if (localName(child) == QLatin1String("status") && child.text().contains(QLatin1String(" 507 "))) {
            return true;
        }
    }
    return false;
}

} // namespace

QList<QDomElement> davElems(const QDomDocument &document, const QString &name)
{
    QList<QDomElement> found;
    walk(document, [&](const QDomElement &element) {
        if (localName(element) == name) {
            found.append(element);
        }
        return true;
    });
    return found;
}

QString davText(const QDomElement &node, const QString &name)
{
    // Direct children come first because properties may hold elements of the same name deeper
    // down: a response's own href must win over one inside a property. The deep search serves
    // values such as getetag, which sits below propstat and prop.
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (localName(child) == name) {
            return child.text();
        }
    }
    const QDomElement descendant = firstDescendant(node, name);
    return descendant.isNull() ? QString() : descendant.text();
}

QString hrefPath(const QString &href)
{
    const QString trimmed = href.trimmed();
    if (trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        return QUrl(trimmed).path(QUrl::FullyEncoded);
    }
    const qsizetype query = trimmed.indexOf(QLatin1Char('?'));
    return query < 0 ? trimmed : trimmed.left(query);
}

bool hrefMatchesPath(const QString &href, const QString &path)
{
    // An empty href matches any path, since every string ends with the empty one; parseListing
    // therefore skips a response that has no href.
    const QString a = QUrl::fromPercentEncoding(hrefPath(href).toUtf8());
    const QString b = QUrl::fromPercentEncoding(path.toUtf8());
    return a == b || a.endsWith(b) || b.endsWith(a);
}

std::optional<QString> normalizedEtag(const QString &text)
{
    QString etag = text.trimmed();
    // The mark is removed before the quotes: W/"5f-1" becomes "5f-1", and a tag of two bare quotes
    // ends as nullopt.
    if (etag.startsWith(QLatin1String("W/"))) {
        etag.remove(0, 2);
    }
    etag.remove(QLatin1Char('"'));
    if (etag.isEmpty()) {
        return std::nullopt;
    }
    return etag;
}

std::optional<QList<CloudFile>> parseListing(const QByteArray &body, const QString &folderPath)
{
    const std::optional<QDomDocument> document = parse(body);
    // Tells a cut-off listing from a body that never was one. parse fails for both, but the first
    // start tag of a cut-off listing is still multistatus. Too deep a body is left out here,
    // because it was refused for its depth and not for being incomplete.
    if (!document && !nestsTooDeep(body) && rootName(body) == QLatin1String("multistatus")) {
        throw std::runtime_error("服务器的应答在中途被截断，或不是完整的 XML");
    }
    // An HTML login page can be well-formed XML: only a multistatus answer lists.
    if (!document || localName(document->documentElement()) != QLatin1String("multistatus")) {
        return std::nullopt;
    }
    QList<CloudFile> files;
    for (const QDomElement &response : davElems(*document, QStringLiteral("response"))) {
        // A single marker rejects the whole listing, including the entries read so far.
        if (marksTruncation(response)) {
            throw std::runtime_error("服务器只返回了部分条目（HTTP 507）");
        }
        const QString path = hrefPath(davText(response, QStringLiteral("href")));
        if (hrefMatchesPath(path, folderPath)) {
            continue;
        }
        QString name;
        // Skipping empty parts drops the slash after a subfolder: "/dav/books/sub/" gives "sub".
        // Decoding comes after the split, so "a%20b.json" becomes "a b.json".
        const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty()) {
            name = QUrl::fromPercentEncoding(pieces.last().toUtf8());
        }
        // A server groups properties by status, and the 404 group lists the ones it does not have.
        // The search stops at the first group with status 200; a response without one is skipped.
        QDomElement prop;
        walk(response, [&](const QDomElement &element) {
            if (localName(element) == QLatin1String("propstat")
                && davText(element, QStringLiteral("status")).contains(QLatin1String(" 200 "))) {
                prop = firstDescendant(element, QStringLiteral("prop"));
                return false;
            }
            return true;
        });
        if (prop.isNull()) {
            continue;
        }
        files.append(CloudFile{name, parseLastModified(davText(prop, QStringLiteral("getlastmodified"))),
                               normalizedEtag(davText(prop, QStringLiteral("getetag")))});
    }
    return files;
}

// Unlike parseListing it does not ask for a multistatus root: other well-formed XML without a
// matching response gives nullopt. Empty or too deeply nested bodies throw as well, and
// uploadBytes catches that.
std::optional<QString> parseEtag(const QByteArray &body, const QString &path)
{
    const std::optional<QDomDocument> document = parse(body);
    if (!document) {
        throw std::runtime_error("the server's answer is no XML");
    }
    for (const QDomElement &response : davElems(*document, QStringLiteral("response"))) {
        if (!hrefMatchesPath(davText(response, QStringLiteral("href")), path)) {
            continue;
        }
        if (auto etag = normalizedEtag(davText(response, QStringLiteral("getetag")))) {
            return etag;
        }
    }
    return std::nullopt;
}

} // namespace morvik::webdav
