#pragma once

#include <QString>

#include <optional>

namespace morvik {

// The host of `text` read as a URI reference, in lower case. Without
// `assumeHttps` a text without a scheme has no host ("dav.example.com" is a
// path); with it, "https://" goes in front of a text that does not begin with
// "http". nullopt when the text is not a valid URI.
std::optional<QString> uriHostOf(const QString &text, bool assumeHttps);

// `text` without the user info, query and fragment when it is an absolute
// URL, else unchanged: server addresses may carry a password or a token and
// are shown and logged in this form only.
QString redactedUrl(const QString &text);

// The identity of a server address, for comparing two of them: scheme and
// host in lower case, the port only when it is not the scheme's default, the
// path without trailing "/", and no user info, query or fragment. A text
// without "://" is taken as https, as the transports take it. Addresses that
// differ only in such spelling ("HTTPS://Dav.X.com:443/dav/" and
// "https://dav.x.com/dav") give the same text; a text that is no URL with a
// host comes back trimmed.
QString normalizedEndpoint(const QString &text);

// A user name and password written into an address ("https://bob:pw@host/"),
// percent-decoded; either may be empty.
struct AddressCredentials
{
    QString user;
    QString password;
};

// The user info of `text` when it is a URL that carries one.
std::optional<AddressCredentials> addressCredentials(const QString &text);
// `text` without its user info when it carries one, else unchanged.
QString withoutUserInfo(const QString &text);

// The warning a credential form shows under an address that sends passwords
// and data unencrypted (plain http to anything but this machine); nullopt for
// https, loopback and texts that are no http URL.
std::optional<QString> plainHttpWarning(const QString &address);

// `path` with every run of "/" made one: remote paths are joined from pieces
// that may begin or end with one.
QString collapsedSlashes(QString path);

} // namespace morvik
