/*
 * Holds credentials in a hash; while the failing flag is set, throwIfFailing makes read, write and
 * remove throw before they touch it.
 */
#include "memory_credential_store.h"

namespace morvik {

namespace {

void throwIfFailing(bool failing, const char *operation)
{
    if (failing) {
        throw CredentialStoreError(std::string("memory credential store refused to ") + operation);
    }
}

} // namespace

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key)
{
    // Thrown inside a coroutine, so the error reaches the caller when the task is awaited, not at
    // the call.
    throwIfFailing(m_failing, "read");
    const auto it = m_values.constFind(key);
    if (it == m_values.cend()) {
        co_return std::nullopt;
    }
    co_return *it;
}

QCoro::Task<> MemoryCredentialStore::write(QString key, QString value)
{
    throwIfFailing(m_failing, "write");
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemoryCredentialStore::remove(QString key)
{
    throwIfFailing(m_failing, "remove");
    m_values.remove(key);
    co_return;
}

} // namespace morvik
