#pragma once

#include "network/http_client.h"

#include <QString>

namespace morvik {

// A failed request of a cloud transport: an HTTP client failure (same kind,
// same response) with a short Chinese text naming the transport and the
// status or the kind of network trouble. The text never holds a URL.
class CloudHttpError : public HttpFailure
{
public:
    CloudHttpError(Kind kind, std::optional<HttpResponse> response, QString message);
    // Re-describes a failure of the HTTP client; `prefix` names the transport ("WebDAV").
    static CloudHttpError from(const HttpFailure &failure, const QString &prefix);
    // A status the transport does not accept, as "<what>: HTTP <status>".
    static CloudHttpError badStatus(const HttpResponse &response, const QString &what);

    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// A response header by name, whatever its case.
std::optional<QByteArray> responseHeader(const HttpResponse &response, const QByteArray &name);

} // namespace morvik
