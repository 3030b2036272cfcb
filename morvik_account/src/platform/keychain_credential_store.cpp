// Placeholder until the store lands.
#include "keychain_credential_store.h"
namespace morvik {
KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}
QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString) { co_return std::nullopt; }
QCoro::Task<> KeychainCredentialStore::write(QString, QString) { co_return; }
QCoro::Task<> KeychainCredentialStore::remove(QString) { co_return; }
}
