/*
 * Recognises EPUB archives and extracts their title, author and cover. Reading goes from the
 * container entry to the package document it names, and from there to the cover, with every entry
 * passing through the same capped reader. Failures in the first two steps throw BookIntakeError,
 * while a bad cover is dropped. readAsync moves this work to a worker and carries errors back as
 * text; parse reduces them to an empty result.
 */
#include "epub_metadata_parser.h"

#include "book_intake_error.h"
#include "library_text.h"
#include "package_document.h"

#include "utils/text_cut.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <quazip.h>
#include <quazipfile.h>

namespace wren {

namespace {

const QString kContainerEntry = QStringLiteral("META-INF/container.xml");
constexpr qint64 kMagicWindow = 65536;

bool startsWithPdfSignature(const QByteArray &bytes, qsizetype offset = 0)
{
    // The size test comes first, so input shorter than offset + 5 is simply no match.
    return bytes.size() - offset >= 5 && bytes.mid(offset, 5) == QByteArrayLiteral("%PDF-");
}

QString decodeLenient(const QByteArray &bytes)
{
    // fromUtf8 replaces malformed sequences with U+FFFD instead of failing.
    return QString::fromUtf8(bytes);
}

// Reads the current entry, refusing more than `cap` inflated bytes whatever the
// header claims: the header of a hostile archive may lie.
QByteArray readCurrentEntry(QuaZip &zip, qint64 cap, const QString &what)
{
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly)) {
        throw BookIntakeError(QStringLiteral("无法读取 EPUB 中的%1").arg(what));
    }
    // The declared size only gives an early refusal; the loop below enforces the cap on the bytes
    // that really arrive.
    if (entry.usize() > cap) {
        throw BookIntakeError(QStringLiteral("EPUB 中的%1过大").arg(what));
    }
    QByteArray data;
    char buffer[64 * 1024];
    while (true) {
        const qint64 n = entry.read(buffer, sizeof buffer);
        if (n < 0) {
            throw BookIntakeError(QStringLiteral("EPUB 中的%1已损坏").arg(what));
        }
        if (n == 0) {
            break;
        }
        // Checked before appending, so data never grows past the cap. With a cap of 262144, four
        // full reads of 65536 bytes are accepted, and one further byte throws.
        if (data.size() + n > cap) {
            throw BookIntakeError(QStringLiteral("EPUB 中的%1过大").arg(what));
        }
        data.append(buffer, n);
    }
    // The zip library compares the checksum when a fully read entry is closed, so the error has to
    // be asked for after close(), not before.
    entry.close();
    if (entry.getZipError() != UNZ_OK) {
        throw BookIntakeError(QStringLiteral("EPUB 中的%1已损坏").arg(what));
    }
    return data;
}

std::optional<QByteArray> readEntry(QuaZip &zip, const QString &name, qint64 cap, const QString &what)
{
    // An absent entry gives nullopt, while one that is present but damaged or too large throws.
    // Callers rely on the difference to choose their message.
    if (!zip.setCurrentFile(name, QuaZip::csSensitive)) {
        return std::nullopt;
    }
    return readCurrentEntry(zip, cap, what);
}

// Joins an archive folder and a relative reference and resolves "." and ".."
// as text; the result only ever names an entry inside the archive.
QString normalizeEntryName(const QString &joined)
{
    QStringList out;
    for (const QString &segment : joined.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".")) {
            continue;
        }
        // ".." removes the folder before it: "OEBPS/text/../images/c.jpg" becomes
        // "OEBPS/images/c.jpg". With no folder left to remove it is kept, so "../c.jpg" stays as
        // it is.
        if (segment == QLatin1String("..") && !out.isEmpty() && out.last() != QLatin1String("..")) {
            out.removeLast();
        } else {
            out.append(segment);
        }
    }
    return out.join(QLatin1Char('/'));
}

// Cover references are relative to the package document's folder: "OEBPS/content.opf" with
// "images/c.jpg" gives "OEBPS/images/c.jpg". For a package at the archive root, only the
// backslashes of the reference are changed.
QString wantedCoverName(const QString &packagePath, const QString &reference)
{
    const qsizetype slash = packagePath.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : packagePath.left(slash);
    QString wanted = reference;
    if (!folder.isEmpty() && folder != QLatin1String(".")) {
        wanted = normalizeEntryName(folder + QLatin1Char('/') + reference);
    }
    return wanted.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

std::optional<QString> findCoverEntry(QuaZip &zip, const QString &wanted, const QString &reference)
{
    const QStringList names = zip.getFileNameList();
    if (names.contains(wanted)) {
        return wanted;
    }
    QString lastSegment = reference;
    lastSegment.replace(QLatin1Char('\\'), QLatin1Char('/'));
    lastSegment = lastSegment.section(QLatin1Char('/'), -1);
    // No exact match, so the first entry in archive order wins that equals the wanted name once
    // its backslashes are turned, or that ends with the reference's last segment. An empty last
    // segment is excluded because every name ends with an empty string.
    for (const QString &name : names) {
        QString slashed = name;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (slashed == wanted || (!lastSegment.isEmpty() && name.endsWith(lastSegment))) {
            // The name is returned as the archive spells it, not in its slashed form, because
            // readEntry looks it up by exact spelling.
            return name;
        }
    }
    return std::nullopt;
}

} // namespace

