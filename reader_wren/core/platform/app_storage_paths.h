#pragma once

#include "platform/data_folders.h"

#include <QString>

#include <stdexcept>

namespace wren {

class StorageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The one folder ("WrenBook" in the application-support folder) that holds the
// app's own files: database, books, covers, reader assets, crash marker.
class AppStoragePaths
{
public:
    AppStoragePaths() = delete;

    static QString desktopDataPath(const QString &base);
    // The data folder, created with its parents when missing; StorageError when
    // it cannot be created.
    static QString resolveDataDirectory(const morvik::DataFolders &folders);
};

} // namespace wren
