#pragma once

#include "utils/ordered_json.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace morvik {

// The cloud drive a user's data goes to and how to reach it: a provider type
// ("webdav", "s3", "baidu") and that provider's entries, in insertion order.
// An immutable value; a changed credential is a new value.
class CloudCredential
{
public:
    // The host of the Baidu netdisk open API: the host text of every Baidu credential.
    static constexpr const char *kBaiduPanHost = "pan.baidu.com";

    CloudCredential() = default;
    // `fields` must be a JSON object; an entry named "type" is dropped.
    CloudCredential(QString type, OrderedJson fields);

    // "type" becomes the type (empty when absent or null); every other entry
    // that is not null becomes a field, in the object's order.
    static CloudCredential fromJson(const OrderedJson &object);
    // "type" first, then the fields in order.
    OrderedJson toJson() const;

    const QString &type() const { return m_type; }
    const OrderedJson &fields() const { return m_fields; }

    // The entry as text (numbers in decimal, bools as "true"/"false"); nullopt when absent.
    std::optional<QString> operator[](const char *name) const;
    QString text(const char *name) const { return (*this)[name].value_or(QString()); }

    // The entries that hold a type's address, account and secret (WebDAV, S3).
    struct LoginEntries
    {
        const char *address;
        const char *account;
        const char *secret;
    };
    static std::optional<LoginEntries> loginEntries(const QString &type);

    // Server address (WebDAV), endpoint (S3) or the netdisk API host (Baidu).
    QString host() const;
    // User name (WebDAV) or access key (S3); empty for other types.
    QString account() const;
    bool isComplete() const;
    // type|host|account: who the credential is, whatever its secrets; a user
    // name and password written into the address take no part.
    QString fingerprint() const;
    // This credential with a user name and password written into its address
    // ("https://bob:pw@host/") taken out of it: they fill the account and the
    // secret where those are empty and are dropped otherwise, so the secret
    // never stays in an entry that is stored in the clear.
    CloudCredential withoutAddressCredentials() const;
    // A short form that is safe to show and to log: no secret, no address credentials.
    QString displaySummary() const;

    bool operator==(const CloudCredential &other) const { return fingerprint() == other.fingerprint(); }

private:
    QString secret() const;

    QString m_type;
    OrderedJson m_fields = OrderedJson::object();
};

inline size_t qHash(const CloudCredential &credential, size_t seed = 0)
{
    return qHash(credential.fingerprint(), seed);
}

} // namespace morvik
