#pragma once

#include "credential_store.h"

#include <QHash>

namespace morvik {

// In-memory credential store for tests; can be told to fail like a locked keyring.
class MemoryCredentialStore final : public CredentialStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    void setFailing(bool failing) { m_failing = failing; }
    const QHash<QString, QString> &values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
    bool m_failing = false;
};

} // namespace morvik
