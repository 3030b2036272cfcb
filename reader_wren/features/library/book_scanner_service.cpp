/*
 * Sends scan requests over a platform channel and turns its untyped replies into folders, file
 * lists and paths. Most methods make one call and hand the reply to folderFrom or filesFrom, which
 * treat null as "nothing" and throw on a wrong shape; copyToCache instead treats null as a
 * failure. Keys and URIs travel to the channel unchanged. A missing handler reaches the caller as
 * an exception, except in lastFolder and cancelScan, which absorb it.
 */
#include "book_scanner_service.h"

#include <QMetaType>

#include <cmath>
#include <stdexcept>

namespace wren {

namespace {

// QVariantMap::value gives an invalid variant for an absent key, so a missing field and an
// explicit null count as the same thing.
bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Lenient about absence only: a missing field becomes an empty string, but a number is not
// converted, so name = 12 throws instead of giving "12".
QString lenientText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNull(value)) {
        return {};
    }
    if (value.typeId() != QMetaType::QString) {
        throw std::invalid_argument(QStringLiteral("扫描结果字段 %1 不是文本").arg(key).toStdString());
    }
    return value.toString();
}

qint64 lenientSize(const QVariantMap &map)
{
    const QVariant value = map.value(QStringLiteral("size"));
    if (isNull(value)) {
        return 0;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        // The fraction is dropped, so 1024.9 becomes 1024.
        return qint64(std::trunc(value.toDouble()));
    default:
        throw std::invalid_argument("扫描结果字段 size 不是数字");
    }
}

std::optional<ScannedFolder> folderFrom(const QVariant &reply)
{
    if (isNull(reply)) {
        return std::nullopt;
    }
    if (reply.typeId() != QMetaType::QVariantMap) {
        throw std::invalid_argument("文件夹选择的结果格式不正确");
    }
    const QVariantMap map = reply.toMap();
    const QString key = lenientText(map, QStringLiteral("key"));
    // A missing key ends up here too, which keeps ScannedFolder::key non-empty; the name may still
    // be empty.
    if (key.isEmpty()) {
        return std::nullopt;
    }
    return ScannedFolder{lenientText(map, QStringLiteral("name")), key};
}

QList<ScannedEpub> filesFrom(const QVariant &reply)
{
    if (isNull(reply)) {
        return {};
    }
    if (reply.typeId() != QMetaType::QVariantList) {
        throw std::invalid_argument("扫描结果格式不正确");
    }
    QList<ScannedEpub> files;
    for (const QVariant &element : reply.toList()) {
        // An element that is not a map is skipped, whereas a map with a field of the wrong type
        // throws and loses the whole list.
        if (element.typeId() != QMetaType::QVariantMap) {
            continue;
        }
        const QVariantMap map = element.toMap();
        files.append(ScannedEpub{lenientText(map, QStringLiteral("name")), lenientSize(map),
                                 lenientText(map, QStringLiteral("uri")), lenientText(map, QStringLiteral("dir"))});
    }
    return files;
}

} // namespace

QString ScannedEpub::title() const
{
    // At most one ending is removed: "a.pdf.epub" gives "a.pdf".
    for (const QLatin1String ending : {QLatin1String(".epub"), QLatin1String(".pdf")}) {
        if (name.endsWith(ending, Qt::CaseInsensitive)) {
            return name.left(name.size() - ending.size());
        }
    }
    return name;
}

// Only a reference is kept, so the channel must outlive the service.
BookScannerService::BookScannerService(BookScannerChannel &channel)
    : m_channel(channel)
{
}

QCoro::Task<std::optional<ScannedFolder>> BookScannerService::pickFolder()
{
    const QVariant reply = co_await m_channel.invokeMethod(QStringLiteral("pickFolder"));
    co_return folderFrom(reply);
}

QCoro::Task<std::optional<ScannedFolder>> BookScannerService::lastFolder()
{
    QVariant reply;
    // Other channel errors still propagate.
    try {
        reply = co_await m_channel.invokeMethod(QStringLiteral("lastFolder"));
    } catch (const MissingPluginError &) {
        co_return std::nullopt;
    }
    co_return folderFrom(reply);
}

QCoro::Task<QList<ScannedEpub>> BookScannerService::scanFolder(QString key)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("key"), key);
    const QVariant reply = co_await m_channel.invokeMethod(QStringLiteral("scanFolder"), std::move(arguments));
    co_return filesFrom(reply);
}

QCoro::Task<QList<ScannedEpub>> BookScannerService::scanAllStorage()
{
    const QVariant reply = co_await m_channel.invokeMethod(QStringLiteral("scanAllStorage"));
    co_return filesFrom(reply);
}

QCoro::Task<QString> BookScannerService::copyToCache(QString uri)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("uri"), uri);
    const QVariant reply = co_await m_channel.invokeMethod(QStringLiteral("copyToCache"), std::move(arguments));
    // There is no type check here: a reply that cannot convert to text becomes empty and fails
    // below like null.
    const QString path = isNull(reply) ? QString() : reply.toString();
    if (path.isEmpty()) {
        throw std::runtime_error("原生侧未返回缓存路径");
    }
    co_return path;
}

QCoro::Task<> BookScannerService::cancelScan()
{
    try {
        co_await m_channel.invokeMethod(QStringLiteral("cancelScan"));
    } catch (const std::exception &) {
        // A scan that cannot be cancelled simply runs to its end.
    }
}

} // namespace wren
