// Placeholder until the store lands.
#include "memory_credential_store.h"
namespace morvik {
QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString) { co_return std::nullopt; }
QCoro::Task<> MemoryCredentialStore::write(QString, QString) { co_return; }
QCoro::Task<> MemoryCredentialStore::remove(QString) { co_return; }
}
