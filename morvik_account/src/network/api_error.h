#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace morvik {

class HttpFailure;

enum class ApiErrorType { Network, Timeout, Server, Business, Canceled };

// A failed call of the maker's API, with a short Chinese message the screens
// show as it is (empty for a cancelled request, which shows nothing).
class ApiError : public std::exception
{
public:
    ApiError(ApiErrorType type, QString message, std::optional<int> http = std::nullopt);

    // Maps a transport failure of the HTTP client.
    static ApiError from(const HttpFailure &failure);

    ApiErrorType type() const { return m_type; }
    // The HTTP status of a bad response (0 when it carried none); nullopt otherwise.
    std::optional<int> http() const { return m_http; }
    QString message() const { return m_message; }

    // "ApiError(<type>[, http=<status>])[: <message>]"
    QString toString() const;
    const char *what() const noexcept override { return m_text.c_str(); }

    static QString typeName(ApiErrorType type);

private:
    ApiErrorType m_type;
    std::optional<int> m_http;
    QString m_message;
    std::string m_text;
};

} // namespace morvik
