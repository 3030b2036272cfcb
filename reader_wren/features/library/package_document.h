#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace wren {

// What intake needs from an EPUB's container description and package
// document, read with an XML reader in one forward pass: quotes of either
// kind, white space around "=", comments, CDATA and character references all
// read as XML has them. A document type declaration ends the reading (an
// internal subset could declare entities that expand without end, an external
// one names a file), and so does the first error: what was read before counts.
// Package element and attribute names are compared without regard to case,
// and prefixes are taken as written, as older EPUB readers did.
class PackageDocument
{
public:
    explicit PackageDocument(QStringView text);

    // The full-path of the first rootfile of a container description that
    // has one (case-sensitive, as the container format is).
    static std::optional<QString> rootfilePath(QStringView container);

    // The text of the first dc:title or dc:creator element that is not blank,
    // trimmed, with its character references decoded.
    const std::optional<QString> &title() const { return m_title; }
    const std::optional<QString> &author() const { return m_author; }

    // The cover's href, in this order: the first item whose properties name
    // cover-image; the item whose id the cover meta names; the first item
    // whose href names a cover picture (a jpg, jpeg, png or webp file with
    // "cover" in its name).
    std::optional<QString> coverReference() const;

private:
    struct Item
    {
        QString id;
        QString href;
    };

    std::optional<QString> m_title;
    std::optional<QString> m_author;
    std::optional<QString> m_coverImage;
    std::optional<QString> m_coverId;
    std::optional<QString> m_namedPicture;
    // Every item with an href, in document order: the cover meta may come after them.
    QList<Item> m_items;
};

} // namespace wren
