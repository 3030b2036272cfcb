#pragma once

#include "fuzz_support.h"

#include "features/library/book_intake_error.h"
#include "features/library/epub_metadata_parser.h"
#include "features/library/library_text.h"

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
    // What the library shows: plain text that cleaning leaves as it is.
    for (const std::optional<QString> &text : {metadata->title, metadata->author}) {
        if (!text) {
            continue;
        }
        FUZZ_CHECK(wren::shownBookText(*text) == *text);
        const QString title = wren::EpubMetadataParser::cleanTitle(*text);
        FUZZ_CHECK(!title.isEmpty());
        FUZZ_CHECK(validUtf16(title));
        FUZZ_CHECK(wren::EpubMetadataParser::cleanTitle(title) == title);
        for (const QChar c : title) {
            FUZZ_CHECK(c.unicode() >= 0x20 && c != QLatin1Char('<') && c != QLatin1Char('>'));
        }
    }
    if (metadata->coverBytes) {
        FUZZ_CHECK(metadata->coverBytes->size() <= wren::EpubMetadataParser::kCoverCap);
    }
    return metadata;
}

} // namespace wrenly::fuzz
