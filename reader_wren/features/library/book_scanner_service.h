#pragma once

#include "book_scanner_channel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace wren {

struct ScannedFolder
{
    QString name;
    // Never empty: the native side's token for the folder.
    QString key;
};

struct ScannedEpub
{
    QString name;
    qint64 size = 0;
    QString uri;
    QString dir;

    // The name without a final ".epub" or ".pdf", in any case.
    QString title() const;
};

// The stateless client of the "reader/book_scanner" channel. Replies of the
// wrong shape fail with std::invalid_argument.
class BookScannerService
{
public:
    explicit BookScannerService(BookScannerChannel &channel);

    QCoro::Task<std::optional<ScannedFolder>> pickFolder();
    // A missing handler gives nullopt.
    QCoro::Task<std::optional<ScannedFolder>> lastFolder();
    QCoro::Task<QList<ScannedEpub>> scanFolder(QString key);
    QCoro::Task<QList<ScannedEpub>> scanAllStorage();
    // Throws std::runtime_error "原生侧未返回缓存路径" for a null or empty reply.
    QCoro::Task<QString> copyToCache(QString uri);
    // Never fails.
    QCoro::Task<> cancelScan();

    bool hasFullScanPermission() const { return false; }
    bool requestFullScanPermission() const { return false; }

private:
    BookScannerChannel &m_channel;
};

} // namespace wren
