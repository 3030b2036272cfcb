#pragma once

#include "fuzz_support.h"

#include "features/library/book_intake_error.h"
#include "features/library/epub_metadata_parser.h"

#include <QBuffer>

namespace wrenly::fuzz {

inline bool validUtf16(const QString &text)
{
    return QString::fromUtf8(text.toUtf8()) == text;
}

// Reads an EPUB held in memory: metadata, or nullopt when the book is refused
// with a BookIntakeError (any other exception is a fault and ends the run).
inline std::optional<wren::EpubMetadata> readEpub(const QByteArray &archive)
{
    QBuffer device;
    device.setData(archive);
    std::optional<wren::EpubMetadata> metadata;
    try {
        metadata = wren::EpubMetadataParser::read(device);
    } catch (const wren::BookIntakeError &) {
        return std::nullopt;
    }
    // What the library shows and names files after.
    for (const std::optional<QString> &text : {metadata->title, metadata->author}) {
        if (!text) {
            continue;
        }
        FUZZ_CHECK(text->trimmed() == *text);
        const QString name = wren::EpubMetadataParser::sanitizeFileName(*text);
        FUZZ_CHECK(!name.isEmpty());
        FUZZ_CHECK(validUtf16(name));
        FUZZ_CHECK(wren::EpubMetadataParser::sanitizeFileName(name) == name);
        for (const QChar c : name) {
            FUZZ_CHECK(c.unicode() >= 0x20 && !QStringLiteral("<>:\"/\\|?*").contains(c));
        }
    }
    if (metadata->coverBytes) {
        FUZZ_CHECK(metadata->coverBytes->size() <= wren::EpubMetadataParser::kCoverCap);
    }
    return metadata;
}

} // namespace wrenly::fuzz
