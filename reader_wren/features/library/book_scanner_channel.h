#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <stdexcept>

namespace wren {

// What a channel without a native handler answers to every call.
class MissingPluginError : public std::runtime_error
{
public:
    explicit MissingPluginError(const QString &method)
        : std::runtime_error(QStringLiteral("No implementation found for method %1 on channel reader/book_scanner")
                                 .arg(method)
                                 .toStdString())
    {
    }
};

// The native side of "reader/book_scanner". This base answers every method as a
// missing handler does; a platform overrides it where it can scan.
class BookScannerChannel
{
public:
    virtual ~BookScannerChannel() = default;

    virtual QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {})
    {
        throw MissingPluginError(method);
        co_return QVariant();
    }
};

} // namespace wren
