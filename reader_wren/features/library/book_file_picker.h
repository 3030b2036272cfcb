#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

namespace wren {

// The open dialog of the shelf's import (one file or several), behind an
// interface so tests can answer it.
class BookFilePicker
{
public:
    virtual ~BookFilePicker() = default;
    // The chosen files' paths, none when the user cancels.
    virtual QCoro::Task<QStringList> pickBookFiles() = 0;
};

} // namespace wren
