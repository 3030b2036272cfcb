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

// The warning a credential form shows under an address that sends passwords
// and data unencrypted (plain http to anything but this machine); nullopt for
// https, loopback and texts that are no http URL.
std::optional<QString> plainHttpWarning(const QString &address);

// `path` with every run of "/" made one: remote paths are joined from pieces
// that may begin or end with one.
QString collapsedSlashes(QString path);

} // namespace morvik
