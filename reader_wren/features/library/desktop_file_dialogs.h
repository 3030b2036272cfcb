#pragma once

#include "local_book_scanner_channel.h"
#include "book_file_picker.h"
#include "share_service.h"

#include <QStandardPaths>
#include <QString>

#include <memory>

class QFileDialog;

namespace wren {

// The desktop's own folder, open and save dialogs (QFileDialog, which uses the
// xdg portal or the desktop's dialog where there is one, and Qt's own in
// Chinese otherwise). They open without blocking the event loop and resume the
// caller when the user is done.
class DesktopFolderPicker final : public FolderPicker
{
public:
    QCoro::Task<std::optional<QString>> pickFolder() override;
};

// EPUB and PDF files for the shelf's import, one or several at once.
class DesktopBookFilePicker final : public BookFilePicker
{
public:
    QCoro::Task<QStringList> pickBookFiles() override;
};

// Where a file dialog starts: the user's `location` folder (Downloads,
// Pictures…) when it exists, else their home; a fresh account may have none
// of them, and Qt's dialog would then open on a path that is not there.
QString startFolder(QStandardPaths::StandardLocation location);

// Opens `dialog` without blocking; the chosen paths, none when cancelled.
QCoro::Task<QStringList> runFileDialog(std::unique_ptr<QFileDialog> dialog);

class DesktopSaveFileDialog final : public SaveFileDialog
{
public:
    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName) override;
};

} // namespace wren
