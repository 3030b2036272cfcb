#pragma once

#include "cloud/engine/cloud_backend.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

#include <optional>

namespace morvik::webdav {

// Elements are matched by local name: "D:href", "d:href" and "href" are all
// "href", whatever prefix a server binds to the DAV: namespace.

// Every element of the document with that local name, in document order.
QList<QDomElement> davElems(const QDomDocument &document, const QString &localName);
// The text of the first direct child with that local name, else of the first
// such descendant, else empty.
QString davText(const QDomElement &node, const QString &localName);

// The path of an href (an absolute URL or an absolute path), still encoded.
QString hrefPath(const QString &href);
// Both percent-decoded: equal, or one ends with the other (servers answer
// with their own prefix in front: "/dav/DaVerevo/books/").
bool hrefMatchesPath(const QString &href, const QString &path);

// An etag as the engine compares it: quotes and the weak marker "W/" removed
// (a server may mark a fresh file's tag weak and drop the mark a second
// later); nullopt when empty.
std::optional<QString> normalizedEtag(const QString &text);

// The entries of a PROPFIND multistatus answer for `folderPath` (the folder
// itself left out); nullopt when the body is no multistatus document. Throws
// std::runtime_error, with the cause in the user's words, for a multistatus
// that is not whole: cut off on the way (not well-formed), or one in which
// the server says it left entries out (507).
std::optional<QList<CloudFile>> parseListing(const QByteArray &body, const QString &folderPath);
// The etag of `path` in a Depth 0 answer; nullopt when no element gives one.
// Throws std::runtime_error when the body is no XML.
std::optional<QString> parseEtag(const QByteArray &body, const QString &path);

} // namespace morvik::webdav
