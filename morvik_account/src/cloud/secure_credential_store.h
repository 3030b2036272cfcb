#pragma once

#include "cloud_credential_store.h"

namespace morvik {

class CredentialStore;
class Preferences;

// Splits a credential between the preferences (everything but its secrets)
// and the platform credential store (a JSON object of its secrets), both
// under the same key. Errors of either store reach the caller.
class SecureCredentialStore final : public CloudCredentialStore
{
public:
    SecureCredentialStore(Preferences &preferences, CredentialStore &secrets);

    static bool isSecretEntry(const std::string &name);

    // The stored JSON with its secrets put back. An earlier installation kept
    // the secrets in the preferences: they move into the credential store, and
    // leave the preferences only once the store has them. While the store
    // refuses, they stay where they are and the credential still reads whole.
    QCoro::Task<std::optional<QString>> read(QString key) override;
    // `text` must be a JSON object; anything else is refused (std::invalid_argument).
    QCoro::Task<> write(QString key, QString text) override;
    QCoro::Task<> remove(QString key) override;

private:
    Preferences &m_preferences;
    CredentialStore &m_secrets;
};

} // namespace morvik
