#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace morvik {

// Where the kit keeps the credential's JSON text under its key.
class CloudCredentialStore
{
public:
    virtual ~CloudCredentialStore() = default;

    // nullopt when nothing is stored.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Replaces what was stored under the key.
    virtual QCoro::Task<> write(QString key, QString text) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace morvik
