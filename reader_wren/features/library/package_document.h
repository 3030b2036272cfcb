#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace wren {

// Reads what intake needs from an EPUB's container description and package
// document with one forward pass over their tags. Nothing here backtracks: a
// hostile document of a few megabytes is read in time proportional to its
// length. Tags are read as the loose patterns of older EPUB readers did: a tag
// ends at the first '>', attribute values are double-quoted, and names of
// package elements and attributes are compared without regard to case.
class PackageDocument
{
public:
    explicit PackageDocument(QString text);

    // The full-path of the first rootfile of a container description
    // (case-sensitive, as the container format is).
    static std::optional<QString> rootfilePath(QStringView container);

    // The text of the first dc:title or dc:creator element that holds text and
    // nothing else, trimmed; character references are left as they are.
    std::optional<QString> title() const;
    std::optional<QString> author() const;

    // The cover's href, in this order: the first item whose properties name
    // cover-image; the item whose id the cover meta names; the first item
    // whose href names a cover picture (a jpg, jpeg, png or webp file with
    // "cover" in its name).
    std::optional<QString> coverReference() const;

private:
    std::optional<QString> elementText(QStringView name) const;

    QString m_text;
};

} // namespace wren