bool EpubMetadataParser::hasEpubMagic(const QByteArray &bytes)
{
    // The length test also guards the indexing of bytes 2 and 3 below.
    if (bytes.size() < 4 || startsWithPdfSignature(bytes)) {
        return false;
    }
    const auto b2 = static_cast<unsigned char>(bytes[2]);
    const auto b3 = static_cast<unsigned char>(bytes[3]);
    // Besides the local header "PK" 3 4, this admits the endings 5 6 (an empty archive) and 7 8 (a
    // spanned one).
    return bytes[0] == 'P' && bytes[1] == 'K' && (b2 == 3 || b2 == 5 || b2 == 7) && (b3 == 4 || b3 == 6 || b3 == 8);
}

bool EpubMetadataParser::isValidEpubFile(const QString &path)
{
    // A pipe or a device would block or never end; only plain files are read.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray leading = file.read(kMagicWindow);
    file.close();
    if (!hasEpubMagic(leading)) {
        return false;
    }
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        return false;
    }
    // The entry is only located, not read, so true does not promise that read() will succeed.
    const bool found = zip.setCurrentFile(kContainerEntry, QuaZip::csSensitive);
    zip.close();
    return found;
}

EpubMetadata EpubMetadataParser::read(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        throw BookIntakeError(QStringLiteral("不是普通文件，无法读取"));
    }
    QFile file(path);
    return read(file);
}

EpubMetadata EpubMetadataParser::read(QIODevice &archive)
{
    QuaZip zip(&archive);
    if (!zip.open(QuaZip::mdUnzip)) {
        throw BookIntakeError(QStringLiteral("EPUB 文件已损坏，无法打开"));
    }
    const std::optional<QByteArray> container = readEntry(zip, kContainerEntry, kContainerCap, QStringLiteral("容器描述"));
    if (!container) {
        throw BookIntakeError(QStringLiteral("不是有效的 EPUB 文件"));
    }
    const std::optional<QString> packagePath = PackageDocument::rootfilePath(decodeLenient(*container));
    // A container that names no package and a package that is not in the archive both end as
    // nullopt and share one error.
    const std::optional<QByteArray> package =
        packagePath ? readEntry(zip, *packagePath, kPackageCap, QStringLiteral("书籍描述")) : std::nullopt;
    if (!package) {
        throw BookIntakeError(QStringLiteral("EPUB 文件缺少书籍描述"));
    }
    const PackageDocument document(decodeLenient(*package));
    EpubMetadata metadata;
    // Absent text stays absent instead of becoming an empty string, so callers can tell the two
    // apart.
    const auto shown = [](const std::optional<QString> &text) -> std::optional<QString> {
        if (!text) {
            return std::nullopt;
        }
        return shownBookText(*text);
    };
    metadata.title = shown(document.title());
    metadata.author = shown(document.author());

    // The cover is not needed to read the book: one that is missing, damaged
    // or larger than the cap leaves the book without a cover.
    if (const std::optional<QString> reference = document.coverReference()) {
        const QString wanted = wantedCoverName(*packagePath, *reference);
        if (const std::optional<QString> entry = findCoverEntry(zip, wanted, *reference)) {
            try {
                // A cover entry that cannot be found gives nullopt here without throwing; only
                // damage or excess size reaches the catch.
                metadata.coverBytes = readEntry(zip, *entry, kCoverCap, QStringLiteral("封面图片"));
            } catch (const BookIntakeError &) {
                metadata.coverBytes.reset();
            }
        }
    }
    return metadata;
}

QCoro::Task<EpubMetadata> EpubMetadataParser::readAsync(QString path)
{
    struct Outcome
    {
        EpubMetadata metadata;
        QString error;
    };
    // Errors are caught on the worker because QtConcurrent would replace an exception that is not
    // a QException with its own type, losing the message. The path is captured by copy, so the
    // worker does not depend on the caller's string.
    QFuture<Outcome> work = QtConcurrent::run([path]() -> Outcome {
        try {
            return Outcome{read(path), QString()};
        } catch (const std::exception &error) {
            return Outcome{{}, QString::fromUtf8(error.what())};
        }
    });
    const Outcome outcome = co_await work;
    // A null string means success. isNull() is used rather than isEmpty() because an exception
    // with an empty message yields an empty but non-null string, which must still count as a
    // failure.
    if (!outcome.error.isNull()) {
        throw BookIntakeError(outcome.error);
    }
    co_return outcome.metadata;
}

QCoro::Task<EpubMetadata> EpubMetadataParser::parse(QString path)
{
    try {
        co_return co_await readAsync(std::move(path));
    } catch (const std::exception &) {
        co_return EpubMetadata{};
    }
}

QString EpubMetadataParser::cleanTitle(const QString &text)
{
    constexpr qsizetype kMaxLength = 120;

    const QString title = shownBookText(text);
    if (title.isEmpty()) {
        return QStringLiteral("untitled.epub");
    }
    if (title.size() <= kMaxLength) {
        return title;
    }
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : title.mid(dot);
    const QString base = dot < 0 ? title : title.left(dot);
    // The base is cut to leave room for the extension: 200 units followed by ".epub" keep at most
    // 115 + 5 = 120. Trimming after the cut removes a space that would otherwise stand before the
    // dot, so the result may be shorter.
    if (extension.size() < kMaxLength && base.size() > kMaxLength - extension.size()) {
        // A character outside the BMP is never split in two: the cut moves before it.
        return morvik::trimUnicode(morvik::cutAtCodePoint(base, kMaxLength - extension.size())) + extension;
    }
    return title;
}

} // namespace wren
