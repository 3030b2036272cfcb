#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace wren {

// The one-file open dialog of the shelf's import, behind an interface so tests
// can answer it.
class BookFilePicker
{
public:
    virtual ~BookFilePicker() = default;
    // The chosen file's path, or nullopt when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickBookFile() = 0;
};

} // namespace wren
