#pragma once

#include "local_book_scanner_channel.h"
#include "book_file_picker.h"
#include "share_service.h"

namespace wren {

// The desktop's own folder and save dialogs (QFileDialog, which uses the xdg
// portal or the desktop's dialog where there is one). They open without
// blocking the event loop and resume the caller when the user is done.
class DesktopFolderPicker final : public FolderPicker
{
public:
    QCoro::Task<std::optional<QString>> pickFolder() override;
};

// One EPUB or PDF file for the shelf's import.
class DesktopBookFilePicker final : public BookFilePicker
{
public:
    QCoro::Task<std::optional<QString>> pickBookFile() override;
};

class DesktopSaveFileDialog final : public SaveFileDialog
{
public:
    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName) override;
};

} // namespace wren
