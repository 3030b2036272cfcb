#pragma once

#include <QString>

#include <stdexcept>

namespace morvik {

// An account operation the server refused; the message is shown as it is.
class AccountError : public std::runtime_error
{
public:
    explicit AccountError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace morvik
