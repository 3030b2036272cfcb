#include "epub_metadata_parser.h"

#include "book_intake_error.h"
#include "library_text.h"

#include "utils/text_cut.h"

#include <QFile>
#include <QRegularExpression>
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
        if (data.size() + n > cap) {
            throw BookIntakeError(QStringLiteral("EPUB 中的%1过大").arg(what));
        }
        data.append(buffer, n);
    }
    entry.close();
    if (entry.getZipError() != UNZ_OK) {
        throw BookIntakeError(QStringLiteral("EPUB 中的%1已损坏").arg(what));
    }
    return data;
}

std::optional<QByteArray> readEntry(QuaZip &zip, const QString &name, qint64 cap, const QString &what)
{
    if (!zip.setCurrentFile(name, QuaZip::csSensitive)) {
        return std::nullopt;
    }
    return readCurrentEntry(zip, cap, what);
}

QString firstGroup(const QRegularExpression &pattern, const QString &text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

std::optional<QString> trimmedGroup(const QRegularExpression &pattern, const QString &text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return morvik::trimUnicode(match.captured(1));
}

QRegularExpression caseless(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

std::optional<QString> coverReference(const QString &opf)
{
    static const QRegularExpression propertiesFirst =
        caseless(QStringLiteral(R"re(<item[^>]*properties="[^"]*cover-image[^"]*"[^>]*href="([^"]+)")re"));
    static const QRegularExpression hrefFirst =
        caseless(QStringLiteral(R"re(<item[^>]*href="([^"]+)"[^>]*properties="[^"]*cover-image[^"]*")re"));
    static const QRegularExpression metaCover =
        caseless(QStringLiteral(R"re(<meta[^>]*name="cover"[^>]*content="([^"]+)")re"));
    static const QRegularExpression namedCover =
        caseless(QStringLiteral(R"re(<item[^>]*href="([^"]*(?:cover|Cover)[^"]*\.(?:jpg|jpeg|png|webp))")re"));

    for (const QRegularExpression *pattern : {&propertiesFirst, &hrefFirst}) {
        const QString found = firstGroup(*pattern, opf);
        if (!found.isNull()) {
            return found;
        }
    }
    const QString coverId = firstGroup(metaCover, opf);
    if (!coverId.isNull()) {
        // The id is literal text: a "+" or "." in it must not act as a pattern.
        const QString id = QRegularExpression::escape(coverId);
        const QRegularExpression idFirst =
            caseless(QStringLiteral(R"re(<item[^>]*id="%1"[^>]*href="([^"]+)")re").arg(id));
        const QRegularExpression idAfter =
            caseless(QStringLiteral(R"re(<item[^>]*href="([^"]+)"[^>]*id="%1")re").arg(id));
        for (const QRegularExpression *pattern : {&idFirst, &idAfter}) {
            const QString found = firstGroup(*pattern, opf);
            if (!found.isNull()) {
                return found;
            }
        }
    }
    const QString named = firstGroup(namedCover, opf);
    if (!named.isNull()) {
        return named;
    }
    return std::nullopt;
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
        if (segment == QLatin1String("..") && !out.isEmpty() && out.last() != QLatin1String("..")) {
            out.removeLast();
        } else {
            out.append(segment);
        }
    }
    return out.join(QLatin1Char('/'));
}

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
    for (const QString &name : names) {
        QString slashed = name;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (slashed == wanted || (!lastSegment.isEmpty() && name.endsWith(lastSegment))) {
            return name;
        }
    }
    return std::nullopt;
}

} // namespace

bool EpubMetadataParser::hasEpubMagic(const QByteArray &bytes)
{
    if (bytes.size() < 4 || startsWithPdfSignature(bytes)) {
        return false;
    }
    const auto b2 = static_cast<unsigned char>(bytes[2]);
    const auto b3 = static_cast<unsigned char>(bytes[3]);
    return bytes[0] == 'P' && bytes[1] == 'K' && (b2 == 3 || b2 == 5 || b2 == 7) && (b3 == 4 || b3 == 6 || b3 == 8);
}

bool EpubMetadataParser::isValidEpubFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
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
    const bool found = zip.setCurrentFile(kContainerEntry, QuaZip::csSensitive);
    zip.close();
    return found;
}

EpubMetadata EpubMetadataParser::read(const QString &path)
{
    if (!QFile::exists(path)) {
        return {};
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
        return {};
    }
    static const QRegularExpression rootfile(QStringLiteral(R"re(<rootfile[^>]*full-path="([^"]+)")re"));
    const QString packagePath = firstGroup(rootfile, decodeLenient(*container));
    if (packagePath.isNull()) {
        return {};
    }
    const std::optional<QByteArray> package = readEntry(zip, packagePath, kPackageCap, QStringLiteral("书籍描述"));
    if (!package) {
        return {};
    }
    const QString opf = decodeLenient(*package);

    static const QRegularExpression title = caseless(QStringLiteral(R"re(<dc:title[^>]*>([^<]+)</dc:title>)re"));
    static const QRegularExpression creator = caseless(QStringLiteral(R"re(<dc:creator[^>]*>([^<]+)</dc:creator>)re"));
    EpubMetadata metadata;
    metadata.title = trimmedGroup(title, opf);
    metadata.author = trimmedGroup(creator, opf);

    if (const std::optional<QString> reference = coverReference(opf)) {
        const QString wanted = wantedCoverName(packagePath, *reference);
        if (const std::optional<QString> entry = findCoverEntry(zip, wanted, *reference)) {
            metadata.coverBytes = readEntry(zip, *entry, kCoverCap, QStringLiteral("封面图片"));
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
    QFuture<Outcome> work = QtConcurrent::run([path]() -> Outcome {
        try {
            return Outcome{read(path), QString()};
        } catch (const std::exception &error) {
            return Outcome{{}, QString::fromUtf8(error.what())};
        }
    });
    const Outcome outcome = co_await work;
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

QString EpubMetadataParser::sanitizeFileName(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral(R"re([/\\])re"));
    static const QRegularExpression forbidden(QStringLiteral(R"re([\x{0000}-\x{001F}<>:"/\\|?*])re"));
    constexpr qsizetype kMaxLength = 120;

    QString name = morvik::trimUnicode(text).split(separators).last();
    if (name.isEmpty()) {
        return QStringLiteral("untitled.epub");
    }
    name.replace(forbidden, QStringLiteral("_"));
    name = morvik::trimUnicode(name.replace(scriptWhiteSpaceRuns(), QStringLiteral(" ")));
    if (name.size() <= kMaxLength) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    const QString base = dot < 0 ? name : name.left(dot);
    if (extension.size() < kMaxLength && base.size() > kMaxLength - extension.size()) {
        // A character outside the BMP is never split in two: the cut moves before it.
        return morvik::trimUnicode(morvik::cutAtCodePoint(base, kMaxLength - extension.size())) + extension;
    }
    return name;
}

} // namespace wren
