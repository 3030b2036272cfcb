#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace morvik {

// The platform store failed (locked, missing, refused); the message is safe to
// log and never holds the secret.
class CredentialStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Secrets (tokens, passwords, keys) live here and nowhere else.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // nullopt when nothing is stored under `key`.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a missing key succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace morvik
