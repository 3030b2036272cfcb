/*
 * Builds Qt file dialogs for choosing a folder, books to open or a save path, and turns each into
 * an awaitable task. Every picker configures its dialog first, then hands over ownership to
 * runFileDialog, whose coroutine frame keeps it alive until the user finishes. Single-choice
 * pickers go through runSingleDialog, which turns an empty selection into nullopt.
 */
#include "desktop_file_dialogs.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

namespace wren {

QCoro::Task<QStringList> runFileDialog(std::unique_ptr<QFileDialog> dialog)
{
    // The unique_ptr owns the dialog, so Qt must not delete it on close as well: that would free
    // it twice, and selectedFiles() is still read afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    co_return result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
}

namespace {

QCoro::Task<std::optional<QString>> runSingleDialog(std::unique_ptr<QFileDialog> dialog)
{
    const QStringList chosen = co_await runFileDialog(std::move(dialog));
    if (chosen.isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen.first();
}

} // namespace

QCoro::Task<std::optional<QString>> DesktopFolderPicker::pickFolder()
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("选择要扫描的文件夹"),
                                                QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    return runSingleDialog(std::move(dialog));
}

QString startFolder(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    // An empty location fails isDir() too, so it also falls back to home.
    return QFileInfo(folder).isDir() ? folder : QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

QCoro::Task<QStringList> DesktopBookFilePicker::pickBookFiles()
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("选择要导入的书籍"), startFolder(QStandardPaths::DownloadLocation));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("电子书 (*.epub *.pdf *.EPUB *.PDF)"));
    return runFileDialog(std::move(dialog));
}

QCoro::Task<std::optional<QString>> DesktopSaveFileDialog::chooseSavePath(QString title, QString suggestedName)
{
    // Joining folder and name makes the dialog open there with the name already filled in.
    auto dialog = std::make_unique<QFileDialog>(nullptr, title,
                                                QDir(startFolder(QStandardPaths::DocumentsLocation)).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    return runSingleDialog(std::move(dialog));
}

} // namespace wren
