#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QIODevice>
#include <QString>

#include <optional>

namespace wren {

struct EpubMetadata
{
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QByteArray> coverBytes;
};

// Checks and reads EPUB files. An EPUB is an untrusted zip: every entry is read
// with a size cap, so a small archive that inflates to gigabytes fails early,
// and entry names are only looked up inside the archive, never used as paths.
class EpubMetadataParser
{
public:
    EpubMetadataParser() = delete;

    static constexpr qint64 kContainerCap = 256 * 1024;
    static constexpr qint64 kPackageCap = 8 * 1024 * 1024;
    static constexpr qint64 kCoverCap = 32 * 1024 * 1024;

    // The leading-bytes test: a zip local header, and not a PDF.
    static bool hasEpubMagic(const QByteArray &leadingBytes);
    // A zip signature within the first 64 KiB and a "META-INF/container.xml" entry.
    static bool isValidEpubFile(const QString &path);

    // Title, author and cover bytes; the empty value for any failure. Runs on a worker.
    static QCoro::Task<EpubMetadata> parse(QString path);
    // Same on the calling thread, but a book that cannot be read throws
    // BookIntakeError with a message for the user: not a plain file, an
    // unreadable archive, no container or package document, or one of them
    // damaged or larger than its cap. A cover that cannot be read only leaves
    // the cover absent; a readable book without title or author leaves them absent.
    static EpubMetadata read(const QString &path);
    // read() of an archive already in memory or open elsewhere.
    static EpubMetadata read(QIODevice &archive);
    // read() on a worker.
    static QCoro::Task<EpubMetadata> readAsync(QString path);

    // The shelf's title for a book's own title or its file name: shown as
    // plain text (shownBookText), at most 120 UTF-16 units with a final
    // extension kept, "untitled.epub" when nothing is left. Slashes and the
    // other characters file names cannot hold stay: a title is no file name.
    static QString cleanTitle(const QString &text);
};

} // namespace wren
