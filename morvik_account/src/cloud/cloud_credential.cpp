/*
 * Keeps a provider type beside that provider's JSON fields and answers questions about them by
 * branching on the type. Lookups by name go through operator[], so host, account and secret give
 * empty text when an entry is missing. A type outside the three known ones still passes through
 * JSON, but has no host or account and does not count as complete. Equality and hashing rest on
 * the fingerprint, so credentials that differ only in their secret are equal.
 */
#include "cloud_credential.h"

#include "cloud_url.h"

namespace morvik {

namespace {

const QString kWebDav = QStringLiteral("webdav");
const QString kS3 = QStringLiteral("s3");
const QString kBaidu = QStringLiteral("baidu");

} // namespace

CloudCredential::CloudCredential(QString type, OrderedJson fields)
    : m_type(std::move(type))
    , m_fields(fields.is_object() ? std::move(fields) : OrderedJson::object())
{
    // The type lives in m_type alone: a "type" left among the fields would overwrite it when
    // toJson copies them.
    m_fields.erase("type");
}

CloudCredential CloudCredential::fromJson(const OrderedJson &object)
{
    CloudCredential credential;
    // Anything but an object gives the default credential, with an empty type and no fields, which
    // isComplete turns down.
    if (!object.is_object()) {
        return credential;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == "type") {
            if (it.value().is_string()) {
                credential.m_type = toQString(it.value().get<std::string>());
            } else if (!it.value().is_null()) {
                credential.m_type = toQString(dumpJsonString(it.value()));
            }
        } else if (!it.value().is_null()) {
            credential.m_fields[it.key()] = it.value();
        }
    }
    return credential;
}

OrderedJson CloudCredential::toJson() const
{
    OrderedJson object = OrderedJson::object();
    object["type"] = toStd(m_type);
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
        object[it.key()] = it.value();
    }
    return object;
}

std::optional<QString> CloudCredential::operator[](const char *name) const
{
    const auto it = m_fields.find(name);
    if (it == m_fields.end() || it->is_null()) {
        return std::nullopt;
    }
    // Text is returned as it stands, since its JSON form would carry quotes; the number 443 gives
    // "443".
    if (it->is_string()) {
        return toQString(it->get<std::string>());
    }
    return toQString(dumpJsonString(*it));
}

// The names are string literals, so the pointers stay valid after the struct is gone.
std::optional<CloudCredential::LoginEntries> CloudCredential::loginEntries(const QString &type)
{
    if (type == kWebDav) {
        return LoginEntries{"serverUrl", "username", "password"};
    }
    if (type == kS3) {
        return LoginEntries{"endpoint", "accessKey", "secretKey"};
    }
    return std::nullopt;
}

QString CloudCredential::host() const
{
    if (m_type == kWebDav) {
        return text("serverUrl");
    }
    if (m_type == kS3) {
        return text("endpoint");
    }
    if (m_type == kBaidu) {
        return QString::fromLatin1(kBaiduPanHost);
    }
    return {};
}

QString CloudCredential::account() const
{
    if (m_type == kWebDav) {
        return text("username");
    }
    if (m_type == kS3) {
        return text("accessKey");
    }
    return {};
}

QString CloudCredential::secret() const
{
    // Every type but WebDAV reads "secretKey" here. Baidu's tokens are looked up by name in
    // isComplete instead.
    return text(m_type == kWebDav ? "password" : "secretKey");
}

bool CloudCredential::isComplete() const
{
    if (m_type == kWebDav) {
        return !host().isEmpty() && !account().isEmpty() && !secret().isEmpty();
    }
    if (m_type == kS3) {
        // The region is not asked for, because CloudConfig has a default for it.
        return !host().isEmpty() && !account().isEmpty() && !secret().isEmpty() && !text("bucket").isEmpty();
    }
    if (m_type == kBaidu) {
        return !text("accessToken").isEmpty() && !text("refreshToken").isEmpty();
    }
    return false;
}

QString CloudCredential::fingerprint() const
{
    // An S3 endpoint "h" with access key "k" gives "s3|h|k". Baidu has a fixed host and no
    // account, so any two Baidu credentials compare equal.
    return m_type + QLatin1Char('|') + withoutUserInfo(host()) + QLatin1Char('|') + account();
}

CloudCredential CloudCredential::withoutAddressCredentials() const
{
    const std::optional<LoginEntries> entries = loginEntries(m_type);
    // A type without login entries gets an empty address. The code below dereferences entries, so
    // it relies on no credentials being found in that empty text.
    const QString address = entries ? text(entries->address) : QString();
    const std::optional<AddressCredentials> inAddress = addressCredentials(address);
    if (!inAddress) {
        return *this;
    }
    OrderedJson fields = m_fields;
    fields[entries->address] = toStd(withoutUserInfo(address));
    // Account and secret are settled separately: with "bob:pw" in the address, account "amy" and
    // no secret, the result keeps "amy", takes "pw" and drops "bob".
    if (text(entries->account).isEmpty() && !inAddress->user.isEmpty()) {
        fields[entries->account] = toStd(inAddress->user);
    }
    if (text(entries->secret).isEmpty() && !inAddress->password.isEmpty()) {
        fields[entries->secret] = toStd(inAddress->password);
    }
    return CloudCredential(m_type, std::move(fields));
}

QString CloudCredential::displaySummary() const
{
    QString shownAccount = account();
    // "alice" is shown as "al***ce"; up to four characters stay as they are, since two from each
    // end would already cover them.
    if (shownAccount.size() > 4) {
        shownAccount = shownAccount.left(2) + QLatin1String("***") + shownAccount.right(2);
    }
    if (m_type == kWebDav) {
        return QStringLiteral("WebDAV · ") + redactedUrl(host()) + QStringLiteral(" · ") + shownAccount;
    }
    if (m_type == kS3) {
        // The bucket stands in for the endpoint here, so no address needs redacting.
        return QStringLiteral("S3 · ") + text("bucket") + QStringLiteral(" · ") + shownAccount;
    }
    if (m_type == kBaidu) {
        return QStringLiteral("百度网盘 · 已授权");
    }
    return m_type;
}

} // namespace morvik
