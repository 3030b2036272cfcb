#include "desktop_file_dialogs.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include <memory>

namespace wren {

namespace {

QCoro::Task<std::optional<QString>> runDialog(std::unique_ptr<QFileDialog> dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    const QStringList chosen = dialog->selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) {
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
    return runDialog(std::move(dialog));
}

QCoro::Task<std::optional<QString>> DesktopBookFilePicker::pickBookFile()
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("选择要导入的书籍"),
                                                QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("电子书 (*.epub *.pdf *.EPUB *.PDF)"));
    return runDialog(std::move(dialog));
}

QCoro::Task<std::optional<QString>> DesktopSaveFileDialog::chooseSavePath(QString title, QString suggestedName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto dialog = std::make_unique<QFileDialog>(nullptr, title, QDir(folder).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    return runDialog(std::move(dialog));
}

} // namespace wren
