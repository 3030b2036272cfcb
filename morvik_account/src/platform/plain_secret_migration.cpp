/*
 * Moves secret members out of JSON preferences into the credential store. For each secret, run
 * splits the stored object into secret and remaining members, hands the secret ones to keep, and
 * only then rewrites the preference with the rest, so the plain copy goes after the store has had
 * its chance. A failing store does not stop the rewrite; the label is collected instead, and
 * reEntryMessage turns such labels into the text for the user. Running it again does nothing once
 * the members are gone.
 */
#include "plain_secret_migration.h"

#include "credential_store.h"
#include "preferences.h"

#include "log/unified_log.h"
#include "utils/ordered_json.h"

#include <optional>

namespace morvik {

namespace {

const QString kPlainSecretsTag = QStringLiteral("PlainSecrets");

// Only null and empty text are blank; 0, false and an empty object count as secrets worth keeping.
bool isBlank(const OrderedJson &value)
{
    return value.is_null() || (value.is_string() && value.get_ref<const std::string &>().empty());
}

// Other types are kept as their JSON text, so a number 42 becomes "42".
QString textOf(const OrderedJson &value)
{
    return value.is_string() ? toQString(value.get<std::string>()) : QString::fromUtf8(dumpJson(value));
}

} // namespace

PlainSecretMigration::PlainSecretMigration(Preferences &preferences, CredentialStore &credentials)
    : m_preferences(preferences)
    , m_credentials(credentials)
{
}

QString PlainSecretMigration::reEntryMessage(const QStringList &labels)
{
    return QStringLiteral("未找到系统钥匙串（Secret Service），为免泄露，旧版本以明文保存的%1已从配置文件中清除，请重新输入。")
        .arg(labels.join(QStringLiteral("、")));
}

QCoro::Task<bool> PlainSecretMigration::keep(PlainSecret secret, OrderedJson found)
{
    try {
        QString value;
        if (secret.form == PlainSecret::Form::text) {
            // run calls this only with a non-empty found, so begin() is valid.
            value = textOf(found.begin().value());
        } else {
            std::optional<OrderedJson> merged;
            if (const std::optional<QString> held = co_await m_credentials.read(secret.credentialKey)) {
                merged = parseJson(held->toUtf8());
            }
            if (!merged || !merged->is_object()) {
                merged = OrderedJson::object();
            }
            // Found members win over held ones: held {"a":1,"b":2} with found {"b":3} becomes
            // {"a":1,"b":3}. Held text that is no JSON object is replaced.
            for (auto it = found.begin(); it != found.end(); ++it) {
                (*merged)[it.key()] = it.value();
            }
            value = QString::fromUtf8(dumpJson(*merged));
        }
        co_await m_credentials.write(secret.credentialKey, value);
        // Only a store that gives the secret back may take it over.
        co_return co_await m_credentials.read(secret.credentialKey) == std::optional<QString>(value);
    } catch (const std::exception &error) {
        UnifiedLog::warn(kPlainSecretsTag, QStringLiteral("credential store unavailable for \"%1\": %2")
                                               .arg(secret.credentialKey, QString::fromUtf8(error.what())));
    }
    co_return false;
}

QCoro::Task<QStringList> PlainSecretMigration::run(std::vector<PlainSecret> secrets)
{
    QStringList cleared;
    for (const PlainSecret &secret : secrets) {
        const std::optional<OrderedJson> stored = m_preferences.getJson(secret.preferenceKey);
        if (!stored) {
            continue;
        }
        const bool asText = stored->is_string();
        // Text that does not parse becomes a null value, fails the object test and leaves the
        // preference untouched.
        OrderedJson object = asText ? parseJson(stored->get_ref<const std::string &>()).value_or(OrderedJson()) : *stored;
        if (!object.is_object()) {
            continue;
        }
        OrderedJson found = OrderedJson::object();
        // present decides whether the preference is rewritten, found whether the store is used.
        // With the member token, {"token":"","user":"x"} is rewritten as {"user":"x"} and no label
        // is reported.
        bool present = false;
        for (const QString &member : secret.members) {
            const auto it = object.find(toStd(member));
            if (it == object.end()) {
                continue;
            }
            present = true;
            if (!isBlank(*it)) {
                found[toStd(member)] = *it;
            }
            // Erased last, because this invalidates the iterator read above.
            object.erase(it);
        }
        if (!present) {
            continue;
        }
        bool kept = true;
        if (!found.empty()) {
            kept = co_await keep(secret, found);
        }
        bool written = false;
        // Written back in the form it was read in, text or object.
        if (asText) {
            written = co_await m_preferences.setString(secret.preferenceKey, QString::fromUtf8(dumpJson(object)));
        } else {
            written = co_await m_preferences.setJson(secret.preferenceKey, object);
        }
        if (!written) {
            UnifiedLog::warn(kPlainSecretsTag, QStringLiteral("preferences without the secrets of \"%1\" could not be written")
                                                   .arg(secret.preferenceKey));
        }
        if (found.empty()) {
            continue;
        }
        if (kept) {
            UnifiedLog::info(kPlainSecretsTag, QStringLiteral("secrets of \"%1\" moved to the credential store").arg(secret.preferenceKey));
            continue;
        }
        UnifiedLog::warn(kPlainSecretsTag,
                         QStringLiteral("secrets of \"%1\" cleared from the preferences: no credential store keeps them").arg(secret.preferenceKey));
        if (!cleared.contains(secret.label)) {
            cleared.append(secret.label);
        }
    }
    co_return cleared;
}

} // namespace morvik
