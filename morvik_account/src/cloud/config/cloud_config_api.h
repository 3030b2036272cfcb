#pragma once

#include "utils/ordered_json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace morvik {

class HttpClient;

// A call of the account server's cloud configuration API failed.
class CloudConfigApiException : public std::exception
{
public:
    CloudConfigApiException(QString msg, std::optional<qint64> code);

    QString msg() const { return m_msg; }
    std::optional<qint64> code() const { return m_code; }
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_msg;
    std::optional<qint64> m_code;
    std::string m_text;
};

// The data of a read: the encrypted document, when the server last wrote it
// (ms) and the user's salt.
struct CloudConfigResponse
{
    std::optional<QString> encryptedConfig;
    std::optional<qint64> updatedAt;
    std::optional<QString> userSalt;

    // Each member must be of its type or null/absent; anything else throws JsonFormatError.
    static CloudConfigResponse fromJson(const OrderedJson &data);
};

// The four calls that read and write the encrypted configuration, in the
// kit's envelope ("code" 600 or 0 is success, "msg", "data").
class CloudConfigApi
{
public:
    CloudConfigApi(HttpClient &client, const class Clock &clock);

    QCoro::Task<CloudConfigResponse> getConfig(QString sessionId);
    QCoro::Task<CloudConfigResponse> getConfigByUser(QString userId);
    // The server's "updatedAt", else now.
    QCoro::Task<qint64> saveConfig(QString sessionId, QString encrypted);
    QCoro::Task<qint64> saveConfigByUser(QString userId, QString encrypted);

    static bool isCloudSuccess(const OrderedJson &code);

private:
    QCoro::Task<CloudConfigResponse> read(QString path, QString field, QString value);
    QCoro::Task<qint64> save(QString path, QString field, QString value, QString encrypted);

    HttpClient &m_client;
    const Clock &m_clock;
};

} // namespace morvik
