/*
 * Keeps extracted page texts as one binary file per document path. An entry holds a magic number,
 * a format number, the source file's identity and the page count, then the texts in page order;
 * load must read these fields in the order store writes them. Whatever does not match counts as a
 * miss, and a successful store ends by pruning the folder.
 */
#include "pdf_text_cache.h"

#include "platform/data_folders.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace wren {

namespace {

constexpr quint32 kMagic = 0x57505458; // "WPTX"
constexpr quint32 kFormat = 1;
const QString kSuffix = QStringLiteral(".pdftext");

// The file as it is now: a copy written over it, or an edited one, is another file.
QString identityOf(const QString &filePath)
{
    const QFileInfo info(filePath);
    return info.absoluteFilePath() + u'\n' + QString::number(info.size()) + u'\n'
           + QString::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

PdfTextCache::PdfTextCache(QString folder, qint64 folderBytes)
    : m_folder(std::move(folder))
    , m_folderBytes(folderBytes)
{
}

QString PdfTextCache::entryPath(const QString &filePath) const
{
    // Only the path goes into the name, so storing an edited document overwrites its old entry
    // instead of leaving it behind.
    const QByteArray key = QCryptographicHash::hash(QFileInfo(filePath).absoluteFilePath().toUtf8(),
                                                    QCryptographicHash::Sha1);
    return m_folder + u'/' + QString::fromLatin1(key.toHex()) + kSuffix;
}

std::optional<std::vector<QString>> PdfTextCache::load(const QString &filePath, int pageCount) const
{
    if (!isEnabled() || pageCount < 0) {
        return std::nullopt;
    }
    QFile file(entryPath(filePath));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 format = 0;
    QString identity;
    qint32 pages = -1;
    in >> magic >> format >> identity >> pages;
    if (in.status() != QDataStream::Ok || magic != kMagic || format != kFormat || identity != identityOf(filePath)
        || pages != pageCount) {
        return std::nullopt;
    }
    std::vector<QString> texts(static_cast<std::size_t>(pageCount));
    for (QString &text : texts) {
        in >> text;
    }
    // Bytes left over after the last text also reject the entry, as a short read does.
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        return std::nullopt;
    }
    return texts;
}

void PdfTextCache::store(const QString &filePath, const std::vector<QString> &texts) const
{
    if (!isEnabled() || !morvik::ensureFolder(m_folder, true)) {
        return;
    }
    // The data goes to a temporary file until commit, so a failed write leaves the previous entry
    // intact.
    QSaveFile file(entryPath(filePath));
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kFormat << identityOf(filePath) << qint32(texts.size());
    for (const QString &text : texts) {
        out << text;
    }
    if (out.status() != QDataStream::Ok || !file.commit()) {
        return;
    }
    prune();
}

void PdfTextCache::prune() const
{
    // Sorting by time puts the newest entry first, which the loop relies on.
    const QFileInfoList entries = QDir(m_folder).entryInfoList({QLatin1Char('*') + kSuffix}, QDir::Files, QDir::Time);
    qint64 kept = 0;
    for (const QFileInfo &entry : entries) {
        // Removed entries still count: with a limit of 100 and sizes 60, 50 and 10, the sums are
        // 60, 110 and 120, so both older entries go.
        kept += entry.size();
        // The newest entry stays whatever its size: it was just written for a reader.
        if (kept > m_folderBytes && entry.absoluteFilePath() != entries.first().absoluteFilePath()) {
            QFile::remove(entry.absoluteFilePath());
        }
    }
}

} // namespace wren
