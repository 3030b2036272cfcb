#pragma once

#include <QString>

#include <stdexcept>

namespace wren {

// Why the PDF engine could not do what it was asked. what() and message() carry
// a short Chinese text for the user; it never contains a password.
class PdfError : public std::runtime_error
{
public:
    enum class Kind {
        fileMissing,
        passwordRequired,
        wrongPassword,
        damaged,
        pageOutOfRange,
        invalidRequest,
        renderFailed,
        closed,
        timedOut,
        // The PDF library itself could not be loaded.
        unavailable,
    };

    explicit PdfError(Kind kind);

    Kind kind() const { return m_kind; }
    QString message() const;

    static QString messageFor(Kind kind);

private:
    Kind m_kind;
};

} // namespace wren
