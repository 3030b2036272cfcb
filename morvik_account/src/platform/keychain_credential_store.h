#pragma once

#include "credential_store.h"

namespace morvik {

// The system keyring through QtKeychain (Secret Service on Linux, the
// Credential Manager on Windows). The plain-text fallback stays off: without a
// keyring, calls fail with CredentialStoreError.
class KeychainCredentialStore final : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Wrenly"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

} // namespace morvik
