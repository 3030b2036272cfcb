/*
 * Splits a credential's JSON by entry name and joins it again. write() first takes any login out
 * of the address, then sends the secret entries to the credential store and the rest to the
 * preferences. read() starts from the preferences text, so without it there is no credential, and
 * merges the secrets back in. It may also write: it moves secrets found in the preferences, and
 * passes a credential with a login in its address through write().
 */
#include "secure_credential_store.h"

#include "cloud_credential.h"

#include "log/unified_log.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "utils/ordered_json.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace morvik {

namespace {

const QString kCloudCredentialStoreTag = QStringLiteral("CloudCredentialStore");

// Moves the secret entries of `object` into a new object, in their order.
OrderedJson takeSecrets(OrderedJson &object)
{
    OrderedJson secrets = OrderedJson::object();
    OrderedJson rest = OrderedJson::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        (SecureCredentialStore::isSecretEntry(it.key()) ? secrets : rest)[it.key()] = it.value();
    }
    object = std::move(rest);
    return secrets;
}

void mergeInto(OrderedJson &target, const OrderedJson &entries)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        target[it.key()] = it.value();
    }
}

// Missing, unparsable or non-object text counts as no secrets, so the rest of the credential stays
// readable.
OrderedJson secretsFrom(const std::optional<QString> &stored)
{
    if (!stored) {
        return OrderedJson::object();
    }
    auto parsed = parseJson(stored->toUtf8());
    return parsed && parsed->is_object() ? *parsed : OrderedJson::object();
}

// The credential with a user name and password written into its address moved
// to its account and secret entries; nullopt when there were none.
std::optional<OrderedJson> withoutAddressCredentials(const OrderedJson &object)
{
    const CloudCredential given = CloudCredential::fromJson(object);
    const CloudCredential cleaned = given.withoutAddressCredentials();
    // Equal fields mean nothing moved, which spares read() a write on every call.
    if (cleaned.fields() == given.fields()) {
        return std::nullopt;
    }
    return cleaned.toJson();
}

} // namespace

SecureCredentialStore::SecureCredentialStore(Preferences &preferences, CredentialStore &secrets)
    : m_preferences(preferences)
    , m_secrets(secrets)
{
}

bool SecureCredentialStore::isSecretEntry(const std::string &name)
{
    // A new kind of secret must be listed here, or takeSecrets() leaves it in the preferences.
    static const std::array<std::string, 4> names{"password", "secretKey", "accessToken", "refreshToken"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

QCoro::Task<std::optional<QString>> SecureCredentialStore::read(QString key)
{
    const std::optional<QString> stored = m_preferences.getString(key);
    if (!stored || stored->isEmpty()) {
        co_return std::nullopt;
    }
    auto parsed = parseJson(stored->toUtf8());
    if (!parsed || !parsed->is_object()) {
        // Text that is not a JSON object has no entries to split and goes back as stored.
        co_return stored;
    }
    OrderedJson object = *parsed;
    const OrderedJson leftInPreferences = takeSecrets(object);

    OrderedJson secrets;
    if (leftInPreferences.empty()) {
        secrets = secretsFrom(co_await m_secrets.read(key));
    } else {
        bool moved = false;
        QString failure;
        try {
            OrderedJson merged = secretsFrom(co_await m_secrets.read(key));
            // On a clash the preferences win: a stored {password: a, refreshToken: r} and a
            // leftover {password: b} give {password: b, refreshToken: r}.
            mergeInto(merged, leftInPreferences);
            const QString mergedText = QString::fromUtf8(dumpJson(merged));
            co_await m_secrets.write(key, mergedText);
            // Only a store that gives the secrets back may take them over.
            if (co_await m_secrets.read(key) == std::optional<QString>(mergedText)) {
                // object has lost its secrets by now, so this write is what takes them out of the
                // preferences. If it returns false, the merged set still serves this read and the
                // next one tries again.
                moved = co_await m_preferences.setString(key, QString::fromUtf8(dumpJson(object)));
                secrets = std::move(merged);
            } else {
                failure = QStringLiteral("the credential store did not keep the secrets");
            }
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!moved) {
            if (!failure.isEmpty()) {
                UnifiedLog::warn(kCloudCredentialStoreTag, QStringLiteral("secrets stay in the preferences for now: ") + failure);
            }
            // Still null when an error or a failed read-back came before the merged set was taken
            // over.
            if (secrets.is_null()) {
                secrets = leftInPreferences;
            }
        }
    }
    mergeInto(object, secrets);
    // An address typed as "https://bob:pw@host/" by an earlier release: the
    // password leaves the preferences now.
    if (std::optional<OrderedJson> cleaned = withoutAddressCredentials(object)) {
        const QString text = QString::fromUtf8(dumpJson(*cleaned));
        try {
            co_await write(key, text);
        } catch (const std::exception &error) {
            UnifiedLog::warn(kCloudCredentialStoreTag,
                             QStringLiteral("the address still holds its credentials for now: ") + QString::fromUtf8(error.what()));
        }
        // The caller gets the cleaned form even when write() failed; the next read() then cleans
        // the stored address again.
        co_return text;
    }
    co_return QString::fromUtf8(dumpJson(object));
}

QCoro::Task<> SecureCredentialStore::write(QString key, QString text)
{
    auto parsed = parseJson(text.toUtf8());
    if (!parsed || !parsed->is_object()) {
        throw std::invalid_argument("a credential must be a JSON object");
    }
    // Cleaning can add a password entry, so it must come before takeSecrets().
    OrderedJson object = withoutAddressCredentials(*parsed).value_or(*parsed);
    const OrderedJson secrets = takeSecrets(object);
    if (secrets.empty()) {
        // An older entry left here would be merged back by the next read().
        co_await m_secrets.remove(key);
    } else {
        // Secrets go first: if this throws, the preferences keep their previous text.
        co_await m_secrets.write(key, QString::fromUtf8(dumpJson(secrets)));
    }
    // "type" leads, as in every credential's JSON form.
    OrderedJson rest = OrderedJson::object();
    if (object.contains("type")) {
        rest["type"] = object["type"];
    }
    // Assigning "type" again keeps its leading place, since only new names are appended.
    mergeInto(rest, object);
    if (!co_await m_preferences.setString(key, QString::fromUtf8(dumpJson(rest)))) {
        throw std::runtime_error("the preferences could not be written");
    }
}

QCoro::Task<> SecureCredentialStore::remove(QString key)
{
    // If this throws, the preferences entry remains and the removal can be repeated.
    co_await m_secrets.remove(key);
    co_await m_preferences.remove(key);
}

} // namespace morvik
