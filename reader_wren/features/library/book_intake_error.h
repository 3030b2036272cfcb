#pragma once

#include <QString>

#include <stdexcept>

namespace wren {

// Why a book file could not be taken in; the text is shown to the user.
class BookIntakeError : public std::runtime_error
{
public:
    explicit BookIntakeError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

} // namespace wren
